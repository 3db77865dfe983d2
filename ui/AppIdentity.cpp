// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "AppIdentity.h"

#include "AppIcon.h"

#include <QApplication>

const char kApplicationId[] = VELMORIT_APP_ID;

void applyApplicationIdentity()
{
    // The name, not the display name: Qt would append a display name to
    // every window caption. The title users read is the entry's Name.
    QApplication::setApplicationName(QString::fromLatin1(kApplicationId));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kApplicationId));
    QApplication::setWindowIcon(appIcon());
}
