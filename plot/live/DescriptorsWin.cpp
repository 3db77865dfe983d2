// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// Windows' C library has no pread, no FIFOs in the file system and no
// descriptor flags: a read at an offset goes through the system handle,
// and reads of a pipe wait as they always do there.
#include "Descriptors.h"

#include <windows.h>

#include <cerrno>

#include <fcntl.h>
#include <io.h>

qint64 readAt(int fd, char* data, qint64 size, qint64 offset)
{
    const intptr_t handle = ::_get_osfhandle(fd);
    if (handle == -1) {
        errno = EBADF;
        return -1;
    }
    OVERLAPPED at{};
    at.Offset = DWORD(quint64(offset) & 0xffffffffu);
    at.OffsetHigh = DWORD(quint64(offset) >> 32);
    DWORD got = 0;
    if (!::ReadFile(HANDLE(handle), data, DWORD(qMin<qint64>(size, 1 << 30)), &got, &at))
        return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : (errno = EIO, -1);
    return qint64(got);
}

int openForReading(const QByteArray& path)
{
    return ::_open(path.constData(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int readsReturnAtOnce(int)
{
    return -1;
}

void restoreFlags(int, int) {}

int duplicateDescriptor(int fd)
{
    return ::_dup(fd);
}
