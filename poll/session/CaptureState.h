// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>

// What is known of the reply being captured. One per run; zero-filled at
// start, and the buffer is never cleared nor written but by append():
// bytes past rxCount keep whatever an earlier, longer reply left there.
struct CaptureState {
    static constexpr std::int32_t kBufferSize = 10001;
    // The most a reply may hold, one less than the buffer.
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
    // when it is dropped whole.
    bool append(const char* data, std::int32_t size);

    // The reply so far, as it came.
    QByteArrayView reply() const { return QByteArrayView(rxBuffer.data(), rxCount); }
    // Bytes 1 to 5 of the buffer, the block header after "#", up to a zero
    // byte.
    QByteArrayView headerText() const;
};
