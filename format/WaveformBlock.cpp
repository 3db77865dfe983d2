// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "format/WaveformBlock.h"

#include "format/LogForms.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>

namespace {

const QRegularExpression& headerPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^# ([^\\x00]{0,%1}) dt: (.{%2}) ch: (\\d{1,3}) (-?\\d+) (-?\\d+) (-?\\d+)$")
            .arg(WaveformBlock::kHeaderSize)
            .arg(kIntervalTextWidth),
        QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

} // namespace

int samplesInCapture(qint64 capturedBytes)
{
    using namespace WaveformBlock;
    return int(std::clamp<qint64>((capturedBytes - kOverheadSize) / 2, 0, kSampleCount));
}

QByteArray blockHeaderLine(const BlockHeaderLine& header)
{
    QByteArray line(1, header.lead);
    line.append(' ').append(header.headerText).append(" dt: ").append(header.interval);
    line.append(" ch: ").append(QByteArray::number(header.channel));
    line.append(' ').append(header.capturedBytes);
    line.append(' ').append(header.firstSample);
    line.append(' ').append(header.lastSample);
    return line;
}

bool looksLikeBlockHeader(QByteArrayView line)
{
    return line.startsWith('#') && line.contains("dt:");
}

std::optional<BlockHeaderLine> readBlockHeaderLine(QByteArrayView line)
{
    const auto match = headerPattern().match(QString::fromLatin1(line));
    if (!match.hasMatch())
        return std::nullopt;
    BlockHeaderLine header;
    header.headerText = match.captured(1).toLatin1();
    header.interval = match.captured(2).toLatin1();
    header.channel = match.captured(3).toInt();
    header.capturedBytes = match.captured(4).toLatin1();
    header.firstSample = match.captured(5).toLatin1();
    header.lastSample = match.captured(6).toLatin1();
    return header;
}
