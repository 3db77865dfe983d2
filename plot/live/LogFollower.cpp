// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "LogFollower.h"

#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kChunk = 1 << 20;
// At most this much a pass of the event loop from a stream, so that a
// fast writer cannot keep the window from drawing.
constexpr qint64 kStreamChunk = 1 << 16;

} // namespace

FileFollower::FileFollower(const QString& path, QObject* parent)
    : LogFollower(parent)
    , m_path(path)
{
    // The folder too: a file renamed into place, or one that comes back,
    // shows only there.
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &FileFollower::check);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &FileFollower::check);
}

QString FileFollower::sourceName() const
{
    return QFileInfo(m_path).fileName();
}

void FileFollower::start()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!m_watcher.addPath(folder))
        say(QStringLiteral("cannot watch the folder %1; the view will not follow the file").arg(folder));
    check();
}

void FileFollower::say(const QString& state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void FileFollower::check()
{
    struct stat now {};
    if (::stat(QFile::encodeName(m_path).constData(), &now) != 0) {
        const int error = errno;
        m_file.close();
        say(error == ENOENT ? (m_seen ? QStringLiteral("%1 is gone; waiting for it to come back")
                                      : QStringLiteral("waiting for %1 to appear"))
                                  .arg(m_path)
                            : QStringLiteral("cannot read %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(error))));
        return;
    }
    const bool replaced = !m_file.isOpen() || now.st_dev != m_device || now.st_ino != m_inode;
    if (replaced) {
        // A watch stays with the file it was put on, which a rename into
        // place has taken away: watch the new one.
        if (m_watcher.files().contains(m_path))
            m_watcher.removePath(m_path);
        m_watcher.addPath(m_path);
        m_file.close();
        m_file.setFileName(m_path);
        // Unbuffered: each read asks the system, so a file that grew shows
        // its new bytes.
        if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            say(QStringLiteral("cannot read %1: %2").arg(m_path, m_file.errorString()));
            return;
        }
        struct stat opened {};
        ::fstat(m_file.handle(), &opened);
        m_device = opened.st_dev;
        m_inode = opened.st_ino;
        m_read = 0;
        if (m_seen)
            emit restarted();
        m_seen = true;
    } else if (now.st_size < m_read) {
        // Cut in place: the log starts over.
        m_read = 0;
        emit restarted();
    }
    say(QString());

    if (!m_file.seek(m_read))
        return;
    QByteArray chunk;
    for (;;) {
        chunk.resize(kChunk);
        const qint64 got = m_file.read(chunk.data(), kChunk);
        if (got <= 0) {
            if (got < 0)
                say(QStringLiteral("cannot read %1: %2").arg(m_path, m_file.errorString()));
            break;
        }
        chunk.resize(got);
        m_read += got;
        emit arrived(chunk);
    }
}

StreamFollower::StreamFollower(int descriptor, QObject* parent)
    : LogFollower(parent)
    , m_descriptor(descriptor)
{
}

StreamFollower::~StreamFollower()
{
    if (m_oldFlags != -1)
        ::fcntl(m_descriptor, F_SETFL, m_oldFlags);
}

QString StreamFollower::sourceName() const
{
    return QStringLiteral("standard input");
}

void StreamFollower::start()
{
    // Reads that never wait: the descriptor is read only when the event
    // loop says it is ready, and a read of nothing then returns at once.
    m_oldFlags = ::fcntl(m_descriptor, F_GETFL);
    if (m_oldFlags != -1)
        ::fcntl(m_descriptor, F_SETFL, m_oldFlags | O_NONBLOCK);
    m_notifier = std::make_unique<QSocketNotifier>(m_descriptor, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &StreamFollower::readSome);
}

void StreamFollower::readSome()
{
    QByteArray chunk(kStreamChunk, Qt::Uninitialized);
    const ssize_t got = ::read(m_descriptor, chunk.data(), std::size_t(chunk.size()));
    if (got > 0) {
        chunk.resize(qsizetype(got));
        emit arrived(chunk);
        return;
    }
    const int error = errno;
    if (got < 0 && (error == EAGAIN || error == EWOULDBLOCK || error == EINTR))
        return;
    const QString state = got == 0 ? QStringLiteral("end of standard input")
                                   : QStringLiteral("cannot read standard input: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
    m_notifier->setEnabled(false);
    emit ended();
    emit stateChanged(state);
}
