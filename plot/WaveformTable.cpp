#include "WaveformTable.h"

#include <QIODevice>
#include <QSaveFile>

#include <charconv>
#include <cmath>
#include <vector>

namespace {

constexpr QByteArrayView kLineEnd = "\r\n";
constexpr QByteArrayView kStampStart = "Polled At:";
constexpr qsizetype kFlushSize = 1 << 16;

void appendNumber(QByteArray& row, auto value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    row.append(text, end - text);
}

} // namespace

QString csvField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString tableColumnName(const LoggedWaveform& w, const QString& quantity)
{
    QString name = QStringLiteral("block %1 ").arg(w.number)
        + QString::fromLatin1(w.command.isEmpty() ? QByteArray("waveform") : w.command)
        + QStringLiteral(" channel %1").arg(w.channel);
    QByteArrayView stamp = w.stamp;
    if (stamp.startsWith(kStampStart))
        stamp = stamp.sliced(kStampStart.size()).trimmed();
    if (!stamp.isEmpty())
        name += QLatin1Char(' ') + QString::fromLatin1(stamp);
    return name + QLatin1Char(' ') + quantity;
}

bool writeWaveformTable(std::span<const LoggedWaveform> waveforms, QIODevice& device)
{
    QByteArray text = "index";
    for (const LoggedWaveform& w : waveforms) {
        for (const char* quantity : {"time (s)", "value (counts)"})
            text += ',' + csvField(tableColumnName(w, QLatin1String(quantity))).toUtf8();
    }
    text += kLineEnd;

    // Each block's next sample; its indices rise, so one pass down the rows
    // meets them in order.
    std::vector<std::size_t> next(waveforms.size(), 0);
    for (int row = 0; row < kFullBlockSamples; ++row) {
        appendNumber(text, row);
        for (std::size_t b = 0; b < waveforms.size(); ++b) {
            const LoggedWaveform& w = waveforms[b];
            text += ',';
            if (next[b] < w.indices.size() && w.indices[next[b]] == row) {
                if (std::isfinite(w.interval))
                    appendNumber(text, row * w.interval);
                text += ',';
                appendNumber(text, w.samples[next[b]]);
                ++next[b];
            } else {
                text += ',';
            }
        }
        text += kLineEnd;
        if (text.size() >= kFlushSize) {
            if (device.write(text) != text.size())
                return false;
            text.resize(0);
        }
    }
    return device.write(text) == text.size();
}

QString saveWaveformTable(std::span<const LoggedWaveform> waveforms, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    if (!writeWaveformTable(waveforms, file) || !file.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return {};
}
