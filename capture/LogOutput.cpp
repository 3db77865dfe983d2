// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "LogOutput.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <utility>

#include "LogDescriptor.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

LogOutput::LogOutput(const volatile std::sig_atomic_t* stop)
    : m_stop(stop)
{
}

LogOutput::~LogOutput()
{
    if (m_ownFd && m_fd >= 0)
        ::close(m_fd);
}

LogOutput::Opening LogOutput::open(const QString& path)
{
    if (path.isEmpty()) {
        m_name = QStringLiteral("standard output");
        takeFd(STDOUT_FILENO, false);
        return Opening::Done;
    }
    m_name = path;
    const QByteArray encoded = QFile::encodeName(path);
    struct stat before {};
    const bool existed = ::stat(encoded.constData(), &before) == 0;
    // No O_TRUNC: an earlier log stays whole until it is replaced.
    const int fd = openLogDescriptor(encoded);
    if (fd < 0) {
        const int error = errno;
        if (error == ENXIO && isFifo(encoded))
            return Opening::WaitingForReader;
        if (error == EINTR)
            return Opening::WaitingForReader;
        m_error = systemReason(error);
        return Opening::Failed;
    }
    // Written blocking from here on, as a reader expects of a writer.
    writesWait(fd);
    takeFd(fd, true);
    m_holding = m_truncate = m_regular;
    m_created = m_regular && !existed;
    return Opening::Done;
}

void LogOutput::takeFd(int fd, bool own)
{
    m_fd = fd;
    m_ownFd = own;
    struct stat info {};
    m_regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (m_regular)
        m_wholeEnd = ::lseek(fd, 0, SEEK_CUR);
}

void LogOutput::cutBackToWholeEnd()
{
    // Back to the cut, so that nothing later leaves a hole after it.
    if (m_regular && m_wholeEnd >= 0 && ::ftruncate(m_fd, m_wholeEnd) == 0) {
        ::lseek(m_fd, m_wholeEnd, SEEK_SET);
        m_cutBack = true;
    }
}

bool LogOutput::write(QByteArrayView bytes)
{
    if (m_holding) {
        m_held += bytes;
        return true;
    }
    if (!m_held.isEmpty()) {
        const QByteArray held = std::exchange(m_held, {});
        if (!writeThrough(held))
            return false;
    }
    return writeThrough(bytes);
}

bool LogOutput::writeThrough(QByteArrayView bytes)
{
    if (m_truncate && !bytes.isEmpty()) {
        m_truncate = false;
        if (::ftruncate(m_fd, 0) != 0) {
            m_error = systemReason(errno);
            return false;
        }
        m_wholeEnd = 0;
    }
    while (!bytes.isEmpty()) {
        // A reader that does not read blocks the write; a signal ends the
        // wait (the handler is installed without SA_RESTART), with EINTR or
        // with part of the bytes written.
        if (*m_stop) {
            m_stopped = true;
            cutBackToWholeEnd();
            return false;
        }
        const ssize_t written = ::write(m_fd, bytes.data(), size_t(bytes.size()));
        if (written > 0) {
            bytes = bytes.sliced(written);
            continue;
        }
        const int error = written < 0 ? errno : EIO;
        if (error == EINTR || error == EAGAIN) {
            if (error == EAGAIN)
                waitUntilWritable(m_fd);
            continue;
        }
        m_error = systemReason(error);
        cutBackToWholeEnd();
        return false;
    }
    if (m_regular)
        m_wholeEnd = ::lseek(m_fd, 0, SEEK_CUR);
    return true;
}

bool LogOutput::close()
{
    if (!m_ownFd || m_fd < 0)
        return true;
    const bool written = m_holding || write({});
    // Never replaced: a file this run made goes again.
    if (m_holding && m_created)
        ::unlink(QFile::encodeName(m_name).constData());
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        m_error = systemReason(errno);
        return false;
    }
    return written;
}
