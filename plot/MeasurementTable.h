// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "Measurements.h"
#include "Volts.h"
#include "format/WaveformLog.h"

#include <QByteArray>
#include <QString>

class QIODevice;

// The block's figures in `unit`, which it must have (see hasUnit): the one
// measurement of a block that the table and the live view both give.
Measurements measureWaveform(const LoggedWaveform& waveform, SampleUnit unit);

// velmorit-plot --measure: one row of figures a block (see Measurements.h),
// comma-separated (RFC 4180, CR LF line ends) under the header row
//
//   block,command,channel,polled_at,samples,interval_s,min,max,peak_to_peak,
//   mean,rms,ac_rms,frequency_hz,period_s,duty_cycle
//
// in the unit asked for. A figure that does not exist is an empty cell:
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

private:
    SampleUnit m_unit;
    QByteArray m_rows;
};
