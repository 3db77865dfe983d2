// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "Messages.h"

#include <cstdio>

void sayOnStandardError(const QByteArray& message)
{
    // One write of the whole line, so that lines from elsewhere do not cut
    // into it.
    const QByteArray line = "velmorit-capture: " + message + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
}

void sayOnStandardError(const QString& message)
{
    sayOnStandardError(message.toLocal8Bit());
}
