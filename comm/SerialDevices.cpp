// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "SerialDevices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#ifdef Q_OS_LINUX
#include <sys/sysmacros.h>
#endif

QString stableDeviceName(const QString& device)
{
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty())
        return {};
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    const QStringList names = byId.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString path = byId.filePath(name);
        if (QFileInfo(path).canonicalFilePath() == target)
            return path;
    }
    return {};
}

#ifdef Q_OS_LINUX

namespace {

// On-board ports (ttyS*) exist in the kernel whether or not a UART is
// behind them. sysfs tells every user the UART's type, 0 for none; asking
// the port itself (TIOCGSERIAL) takes opening it, which a user outside the
// dialout group cannot do, and would hide every on-board port from them.
bool hasUart(const QString& ttyFolder)
{
    QFile type(ttyFolder + QStringLiteral("/type"));
    if (!type.open(QIODevice::ReadOnly))
        return true;
    bool ok = false;
    const int kind = type.readAll().trimmed().toInt(&ok);
    return !ok || kind != 0;
}

} // namespace

QStringList serialDevicesIn(const QString& sysfsRoot)
{
    const QString sysTty = sysfsRoot + QStringLiteral("/class/tty/");
    QStringList names;
    const QStringList entries = QDir(sysTty).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : entries) {
        // Consoles and pseudo-terminals have no device behind them.
        if (!QFileInfo::exists(sysTty + name + QStringLiteral("/device/driver")))
            continue;
        if (name.startsWith(QLatin1String("ttyS")) && !hasUart(sysTty + name))
            continue;
        names << name;
    }
    return names;
}

// The kernel's own list: much faster than asking the device manager, which
// matters because a probe of 21 ports asks up to 21 times.
QStringList systemSerialDevices()
{
    return serialDevicesIn(QStringLiteral("/sys"));
}

std::optional<bool> isTerminalDevice(std::uint64_t device)
{
    // Every terminal driver, with its major number and range of minors:
    // "serial  /dev/ttyS  4  64-111  serial".
    QFile drivers(QStringLiteral("/proc/tty/drivers"));
    if (!drivers.open(QIODevice::ReadOnly))
        return std::nullopt;
    const unsigned major = ::major(dev_t(device));
    const unsigned minor = ::minor(dev_t(device));
    const QList<QByteArray> lines = drivers.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 5)
            continue;
        const QList<QByteArray> range = fields[fields.size() - 2].split('-');
        bool ok = false;
        if (fields[fields.size() - 3].toUInt(&ok) != major || !ok)
            continue;
        const unsigned first = range[0].toUInt(&ok);
        if (!ok)
            continue;
        const unsigned last = range.size() > 1 ? range[1].toUInt(&ok) : first;
        if (ok && minor >= first && minor <= last)
            return true;
    }
    return false;
}

#else

QStringList serialDevicesIn(const QString& sysfsRoot)
{
    Q_UNUSED(sysfsRoot);
    return systemSerialDevices();
}

QStringList systemSerialDevices()
{
    QStringList names;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports)
        names << info.portName();
    return names;
}

std::optional<bool> isTerminalDevice(std::uint64_t device)
{
    Q_UNUSED(device);
    return std::nullopt;
}

#endif
