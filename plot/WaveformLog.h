#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// A waveform block as a saved log holds it.
struct LoggedWaveform {
    QByteArray command;   // the waveform command that asked for it, if found
    QByteArray stamp;     // the "Polled At:" line above it, if found
    int channel = 0;
    QByteArray intervalText;
    double interval = 0;  // seconds; not finite for "+Inf", "-Inf", "Nan"
    std::vector<std::int16_t> samples;
    std::vector<int> indices;  // each sample's index, as its line gives it
    int headerLine = 0;   // 1-based line of the header line

    bool HasTimeAxis() const;
};

struct WaveformLogRead {
    std::vector<LoggedWaveform> waveforms;
    // A one-line description of what is wrong, with the line number, when
    // the log cannot be read.
    QString error;
};

inline constexpr int kFullBlockSamples = 4000;

// Finds every waveform block in the bytes of a saved log (CR LF or LF line
// ends; other lines, text replies and settings between blocks, are
// skipped).
WaveformLogRead ReadWaveformLog(const QByteArray& bytes);
