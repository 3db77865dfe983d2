// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "LineLocks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <limits>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// QSerialPort's folders, in its order; a lock may be in any of them,
// whichever folder the program that wrote it found first.
constexpr const char* kLockFolders[] = {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp",
                                        "/tmp", "/var/tmp", "/var/lock/lockdev", "/run/lock"};

// A lock file holds a few short lines; anything longer is no lock of a
// program that waits on a line.
constexpr qint64 kLockFileLimit = 4096;

// A program's name as a message shows it: its file name, which the system
// keeps to NAME_MAX bytes, and only what can be printed, whatever a lock
// file's second line holds.
constexpr qsizetype kLongestName = 255;

QString shownName(QByteArrayView bytes)
{
    const qsizetype slash = bytes.lastIndexOf('/');
    QByteArrayView name = bytes.sliced(slash + 1).trimmed();
    if (name.size() > kLongestName)
        name = name.first(kLongestName);
    QString shown;
    for (const QChar c : QString::fromLocal8Bit(name))
        if (c.isPrint())
            shown += c;
    return shown;
}

QString lockNameOf(const QString& device)
{
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

#ifdef Q_OS_UNIX
bool isAlive(qint64 pid)
{
    // A number past pid_t would wrap, and name a process group. EPERM:
    // alive, and another user's.
    return pid > 0 && pid <= std::numeric_limits<pid_t>::max() && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// The name the process was started by, in full: /proc/PID/comm keeps only
// its first 15 characters.
QString commandName(qint64 pid)
{
    QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!command.open(QIODevice::ReadOnly))
        return {};
    return shownName(command.read(kLockFileLimit).split('\0').value(0));
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

struct LockRead {
    bool exists = false;
    int error = 0;
    QByteArray text;
    uid_t owner = 0;
};

LockRead readLock(const QString& path)
{
    LockRead read;
    const QByteArray name = QFile::encodeName(path);
    struct stat link {};
    if (::lstat(name.constData(), &link) != 0) {
        // A folder this user may not search (a uucp spool of its group)
        // shows no lock to anyone outside it, QSerialPort included.
        read.exists = errno != ENOENT && errno != ENOTDIR && errno != EACCES;
        read.error = errno;
        return read;
    }
    read.exists = true;
    // Removing a lock removes this name, a link included: its owner is the
    // one that counts in a sticky folder.
    read.owner = link.st_uid;
    // Not blocking: a FIFO in a lock's place must not hold the program up.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        read.error = errno;
        return read;
    }
    char buffer[kLockFileLimit];
    qsizetype size = 0;
    while (size < qsizetype(sizeof buffer)) {
        const ssize_t got = ::read(fd, buffer + size, sizeof buffer - size);
        if (got > 0) {
            size += got;
        } else {
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && errno != EAGAIN)
                read.error = errno;
            break;
        }
    }
    ::close(fd);
    read.text = QByteArray(buffer, size);
    return read;
}

// Why this user could not remove `path` from its folder (0: it could), told
// without trying: the folder must be writable, and a sticky one (/run/lock)
// lets only the file's or the folder's owner remove it.
int removalError(const QString& path, uid_t owner)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return errno;
    struct stat info {};
    if (::stat(folder.constData(), &info) != 0)
        return errno;
    const uid_t user = ::geteuid();
    if ((info.st_mode & S_ISVTX) && user != 0 && owner != user && info.st_uid != user)
        return EPERM;
    return 0;
}
#endif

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
        holder.name = shownName(nameEnd < 0 ? rest : rest.first(nameEnd));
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

QStringList lineLockFolders()
{
    QStringList folders;
    for (const char* folder : kLockFolders)
        folders << QString::fromLatin1(folder);
    return folders;
}

