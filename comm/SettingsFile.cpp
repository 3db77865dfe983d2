/*
 * Places the settings file in the user's generic configuration folder.
 */
#include "SettingsFile.h"

#include <QStandardPaths>

QString SettingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/ketrandil.ini");
}
