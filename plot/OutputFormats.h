// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "FrequencyAxis.h"
#include "PanelFrame.h"
#include "Spectrum.h"
#include "Volts.h"
#include "format/WaveformLog.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <span>

// What a run makes of the blocks: the blocks themselves, their spectra
// (--spectrum) or their figures (--measure).
enum class Product { Waveforms = 1, Spectra = 2, Measurements = 4 };

// The option that asks for a product ("measure"); empty for the waveforms,
// which nothing needs to ask for.
QString productOption(Product product);

// How a table of the waveforms lays out their samples (--layout): a
// column pair a block, or a row a sample.
enum class TableLayout { Wide, Long };

// What a writer is asked to make.
struct WriterSettings {
    QString path;  // "-" is standard output
    Product product = Product::Waveforms;
    SampleUnit unit = SampleUnit::Counts;
    SpectrumWindow window = SpectrumWindow::Hann;
    int perPage = 1;
    TableLayout layout = TableLayout::Wide;
    FrequencyAxis frequencyAxis = {};  // a spectrum picture's
};

// Takes the blocks as they are read, each with what its output needs (its
// scale in volts), and writes one output.
class BlockWriter {
public:
    virtual ~BlockWriter() = default;

    virtual void add(LoggedWaveform&& waveform) = 0;
    // Once the log is read, before it is judged: what a writer that writes
    // as it reads has left (a picture's last page) goes out. Empty on
    // success, otherwise what went wrong.
    virtual QString endOfLog() { return {}; }
    // What went out already (a picture's pages), named when a later failure
    // ends the run.
    virtual QStringList written() const { return {}; }
    // Once the log is known to hold what was asked for: the output, whole.
    // Empty on success, otherwise what went wrong.
    virtual QString save() { return {}; }
    // The line that says what was written: `outputName` the output's name
    // for users, `what` what it holds ("measurements of 2 waveforms").
    virtual QString summary(const QString& outputName, const QString& what) const = 0;
};

// One output format of velmorit-plot: the batch (--format, -o's ending, the
// help) and the live view's exports all read this table, so a new format
// is a row in OutputFormats.cpp and its writer.
struct OutputFormat {
    enum class Kind { Picture, Table, Session };

    const char* name;    // --format's, in lower case
    const char* ending;  // the ending of a name that asks for it
    Kind kind;
    int products;        // the Products it carries, or'ed
    // What -o's help calls a file of it ("a sigrok session").
    const char* description;
    // The live view's save dialog's filter ("PNG picture (*.png)").
    const char* filter;
    std::optional<PictureFormat> picture;
    std::unique_ptr<BlockWriter> (*writer)(const WriterSettings& settings);

    bool carries(Product product) const { return (products & int(product)) != 0; }
    QString endingText() const { return QString::fromLatin1(ending); }
};

std::span<const OutputFormat> outputFormats();

// --format's value, in any case; none when no format has that name.
const OutputFormat* outputFormatNamed(const QString& name);
// The format a name's ending asks for (in any case); none for another ending.
const OutputFormat* outputFormatOfName(const QString& path);
// What a name with no known ending gets: a PNG picture.
const OutputFormat& fallbackFormat();
// The format of `product` for an output named `path` where no --format
// says: by the name's ending, or the fallback where it carries the
// product, otherwise the first table that does.
const OutputFormat& formatForOutput(const QString& path, Product product);
// The table `product` goes to standard output as, unless --format says.
const OutputFormat& standardOutputFormat(Product product);

// Why `format` cannot hold `product`: `spelled` is --format's value as
// given, or, with `asked` false, the output's name.
QString refusal(const OutputFormat& format, Product product, const QString& spelled, bool asked);

// "csv, svg, png, sr": the names, for the help.
QString outputFormatNames();
// "csv, svg, png or sr", for the message that refuses another.
QString outputFormatChoices();
// "one comma-separated table for a name ending in .csv, ... a PNG picture
// otherwise": what -o's name makes.
QString outputFormatsByName();

// The live view's: the pictures and the tables it can save, the fallback
// first, as a save dialog's filters ("PNG picture (*.png);;SVG picture
// (*.svg)"), and the one a name asks for (the first where none).
QString dialogFilters(OutputFormat::Kind kind, Product product);
const OutputFormat& exportFormat(const QString& path, OutputFormat::Kind kind, Product product);
