#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>

// One line of progress for the reply coming in: the command and the bytes
// so far; for a waveform block, with `expected` its whole size, also the
// share and the time left at `bitsPerSecond` (10 bits a byte).
QString progressText(const QByteArray& command, qint64 received, qint64 expected, std::uint32_t bitsPerSecond);

// "2 min 38 s", "38 s", "1 h 4 min".
QString durationText(qint64 seconds);

// The progress line on a terminal: rewritten in place as a reply comes in,
// ended before anything else is written there. Shows nothing when `out` is
// no terminal, or when asked to be quiet.
class ProgressLine {
public:
    ProgressLine(std::FILE* out, bool quiet);

    bool shown() const { return m_enabled; }
    void show(const QString& text);
    void end();

private:
    std::FILE* m_out;
    bool m_enabled;
    bool m_open = false;
};
