// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "CaptureState.h"

#include "ReplyShape.h"

#include <cstring>

void CaptureState::startReply(const QByteArray& command)
{
    // Only the count goes back to zero, so an earlier reply's bytes stay in the buffer but fall
    // outside reply().
    rxCount = 0;
    lastCommand = command;
}

bool CaptureState::append(const char* data, std::int32_t size)
{
    // The sum is taken in 64 bits so a huge size cannot wrap. With rxCount 9990, an 11-byte chunk
    // would reach 10001, so it is refused whole and rxCount stays as it was.
    if (size <= 0 || std::int64_t(rxCount) + size > kCaptureLimit)
        return false;
    std::memcpy(rxBuffer.data() + rxCount, data, std::size_t(size));
    rxCount += size;
    return true;
}

QByteArrayView CaptureState::headerText() const
{
    const QByteArrayView header(rxBuffer.data() + WaveformBlock::kHeaderOffset, WaveformBlock::kHeaderSize);
    // Without a zero byte, all kHeaderSize bytes come back, whatever the reply's length.
    const qsizetype zero = header.indexOf('\0');
    return zero < 0 ? header : header.first(zero);
}
