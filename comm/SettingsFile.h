#pragma once

#include <QString>

// The one settings file the program keeps: the saved port number and,
// outside Windows, the map from port names to devices.
QString SettingsFilePath();
