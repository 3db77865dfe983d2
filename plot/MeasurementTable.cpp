// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "MeasurementTable.h"

#include "OutputFile.h"
#include "WaveformTable.h"

#include <QIODevice>
#include <QStringList>

namespace {

// What the block is, before its figures.
constexpr const char* kBlockColumns[] = {"block", "command", "channel", "polled_at", "samples", "interval_s"};

// The comma is always added, so a missing value still takes its column as an empty cell.
void appendCell(QByteArray& row, const std::optional<double>& value)
{
    row += ',';
    if (value)
        appendCsvNumber(row, *value);
}

} // namespace

MeasurementTable::MeasurementTable(SampleUnit unit)
    : m_unit(unit)
{
}

QByteArray MeasurementTable::header()
{
    // The block columns come first, then each figure's column in figureTable() order. add() writes
    // its cells in that same order, keeping rows aligned with the header.
    QByteArrayList columns(std::begin(kBlockColumns), std::end(kBlockColumns));
    for (const Figure& figure : figureTable())
        columns << figure.column;
    return columns.join(',');
}

QString MeasurementTable::columnsForHelp()
{
    QStringList columns;
    for (const char* column : kBlockColumns)
        columns << QString::fromLatin1(column);
    for (const Figure& figure : figureTable()) {
        columns << QString::fromLatin1(figure.column);
        // A figure's note, when its first character shows it is not empty, is added in
        // parentheses, as in "ac_rms (population)".
        if (*figure.helpNote)
            columns.last() += QStringLiteral(" (%1)").arg(QLatin1String(figure.helpNote));
    }
    // The last column is joined with " and ", giving "a, b and c". The six block columns make sure
    // the list is never empty here.
    const QString last = columns.takeLast();
    return columns.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

void MeasurementTable::add(const LoggedWaveform& w)
{
    // Figures are measured in the table's unit, and the row is appended to m_rows, which is kept
    // until write().
    const Measurements m = measureWaveform(w, m_unit);
    QByteArray& row = m_rows;
    appendCsvNumber(row, (long long)w.number);
    row += ',' + csvField(QString::fromLatin1(w.command)).toUtf8();
    row += ',';
    appendCsvNumber(row, (long long)w.channel);
    row += ',' + csvField(polledAt(w)).toUtf8();
    row += ',';
    // The samples cell comes from the measurements, not from the block's arrays.
    appendCsvNumber(row, (long long)m.samples);
    appendCell(row, w.hasTimeAxis() ? std::optional<double>(w.interval) : std::nullopt);
    for (const Figure& figure : figureTable())
        appendCell(row, figure.of(m));
    row += kCsvLineEnd;
}

bool MeasurementTable::write(QIODevice& device) const
{
    const QByteArray head = header() + kCsvLineEnd.toByteArray();
    // The header goes first. A short write of either part returns false, and the rows are not
    // tried once the header falls short.
    return device.write(head) == head.size() && device.write(m_rows) == m_rows.size();
}

QString MeasurementTable::save(const QString& path) const
{
    // commit is reached only after open and write have both succeeded; any failure returns the
    // file's message instead.
    OutputFile file(path);
    if (!file.open() || !write(file) || !file.commit())
        return file.message();
    return {};
}
