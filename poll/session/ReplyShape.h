// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArrayView>

#include <cstdint>

// What a command's reply looks like: which commands are answered, which
// are answered by a waveform block, how a block is laid out, and when a
// reply has all of itself.

// The two commands whose replies are binary waveform blocks.
bool isWaveformCommand(QByteArrayView command);
// The command whose reply holds the settings, ";" between them.
bool isSettingsCommand(QByteArrayView command);
// The commands an instrument must answer: queries (ending in "?") and the
// two waveform commands.
bool isQuery(QByteArrayView command);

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
} // namespace WaveformBlock

// The whole size of `reply` to `command`, closing line feed included, once
// its start tells it: a waveform block whose count has come. 0 otherwise.
std::int64_t expectedReplySize(QByteArrayView command, QByteArrayView reply);

// Whether `reply` to `command` has all of itself: a block all its counted
// bytes, any other reply its closing line feed as its last byte.
bool looksWhole(QByteArrayView command, QByteArrayView reply);
