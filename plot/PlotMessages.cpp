// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "PlotMessages.h"

#include "format/WaveformBlock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

void note(const QString& message)
{
    std::fprintf(stderr, "velmorit-plot: %s\n", qPrintable(message));
}

QString plural(qsizetype count, const char* word)
{
    // With a count of exactly 1 the suffix is empty, so plural(1, "block") gives "1 block" while
    // plural(0, "block") and plural(2, "block") give "0 blocks" and "2 blocks".
    return QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(word)).arg(count == 1 ? "" : "s");
}

QString samplesArrived(std::size_t samples)
{
    return QStringLiteral("%1 of %2 samples").arg(samples).arg(WaveformBlock::kSampleCount);
}

QString defaultLogName()
{
    return QStringLiteral("scope.csv");
}

QString standardInputName()
{
    return QStringLiteral("standard input");
}

QString closedStandardInputMessage()
{
    // EBADF's text comes from the C library and is decoded from the local 8-bit encoding, so a
    // localized strerror message survives into the QString.
    return QStringLiteral("cannot read standard input: %1").arg(QString::fromLocal8Bit(std::strerror(EBADF)));
}
