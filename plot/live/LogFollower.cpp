// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "LogFollower.h"

#include "Descriptors.h"
#include "StreamReader.h"
#include "plot/PlotMessages.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kChunk = 1 << 16;
// A slice of a large file ends once it has taken this long, parsing
// included, or read this much, and the next one waits for the event loop
// to have run.
constexpr qint64 kSliceNs = 8'000'000;
constexpr qint64 kSliceBytes = 2 << 20;
// What is kept of the start of the file and of the bytes before the
// place read up to, to know the same log again.
constexpr qsizetype kKnownBytes = 1024;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Closing the last reference to a large file that was replaced frees its
// pages there and then, some 16 ms for 200 MB: that is done aside.
void closeAside(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_nlink == 0 && info.st_size > (16 << 20))
        std::thread([fd] { ::close(fd); }).detach();
    else
        ::close(fd);
}

} // namespace

FolderMoves::FolderMoves(std::function<void()> moved)
    : m_moved(std::move(moved))
{
#ifdef __linux__
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
        alignas(inotify_event) char events[4096];
        while (::read(m_fd, events, sizeof events) > 0) {
        }
        m_moved();
    });
#endif
}

FolderMoves::~FolderMoves()
{
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

void FolderMoves::watch(const QString& folder)
{
#ifdef __linux__
    if (m_fd < 0)
        return;
    if (m_watch >= 0)
        ::inotify_rm_watch(m_fd, m_watch);
    m_watch = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR);
#else
    Q_UNUSED(folder);
#endif
}

FileFollower::FileFollower(const QString& path, QObject* parent)
    : LogFollower(parent)
    , m_path(path)
    , m_folderMoves([this] { check(); })
{
    // The folder too: a file renamed into place, or one that comes back,
    // shows only there.
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &FileFollower::check);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &FileFollower::check);
    m_more.setSingleShot(true);
    m_more.setInterval(0);
    connect(&m_more, &QTimer::timeout, this, &FileFollower::check);
}

FileFollower::~FileFollower()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString FileFollower::sourceName() const
{
    return QFileInfo(m_path).fileName();
}

void FileFollower::start()
{
    check();
}

void FileFollower::say(const QString& state)
{
    m_state = state;
    QStringList parts;
    for (const QString& part : {m_watchProblem, m_state}) {
        if (!part.isEmpty())
            parts << part;
    }
    const QString said = parts.join(QStringLiteral("; "));
    if (said == m_said)
        return;
    m_said = said;
    emit stateChanged(said);
}

// The folder of the file, or the nearest one above it that exists: a watch
// on a folder that is not there fails, and one on a folder that goes away
// ends with it. A folder renamed keeps its watch under the old name, so
// the watch follows the folder's inode. What cannot be watched is said with
// the next state.
void FileFollower::watchFolder()
{
    QString folder = QFileInfo(m_path).path();
    while (!QFileInfo(folder).isDir()) {
        const QString up = QFileInfo(folder).path();
        if (up == folder)
            break;
        folder = up;
    }
    struct stat now {};
    ::stat(QFile::encodeName(folder).constData(), &now);
    const QStringList watched = m_watcher.directories();
    // Qt forgets a watch whose folder went away.
    if (folder == m_folder && now.st_dev == m_folderDevice && now.st_ino == m_folderInode
        && (watched.contains(folder) || !m_watchProblem.isEmpty()))
        return;
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
    m_folder = folder;
    m_folderDevice = now.st_dev;
    m_folderInode = now.st_ino;
    m_watchProblem.clear();
    errno = 0;
    if (!m_watcher.addPath(folder)) {
        const int error = errno;
        m_watchProblem = QStringLiteral("cannot watch %1: %2; changes will not show").arg(folder, systemError(error ? error : ENOSPC));
    }
    m_folderMoves.watch(folder);
}

// A watch stays with the inode it was put on: a new file under the name
// needs a new one.
void FileFollower::watchFile(bool again)
{
    const bool watched = m_watcher.files().contains(m_path);
    if (watched && !again)
        return;
    if (watched)
        m_watcher.removePath(m_path);
    errno = 0;
    if (!m_watcher.addPath(m_path)) {
        const int error = errno;
        if (error != ENOENT && m_watchProblem.isEmpty())
            m_watchProblem = QStringLiteral("cannot watch %1: %2; changes will not show").arg(m_path, systemError(error ? error : ENOSPC));
    }
}

void FileFollower::forget()
{
    m_read = 0;
    m_head.clear();
    m_tail.clear();
}

bool FileFollower::sameLog() const
{
    QByteArray now(std::max(m_head.size(), m_tail.size()), Qt::Uninitialized);
    if (readAt(m_fd, now.data(), m_head.size(), 0) != m_head.size() || QByteArrayView(now).first(m_head.size()) != m_head)
        return false;
    return readAt(m_fd, now.data(), m_tail.size(), m_read - m_tail.size()) == m_tail.size()
        && QByteArrayView(now).first(m_tail.size()) == m_tail;
}

