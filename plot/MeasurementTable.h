// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "judge/Figures.h"
#include "judge/Volts.h"
#include "format/WaveformLog.h"

#include <QByteArray>
#include <QString>

class QIODevice;

// velmorit-plot --measure: one row a block, comma-separated (RFC 4180, CR
// LF line ends) under a header row: the block's own columns
//
//   block,command,channel,polled_at,samples,interval_s
//
// then a column for each figure of figureTable() (Figures.h), in the unit
// asked for. A figure that does not exist is an empty cell:
// every figure for a block with no sample, the time figures (interval,
// frequency, period) where the interval is not a positive finite number,
// and frequency, period and duty cycle with fewer than two rising
// crossings. Numbers read back as the same double.
//
// The rows are kept (some 200 bytes a block) and written at the end, so
// that a run that fails writes nothing.
class MeasurementTable {
public:
    explicit MeasurementTable(SampleUnit unit = SampleUnit::Counts);

    // In volts the block must have its scale (see hasUnit).
    void add(const LoggedWaveform& waveform);
    bool write(QIODevice& device) const;
    // Into `path` (see OutputFile). Empty on success, otherwise what went wrong.
    QString save(const QString& path) const;

    static QByteArray header();
    // The columns as --help lists them: "block, command, ... ac_rms
    // (population), frequency_hz, period_s and duty_cycle".
    static QString columnsForHelp();

private:
    SampleUnit m_unit;
    QByteArray m_rows;
};
