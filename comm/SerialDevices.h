// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

// The device the driver's port index leads to; an empty string when it
// leads to none. What an index means is the program's to decide.
using PortResolver = std::function<QString(std::uint8_t index)>;

// Lists the serial devices present (short names such as "ttyUSB0" or full
// paths); replaceable so that tests can describe any machine.
using SerialDeviceLister = std::function<QStringList()>;

// The serial devices the system reports, as short names, in no set order.
QStringList systemSerialDevices();

// The same, from the sysfs mounted at `sysfsRoot` (Linux only): a test
// describes a machine there.
QStringList serialDevicesIn(const QString& sysfsRoot);

// Whether the character device numbered `device` (a stat's st_rdev) is a
// terminal, told without opening it; nothing when the system does not say.
std::optional<bool> isTerminalDevice(std::uint64_t device);

// Why the terminal numbered `device` would refuse to be opened, told
// without opening it: the error number its open would give, and what it
// means here. Two cases can be read: /dev/tty in a process without a
// controlling terminal, and a pseudo-terminal whose maker has not yet
// unlocked it (where this user may look into the maker's descriptors).
// Nothing when neither is known to stand in the way.
struct TerminalRefusal {
    int error = 0;
    QString why;
};
std::optional<TerminalRefusal> terminalRefusal(std::uint64_t device);

// The device's name under /dev/serial/by-id, which stays the same whatever
// else is plugged in; empty when it has none.
QString stableDeviceName(const QString& device);
