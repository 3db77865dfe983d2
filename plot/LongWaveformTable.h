// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "OutputFile.h"
#include "judge/Volts.h"
#include "format/WaveformLog.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The blocks as one comma-separated table in the long layout (--layout
// long): a header row, then a row for each sample that arrived, block by
// block: block, command, channel, polled_at, index, time_s (index times the
// interval; empty where the block has no time axis) and value (in counts or
// in volts). Its rows are written as the blocks come, so memory stays flat
// however many blocks there are; the output is put in place (see
// OutputFile) only by finish().
class LongWaveformTable {
public:
    // Into `path` ("-" is standard output), opened when the first block
    // is taken.
    LongWaveformTable(const QString& path, SampleUnit unit);

    // In volts the block must have its scale (see hasUnit). A failure to
    // write is kept for finish().
    void add(const LoggedWaveform& waveform);

    // Puts the table in place. Empty on success, otherwise what went
    // wrong; a regular file is then left as it was.
    QString finish();

    static QByteArray header();

private:
    void flush();

    QString m_path;
    SampleUnit m_unit;
    std::unique_ptr<OutputFile> m_file;
    QByteArray m_text;
    QString m_error;
};
