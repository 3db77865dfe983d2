// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>

// A waveform block as the instrument sends it: "#", a digit d, d digits of
// the count of bytes that follow, those bytes, and a closing line feed.
// The count of a block is "8008": five header characters after "#", the
// sample interval as a big-endian single, the channel, three more header
// bytes, the samples as big-endian signed 16-bit numbers.
namespace WaveformBlock {
inline constexpr int kSampleCount = 4000;
inline constexpr int kHeaderOffset = 1;
inline constexpr int kHeaderSize = 5;
inline constexpr int kCountDigitsOffset = 1;
inline constexpr int kCountOffset = 2;
inline constexpr int kIntervalOffset = 6;
inline constexpr int kChannelOffset = 10;
inline constexpr int kExtraHeaderOffset = 11;
inline constexpr int kExtraHeaderSize = 4;
inline constexpr int kSamplesOffset = 14;
inline constexpr int kLastSampleOffset = kSamplesOffset + 2 * (kSampleCount - 1);
// The bytes of a block that are no sample: the header and the closing
// line feed.
inline constexpr int kOverheadSize = kSamplesOffset + 1;
// A whole block, as its header line's byte count gives it: 8015.
inline constexpr int kFullSize = kOverheadSize + 2 * kSampleCount;
} // namespace WaveformBlock

// How many samples a reply of `capturedBytes` bytes holds whole: those
// whose two bytes came before its last byte, which is the closing line feed
// of a whole block and which the log shows as a zero.
int samplesInCapture(qint64 capturedBytes);

// The header line the log gives a block, above its samples:
// "# 48008 dt:  1.00000004749745E-0003 ch: 1 8015 -24 301", that is the
// reply's first byte, the header characters after it (up to a zero byte),
// the interval's text, the channel, the bytes captured, and the first and
// last samples read low byte first.
struct BlockHeaderLine {
    char lead = '#';
    QByteArray headerText;
    QByteArray interval;
    int channel = 0;
    QByteArray capturedBytes;
    QByteArray firstSample;
    QByteArray lastSample;
};

QByteArray blockHeaderLine(const BlockHeaderLine& header);

// Whether a line is meant as a block's header line (a reader then reads it
// or says why not).
bool looksLikeBlockHeader(QByteArrayView line);
// The parts of a header line that starts with "#"; the numbers are given
// as their text, which may still be out of range.
std::optional<BlockHeaderLine> readBlockHeaderLine(QByteArrayView line);
