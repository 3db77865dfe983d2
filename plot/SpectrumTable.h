// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "Spectrum.h"
#include "judge/Volts.h"
#include "format/WaveformLog.h"

#include <QByteArray>
#include <QString>

#include <vector>

class QIODevice;

// The block's amplitude spectrum in `unit`, which it must have (see
// hasUnit): the one spectrum of a block that tables, pictures and the live
// view all show.
std::vector<double> waveformSpectrum(const LoggedWaveform& waveform, SpectrumWindow window, SampleUnit unit);

// velmorit-plot --spectrum -o x.csv: the blocks' amplitude spectra (see
// Spectrum.h) as one comma-separated table (RFC 4180, CR LF line ends): a
// header row, then a row for each bin k from 0 to ⌊N/2⌋ of the longest
// block, with k and, for each block, the bin's frequency in Hz (k / (N·dt);
// empty where the block has no time axis) and its amplitude (counts or
// volts). The columns are named as the waveform table names its own. A
// block with fewer samples leaves its cells empty below its last bin.
// Numbers read back as the same double.
class SpectrumTable {
public:
    SpectrumTable(SpectrumWindow window, SampleUnit unit = SampleUnit::Counts);

    // In volts the block must have its scale (see hasUnit).
    void add(const LoggedWaveform& waveform);
    bool write(QIODevice& device) const;
    // Into `path` (see OutputFile). Empty on success, otherwise what went wrong.
    QString save(const QString& path) const;

private:
    struct Column {
        QByteArray names;  // the two header cells, with the comma before each
        double interval = 0;
        bool timeAxis = false;
        int samples = 0;
        std::vector<double> amplitudes;
    };

    SpectrumWindow m_window;
    SampleUnit m_unit;
    std::vector<Column> m_columns;
};
