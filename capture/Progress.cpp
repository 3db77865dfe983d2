// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "Progress.h"

#include <algorithm>
#include <cmath>

#include <unistd.h>

QString durationText(qint64 seconds)
{
    // Integer division drops the smaller unit: 3725 gives "1 h 2 min", 158 gives "2 min 38 s".
    if (seconds >= 3600)
        return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds % 3600 / 60);
    if (seconds >= 60)
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    return QStringLiteral("%1 s").arg(seconds);
}

double estimatedRate(qint64 bytesSinceFirstChunk, qint64 msSinceFirstChunk, std::uint32_t bitsPerSecond)
{
    // Bytes per second from what arrived: 5000 bytes in 2000 ms give 2500.
    if (bytesSinceFirstChunk > 0 && msSinceFirstChunk > 0)
        return double(bytesSinceFirstChunk) * 1000.0 / double(msSinceFirstChunk);
    // Before any measure, 10 bits per byte: 9600 bit/s gives 960 bytes/s.
    return bitsPerSecond / 10.0;
}

QString progressText(const QByteArray& command, qint64 received, qint64 expected, double bytesPerSecond)
{
    const QString name = QString::fromLocal8Bit(command);
    // An `expected` of 0 or less means no known size, so only the count is shown.
    if (expected <= 0)
        return QStringLiteral("%1: %2 bytes").arg(name).arg(received);
    const qint64 left = std::max<qint64>(0, expected - received);
    // Rounded up: "0 s left" only once nothing is left.
    const qint64 secondsLeft = bytesPerSecond > 0 ? qint64(std::ceil(double(left) / bytesPerSecond)) : 0;
    return QStringLiteral("%1: %2 of %3 bytes, %4 %, %5 left")
        .arg(name)
        .arg(received)
        .arg(expected)
        .arg(std::min<qint64>(100, received * 100 / expected))
        .arg(durationText(secondsLeft));
}

ProgressLine::ProgressLine(std::FILE* out, bool quiet)
    : m_out(out)
    , m_enabled(!quiet && out && ::isatty(::fileno(out)))
{
}

void ProgressLine::show(const QString& text)
{
    if (!m_enabled)
        return;
    // Back to the start of the line, and the rest of it cleared.
    std::fprintf(m_out, "\r\033[K%s", qPrintable(text));
    std::fflush(m_out);
    m_open = true;
}

void ProgressLine::end()
{
    if (!m_open)
        return;
    // Ends the rewritten line so that later output starts on a fresh one.
    std::fputc('\n', m_out);
    std::fflush(m_out);
    m_open = false;
}