void FileFollower::check()
{
    watchFolder();
    struct stat now {};
    if (::stat(QFile::encodeName(m_path).constData(), &now) != 0) {
        const int error = errno;
        // The old file stays open while the name is free: its older blocks
        // can still be read again.
        m_more.stop();
        say(error == ENOENT ? (m_seen ? QStringLiteral("%1 is gone; waiting for it to come back")
                                      : QStringLiteral("waiting for %1 to appear"))
                                  .arg(m_path)
                            : QStringLiteral("cannot read %1: %2").arg(m_path, systemError(error)));
        return;
    }
    if (S_ISDIR(now.st_mode)) {
        m_more.stop();
        say(QStringLiteral("cannot read %1: %2").arg(m_path, systemError(EISDIR)));
        return;
    }
    if (m_fd < 0 || now.st_dev != m_device || now.st_ino != m_inode) {
        // Without waiting: should the name now be a FIFO, opening it must
        // not hold up the window.
        const int fd = openForReading(QFile::encodeName(m_path));
        if (fd < 0) {
            say(QStringLiteral("cannot read %1: %2").arg(m_path, systemError(errno)));
            return;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            say(QStringLiteral("cannot follow %1: it is no longer a regular file").arg(m_path));
            return;
        }
        if (m_fd >= 0)
            closeAside(m_fd);
        m_fd = fd;
        m_device = opened.st_dev;
        m_inode = opened.st_ino;
        forget();
        watchFile(true);
        if (m_seen)
            emit restarted();
        m_seen = true;
    } else if (now.st_size < m_read || !sameLog()) {
        // Rewritten in place: the log starts over.
        forget();
        emit restarted();
    }
    watchFile(false);
    say(QString());

    QElapsedTimer slice;
    slice.start();
    const qint64 sliceStart = m_read;
    QByteArray chunk;
    for (;;) {
        chunk.resize(kChunk);
        const qint64 got = readAt(m_fd, chunk.data(), kChunk, m_read);
        if (got <= 0) {
            if (got < 0)
                say(QStringLiteral("cannot read %1: %2").arg(m_path, systemError(errno)));
            return;
        }
        chunk.resize(got);
        if (m_head.size() < kKnownBytes)
            m_head += QByteArrayView(chunk).first(std::min(got, kKnownBytes - m_head.size()));
        m_tail = got >= kKnownBytes ? chunk.right(kKnownBytes) : (m_tail + chunk).right(kKnownBytes);
        m_read += got;
        emit arrived(chunk);
        if (slice.nsecsElapsed() > kSliceNs || m_read - sliceStart >= kSliceBytes) {
            // More next time round: the window draws and answers meanwhile,
            // and a newer replacement found then is read instead of the rest.
            m_more.start();
            return;
        }
    }
}

StreamFollower::StreamFollower(int descriptor, QObject* parent)
    : LogFollower(parent)
    , m_descriptor(descriptor)
{
}

StreamFollower::StreamFollower(const QString& path, QObject* parent)
    : LogFollower(parent)
    , m_path(path)
    , m_descriptor(-1)
{
}

StreamFollower::~StreamFollower()
{
    m_reader.reset();
    if (m_ownDescriptor)
        ::close(m_descriptor);
    else
        restoreFlags(m_descriptor, m_oldFlags);
}

QString StreamFollower::sourceName() const
{
    return m_path.isEmpty() ? standardInputName() : QFileInfo(m_path).fileName();
}

QString StreamFollower::inputName() const
{
    return m_path.isEmpty() ? sourceName() : m_path;
}

void StreamFollower::end(const QString& state)
{
    emit ended();
    emit stateChanged(state);
}

void StreamFollower::start()
{
    if (!m_path.isEmpty()) {
        // A FIFO opened for reading waits for a writer unless told not to.
        m_descriptor = openForReading(QFile::encodeName(m_path));
        if (m_descriptor < 0) {
            end(QStringLiteral("cannot read %1: %2").arg(m_path, systemError(errno)));
            return;
        }
        m_ownDescriptor = true;
    } else {
        // Reads that never wait: the descriptor is read only when the event
        // loop says it is ready, and a read of nothing then returns at once.
        m_oldFlags = readsReturnAtOnce(m_descriptor);
    }
    m_reader = std::make_unique<StreamReader>(m_descriptor);
    connect(m_reader.get(), &StreamReader::arrived, this, &LogFollower::arrived);
    connect(m_reader.get(), &StreamReader::ended, this, [this](const QString& reason) {
        end(reason.isEmpty() ? QStringLiteral("end of %1").arg(inputName())
                             : QStringLiteral("cannot read %1: %2").arg(inputName(), reason));
    });
    m_reader->start();
}

std::unique_ptr<LogFollower> followerFor(const QString& path)
{
    if (path == QLatin1String("-"))
        return std::make_unique<StreamFollower>(STDIN_FILENO);
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        return std::make_unique<StreamFollower>(path);
    return std::make_unique<FileFollower>(path);
}
