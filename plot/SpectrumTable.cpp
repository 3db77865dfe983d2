// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "SpectrumTable.h"

#include "OutputFile.h"
#include "WaveformTable.h"

#include <QIODevice>

#include <algorithm>

namespace {

// The buffered text is written out each time it reaches 64 KiB.
constexpr qsizetype kFlushSize = 1 << 16;

} // namespace

std::vector<double> waveformSpectrum(const LoggedWaveform& waveform, SpectrumWindow window, SampleUnit unit)
{
    return amplitudeSpectrum(sampleValues(waveform, unit), window);
}

SpectrumTable::SpectrumTable(SpectrumWindow window, SampleUnit unit)
    : m_window(window)
    , m_unit(unit)
{
}

void SpectrumTable::add(const LoggedWaveform& w)
{
    Column column;
    // Each of the two header cells comes with its leading comma, so the names follow "bin"
    // directly.
    for (const QString& quantity :
         {QStringLiteral("frequency (Hz)"), QStringLiteral("amplitude (%1)").arg(unitSymbol(m_unit))})
        column.names += ',' + csvField(tableColumnName(w, quantity)).toUtf8();
    column.interval = w.interval;
    column.timeAxis = w.hasTimeAxis();
    column.samples = int(w.samples.size());
    column.amplitudes = waveformSpectrum(w, m_window, m_unit);
    m_columns.push_back(std::move(column));
}

bool SpectrumTable::write(QIODevice& device) const
{
    QByteArray text = "bin";
    // There is always at least one row (k = 0), even with no blocks or only empty spectra.
    std::size_t bins = 1;
    for (const Column& column : m_columns) {
        text += column.names;
        bins = std::max(bins, column.amplitudes.size());
    }
    text += kCsvLineEnd;
    for (std::size_t k = 0; k < bins; ++k) {
        appendCsvNumber(text, (long long)k);
        for (const Column& column : m_columns) {
            text += ',';
            if (k < column.amplitudes.size()) {
                // Without a time axis the frequency cell stays empty, and the comma below still
                // closes it.
                if (column.timeAxis)
                    appendCsvNumber(text, binFrequency(int(k), column.samples, column.interval));
                text += ',';
                appendCsvNumber(text, column.amplitudes[k]);
            } else {
                // For a block whose spectrum has ended, this comma and the one above leave both of
                // its cells empty.
                text += ',';
            }
        }
        text += kCsvLineEnd;
        if (text.size() >= kFlushSize) {
            // A short write stops the table and reports failure. What has already reached the
            // device is left to OutputFile.
            if (device.write(text) != text.size())
                return false;
            text.resize(0);
        }
    }
    return device.write(text) == text.size();
}

QString SpectrumTable::save(const QString& path) const
{
    OutputFile file(path);
    // The steps short-circuit: a failed write never reaches commit, and the message describes
    // whichever step failed.
    if (!file.open() || !write(file) || !file.commit())
        return file.message();
    return {};
}
