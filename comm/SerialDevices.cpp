// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "SerialDevices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#ifdef Q_OS_LINUX
#include <QDirIterator>

#include <cerrno>

#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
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

namespace {

// The devices' numbers: /dev/tty, and pseudo-terminal slaves, whose minor
// is their index.
constexpr unsigned kTtyMajor = 5;
constexpr unsigned kPtySlaveMajor = 136;

bool hasControllingTerminal()
{
    // The seventh field of /proc/self/stat, after the name in parentheses:
    // 0 when the process has none.
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() < 5 || fields[4].toLongLong() != 0;
}

// Whether the master of pseudo-terminal `index` is still locked, read from
// the master itself through a copy of its maker's descriptor (pidfd_getfd,
// which takes the right to trace the maker): TIOCGPTLCK only reads. The
// slave is never opened, and the master's holder keeps its own descriptor.
// Nothing when no master of that index can be looked at.
std::optional<qint64> lockedPtyMaker(unsigned index)
{
#if defined(SYS_pidfd_open) && defined(SYS_pidfd_getfd) && defined(TIOCGPTLCK)
    const QByteArray wanted = "tty-index:\t" + QByteArray::number(index) + '\n';
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        bool isProcess = false;
        const qint64 pid = processes.nextFileInfo().fileName().toLongLong(&isProcess);
        if (!isProcess)
            continue;
        const QString fdinfo = QStringLiteral("/proc/%1/fdinfo").arg(pid);
        const QStringList fds = QDir(fdinfo).entryList(QDir::Files);
        for (const QString& fd : fds) {
            // Only a master's shows its index.
            QFile info(fdinfo + QLatin1Char('/') + fd);
            if (!info.open(QIODevice::ReadOnly) || !info.readAll().contains(wanted))
                continue;
            const int process = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
            if (process < 0)
                return std::nullopt;
            const int master = int(::syscall(SYS_pidfd_getfd, process, fd.toInt(), 0));
            ::close(process);
            if (master < 0)
                return std::nullopt;
            int masterIndex = -1;
            int locked = 0;
            const bool read = ::ioctl(master, TIOCGPTN, &masterIndex) == 0 && ::ioctl(master, TIOCGPTLCK, &locked) == 0;
            ::close(master);
            if (!read || masterIndex != int(index))
                return std::nullopt;
            if (locked)
                return pid;
            return std::nullopt;
        }
    }
#else
    Q_UNUSED(index);
#endif
    return std::nullopt;
}

} // namespace

std::optional<TerminalRefusal> terminalRefusal(std::uint64_t device)
{
    const unsigned major = ::major(dev_t(device));
    const unsigned minor = ::minor(dev_t(device));
    if (major == kTtyMajor && minor == 0 && !hasControllingTerminal())
        return TerminalRefusal{ENXIO, QStringLiteral("this program has no controlling terminal")};
    if (major == kPtySlaveMajor) {
        if (const std::optional<qint64> maker = lockedPtyMaker(minor))
            return TerminalRefusal{EIO, QStringLiteral("the pseudo-terminal is still locked by process %1, which "
                                                       "made it")
                                            .arg(*maker)};
    }
    return std::nullopt;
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

std::optional<TerminalRefusal> terminalRefusal(std::uint64_t device)
{
    Q_UNUSED(device);
    return std::nullopt;
}

#endif
