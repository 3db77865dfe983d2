// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "OutputFormats.h"

#include "LongWaveformTable.h"
#include "MeasurementTable.h"
#include "SigrokSession.h"
#include "SpectrumTable.h"
#include "PagedPictures.h"
#include "WaveformTable.h"

#include <array>

namespace {

// Pictures, a panel a block, in pages (see PagedPictures): pages are
// written as they fill.
class PictureWriter : public BlockWriter {
public:
    // The settings become the page's content: the panels show spectra only for Product::Spectra
    // and waveforms for anything else. The table of formats offers pictures only for waveforms and
    // spectra.
    PictureWriter(const WriterSettings& s, PictureFormat format)
        : m_pictures(s.path, format, s.perPage, {s.product == Product::Spectra, s.window, s.unit, s.frequencyAxis})
        , m_perPage(s.perPage)
    {
    }

    // PagedPictures may write a full page right here; its false result is dropped because the
    // failure stays in its SavedPictures and comes back from endOfLog().
    void add(LoggedWaveform&& waveform) override { m_pictures.add(std::move(waveform)); }
    QString endOfLog() override
    {
        // Pictures go out as blocks arrive, so the last page is written here rather than in
        // save(), and the result is kept for summary().
        m_saved = m_pictures.finish();
        return m_saved.error;
    }
    // These are the pages already on disk, so a failure later in the run can name them.
    QStringList written() const override { return m_pictures.written(); }
    QString summary(const QString& outputName, const QString& what) const override
    {
        // A single page keeps the output's own name. Otherwise the first and last page names are
        // given: 45 blocks at 20 a page give "out-1.png ... out-3.png: … on 3 pages of up to 20".
        if (m_saved.paths.size() == 1)
            return QStringLiteral("%1: %2").arg(outputName, what);
        return QStringLiteral("%1 ... %2: %3 on %4 pages of up to %5")
            .arg(m_saved.paths.first(), m_saved.paths.last(), what)
            .arg(m_saved.paths.size())
            .arg(m_perPage);
    }

private:
    PagedPictures m_pictures;
    SavedPictures m_saved;
    int m_perPage;
};

// There is one instantiation for each PictureFormat, so each fits OutputFormat's writer pointer,
// which takes only the settings.
template <PictureFormat format>
std::unique_ptr<BlockWriter> pictures(const WriterSettings& settings)
{
    return std::make_unique<PictureWriter>(settings, format);
}

// A comma-separated table of the product: the waveforms', the spectra's or
// the measurements'.
class TableWriter : public BlockWriter {
public:
    // All three tables are built, but add() and save() only ever use the one that matches the
    // product.
    explicit TableWriter(const WriterSettings& s)
        : m_settings(s)
        , m_spectra(s.window, s.unit)
        , m_measurements(s.unit)
    {
    }

    void add(LoggedWaveform&& waveform) override
    {
        // The same product test as in save(): blocks for anything other than measurements or
        // spectra go to the waveforms' table, with the unit.
        if (m_settings.product == Product::Measurements)
            m_measurements.add(waveform);
        else if (m_settings.product == Product::Spectra)
            m_spectra.add(waveform);
        else
            m_waveforms.add(waveform, m_settings.unit);
    }
    // The file is written only here, once the log is judged, from what add() gathered.
    QString save() override
    {
        if (m_settings.product == Product::Measurements)
            return m_measurements.save(m_settings.path);
        if (m_settings.product == Product::Spectra)
            return m_spectra.save(m_settings.path);
        return m_waveforms.save(m_settings.path);
    }
    QString summary(const QString& outputName, const QString& what) const override
    {
        return QStringLiteral("%1: %2 in a table").arg(outputName, what);
    }

private:
    WriterSettings m_settings;
    WaveformTable m_waveforms;
    SpectrumTable m_spectra;
    MeasurementTable m_measurements;
};

// The waveforms' table in the long layout, a row a sample, written as the
// blocks come (see LongWaveformTable).
class LongTableWriter : public BlockWriter {
public:
    explicit LongTableWriter(const WriterSettings& s)
        : m_table(s.path, s.unit)
    {
    }

