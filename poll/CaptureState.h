#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>

// What is known of the reply being captured. One per run; zero-filled at
// start, and the buffer is never cleared: bytes past rxCount keep whatever
// an earlier, longer reply left there.
struct CaptureState {
    static constexpr std::int32_t kBufferSize = 10001;
    // One less than the buffer, so a terminator always fits.
    static constexpr std::int32_t kCaptureLimit = 10000;

    std::array<char, kBufferSize> rxBuffer{};
    std::int32_t rxCount = 0;
    std::int32_t quietTicks = 0;
    QByteArray lastCommand;

    // The buffer from its start up to its first zero byte.
    QByteArrayView BufferText() const;
    // Bytes 1 to 5, the block header after "#", up to a zero byte.
    QByteArrayView HeaderText() const;
    unsigned char Byte(int offset) const { return static_cast<unsigned char>(rxBuffer[offset]); }
};
