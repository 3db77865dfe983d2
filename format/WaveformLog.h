// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "format/WaveformBlock.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;

// A waveform block as a saved log holds it.
struct LoggedWaveform {
    int number = 0;       // 1-based, counting every block header of the log, damaged ones too
    QByteArray command;   // the waveform command that asked for it, if found
    QByteArray stamp;     // the "Polled At:" line above it, if found
    int channel = 0;
    QByteArray intervalText;
    double interval = 0;  // seconds; not finite for "+Inf", "-Inf", "Nan"
    qint64 capturedBytes = 0;
    // The channel's volts per division: the latest ":CHANnel1:SCALe" (or
    // ":CHANnel2:SCALe") setting line logged before the block, as a "*lrn?"
    // reply writes them. None when there was no such line, or when the
    // latest one holds no positive number.
    std::optional<double> voltsPerDivision;
    // The samples that arrived, in line order. The log always has 4000
    // sample lines, but past what the capture held they are zeros or an
    // older reply's bytes, so those are not kept.
    std::vector<std::int16_t> samples;
    std::vector<std::uint16_t> indices;  // each sample's index, as its line gives it; rising
    // Empty for a block as the log holds it. A reader that makes a trace of
    // blocks (an average of several) gives here its values in counts, which
    // need not be whole, one for each of `indices`; `samples` then holds
    // them rounded.
    std::vector<double> values;
    int headerLine = 0;   // 1-based line of the header line
    // Where in the input the block's text begins: its time stamp's line, or
    // its command's, or its header's. Reading on from there gives the same
    // block again (its number and line counted from there).
    qint64 offset = 0;

    bool hasTimeAxis() const;
};

struct LogWarning {
    int line = 0;    // 1-based
    int block = 0;   // the block it concerns, as LoggedWaveform::number
    QString text;
};

// "scope.csv, line 1234: ...", as a program tells its user of a warning.
QString warningText(const QString& inputName, const LogWarning& warning);

struct WaveformLogRead {
    std::vector<LoggedWaveform> waveforms;
    // Damaged blocks (skipped) and a cut last line (its block ends before it).
    std::vector<LogWarning> warnings;
    int blocks = 0;  // block headers seen, damaged ones included
    // Set when the input itself could not be read.
    QString error;
};

// What the parser finds, handed out as soon as it is known.
class WaveformLogSink {
public:
    virtual ~WaveformLogSink() = default;
    // A readable block, complete: its last sample line was read, or a later
    // line or the end of the input ended it.
    virtual void waveform(LoggedWaveform&& waveform) = 0;
    virtual void warning(LogWarning&& warning) = 0;
};

// Finds the waveform blocks of a saved log as its bytes arrive (CR LF or LF
// line ends; other lines, text replies and settings between blocks, are
// skipped). The bytes may be split anywhere, inside a line or a CR LF pair.
// It holds at most one block and the line being read, never the log. No
// log line is longer than a few kilobytes: of a longer one, which is
// damage, only the first kMaxLineBytes are kept, and the first such line
// is warned of.
class WaveformLogParser {
public:
    static constexpr qsizetype kMaxLineBytes = 64 * 1024;

    explicit WaveformLogParser(WaveformLogSink& sink);
    ~WaveformLogParser();
    WaveformLogParser(const WaveformLogParser&) = delete;
    WaveformLogParser& operator=(const WaveformLogParser&) = delete;

    void feed(QByteArrayView bytes);
    // The end of the input: a last line without its line end was cut short,
    // and the block it is in ends before it.
    void finish();

    int blocks() const;          // block headers seen, damaged ones included
    qint64 bytesFed() const;
    // Lines outside the blocks held carriage returns before their ends (or
    // the line being read does), at least as many as there are lines: the
    // log's lines may end in CR alone, which is not read as a line end.
    bool sawCarriageReturnInLine() const;

private:
    class Reader;
    std::unique_ptr<Reader> m_reader;
};

// "its lines seem to end in CR alone; lines must end in CR LF or LF": what
// is said of a log in which sawCarriageReturnInLine() found no block.
QString carriageReturnHint();

// Feeds the parser from a blocking device (a file, a pipe, a buffer) until
// its end, then finishes it. Empty, or why the device could not be read.
QString feedWaveformLog(QIODevice& device, WaveformLogParser& parser);

// Every block of a log at once, through the parser.
WaveformLogRead readWaveformLog(QIODevice& device);
WaveformLogRead readWaveformLog(const QByteArray& bytes);
