// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "Volts.h"
#include "format/WaveformLog.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class QIODevice;

// The blocks as one comma-separated table (RFC 4180, CR LF line ends) that
// spreadsheets and CSV readers open as they are: a header row, then a row
// for each sample index 0-3999 with the index and, for each block, its time
// in seconds and its value (in raw counts, or in volts; see Volts.h). A
// block's cells stay empty where it has no sample, and its times where it
// has no time axis (an interval that is not finite, zero or below), as in
// its picture.
//
// Blocks are added as they are read, and only what the table needs of each
// is kept: its column names, its interval and its values. Rows run across
// every block, so nothing can be written before the last one is in.
class WaveformTable {
public:
    // In volts the block must have its scale (see hasUnit).
    void add(const LoggedWaveform& waveform, SampleUnit unit = SampleUnit::Counts);
    std::size_t size() const { return m_columns.size(); }

    bool write(QIODevice& device) const;
    // The same into `path` (see OutputFile; "-" is standard output). Empty
    // on success, otherwise what went wrong; a regular file is then left as
    // it was.
    QString save(const QString& path) const;

private:
    struct Column {
        QByteArray names;  // the two header cells, with the comma before each
        double interval = 0;
        bool timeAxis = false;
        std::optional<double> voltsPerDivision;  // set for a table in volts
        std::vector<std::int16_t> samples;
        std::vector<double> values;  // a trace's, which need not be whole; empty for a logged block
        std::vector<std::uint16_t> indices;  // empty when the samples' indices are 0, 1, 2, ...
    };

    std::vector<Column> m_columns;
};

bool writeWaveformTable(std::span<const LoggedWaveform> waveforms, QIODevice& device);

// "15/12/2026 09:41": the block's time stamp without its "Polled At:";
// empty when the log has none for it.
QString polledAt(const LoggedWaveform& waveform);

// "block 2 :acq1:mem channel 1 15/12/2026 09:41 time (s)": a column's name.
QString tableColumnName(const LoggedWaveform& waveform, const QString& quantity);

// Appends `value` in the shortest form that reads back as the same double
// (or integer): the form of every number in the tables.
void appendCsvNumber(QByteArray& row, double value);
void appendCsvNumber(QByteArray& row, long long value);

// The CSV line end, CR LF.
inline constexpr QByteArrayView kCsvLineEnd = "\r\n";

// The field as a CSV cell: quoted, inner quotes doubled, when it holds a
// comma, a quote or a line break.
QString csvField(const QString& text);
