// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "LineLock.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <unistd.h>

namespace sim {

namespace {

// QSerialPort's folders, in its order: a lock may be in any of them, and
// it takes its own in the first it may write.
constexpr const char* kLockFolders[] = {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp",
                                        "/tmp", "/var/tmp", "/var/lock/lockdev", "/run/lock"};

constexpr qint64 kLockFileLimit = 4096;
constexpr qsizetype kLongestName = NAME_MAX;

QString lockNameOf(const QString& device)
{
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

// A program's name as a message shows it: a file name's length at most,
// and only what can be printed.
QString shownName(QByteArray bytes)
{
    bytes = bytes.mid(bytes.lastIndexOf('/') + 1).trimmed().left(kLongestName);
    QString shown;
    for (const QChar c : QString::fromLocal8Bit(bytes))
        if (c.isPrint())
            shown += c;
    return shown;
}

struct Holder {
    qint64 pid = 0;
    QString name;
};

// The first number on the first line, leading blanks allowed, and the
// application line of QLockFile's form.
Holder holderOf(const QByteArray& text)
{
    Holder holder;
    const QList<QByteArray> lines = text.split('\n');
    const QByteArray first = lines.value(0).trimmed();
    qsizetype digits = 0;
    while (digits < first.size() && first[digits] >= '0' && first[digits] <= '9')
        ++digits;
    holder.pid = first.left(digits).toLongLong();
    if (lines.size() > 1)
        holder.name = shownName(lines[1]);
    if (holder.name.isEmpty() && holder.pid > 0) {
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(holder.pid));
        if (command.open(QIODevice::ReadOnly))
            holder.name = shownName(command.read(kLockFileLimit).split('\0').value(0));
    }
    return holder;
}

bool isAlive(qint64 pid)
{
    return pid > 0 && pid <= INT_MAX && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

std::string text(const QString& s)
{
    return s.toLocal8Bit().toStdString();
}

} // namespace

std::string DeviceLocks::take(const std::string& device)
{
    const QString path = QFile::decodeName(QByteArray::fromStdString(device));
    QStringList names{lockNameOf(path)};
    const QString target = QFileInfo(path).canonicalFilePath();
    if (!target.isEmpty() && !names.contains(lockNameOf(target)))
        names << lockNameOf(target);

    QStringList seen;
    QString ownFolder;
    for (const char* folder : kLockFolders) {
        const QString real = QFileInfo(QString::fromLatin1(folder)).canonicalFilePath();
        if (real.isEmpty() || seen.contains(real))
            continue;
        seen << real;
        if (ownFolder.isEmpty() && QFileInfo(real).isWritable())
            ownFolder = real;
        for (const QString& name : names) {
            const QString lockPath = real + QLatin1Char('/') + name;
            QFile lock(lockPath);
            if (!lock.exists())
                continue;
            if (!lock.open(QIODevice::ReadOnly))
                return text(QStringLiteral("locked by %1, which cannot be read: %2").arg(lockPath, lock.errorString()));
            const Holder holder = holderOf(lock.read(kLockFileLimit));
            lock.close();
            if (holder.pid <= 0)
                return text(QStringLiteral("locked by %1, which names no process").arg(lockPath));
            if (isAlive(holder.pid)) {
                if (holder.name.isEmpty())
                    return text(QStringLiteral("in use by another program (process %1)").arg(holder.pid));
                return text(
                    QStringLiteral("in use by another program (%1, process %2)").arg(holder.name).arg(holder.pid));
            }
            // An ended program's: the line is free.
            if (::unlink(QFile::encodeName(lockPath).constData()) != 0 && errno != ENOENT)
                return text(QStringLiteral("locked by %1, which cannot be removed: %2 (its process, %3, has ended)")
                                .arg(lockPath, QString::fromLocal8Bit(std::strerror(errno)))
                                .arg(holder.pid));
        }
    }
    // No folder may be written: as QSerialPort, the line is opened unlocked.
    if (ownFolder.isEmpty())
        return {};
    for (const QString& name : names) {
        auto lock = std::make_unique<QLockFile>(ownFolder + QLatin1Char('/') + name);
        // A lock of a running program never goes stale by its age.
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0)) {
            if (lock->error() == QLockFile::LockFailedError)
                return "in use by another program";
            return text(QStringLiteral("cannot take the lock %1").arg(ownFolder + QLatin1Char('/') + name));
        }
        m_locks.push_back(std::move(lock));
    }
    return {};
}

} // namespace sim
