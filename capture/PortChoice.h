// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "comm/CommDrv.h"
#include "poll/files/PortLookup.h"
#include "poll/files/PortPins.h"

#include <QString>

#include <optional>

// The one port a capture run opens: by number, named and pinned as in the
// window, or by the device's path.
struct PortChoice {
    int number = 1;
    // The lookup the port is opened through, and explained by.
    std::optional<PortLookup> lookup;
    PortResolver resolver;
    // What to call it in messages: "COM3" or the path.
    QString name;
    bool byPath = false;
    // A usage error when the text names no port.
    QString error;
};

// `given` empty: the number the window stored, else 1 (the settings are
// only read). Problems of the pins file go to `warn`.
PortChoice choosePort(const QString& given, const PortWarning& warn);

// The ports as the window numbers them, one line each, from COM1 up: the
// device, its stable name, its pin, whether this user may open it. Nothing
// is sent to any device. Problems of the pins file go to `warn`.
QStringList portListing(const PortWarning& warn, SerialDeviceLister lister = systemSerialDevices);

// Why the port did not open, in one line for the user.
QString openFailureText(const PortChoice& port, const PortOpenFailure& failure);
