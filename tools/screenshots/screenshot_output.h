#pragma once

#include <QString>
#include <QTextStream>

class HartDeviceSimulator;
class QWidget;

// Standard output of the screenshot program: one line per file written, or per failure.
QTextStream& screenshotOutput();

// Grabs the widget into a PNG at `path` and prints the path; false (with a line saying so) when
// the picture could not be taken or written.
bool saveScreenshot(QWidget* widget, const QString& path);

// Starts the simulated device on a pseudo-terminal; false (with a line saying why) when there is
// none.
bool startScreenshotDevice(HartDeviceSimulator* simulator);