LineLockState judgeLineLocks(const QString& device, const QStringList& folders)
{
    LineLockState free;
#ifdef Q_OS_UNIX
    LineLockState trouble;
    const QStringList names = lineLockNames(device);
    QStringList seen;
    for (const QString& folder : folders) {
        // /var/lock is a link to /run/lock on most systems: one folder, and
        // named by what it really is.
        const QString real = QFileInfo(folder).canonicalFilePath();
        if (real.isEmpty() || seen.contains(real))
            continue;
        seen << real;
        for (const QString& name : names) {
            const QString path = real + QLatin1Char('/') + name;
            const LockRead read = readLock(path);
            if (!read.exists)
                continue;
            const bool troubled = trouble.kind != LineLockState::Kind::Free;
            if (read.error != 0) {
                if (!troubled) {
                    trouble.kind = LineLockState::Kind::Unreadable;
                    trouble.file = path;
                    trouble.error = systemError(read.error);
                }
                continue;
            }
            LineHolder holder = parseLineLock(read.text);
            if (holder.pid == 0) {
                if (!troubled) {
                    trouble.kind = LineLockState::Kind::NoProcess;
                    trouble.file = path;
                }
                continue;
            }
            if (isAlive(holder.pid)) {
                if (holder.name.isEmpty())
                    holder.name = commandName(holder.pid);
                LineLockState held;
                held.kind = LineLockState::Kind::Held;
                held.file = path;
                held.holder = holder;
                return held;
            }
            if (const int error = removalError(path, read.owner); error != 0) {
                if (!troubled) {
                    trouble.kind = LineLockState::Kind::Unremovable;
                    trouble.file = path;
                    trouble.holder = holder;
                    trouble.error = systemError(error);
                }
                continue;
            }
            free.stale.append({path, holder.pid});
        }
    }
    if (trouble.kind != LineLockState::Kind::Free)
        return trouble;
#else
    Q_UNUSED(device);
    Q_UNUSED(folders);
#endif
    return free;
}

LineLockState removeStaleLineLocks(const LineLockState& free)
{
#ifdef Q_OS_UNIX
    for (const LineLockState::Stale& stale : free.stale) {
        // Another program may have cleared it and locked the line since it
        // was judged: a lock naming anyone else is left to the open to meet.
        const LockRead read = readLock(stale.file);
        if (!read.exists || read.error != 0 || parseLineLock(read.text).pid != stale.pid)
            continue;
        if (::unlink(QFile::encodeName(stale.file).constData()) != 0 && errno != ENOENT) {
            LineLockState unremovable;
            unremovable.kind = LineLockState::Kind::Unremovable;
            unremovable.file = stale.file;
            unremovable.holder.pid = stale.pid;
            unremovable.error = systemError(errno);
            return unremovable;
        }
    }
#else
    Q_UNUSED(free);
#endif
    return {};
}

LinkTargetLock::LinkTargetLock() = default;
LinkTargetLock::LinkTargetLock(LinkTargetLock&&) noexcept = default;
LinkTargetLock& LinkTargetLock::operator=(LinkTargetLock&&) noexcept = default;
LinkTargetLock::~LinkTargetLock() = default;

LinkTargetLock lockLinkTarget(const QString& device, const QStringList& folders)
{
    LinkTargetLock lock;
#ifdef Q_OS_UNIX
    const QStringList names = lineLockNames(device);
    if (names.size() < 2)
        return lock;
    // Where QSerialPort would lock the device itself: the first folder this
    // user may write to.
    QString folder;
    for (const QString& candidate : folders) {
        const QFileInfo info(candidate);
        if (info.isDir()
            && ::faccessat(AT_FDCWD, QFile::encodeName(candidate).constData(), W_OK | X_OK, AT_EACCESS) == 0) {
            folder = candidate;
            break;
        }
    }
    if (folder.isEmpty()) {
        lock.path = names.last();
        lock.error = QStringLiteral("no lock folder may be written (%1)").arg(folders.join(QStringLiteral(", ")));
        return lock;
    }
    const QString path = folder + QLatin1Char('/') + names.last();
    // QLockFile writes the form QSerialPort reads, so that a Qt program
    // opening the device sees the line held.
    auto file = std::make_unique<QLockFile>(path);
    // A line is held for as long as it is open, however long that is.
    file->setStaleLockTime(0);
    if (file->tryLock(0)) {
        lock.file = std::move(file);
        return lock;
    }
    lock.path = path;
    switch (file->error()) {
    case QLockFile::LockFailedError:
        lock.error = QStringLiteral("it is locked");
        break;
    case QLockFile::PermissionError:
        lock.error = systemError(EACCES);
        break;
    default:
        lock.error = QStringLiteral("unknown error");
        break;
    }
#else
    Q_UNUSED(device);
    Q_UNUSED(folders);
#endif
    return lock;
}
