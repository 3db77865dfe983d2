/*
 * Gives 8-bit views of the reply buffer that stop at the first zero byte, so stale bytes left
 * after a terminator are not shown.
 */
#include "CaptureState.h"

namespace {

QByteArrayView UpToZero(QByteArrayView bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.first(zero);
}

} // namespace

QByteArrayView CaptureState::BufferText() const
{
    return UpToZero(QByteArrayView(rxBuffer.data(), kBufferSize));
}

QByteArrayView CaptureState::HeaderText() const
{
    // Starts after the "#" at index 0 and spans at most five bytes; with no zero byte among them,
    // all five are returned.
    return UpToZero(QByteArrayView(rxBuffer.data() + 1, 5));
}
