// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>

// One line of progress for the reply coming in: the command and the bytes
// so far; for a waveform block, with `expected` its whole size, also the
// share and the time left at `bytesPerSecond`.
QString progressText(const QByteArray& command, qint64 received, qint64 expected, double bytesPerSecond);

// The rate to estimate the time left from: the bytes that came after the
// reply's first chunk over the time since it, once there are some; until
// then the line's speed, `bitsPerSecond` (10 bits a byte). The instrument
// may send slower than the line could carry (or the line be faster than
// given), so what arrived is the better guide.
double estimatedRate(qint64 bytesSinceFirstChunk, qint64 msSinceFirstChunk, std::uint32_t bitsPerSecond);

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
