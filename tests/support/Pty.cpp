// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "Pty.h"

#include <QDeadlineTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <termios.h>

Pty::Pty()
{
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    m_path = QString::fromLocal8Bit(name);
    // Raw from the start, so that nothing is echoed or translated before or
    // after the program holds the line; keeping the slave open here means
    // the master never sees the hang-up of a slave closed by the program.
    termios raw{};
    ::tcgetattr(m_slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(m_slave, TCSANOW, &raw);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // Programs the test starts must not hold the line's ends: closing the
    // master would then hang up nothing.
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
}

Pty::~Pty()
{
    closeMaster();
    if (m_slave >= 0)
        ::close(m_slave);
}

QByteArray Pty::readExactly(qsizetype count, int timeoutMs)
{
    QByteArray got;
    QDeadlineTimer deadline(timeoutMs);
    char chunk[4096];
    while (got.size() < count && m_master >= 0) {
        pollfd pfd{m_master, POLLIN, 0};
        const int left = int(deadline.remainingTime());
        if (left <= 0 || ::poll(&pfd, 1, left) <= 0)
            break;
        const ssize_t n = ::read(m_master, chunk, sizeof chunk);
        if (n > 0)
            got.append(chunk, n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
    }
    return got;
}

QByteArray Pty::readAvailable(int quietMs)
{
    QByteArray got;
    char chunk[4096];
    while (m_master >= 0) {
        pollfd pfd{m_master, POLLIN, 0};
        if (::poll(&pfd, 1, quietMs) <= 0)
            break;
        const ssize_t n = ::read(m_master, chunk, sizeof chunk);
        if (n <= 0)
            break;
        got.append(chunk, n);
    }
    return got;
}

qsizetype Pty::unreadBytes() const
{
    int count = 0;
    return m_master >= 0 && ::ioctl(m_master, FIONREAD, &count) == 0 ? count : 0;
}

bool Pty::write(const QByteArray& bytes)
{
    qsizetype done = 0;
    QDeadlineTimer deadline(5000);
    while (done < bytes.size() && m_master >= 0 && !deadline.hasExpired()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd pfd{m_master, POLLOUT, 0};
        ::poll(&pfd, 1, 50);
    }
    return done == bytes.size();
}

PtyLine readPtyLine(int fd); // PtyLine.cpp: the kernel's own termios

PtyLine Pty::lineSettings() const
{
    return readPtyLine(m_master);
}

void Pty::closeMaster()
{
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}
