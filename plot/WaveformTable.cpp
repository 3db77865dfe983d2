// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "WaveformTable.h"

#include "OutputFile.h"

#include <QIODevice>

#include <charconv>
#include <cmath>
#include <vector>

namespace {

constexpr QByteArrayView kStampStart = "Polled At:";
constexpr qsizetype kFlushSize = 1 << 16;

void appendNumber(QByteArray& row, auto value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    row.append(text, end - text);
}

} // namespace

void appendCsvNumber(QByteArray& row, double value)
{
    appendNumber(row, value);
}

void appendCsvNumber(QByteArray& row, long long value)
{
    appendNumber(row, value);
}

QString csvField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString polledAt(const LoggedWaveform& w)
{
    QByteArrayView stamp = w.stamp;
    if (stamp.startsWith(kStampStart))
        stamp = stamp.sliced(kStampStart.size()).trimmed();
    return QString::fromLatin1(stamp);
}

QString tableColumnName(const LoggedWaveform& w, const QString& quantity)
{
    QString name = QStringLiteral("block %1 ").arg(w.number)
        + QString::fromLatin1(w.command.isEmpty() ? QByteArray("waveform") : w.command)
        + QStringLiteral(" channel %1").arg(w.channel);
    const QString stamp = polledAt(w);
    if (!stamp.isEmpty())
        name += QLatin1Char(' ') + stamp;
    return name + QLatin1Char(' ') + quantity;
}

void WaveformTable::add(const LoggedWaveform& w, SampleUnit unit)
{
    Column column;
    for (const QString& quantity : {QStringLiteral("time (s)"), QStringLiteral("value (%1)").arg(unitSymbol(unit))})
        column.names += ',' + csvField(tableColumnName(w, quantity)).toUtf8();
    if (unit == SampleUnit::Volts)
        column.voltsPerDivision = w.voltsPerDivision.value();
    column.interval = w.interval;
    column.timeAxis = w.hasTimeAxis();
    column.samples = w.samples;
    column.values = w.values;
    for (std::size_t i = 0; i < w.indices.size(); ++i) {
        if (w.indices[i] != i) {
            column.indices = w.indices;
            break;
        }
    }
    m_columns.push_back(std::move(column));
}

bool WaveformTable::write(QIODevice& device) const
{
    QByteArray text = "index";
    for (const Column& column : m_columns)
        text += column.names;
    text += kCsvLineEnd;

    // Each block's next sample; its indices rise, so one pass down the rows
    // meets them in order.
    std::vector<std::size_t> next(m_columns.size(), 0);
    for (int row = 0; row < WaveformBlock::kSampleCount; ++row) {
        appendNumber(text, row);
        for (std::size_t b = 0; b < m_columns.size(); ++b) {
            const Column& column = m_columns[b];
            const std::size_t i = next[b];
            text += ',';
            if (i < column.samples.size() && (column.indices.empty() ? i : column.indices[i]) == std::size_t(row)) {
                if (column.timeAxis)
                    appendNumber(text, row * column.interval);
                text += ',';
                if (column.voltsPerDivision)
                    appendNumber(text, countsToVolts(column.values.empty() ? column.samples[i] : column.values[i],
                                                     *column.voltsPerDivision));
                else if (!column.values.empty())
                    appendNumber(text, column.values[i]);
                else
                    appendNumber(text, column.samples[i]);
                ++next[b];
            } else {
                text += ',';
            }
        }
        text += kCsvLineEnd;
        if (text.size() >= kFlushSize) {
            if (device.write(text) != text.size())
                return false;
            text.resize(0);
        }
    }
    return device.write(text) == text.size();
}

bool writeWaveformTable(std::span<const LoggedWaveform> waveforms, QIODevice& device)
{
    WaveformTable table;
    for (const LoggedWaveform& w : waveforms)
        table.add(w);
    return table.write(device);
}

QString WaveformTable::save(const QString& path) const
{
    OutputFile file(path);
    if (!file.open() || !write(file) || !file.commit())
        return file.message();
    return {};
}
