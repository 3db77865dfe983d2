// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// Windows' C library has no FIFOs in the file system and never gives
// EAGAIN on a file: an open is done at once, and every write waits.
#include "LogDescriptor.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

int openLogDescriptor(const QByteArray& path)
{
    // Binary: the log's CR LF must not become CR CR LF.
    return ::_open(path.constData(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

void writesWait(int) {}

void waitUntilWritable(int) {}

bool isFifo(const QByteArray&)
{
    return false;
}
