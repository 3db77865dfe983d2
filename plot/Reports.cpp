// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "Reports.h"

#include "FigureStatistics.h"
#include "judge/Limits.h"
#include "OutputFile.h"
#include "judge/Verdicts.h"
#include "WaveformTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QXmlStreamWriter>

#include <cmath>

namespace {

// Open, write, then commit, short-circuiting: a short write skips the commit. The result is the
// OutputFile's message on any failure and an empty string on success.
QString saved(const QString& path, const QByteArray& bytes)
{
    OutputFile file(path);
    if (!file.open() || file.write(bytes) != bytes.size() || !file.commit())
        return file.message();
    return {};
}

// An absent figure also becomes null, so a JSON reader sees one form for "none" and for infinity.
QJsonValue jsonNumber(const std::optional<double>& value)
{
    // JSON has no infinity: such a figure is written as none.
    return value && std::isfinite(*value) ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QByteArray jsonLine(const QJsonObject& object)
{
    // The compact form puts the whole object on one line, and the newline ends it, so each call
    // yields exactly one line of JSON Lines.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// The unit a figure's numbers are in; none for a ratio.
QJsonValue unitOf(const Figure& figure, SampleUnit samples)
{
    // Value figures take the log's sample unit: "V" for volts, "counts" otherwise. Ratio breaks
    // out of the switch and falls to the null below, as does any unit not listed.
    switch (figure.unit) {
    case FigureUnit::Value:
        return samples == SampleUnit::Volts ? QStringLiteral("V") : QStringLiteral("counts");
    case FigureUnit::Hertz:
        return QStringLiteral("Hz");
    case FigureUnit::Seconds:
        return QStringLiteral("s");
    case FigureUnit::Ratio:
        break;
    }
    return QJsonValue(QJsonValue::Null);
}

// The comma is written even when the value is absent, so a missing figure leaves an empty cell and
// later columns keep their places. For example, no min and no max gives ",,".
void appendCell(QByteArray& row, const std::optional<double>& value)
{
    row += ',';
    if (value)
        appendCsvNumber(row, *value);
}

// Same rule for the block-number cells. A row whose minBlock and maxBlock are both absent ends in
// ",,".
void appendCell(QByteArray& row, const std::optional<int>& value)
{
    row += ',';
    if (value)
        appendCsvNumber(row, (long long)*value);
}

// Writes nothing per block. Each block's measurements are folded into m_statistics as they arrive,
// and the table is built and written only in save(), so memory holds statistics rather than
// waveforms.
class StatisticsWriter : public BlockWriter {
public:
    StatisticsWriter(const WriterSettings& s, ReportForm form)
        : m_settings(s)
        , m_form(form)
    {
    }

    // The block is measured in the settings' unit and kept only as figures, keyed by its number
    // and channel. The waveform itself is not stored.
    void add(LoggedWaveform&& w) override { m_statistics.add(w.number, w.channel, measureWaveform(w, m_settings.unit)); }

    QString save() override
    {
        QByteArray bytes;
        // The CSV header comes from columns(), while the rows below write their cells by hand:
        // channel, figure, blocks, count, the six values, then minBlock and maxBlock. The two must
        // stay in the same order.
        const std::vector<const char*> columns = FigureStatistics::columns();
        if (m_form == ReportForm::Csv) {
            bytes = QByteArrayList(columns.begin(), columns.end()).join(',') + kCsvLineEnd.toByteArray();
            for (const FigureStatistics::Row& r : m_statistics.rows()) {
                appendCsvNumber(bytes, (long long)r.channel);
                bytes += ',';
                bytes += r.figure->column;
                bytes += ',';
                appendCsvNumber(bytes, (long long)r.blocks);
                bytes += ',';
                appendCsvNumber(bytes, (long long)r.count);
                // This order of the six value cells is the order the header's columns have after
                // count.
                for (const auto& value : {r.min, r.max, r.mean, r.deviation, r.first, r.last})
                    appendCell(bytes, value);
                appendCell(bytes, r.minBlock);
                appendCell(bytes, r.maxBlock);
                bytes += kCsvLineEnd;
            }
        } else {
            for (const FigureStatistics::Row& r : m_statistics.rows()) {
                // A block number that is absent becomes JSON null rather than a number.
                const auto block = [](const std::optional<int>& b) { return b ? QJsonValue(*b) : QJsonValue(QJsonValue::Null); };
                bytes += jsonLine({{"channel", r.channel},
                                   {"figure", QLatin1String(r.figure->column)},
                                   {"unit", unitOf(*r.figure, m_settings.unit)},
                                   {"blocks", r.blocks},
                                   {"count", r.count},
                                   {"min", jsonNumber(r.min)},
                                   {"max", jsonNumber(r.max)},
                                   {"mean", jsonNumber(r.mean)},
                                   {"std", jsonNumber(r.deviation)},
                                   {"first", jsonNumber(r.first)},
                                   {"last", jsonNumber(r.last)},
                                   {"min_block", block(r.minBlock)},
                                   {"max_block", block(r.maxBlock)}});
            }
        }
        // The whole report is written in one call at the end. A failure is returned as the file's
        // message for the caller to report.
        return saved(m_settings.path, bytes);
    }

    QString summary(const QString& outputName, const QString& what) const override
    {
        return QStringLiteral("%1: statistics of %2").arg(outputName, what);
    }

private:
    WriterSettings m_settings;
    ReportForm m_form;
    FigureStatistics m_statistics;
};

// Judges each block as it arrives against *m_settings.limits, which must be set. It counts the
// verdict in m_tally and always keeps its text line. Only the JsonLines form also builds m_report,
// and only JUnit keeps the verdicts themselves.
class VerdictWriter : public BlockWriter {
public:
    VerdictWriter(const WriterSettings& s, ReportForm form)
        : m_settings(s)
        , m_form(form)
    {
    }

    void add(LoggedWaveform&& w) override
    {
        const Measurements figures = measureWaveform(w, m_settings.unit);
        BlockVerdict verdict = judgeBlock(*m_settings.limits, w.number, w.channel, figures);
        m_tally.count(verdict);
        // The text lines are kept in every form because summary() prints them whenever a report
        // file is written instead of text.
        m_lines += verdict.line() + QLatin1Char('\n');
        if (m_form == ReportForm::JsonLines)
            m_report += jsonLine(jsonOf(w, figures, verdict));
        else if (m_form == ReportForm::JUnit)
            m_verdicts.push_back(std::move(verdict));
    }

    QString save() override
    {
        // Text form writes the verdict lines followed by the tally's summary line, all as UTF-8.
        if (m_form == ReportForm::Text)
            return saved(m_settings.path, (m_lines + m_tally.summary() + QLatin1Char('\n')).toUtf8());
        if (m_form == ReportForm::JUnit)
            return saved(m_settings.path, junit());
        // Every other form writes m_report, which add() fills only for JsonLines.
        return saved(m_settings.path, m_report);
    }

    QString summary(const QString& outputName, const QString& what) const override
    {
        const QString written = QStringLiteral("%1: verdicts of %2").arg(outputName, what);
        if (m_form == ReportForm::Text)
            return written;
        // Beside a report the verdicts are said as they are without one.
        return m_lines + m_tally.summary() + QLatin1Char('\n') + written;
    }

    // The status becomes kLimitsFailedStatus as soon as the tally has one failed block; otherwise
    // it is 0.
    int status() const override { return m_tally.failed > 0 ? kLimitsFailedStatus : 0; }

private:
    // Every figure in figureTable() appears under "figures", null where absent or infinite. Each
    // check carries its value, both bounds and the limit's text. The verdict is "none" when the
    // block was not judged, otherwise "pass" or "fail".
    static QJsonObject jsonOf(const LoggedWaveform& w, const Measurements& figures, const BlockVerdict& verdict)
    {
        QJsonObject values;
        for (const Figure& figure : figureTable())
            values.insert(QLatin1String(figure.column), jsonNumber(figure.of(figures)));
        QJsonArray checks;
        for (const FigureCheck& check : verdict.checks) {
            checks.append(QJsonObject{{"figure", QLatin1String(check.limit->figure->column)},
                                      {"value", jsonNumber(check.value)},
                                      {"low", jsonNumber(check.limit->low)},
                                      {"high", jsonNumber(check.limit->high)},
                                      {"limit", check.limit->text()},
                                      {"passed", check.passed()}});
        }
        // An empty polling stamp is written as null, not as an empty string.
        const QString stamp = polledAt(w);
        return {{"block", w.number},
                {"command", QString::fromLatin1(w.command)},
                {"channel", w.channel},
                {"polled_at", stamp.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(stamp)},
                {"samples", figures.samples},
                {"figures", values},
                {"checks", checks},
                {"verdict", !verdict.judged() ? "none" : verdict.passed() ? "pass" : "fail"}};
    }

    // Counts first, because testsuites and testsuite carry tests and failures as attributes, which
    // must be written before their children. Each check is one testcase, so a block with no checks
    // adds none. For example, 3 blocks with 2 limits each and one failing check give tests=6,
    // failures=1. Errors and skipped are always 0.
    QByteArray junit() const
    {
        int tests = 0;
        int failures = 0;
        for (const BlockVerdict& verdict : m_verdicts) {
            for (const FigureCheck& check : verdict.checks) {
                ++tests;
                failures += check.passed() ? 0 : 1;
            }
        }
        QByteArray bytes;
        QXmlStreamWriter xml(&bytes);
        xml.setAutoFormatting(true);
        xml.writeStartDocument();
        xml.writeStartElement(QStringLiteral("testsuites"));
        xml.writeAttribute(QStringLiteral("tests"), QString::number(tests));
        xml.writeAttribute(QStringLiteral("failures"), QString::number(failures));
        xml.writeStartElement(QStringLiteral("testsuite"));
        xml.writeAttribute(QStringLiteral("name"), m_settings.logName);
        xml.writeAttribute(QStringLiteral("tests"), QString::number(tests));
        xml.writeAttribute(QStringLiteral("failures"), QString::number(failures));
        xml.writeAttribute(QStringLiteral("errors"), QStringLiteral("0"));
        xml.writeAttribute(QStringLiteral("skipped"), QStringLiteral("0"));
        for (const BlockVerdict& verdict : m_verdicts) {
            for (const FigureCheck& check : verdict.checks) {
                xml.writeStartElement(QStringLiteral("testcase"));
                xml.writeAttribute(QStringLiteral("classname"), QStringLiteral("block %1 channel %2").arg(verdict.block).arg(verdict.channel));
                xml.writeAttribute(QStringLiteral("name"), QLatin1String(check.limit->figure->column));
                if (!check.passed()) {
                    xml.writeStartElement(QStringLiteral("failure"));
                    xml.writeAttribute(QStringLiteral("type"), QStringLiteral("limit"));
                    xml.writeAttribute(QStringLiteral("message"), check.text());
                    // A check that has a value adds the limit's text to the failure body; one
                    // without a value gives only the check's own text.
                    xml.writeCharacters(check.value ? QStringLiteral("%1, limit %2").arg(check.text(), check.limit->text()) : check.text());
                    xml.writeEndElement();
                }
                xml.writeEndElement();
            }
        }
        // These close testsuite and then testsuites, mirroring the two start elements above.
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEndDocument();
        return bytes;
    }

    WriterSettings m_settings;
    ReportForm m_form;
    QString m_lines;
    QByteArray m_report;
    std::vector<BlockVerdict> m_verdicts;
    VerdictTally m_tally;
};

} // namespace

// The caller owns the writer. The settings are copied into it, so they need not outlive this call.
std::unique_ptr<BlockWriter> statisticsWriter(const WriterSettings& settings, ReportForm form)
{
    return std::make_unique<StatisticsWriter>(settings, form);
}

// Also copies the settings. The limits pointer inside them must stay valid for as long as add() is
// called.
std::unique_ptr<BlockWriter> verdictWriter(const WriterSettings& settings, ReportForm form)
{
    return std::make_unique<VerdictWriter>(settings, form);
}
