// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "ComPortDevices.h"

#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

// The user's pins of port names to devices: the [Ports] section of
// velmorit/ports.ini in the configuration folder, one "COMn=device" a line,
// an empty device meaning none. The program only ever reads it, so its
// comments and layout stay the user's.

struct PortPins {
    QMap<QString, QString> pins;
    // One "file, line N: what" for each line that could not be used.
    QStringList problems;
};

QString portPinsFilePath();

// `fileName` only names the file in the problems.
PortPins parsePortPins(QByteArrayView bytes, const QString& fileName);

// A missing file pins nothing and is no problem.
PortPins readPortPins(const QString& path);

using PortWarning = std::function<void(const QString& message)>;