    // Blocks go to the table as they come; the file was named when the writer was built, and
    // save() finishes it.
    void add(LoggedWaveform&& waveform) override { m_table.add(waveform); }
    QString save() override { return m_table.finish(); }
    QString summary(const QString& outputName, const QString& what) const override
    {
        return QStringLiteral("%1: %2 in a table").arg(outputName, what);
    }

private:
    LongWaveformTable m_table;
};

std::unique_ptr<BlockWriter> table(const WriterSettings& settings)
{
    // The long layout applies only to the waveforms; spectra and measurements asked for with
    // --layout long still get the ordinary table.
    if (settings.layout == TableLayout::Long && settings.product == Product::Waveforms)
        return std::make_unique<LongTableWriter>(settings);
    return std::make_unique<TableWriter>(settings);
}

// A sigrok session of the waveforms.
class SessionWriter : public BlockWriter {
public:
    explicit SessionWriter(const WriterSettings& s)
        : m_settings(s)
        , m_session(s.path)
    {
    }

    // Each block goes to the file as it comes; the file is put in place
    // only by save().
    void add(LoggedWaveform&& waveform) override { m_session.add(waveform, m_settings.unit); }
    QString save() override
    {
        // An error the session recorded during add() is returned as it stands, and finish() is not
        // called.
        if (!m_session.error().isEmpty())
            return m_session.error();
        return m_session.finish();
    }
    QString summary(const QString& outputName, const QString& what) const override
    {
        // The rate is cast to unsigned long long so that QString::arg takes it as an integer.
        return QStringLiteral("%1: %2 in a sigrok session at %3 Hz")
            .arg(outputName, what)
            .arg(static_cast<unsigned long long>(m_session.sampleRate()));
    }

private:
    WriterSettings m_settings;
    SigrokSession m_session;
};

std::unique_ptr<BlockWriter> session(const WriterSettings& settings)
{
    return std::make_unique<SessionWriter>(settings);
}

using K = OutputFormat::Kind;
// Product's values are single bits (1, 2, 4), so each row's products field can OR them together,
// and carries() tests one bit.
constexpr int kWaveforms = int(Product::Waveforms);
constexpr int kSpectra = int(Product::Spectra);
constexpr int kMeasurements = int(Product::Measurements);

// In the order the help names them.
// clang-format off
const std::array kFormats{
    OutputFormat{"csv", ".csv", K::Table,   kWaveforms | kSpectra | kMeasurements, "one comma-separated table",
                 "Comma-separated table (*.csv)", std::nullopt, table},
    OutputFormat{"svg", ".svg", K::Picture, kWaveforms | kSpectra, "an SVG picture",
                 "SVG picture (*.svg)", PictureFormat::Svg, pictures<PictureFormat::Svg>},
    OutputFormat{"png", ".png", K::Picture, kWaveforms | kSpectra, "a PNG picture",
                 "PNG picture (*.png)", PictureFormat::Png, pictures<PictureFormat::Png>},
    OutputFormat{"sr",  ".sr",  K::Session, kWaveforms, "a sigrok session",
                 "sigrok session (*.sr)", std::nullopt, session},
};
// clang-format on

// What a name with no known ending gets.
constexpr std::size_t kFallback = 2;

// For ("csv", "svg", "png", "sr") with " or ", this gives "csv, svg, png or sr"; a single item
// comes back alone. items must not be empty, because takeLast() needs an element.
QString joined(const QStringList& items, const QString& last)
{
    QStringList all = items;
    const QString final = all.takeLast();
    return all.isEmpty() ? final : all.join(QStringLiteral(", ")) + last + final;
}

} // namespace

QString productOption(Product product)
{
    // Only the waveforms have no option; their case falls through to the empty string.
    switch (product) {
    case Product::Spectra:
        return QStringLiteral("spectrum");
    case Product::Measurements:
        return QStringLiteral("measure");
    case Product::Waveforms:
        break;
    }
    return {};
}

std::span<const OutputFormat> outputFormats()
{
    return kFormats;
}

const OutputFormat& fallbackFormat()
{
    // Index 2 is the png row.
    return kFormats[kFallback];
}

const OutputFormat* outputFormatNamed(const QString& name)
{
    // The first row whose name matches in any case wins: "SVG" finds svg, and "jpeg" finds
    // nothing.
    for (const OutputFormat& format : kFormats) {
        if (name.compare(QLatin1String(format.name), Qt::CaseInsensitive) == 0)
            return &format;
    }
    return nullptr;
}

