// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "comm/SerialDevices.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>

// What the port numbers mean, the COMn names: where a port index leads. Index i is the
// port the user calls COM<i+1>.
//
// On Windows the name goes straight to the system as "COM" plus one
// character, so only the first nine indexes name real ports. Elsewhere a
// port can be pinned to a device by its name, and without a pin the
// index counts the serial devices present.

// The user-facing port name of an index: "COM1" for 0, ..., "COM256" for 255.
QString comPortName(std::uint8_t index);

// Puts serial devices in the order that port indexes count them: USB modems
// (ttyACM*), then USB serial adapters (ttyUSB*), then the rest; each group by
// number.
QStringList orderSerialDevices(QStringList devices);

// The device the index names, or an empty string when it names none.
// `pinned` maps port names ("COM3") to devices, an empty device meaning
// none; `present` is the result of a lister (any order).
QString resolvePortDevice(std::uint8_t index, const QMap<QString, QString>& pinned,
                          const QStringList& present);

// Resolves through `pinned` (port names to devices, an empty device
// meaning none) and then the devices `lister` reports, which it asks at
// most once, when the first unpinned index is resolved: a probe resolves
// many indexes within milliseconds. Windows names its ports itself and
// takes no pins.
PortResolver pinnedPortResolver(QMap<QString, QString> pinned, SerialDeviceLister lister = systemSerialDevices);
