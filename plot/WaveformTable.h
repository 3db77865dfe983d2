#pragma once

#include "WaveformLog.h"

#include <QString>

#include <span>

class QIODevice;

// The blocks as one comma-separated table (RFC 4180, CR LF line ends) that
// spreadsheets and CSV readers open as they are: a header row, then a row
// for each sample index 0-3999 with the index and, for each block, its time
// in seconds and its value. A block's cells stay empty where it has no
// sample, and its times where its interval is not finite.
bool writeWaveformTable(std::span<const LoggedWaveform> waveforms, QIODevice& device);

// The same into `path`, whole or not at all. Empty on success, otherwise
// what went wrong.
QString saveWaveformTable(std::span<const LoggedWaveform> waveforms, const QString& path);

// "block 2 :acq1:mem channel 1 15/12/2026 09:41 time (s)": a column's name.
QString tableColumnName(const LoggedWaveform& waveform, const QString& quantity);

// The field as a CSV cell: quoted, inner quotes doubled, when it holds a
// comma, a quote or a line break.
QString csvField(const QString& text);
