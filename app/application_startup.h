#pragma once

// Everything the program does between creating its QApplication and building its main window.

#include <QString>

class QApplication;

// The widget kit's resources, the window icon, the "Fusion" style, the application identity
// (organisation "Wendrel", application "Corvane", version "0.3.6"), the widget kit's JSON file in
// the configuration folder, INI as the default settings format, and the kit's theme mode and
// accent colour from that file. Returns the kit file's path.
QString prepareCorvaneApplication(QApplication& application);

// The kit file "Corvane.fluent.json" in `configurationFolder`, copied there from
// `executableFolder` when it is missing there and present beside the executable. An existing file
// is never overwritten; a failed copy is ignored (the kit then keeps its defaults). Returns the
// path in the configuration folder.
QString placeFluentConfigFile(const QString& configurationFolder, const QString& executableFolder);
