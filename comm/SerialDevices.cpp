// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "SerialDevices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>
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

// Standard serial ports (ttyS*) exist in the kernel whether or not there is
// hardware behind them; only a port of a known type is a device.
bool isRealStandardPort(const QString& name)
{
    const int fd = ::open(QFile::encodeName(QStringLiteral("/dev/") + name).constData(),
                          O_RDWR | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    serial_struct info{};
    const bool known = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    ::close(fd);
    return known;
}

} // namespace

// The kernel's own list: much faster than asking the device manager, which
// matters because a probe of 21 ports asks up to 21 times.
QStringList systemSerialDevices()
{
    const QString sysTty = QStringLiteral("/sys/class/tty/");
    QStringList names;
    const QStringList entries = QDir(sysTty).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : entries) {
        // Consoles and pseudo-terminals have no device behind them.
        if (!QFileInfo::exists(sysTty + name + QStringLiteral("/device/driver")))
            continue;
        if (name.startsWith(QLatin1String("ttyS")) && !isRealStandardPort(name))
            continue;
        names << name;
    }
    return names;
}

#else

QStringList systemSerialDevices()
{
    QStringList names;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports)
        names << info.portName();
    return names;
}

#endif
