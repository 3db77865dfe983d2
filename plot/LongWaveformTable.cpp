// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "LongWaveformTable.h"

#include "WaveformTable.h"

namespace {

// 64 KiB: rows collect in m_text until it reaches this size, so memory stays about this much plus
// one row.
constexpr qsizetype kFlushSize = 1 << 16;

} // namespace

LongWaveformTable::LongWaveformTable(const QString& path, SampleUnit unit)
    : m_path(path)
    , m_unit(unit)
{
}

QByteArray LongWaveformTable::header()
{
    return "block,command,channel,polled_at,index,time_s,value";
}

void LongWaveformTable::add(const LoggedWaveform& w)
{
    // The file is opened on the first block. The header goes into the buffer even if opening
    // failed; the error set here stops every row after it.
    if (!m_file) {
        m_file = std::make_unique<OutputFile>(m_path);
        if (!m_file->open())
            m_error = m_file->message();
        m_text = header() + kCsvLineEnd.toByteArray();
    }
    // Once an open or write error is kept, every later block is dropped, and finish() reports that
    // error.
    if (!m_error.isEmpty())
        return;
    // What every row of the block starts with.
    QByteArray lead;
    appendCsvNumber(lead, (long long)w.number);
    lead += ',' + csvField(QString::fromLatin1(w.command)).toUtf8() + ',';
    appendCsvNumber(lead, (long long)w.channel);
    lead += ',' + csvField(polledAt(w)).toUtf8() + ',';
    // The scale is used only in volts; in counts there is none, and the value is written as it
    // stands.
    const std::optional<double> scale = m_unit == SampleUnit::Volts ? w.voltsPerDivision : std::nullopt;
    const bool timeAxis = w.hasTimeAxis();
    for (std::size_t i = 0; i < w.samples.size(); ++i) {
        // time_s is the sample's own index times the interval: index 10 at 1e-6 s gives 1e-5.
        const long long index = w.indices[i];
        m_text += lead;
        appendCsvNumber(m_text, index);
        m_text += ',';
        if (timeAxis)
            appendCsvNumber(m_text, double(index) * w.interval);
        m_text += ',';
        // In volts, an averaged block converts its double values and any other block its integer
        // samples. In counts, values are written where present, otherwise the raw count.
        if (scale)
            appendCsvNumber(m_text, countsToVolts(w.values.empty() ? w.samples[i] : w.values[i], *scale));
        else if (!w.values.empty())
            appendCsvNumber(m_text, w.values[i]);
        else
            appendCsvNumber(m_text, (long long)w.samples[i]);
        m_text += kCsvLineEnd;
        if (m_text.size() >= kFlushSize)
            flush();
    }
}

void LongWaveformTable::flush()
{
    // After an error the buffer is still emptied but not written. A short write keeps the file's
    // message.
    if (m_error.isEmpty() && m_file->write(m_text) != m_text.size())
        m_error = m_file->message();
    m_text.resize(0);
}

QString LongWaveformTable::finish()
{
    // With no block added, no file was ever opened, and nothing is written or put in place.
    if (!m_file)
        return m_error;
    // The last partial buffer is written before commit, and commit runs only if no error was kept.
    flush();
    if (!m_error.isEmpty())
        return m_error;
    if (!m_file->commit())
        return m_file->message();
    return {};
}
