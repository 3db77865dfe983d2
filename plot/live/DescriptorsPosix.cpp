// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "Descriptors.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

qint64 readAt(int fd, char* data, qint64 size, qint64 offset)
{
    ssize_t got;
    do
        got = ::pread(fd, data, std::size_t(size), off_t(offset));
    while (got < 0 && errno == EINTR);
    return got;
}

int openForReading(const QByteArray& path)
{
    int fd;
    do
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int readsReturnAtOnce(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    return flags;
}

void restoreFlags(int fd, int flags)
{
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags);
}

int duplicateDescriptor(int fd)
{
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}