const OutputFormat* outputFormatOfName(const QString& path)
{
    // Rows are tried in table order against the name's end, ignoring case: "trace.PNG" gives png
    // and "trace" gives none.
    for (const OutputFormat& format : kFormats) {
        if (path.endsWith(QLatin1String(format.ending), Qt::CaseInsensitive))
            return &format;
    }
    return nullptr;
}

const OutputFormat& standardOutputFormat(Product product)
{
    // This is the first table row that carries the product; with the table as it is, that is csv
    // for every product.
    for (const OutputFormat& format : kFormats) {
        if (format.kind == K::Table && format.carries(product))
            return format;
    }
    return kFormats[0];
}

const OutputFormat& formatForOutput(const QString& path, Product product)
{
    // A known ending is returned even when that format cannot carry the product, such as "out.svg"
    // with measurements, so refusal() can name it. With no known ending, "out" gives png for
    // spectra but csv for measurements.
    if (const OutputFormat* named = outputFormatOfName(path))
        return *named;
    return fallbackFormat().carries(product) ? fallbackFormat() : standardOutputFormat(product);
}

QString refusal(const OutputFormat& format, Product product, const QString& spelled, bool asked)
{
    const QString option = productOption(product);
    switch (format.kind) {
    case K::Session:
        // section(' ', 1) drops the description's first word: for measurements this gives
        // "--measure makes no sigrok session; a session holds the waveforms (see --help)".
        return QStringLiteral("--%1 makes no %2; a session holds the waveforms (see --help)")
            .arg(option, QString::fromLatin1(format.description).section(QLatin1Char(' '), 1));
    case K::Picture:
        // asked tells whether the picture came from --format or from the output's name, so the
        // message blames the one that was given.
        return asked ? QStringLiteral("--%1 writes a table; --format %2 is for pictures").arg(option, spelled)
                     : QStringLiteral("--%1 writes a table; %2 is a picture's name").arg(option, spelled);
    case K::Table:
        break;
    }
    return QStringLiteral("--%1 cannot be written as %2 (see --help)").arg(option, QLatin1String(format.description));
}

QString outputFormatNames()
{
    QStringList names;
    for (const OutputFormat& format : kFormats)
        names << QString::fromLatin1(format.name);
    return names.join(QStringLiteral(", "));
}

QString outputFormatChoices()
{
    QStringList names;
    for (const OutputFormat& format : kFormats)
        names << QString::fromLatin1(format.name);
    return joined(names, QStringLiteral(" or "));
}

// The fallback is skipped in the loop and added last with "otherwise"; only the first entry gets
// "a name ending in ". The result is "one comma-separated table for a name ending in .csv, an SVG
// picture for .svg, a sigrok session for .sr, a PNG picture otherwise".
QString outputFormatsByName()
{
    QStringList made;
    for (const OutputFormat& format : kFormats) {
        if (&format == &fallbackFormat())
            continue;
        made << QStringLiteral("%1 for %2%3")
                    .arg(QLatin1String(format.description), made.isEmpty() ? QStringLiteral("a name ending in ") : QString(),
                         QLatin1String(format.ending));
    }
    made << QLatin1String(fallbackFormat().description) + QStringLiteral(" otherwise");
    return made.join(QStringLiteral(", "));
}

QString dialogFilters(OutputFormat::Kind kind, Product product)
{
    QStringList filters;
    for (const OutputFormat& format : kFormats) {
        if (format.kind != kind || !format.carries(product))
            continue;
        // The fallback is put first so the dialog offers it first: pictures of the waveforms give
        // "PNG picture (*.png);;SVG picture (*.svg)".
        if (&format == &fallbackFormat())
            filters.prepend(QLatin1String(format.filter));
        else
            filters << QLatin1String(format.filter);
    }
    return filters.join(QStringLiteral(";;"));
}

const OutputFormat& exportFormat(const QString& path, OutputFormat::Kind kind, Product product)
{
    // The name's own format is used only when it has the kind and carries the product. "a.csv"
    // asked for as a picture gives png, and "a.png" asked for as a table gives csv through the
    // loop.
    const OutputFormat* named = outputFormatOfName(path);
    if (named && named->kind == kind && named->carries(product))
        return *named;
    if (fallbackFormat().kind == kind && fallbackFormat().carries(product))
        return fallbackFormat();
    for (const OutputFormat& format : kFormats) {
        if (format.kind == kind && format.carries(product))
            return format;
    }
    // This is reached only when no row has the kind and the product, and png then comes back
    // whatever kind was asked for.
    return fallbackFormat();
}
