#pragma once

// Where the program keeps its state on disk. The standard locations depend on the organisation
// and application names, so these must not be asked for before start-up has set them.

#include <QString>

// The writable application configuration folder, or the executable's folder when the platform
// has none. Not created here.
QString configurationFolder();

// The INI settings file "corvane.ini" in the configuration folder, which is created on every call.
QString settingsFilePath();

// "corvane.ini" beside the executable, where older versions kept their settings; read only, and
// the same file as settingsFilePath() when the platform has no configuration location.
QString legacySettingsFilePath();

// The folder of the managed DD package library ("dd-library" in the writable application data
// folder), or an empty string when there is no data folder. Not created here.
QString ddLibraryRoot();
