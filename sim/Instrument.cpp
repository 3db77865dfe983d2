// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "Instrument.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <numbers>
#include <random>

namespace sim {

namespace {

constexpr int kBlockHeaderSize = 14;

// The traces stay within the screen, as on a scope set up for them; the
// volts per division of "*lrn?" (kSettings) are the scale they are drawn at.
constexpr int kCountsPerDivision = 25;
constexpr double kSineAmplitude = 3.0 * kCountsPerDivision;
constexpr double kSquareLevel = 2.0 * kCountsPerDivision;
constexpr int kNoiseCounts = 1;

std::string lower(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// A small fixed-seed generator, so the noise is the same on every run.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : m_state(seed) {}
    int next(int amplitude)
    {
        m_state = m_state * 1664525u + 1013904223u;
        return int((m_state >> 16) % std::uint32_t(2 * amplitude + 1)) - amplitude;
    }

private:
    std::uint32_t m_state;
};

// Gaussian draws through Box and Muller's transform of the standard's
// 64-bit Mersenne Twister, which every library gives the same numbers, so
// that a seed gives the same blocks wherever the simulator is built (the
// library's normal_distribution may differ between them).
class GaussianNoise {
public:
    void reset(std::optional<double> sigma, std::uint64_t seed)
    {
        m_sigma = sigma;
        m_engine.seed(seed);
        m_spare.reset();
    }
    bool on() const { return m_sigma.has_value(); }
    double next()
    {
        if (m_spare) {
            const double spare = *m_spare;
            m_spare.reset();
            return spare;
        }
        // u1 in (0, 1], so that its logarithm is finite; u2 in [0, 1).
        const double u1 = (double(m_engine() >> 11) + 1) * 0x1.0p-53;
        const double u2 = double(m_engine() >> 11) * 0x1.0p-53;
        const double radius = *m_sigma * std::sqrt(-2 * std::log(u1));
        m_spare = radius * std::sin(2 * std::numbers::pi * u2);
        return radius * std::cos(2 * std::numbers::pi * u2);
    }

private:
    std::optional<double> m_sigma;  // none: the fixed noise
    std::mt19937_64 m_engine;
    std::optional<double> m_spare;
};

GaussianNoise& blockNoise()
{
    static GaussianNoise noise;
    return noise;
}

// The scales match the waveforms: channel 1 at 1 V a division, channel 2
// at 2 V (through a 10x probe), the time base at 1 ms, so that a block's
// 4000 samples 2.5 us apart fill the 10 divisions across.
const char* const kSettings[] = {
    ":ACQuire:MODe SAMPle",     ":ACQuire:AVERage 2",       ":ACQuire:LENGth 4000",
    ":CHANnel1:BWLimit 0",      ":CHANnel1:COUPling DC",    ":CHANnel1:DISPlay 1",
    ":CHANnel1:INVert 0",       ":CHANnel1:OFFSet 0.000E+00", ":CHANnel1:PROBe 1",
    ":CHANnel1:SCALe 1.000E+00", ":CHANnel2:BWLimit 0",     ":CHANnel2:COUPling DC",
    ":CHANnel2:DISPlay 1",      ":CHANnel2:INVert 0",       ":CHANnel2:OFFSet 0.000E+00",
    ":CHANnel2:PROBe 10",       ":CHANnel2:SCALe 2.000E+00", ":DISPlay:ACCumulate 0",
    ":DISPlay:CONTrast 5",      ":DISPlay:GRATicule 0",     ":DISPlay:WAVeform 1",
    ":TIMebase:MODe MAIN",      ":TIMebase:SCALe 1.000E-03", ":TIMebase:SWEep 0",
    ":TIMebase:DELay 0.000E+00", ":TRIGger:COUPle DC",      ":TRIGger:LEVel 0.000E+00",
    ":TRIGger:MODe AUTO",       ":TRIGger:SLOP RISE",       ":TRIGger:SOURce CH1",
    ":TRIGger:TYPe EDGE",
};

} // namespace

double idealSample(int channel, int i)
{
    const double phase = 2.0 * std::numbers::pi * i / 800.0;
    return channel == 1 ? kSineAmplitude * std::sin(phase) : (std::sin(phase * 2) >= 0 ? kSquareLevel : -kSquareLevel);
}

void setBlockNoise(std::optional<double> sigma, std::uint64_t seed)
{
    blockNoise().reset(sigma, seed);
}

std::vector<std::int16_t> channelSamples(int channel)
{
    std::vector<std::int16_t> samples(kSampleCount);
    GaussianNoise& gaussian = blockNoise();
    Noise noise(std::uint32_t(channel) * 7919u);
    for (int i = 0; i < kSampleCount; ++i) {
        if (gaussian.on()) {
            // Drawn before the rounding, so that an average of blocks comes
            // back to the ideal, not to its rounding.
            const double drawn = std::round(idealSample(channel, i) + gaussian.next());
            samples[i] = std::int16_t(std::clamp(drawn, -32768.0, 32767.0));
        } else {
            samples[i] = std::int16_t(std::lround(idealSample(channel, i)) + noise.next(kNoiseCounts));
        }
    }
    return samples;
}

std::string waveformBlock(int channel)
{
    std::string block = "#48008";
    const std::uint32_t interval = std::bit_cast<std::uint32_t>(kSampleInterval);
    for (int shift = 24; shift >= 0; shift -= 8)
        block += char(interval >> shift);
    block += char(channel);
    // Three more header bytes, which the instrument leaves at zero.
    block.append(3, '\0');
    for (const std::int16_t sample : channelSamples(channel)) {
        block += char(std::uint16_t(sample) >> 8);
        block += char(std::uint16_t(sample) & 0xFF);
    }
    block += '\n';
    static_assert(kBlockHeaderSize + 2 * kSampleCount + 1 == 8015);
    return block;
}

std::optional<std::string> replyTo(std::string_view command)
{
    const std::string c = lower(trimmed(command));
    if (c == "*idn?")
        return "Tessaline Instruments,GDS-1062,TS0012345,V2.04\n";
    if (c == "*lrn?") {
        std::string settings;
        for (const char* setting : kSettings) {
            if (!settings.empty())
                settings += ';';
            settings += setting;
        }
        return settings + '\n';
    }
    if (c == ":acq1:mem")
        return waveformBlock(1);
    if (c == ":acq2:mem")
        return waveformBlock(2);
    if (c == ":system:error?")
        return "+0, \"No error.\"\n";
    if (c == ":system:version?")
        return "1999.0\n";
    // Channel 1's sine as the scope measures it: 6 divisions high at 1 V a
    // division, each half period 400 samples of 2.5 us.
    if (c == ":meas:sour 1;:meas:vamp?")
        return "6.000E+00\n";
    if (c == ":meas:sour 1;:meas:pwid?")
        return "1.000E-03\n";
    return std::nullopt;
}

std::vector<std::string> CommandSplitter::feed(std::string_view bytes)
{
    std::vector<std::string> commands;
    for (const char c : bytes) {
        const bool lfOfCrLf = c == '\n' && m_afterCr;
        m_afterCr = c == '\r';
        if (lfOfCrLf)
            continue;
        if (c == '\r' || c == '\n') {
            commands.push_back(m_partial);
            m_partial.clear();
        } else {
            m_partial += c;
        }
    }
    return commands;
}

} // namespace sim
