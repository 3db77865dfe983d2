// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the simulated GDS-1062 answers. The replies are made up but shaped
// like the real instrument's: text lines, a settings string, and binary
// waveform blocks.
namespace sim {

inline constexpr int kSampleCount = 4000;
// The interval between samples of a waveform block, in seconds.
inline constexpr float kSampleInterval = 2.5e-6f;

// The reply to one command line (without its line end), or nothing for
// commands the instrument answers with silence.
std::optional<std::string> replyTo(std::string_view command);

// The samples of a channel's waveform, counted as the scope counts them: 25
// to a vertical division from the screen's centre line, whose 8 divisions
// hold +/-100. On channel 1 a sine of 3 divisions' amplitude (75 counts)
// with a period of 800 samples, on channel 2 a square of +/-2 divisions
// (+/-50 counts) with a period of 400 samples, high first; each with up to
// 1 count of noise. The same every time. The settings ("*lrn?") give
// channel 1 1 V a division and channel 2 2 V, so the sine is 3 V in
// amplitude at 500 Hz and the square +/-4 V at 1 kHz.
std::vector<std::int16_t> channelSamples(int channel);

// The ideal waveform of a channel, before any noise or rounding: the sine
// of 75 counts' amplitude, 2π·i/800 in phase at sample i, on channel 1; on
// channel 2 +50 where sin(2π·i/400) >= 0 and -50 elsewhere.
double idealSample(int channel, int i);

// --noise SIGMA --seed N: from then on every block's samples are
// round(idealSample + a Gaussian draw of mean 0 and standard deviation
// `sigma` counts), drawn anew for every block, in place of the fixed
// noise (σ 0: the ideal, rounded); the same `seed` gives the same draws in
// the same order. No `sigma` restores the fixed noise.
void setBlockNoise(std::optional<double> sigma, std::uint64_t seed);

// A whole waveform block: "#48008", the interval as a big-endian single,
// the channel, three more header bytes, the samples big-endian, and a
// closing line feed.
std::string waveformBlock(int channel);

// Splits a stream of bytes into command lines: LF, CR and CR LF each end
// one. Keeps what is left of an unfinished line between calls.
class CommandSplitter {
public:
    std::vector<std::string> feed(std::string_view bytes);

private:
    std::string m_partial;
    bool m_afterCr = false;
};

} // namespace sim
