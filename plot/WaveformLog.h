#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class QIODevice;

inline constexpr int kFullBlockSamples = 4000;

// A waveform block as a saved log holds it.
struct LoggedWaveform {
    int number = 0;       // 1-based, counting every block header of the log, damaged ones too
    QByteArray command;   // the waveform command that asked for it, if found
    QByteArray stamp;     // the "Polled At:" line above it, if found
    int channel = 0;
    QByteArray intervalText;
    double interval = 0;  // seconds; not finite for "+Inf", "-Inf", "Nan"
    qint64 capturedBytes = 0;
    // The samples that arrived, in line order. The log always has 4000
    // sample lines, but past what the capture held they are zeros or an
    // older reply's bytes, so those are not kept.
    std::vector<std::int16_t> samples;
    std::vector<std::uint16_t> indices;  // each sample's index, as its line gives it; rising
    int headerLine = 0;   // 1-based line of the header line

    bool hasTimeAxis() const;
};

// How many samples a reply of `capturedBytes` bytes holds: a full block is
// 14 header bytes, 4000 two-byte samples and a line feed.
int samplesInCapture(qint64 capturedBytes);

struct LogWarning {
    int line = 0;    // 1-based
    int block = 0;   // the block it concerns, as LoggedWaveform::number
    QString text;
};

struct WaveformLogRead {
    std::vector<LoggedWaveform> waveforms;
    // Damaged blocks (skipped) and a cut last line (its block ends before it).
    std::vector<LogWarning> warnings;
    int blocks = 0;  // block headers seen, damaged ones included
    // Set when the input itself could not be read.
    QString error;
};

// Finds every waveform block in a saved log (CR LF or LF line ends; other
// lines, text replies and settings between blocks, are skipped). Reads the
// device line by line, so the log's text is never held whole.
WaveformLogRead readWaveformLog(QIODevice& device);
WaveformLogRead readWaveformLog(const QByteArray& bytes);
