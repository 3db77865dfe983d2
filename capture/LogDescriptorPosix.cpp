// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "LogDescriptor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

int openLogDescriptor(const QByteArray& path)
{
    // Without O_NONBLOCK, opening a FIFO waits for its reader inside open(),
    // where no signal can end the program: the event loop waits instead.
    return ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
}

void writesWait(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
}

void waitUntilWritable(int fd)
{
    pollfd ready{fd, POLLOUT, 0};
    ::poll(&ready, 1, -1);
}

bool isFifo(const QByteArray& path)
{
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}
