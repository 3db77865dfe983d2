// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "MeasurementTable.h"

#include "OutputFile.h"
#include "WaveformTable.h"

#include <QIODevice>

namespace {

void appendCell(QByteArray& row, const std::optional<double>& value)
{
    row += ',';
    if (value)
        appendCsvNumber(row, *value);
}

} // namespace

Measurements measureWaveform(const LoggedWaveform& waveform, SampleUnit unit)
{
    const std::vector<double> values = sampleValues(waveform, unit);
    return measure(values, waveform.indices, waveform.interval);
}

MeasurementTable::MeasurementTable(SampleUnit unit)
    : m_unit(unit)
{
}

QByteArray MeasurementTable::header()
{
    return "block,command,channel,polled_at,samples,interval_s,min,max,peak_to_peak,mean,rms,ac_rms,frequency_hz,"
           "period_s,duty_cycle";
}

void MeasurementTable::add(const LoggedWaveform& w)
{
    const Measurements m = measureWaveform(w, m_unit);
    QByteArray& row = m_rows;
    appendCsvNumber(row, (long long)w.number);
    row += ',' + csvField(QString::fromLatin1(w.command)).toUtf8();
    row += ',';
    appendCsvNumber(row, (long long)w.channel);
    row += ',' + csvField(polledAt(w)).toUtf8();
    row += ',';
    appendCsvNumber(row, (long long)m.samples);
    appendCell(row, w.hasTimeAxis() ? std::optional<double>(w.interval) : std::nullopt);
    for (const auto& figure : {m.min, m.max, m.peakToPeak, m.mean, m.rms, m.acRms, m.frequencyHz, m.periodSeconds, m.dutyCycle})
        appendCell(row, figure);
    row += kCsvLineEnd;
}

bool MeasurementTable::write(QIODevice& device) const
{
    const QByteArray head = header() + kCsvLineEnd.toByteArray();
    return device.write(head) == head.size() && device.write(m_rows) == m_rows.size();
}

QString MeasurementTable::save(const QString& path) const
{
    OutputFile file(path);
    if (!file.open() || !write(file) || !file.commit())
        return file.message();
    return {};
}
