#include "WaveformLog.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

const QByteArray kLongBanner(51, '=');
constexpr int kLookBack = 6;

// "# 48008 dt: <23 characters> ch: 1 8015 -24 301": the block's header line.
const QRegularExpression& HeaderPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(.) ([^\\x00]{0,5}) dt: (.{23}) ch: (\\d{1,3}) (-?\\d+) (-?\\d+) (-?\\d+)$"),
        QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

// " 12,-345": a sample line.
const QRegularExpression& SamplePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^ (\\d+),(-?\\d+)$"));
    return pattern;
}

QList<QByteArray> SplitLines(const QByteArray& bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

std::optional<double> IntervalOf(const QByteArray& text)
{
    const QByteArray trimmed = text.trimmed();
    if (trimmed == "+Inf")
        return std::numeric_limits<double>::infinity();
    if (trimmed == "-Inf")
        return -std::numeric_limits<double>::infinity();
    if (trimmed == "Nan")
        return std::numeric_limits<double>::quiet_NaN();
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

QString LineError(int line, const QString& what)
{
    return QStringLiteral("line %1: %2").arg(line).arg(what);
}

} // namespace

bool LoggedWaveform::HasTimeAxis() const
{
    return std::isfinite(interval) && interval > 0;
}

WaveformLogRead ReadWaveformLog(const QByteArray& bytes)
{
    WaveformLogRead read;
    const QList<QByteArray> lines = SplitLines(bytes);
    for (int at = 0; at < lines.size(); ++at) {
        const QString line = QString::fromLatin1(lines[at]);
        if (!line.startsWith(QLatin1Char('#')) || !line.contains(QLatin1String(" dt: ")))
            continue;
        const auto header = HeaderPattern().match(line);
        if (!header.hasMatch())
            continue;

        LoggedWaveform waveform;
        waveform.headerLine = at + 1;
        waveform.channel = header.captured(4).toInt();
        waveform.intervalText = header.captured(3).toLatin1();
        const auto interval = IntervalOf(waveform.intervalText);
        if (!interval) {
            read.error = LineError(at + 1, QStringLiteral("unreadable sample interval \"%1\"").arg(header.captured(3)));
            return read;
        }
        waveform.interval = *interval;

        // Above the header: the command just before a long banner, and the
        // time stamp of the reply above that.
        for (int up = at - 1; up >= 1 && up >= at - kLookBack; --up) {
            if (lines[up] == kLongBanner) {
                waveform.command = lines[up - 1];
                for (int stamp = up - 2; stamp >= 0 && stamp >= up - 2 - kLookBack; --stamp) {
                    if (lines[stamp].startsWith("Polled At:")) {
                        waveform.stamp = lines[stamp].trimmed();
                        break;
                    }
                }
                break;
            }
        }

        int next = at + 1;
        for (; next < lines.size() && lines[next].startsWith(' '); ++next) {
            const auto sample = SamplePattern().match(QString::fromLatin1(lines[next]));
            if (!sample.hasMatch()) {
                if (QString::fromLatin1(lines[next]).contains(QRegularExpression(QStringLiteral("^ \\d+,"))))
                    read.error = LineError(next + 1, QStringLiteral("bad sample \"%1\"").arg(QString::fromLatin1(lines[next])));
                else
                    break;
                return read;
            }
            bool ok = false;
            const int value = sample.captured(2).toInt(&ok);
            if (!ok || value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max()) {
                read.error = LineError(next + 1, QStringLiteral("sample value %1 is out of range").arg(sample.captured(2)));
                return read;
            }
            waveform.samples.push_back(std::int16_t(value));
            waveform.indices.push_back(sample.captured(1).toInt());
        }
        read.waveforms.push_back(std::move(waveform));
        at = next - 1;
    }
    return read;
}
