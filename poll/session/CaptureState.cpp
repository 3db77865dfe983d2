// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "CaptureState.h"

#include "ReplyShape.h"

#include <cstring>

namespace {

QByteArrayView upToZero(QByteArrayView bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.first(zero);
}

} // namespace

void CaptureState::startReply(const QByteArray& command)
{
    rxCount = 0;
    lastCommand = command;
    // Nothing is appended behind the old terminator any more.
    m_terminatorAt = -1;
}

bool CaptureState::append(const char* data, std::int32_t size)
{
    if (size <= 0 || std::int64_t(rxCount) + size > kCaptureLimit)
        return false;
    if (m_terminatorAt >= 0) {
        rxBuffer[m_terminatorAt] = m_replaced;
        m_terminatorAt = -1;
    }
    std::memcpy(rxBuffer.data() + rxCount, data, std::size_t(size));
    rxCount += size;
    return true;
}

void CaptureState::terminate()
{
    if (rxCount <= 0)
        return;
    const std::int32_t last = rxCount - 1;
    // A second completion with nothing appended in between (a chunk was
    // dropped at the limit) finds its own zero there, not the reply's byte.
    if (m_terminatorAt != last) {
        m_terminatorAt = last;
        m_replaced = rxBuffer[last];
    }
    rxBuffer[last] = '\0';
}

QByteArrayView CaptureState::bufferText() const
{
    return upToZero(QByteArrayView(rxBuffer.data(), kBufferSize));
}

QByteArrayView CaptureState::headerText() const
{
    return upToZero(QByteArrayView(rxBuffer.data() + WaveformBlock::kHeaderOffset, WaveformBlock::kHeaderSize));
}
