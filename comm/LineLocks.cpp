// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "LineLocks.h"

#include <QFile>
#include <QFileInfo>

#include <limits>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#endif

namespace {

// QSerialPort's folders; a lock may be in any of them, whichever folder the
// program that wrote it found first.
constexpr const char* kLockFolders[] = {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp",
                                        "/tmp", "/var/tmp", "/var/lock/lockdev", "/run/lock"};

// A lock file holds a few short lines; anything longer is no lock of a
// program that waits on a line.
constexpr qint64 kLockFileLimit = 4096;

QString lockNameOf(const QString& device)
{
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

bool isAlive(qint64 pid)
{
#ifdef Q_OS_UNIX
    // A number past pid_t would wrap, and name a process group. EPERM:
    // alive, and another user's.
    return pid > 0 && pid <= std::numeric_limits<pid_t>::max() && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
#else
    Q_UNUSED(pid);
    return false;
#endif
}

// The name the process was started by, in full: /proc/PID/comm keeps only
// its first 15 characters.
QString commandName(qint64 pid)
{
    QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!command.open(QIODevice::ReadOnly))
        return {};
    const QByteArray first = command.read(kLockFileLimit).split('\0').value(0);
    return QFileInfo(QFile::decodeName(first)).fileName();
}

} // namespace

LineHolder parseLineLock(QByteArrayView text)
{
    LineHolder holder;
    const qsizetype lineEnd = text.indexOf('\n');
    const QByteArrayView first = lineEnd < 0 ? text : text.first(lineEnd);
    qsizetype at = 0;
    while (at < first.size() && (first[at] == ' ' || first[at] == '\t'))
        ++at;
    qsizetype digitsEnd = at;
    while (digitsEnd < first.size() && first[digitsEnd] >= '0' && first[digitsEnd] <= '9')
        ++digitsEnd;
    bool ok = false;
    const qint64 pid = first.sliced(at, digitsEnd - at).toLongLong(&ok);
    holder.pid = ok && pid > 0 ? pid : 0;
    if (lineEnd >= 0) {
        const QByteArrayView rest = text.sliced(lineEnd + 1);
        const qsizetype nameEnd = rest.indexOf('\n');
        holder.name = QString::fromLocal8Bit((nameEnd < 0 ? rest : rest.first(nameEnd)).trimmed());
    }
    return holder;
}

QStringList lineLockNames(const QString& device)
{
    QStringList names{lockNameOf(device)};
    const QString target = QFileInfo(device).canonicalFilePath();
    if (!target.isEmpty() && !names.contains(lockNameOf(target)))
        names << lockNameOf(target);
    return names;
}

std::optional<LineHolder> lineHolder(const QString& device)
{
    const QStringList names = lineLockNames(device);
    for (const char* folder : kLockFolders) {
        for (const QString& name : names) {
            QFile lock(QLatin1String(folder) + QLatin1Char('/') + name);
            if (!lock.open(QIODevice::ReadOnly))
                continue;
            LineHolder holder = parseLineLock(lock.read(kLockFileLimit));
            if (!isAlive(holder.pid))
                continue;
            if (holder.name.isEmpty())
                holder.name = commandName(holder.pid);
            return holder;
        }
    }
    return std::nullopt;
}
