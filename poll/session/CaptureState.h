// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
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
    // The part of a "*lrn?" reply after its last ";". Emptied when a
    // connection is made.
    QByteArray lrnRemainder;

    // A command went out: its reply is captured from the start of the buffer.
    void startReply(const QByteArray& command);
    // Appends a chunk when the reply stays within the capture limit; false
    // when it is dropped whole. Bytes that follow a completed part of the
    // same reply first put back the byte its terminator replaced, so the
    // reply reads on unbroken.
    bool append(const char* data, std::int32_t size);
    // Makes the reply's last byte, normally its closing line feed, the end
    // of the buffer text.
    void terminate();

    // The buffer from its start up to its first zero byte.
    QByteArrayView bufferText() const;
    // Bytes 1 to 5, the block header after "#", up to a zero byte.
    QByteArrayView headerText() const;
    unsigned char byte(int offset) const { return static_cast<unsigned char>(rxBuffer[offset]); }

private:
    // Where terminate() wrote its zero, -1 when the reply has none, and the
    // byte that stood there.
    std::int32_t m_terminatorAt = -1;
    char m_replaced = 0;
};
