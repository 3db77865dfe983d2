// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// velmorit-plot: the waveform blocks of a saved log as pictures (PNG or
// SVG, a panel a block, in pages when there are many), as one table (CSV)
// or as one sigrok session; their measurements as a table; their spectra as
// pictures or a table; in counts or in volts.

#include "BlockAverage.h"
#include "BlockList.h"
#include "judge/Figures.h"
#include "FigureStatistics.h"
#include "FrequencyAxis.h"
#include "judge/Limits.h"
#include "MeasurementTable.h"
#include "OutputFile.h"
#include "OutputFormats.h"
#include "PlotMessages.h"
#include "Reports.h"
#include "Spectrum.h"
#include "StopSignals.h"
#include "cli/StandardOutput.h"
#include "judge/Volts.h"
#include "PagedPictures.h"
#include "format/WaveformLog.h"
#include "plot/live/LiveKeys.h"
#include "plot/live/LiveWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

QtMessageHandler g_qtMessages = nullptr;

// Qt 6.4 starts every GUI application by looking for a Flatpak marker in
// the runtime folder, and warns when XDG_RUNTIME_DIR is not set (a cron job,
// a root shell, a container). This program keeps nothing there, so the
// warning tells its user nothing; every other message passes.
void dropRuntimeFolderWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    // The live view says in its own words which path it cannot watch.
    if ((type == QtWarningMsg || type == QtCriticalMsg) && message.startsWith(QLatin1String("inotify_add_watch(")))
        return;
    if (g_qtMessages)
        g_qtMessages(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

int fail(const QString& message)
{
    note(message);
    return 1;
}

QString standardOutputFailure(int error)
{
    return QStringLiteral("cannot write standard output: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
}

// The words velmorit-capture uses for the same.
QString closedStandardOutputMessage()
{
    return cli::standardOutputClosed();
}

// --help and --version: QCommandLineParser's own answer ends the program
// with status 0 even when the text could not be written.
int answer(const QString& text, bool standardOutputOpen)
{
    if (!standardOutputOpen)
        return fail(closedStandardOutputMessage());
    const QByteArray bytes = text.toLocal8Bit();
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout) != std::size_t(bytes.size())
        || std::fflush(stdout) != 0)
        return fail(standardOutputFailure(errno ? errno : EIO));
    return 0;
}

// The summary on standard output is output too: a reader that went away
// is a failed write.
int summaryWritten(std::FILE* summary)
{
    if (summary == stdout && (std::fflush(stdout) != 0 || std::ferror(stdout)))
        return fail(standardOutputFailure(errno));
    return 0;
}

// What the user asked for, once the command line is read.
struct PlotRequest {
    QString input;  // "-" for standard input
    QString inputName;  // as messages name it
    Product product = Product::Waveforms;
    const OutputFormat* format = &fallbackFormat();
    QString output;
    int perPage = kDefaultPanelsPerPage;
    SpectrumWindow window = SpectrumWindow::Hann;
    SampleUnit unit = SampleUnit::Counts;
    std::optional<BlockList> selection;
    QString blocks;  // --blocks as given
    TableLayout layout = TableLayout::Wide;
    std::optional<Limits> limits;  // --limits, read
    FrequencyAxis frequencyAxis;
    int average = 1;  // blocks to an average; 1: none

    bool fromStdin() const { return input == QLatin1String("-"); }
    bool toStdout() const { return output == QLatin1String("-"); }
};

// Takes the blocks as they are read and hands the selected ones to the
// output's writer. Whatever the output, a block in volts reaches it only
// with its scale: the first one without ends the run, and no block after
// it is taken.
class PlotOutput : public WaveformLogSink {
public:
    PlotOutput(const PlotRequest& request, BlockWriter& writer)
        : m_request(request)
        , m_writer(writer)
    {
        if (request.average > 1) {
            m_average.emplace(
                request.average, [this](LoggedWaveform&& average) { write(std::move(average)); },
                [this](const QString& message) { note(m_request.inputName + QStringLiteral(": ") + message); });
        }
    }

    bool selected(int block) const { return !m_request.selection || m_request.selection->contains(block); }

    void waveform(LoggedWaveform&& waveform) override
    {
        if (!selected(waveform.number) || !m_failure.isEmpty())
            return;
        if (!hasUnit(waveform, m_request.unit)) {
            m_failure = QStringLiteral("%1, line %2: %3").arg(m_request.inputName).arg(waveform.headerLine).arg(missingScaleMessage(waveform));
            return;
        }
        ++m_blocks;
        if (m_average)
            m_average->add(std::move(waveform));
        else
            write(std::move(waveform));
    }

    // The log's end: the averages not yet full go out.
    void finish()
    {
        if (m_average && m_failure.isEmpty())
            m_average->finish();
    }

    void warning(LogWarning&& warning) override
    {
        // A warning of no block (a line too long outside them) is always said.
        if ((warning.block == 0 || selected(warning.block)) && m_failure.isEmpty())
            note(warningText(m_request.inputName, warning));
    }

    // The traces written, and the blocks they were made of.
    int count() const { return m_count; }
    int blocks() const { return m_blocks; }
    // Why the run cannot go on (a block without its scale), once known.
    const QString& failure() const { return m_failure; }

private:
    const PlotRequest& m_request;
    void write(LoggedWaveform&& waveform)
    {
        ++m_count;
        m_writer.add(std::move(waveform));
    }

    BlockWriter& m_writer;
    std::optional<BlockAverage> m_average;
    int m_count = 0;
    int m_blocks = 0;
    QString m_failure;
};

// "frequency, period, peak to peak, mean and RMS": the live view's figures.
QString screenFiguresForHelp()
{
    QStringList labels;
    for (const Figure* figure : screenFigures())
        labels << QLatin1String(figure->label);
    const QString last = labels.takeLast();
    return labels.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// velmorit-plot's options. The batch's, which make files, are listed once
// (batch()): the live view, which draws on the screen, refuses them, and
// they alone choose the batch before any application is made.
struct PlotOptions {
    const QCommandLineOption outputOption = QCommandLineOption(
        {QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Write to <file>: %1 (or as --format says). A regular "
                       "file is replaced whole or not at all; a device or FIFO is written through. - writes to standard output, a table "
                       "unless --format says otherwise, and the summary goes to standard error. Default: the "
                       "log's name with .png, or with the ending of --format's (.svg, .sr), in the current folder "
                       "(waveforms.png for standard input); with --format csv, standard output.")
            .arg(outputFormatsByName()),
        QStringLiteral("file"));
    const QCommandLineOption formatOption = QCommandLineOption(
        QStringLiteral("format"),
        QStringLiteral("Write <format> whatever the output's name, one of %1.").arg(outputFormatNames()),
        QStringLiteral("format"));
    const QCommandLineOption blocksOption = QCommandLineOption(
        QStringLiteral("blocks"),
        QStringLiteral("Only the blocks in <list>, numbered from 1 in the order of the log, such as 2,4-6; for "
                       "pictures, tables and sessions alike."),
        QStringLiteral("list"));
    const QCommandLineOption perPageOption = QCommandLineOption(
        QStringLiteral("per-page"),
        QStringLiteral("Put at most <n> panels in a picture, up to %2; more blocks go to numbered pages (out-1.png, "
                       "out-2.png, ...). Default: %1.")
            .arg(kDefaultPanelsPerPage)
            .arg(kMaxPanelsPerPage),
        QStringLiteral("n"), QString::number(kDefaultPanelsPerPage));
    const QCommandLineOption showOption = QCommandLineOption(
        QStringLiteral("show"),
        QStringLiteral("Show the log in a window and follow it as it grows, is replaced or rewritten, or comes "
                       "back; - follows standard input as it streams, and a FIFO is read as a stream too. Under "
                       "the screen a line for each shown channel gives its %1, as --measure does. Keys: %2.")
            .arg(screenFiguresForHelp(), liveKeysForHelp()));
    const QCommandLineOption measureOption = QCommandLineOption(
        QStringLiteral("measure"),
        QStringLiteral("Write a table of figures, a row a block, instead of pictures, to standard output unless -o "
                       "names a file: %1, over the samples that arrived. The frequency comes from the rising "
                       "crossings of (min + max) / 2 with a hysteresis of 10 % of peak to peak; the README defines "
                       "each figure.")
            .arg(MeasurementTable::columnsForHelp()));
    const QCommandLineOption spectrumOption = QCommandLineOption(
        QStringLiteral("spectrum"),
        QStringLiteral("Draw each block's single-sided amplitude spectrum (|X_k| * 2 / sum(w), DC and N/2 without "
                       "the 2, X the FFT of the N samples times the window w) in dB against frequency, the "
                       "largest peak but DC marked (none on a flat block); or with a .csv output write it as a "
                       "table: bin, then each block's frequency (k / (N * dt), Hz) and amplitude. Default output: "
                       "the log's name with -spectrum.png, or -spectrum.svg with --format svg (spectrum.png for "
                       "standard input); with --format csv, standard output."));
    const QCommandLineOption windowOption = QCommandLineOption(
        QStringLiteral("window"),
        QStringLiteral("The window of --spectrum, one of hann, rect, flattop. Default: hann (all periodic)."),
        QStringLiteral("window"));
    const QCommandLineOption voltsOption = QCommandLineOption(
        QStringLiteral("volts"),
        QStringLiteral("Give samples and figures in volts, for pictures, tables, sessions, --measure and "
                       "--spectrum: counts / 25 * the channel's volts per division, the latest :CHANnel1:SCALe or "
                       ":CHANnel2:SCALe setting of a \"*lrn?\" reply logged before the block. The vertical position "
                       "(OFFSet) is not applied. A block with no scale before it fails the run (status 1)."));

    const QCommandLineOption layoutOption = QCommandLineOption(
        QStringLiteral("layout"),
        QStringLiteral("How the waveforms' table lays out the samples, one of wide, long. wide: a row for each "
                       "sample index, 0 to 3999, and a time and a value column for each block. long: a row for "
                       "each sample that arrived, block after block, with the columns block, command, channel, "
                       "polled_at, index, time_s (index * the block's interval, empty without one) and value (in "
                       "counts, or volts with --volts), written as the blocks are read. Default: wide."),
        QStringLiteral("layout"));
    const QCommandLineOption statsOption = QCommandLineOption(
        QStringLiteral("stats"),
        QStringLiteral("Write the statistics of --measure's figures over the blocks (as --blocks selects them), a "
                       "row for each channel and figure, to standard output unless -o names a file: a table "
                       "(columns channel, figure, blocks, count, min, max, mean, std, first, last, min_block and "
                       "max_block), or JSON Lines with --format json. blocks: the channel's blocks; count: those "
                       "that have the figure (an empty cell does not count); mean: sum / count; std: the sample "
                       "standard deviation, sqrt(sum((x - mean)^2) / (count - 1)), empty for a count of 1; first, "
                       "last: the value of the first and last block that has it; min_block, max_block: the block "
                       "where min and max fell, the first on a tie. In volts with --volts."));
    const QCommandLineOption limitsOption = QCommandLineOption(
        QStringLiteral("limits"),
        QStringLiteral("Judge each block's figures (as --measure gives them, in volts with --volts) against the "
                       "limits in <file>: under [channel 1] or [channel 2], lines \"figure = low .. high\", "
                       "\"figure >= low\" or \"figure <= high\" (bounds included), a unit after the numbers "
                       "optional and checked (V with --volts or counts, Hz, s), # starts a comment. A figure that "
                       "has a limit and is empty fails. Writes a line a block (\"block 12 channel 1: FAIL "
                       "frequency_hz 507.3 > 505\", PASS, or \"no limits\" for a channel without) and a summary, "
                       "to standard output unless -o names a file. Exit status %1 when any block failed. A file "
                       "that cannot be used is refused before the log is read, naming its line.")
            .arg(kLimitsFailedStatus),
        QStringLiteral("file"));
    const QCommandLineOption reportOption = QCommandLineOption(
        QStringLiteral("report"),
        QStringLiteral("With --limits, write a report instead of the lines, which then go with the summary "
                       "(to standard error when the report goes to standard output), one of %1. junit: a "
                       "testcase for each block and figure with a limit (classname \"block N channel C\", name "
                       "the figure), failed with the figure, its value and its limit. json: JSON Lines, an "
                       "object a block with its block, command, channel, polled_at, samples, figures, checks "
                       "and verdict (pass, fail or none).")
            .arg(reportFormatNames(Product::Verdicts)),
        QStringLiteral("format"));

    const QCommandLineOption spanOption = QCommandLineOption(
        QStringLiteral("span"),
        QStringLiteral("Draw --spectrum's pictures from <F1> to <F2> Hz alone, such as 0:5k (a number with an "
                       "optional SI prefix m, k, M or G, and an optional Hz; 0 <= F1 < F2): the bins whose "
                       "frequency is in the span, the levels and the peak marked being theirs. A table keeps every "
                       "bin. A block without a time axis is drawn against its bins, whole."),
        QStringLiteral("F1:F2"));
    const QCommandLineOption logFrequencyOption = QCommandLineOption(
        QStringLiteral("log-frequency"),
        QStringLiteral("Draw --spectrum's pictures on a logarithmic frequency axis, which has no place for DC: "
                       "from bin 1's frequency (or --span's F1 where it is above 0, or a tenth of F2 where a span from 0 ends "
                       "below bin 1) up. A table keeps every bin."));

    const QCommandLineOption averageOption = QCommandLineOption(
        QStringLiteral("average"),
        QStringLiteral("Average each <n> consecutive blocks of a channel into one, for pictures, tables, sessions, "
                       "--measure and --spectrum: the mean, sample by sample, sum / n at each index, in counts (or "
                       "in volts, at the blocks' one scale), among the blocks --blocks selects. An average takes "
                       "blocks of the same interval, samples and scale as its first: a block that differs, and the "
                       "log's end, send the average before it with fewer blocks, which is said on standard error. "
                       "An average is named after its first block, its command followed by \"(average of n blocks, "
                       "A to B)\", and written once its last block is read (so two channels' averages come in the order they "
                       "fill). Default: 1, no average."),
        QStringLiteral("n"), QStringLiteral("1"));

    std::vector<const QCommandLineOption*> batch() const
    {
        return {&outputOption, &formatOption, &blocksOption, &perPageOption, &measureOption, &spectrumOption,
                &windowOption, &voltsOption, &layoutOption, &spanOption, &logFrequencyOption, &averageOption,
                &statsOption, &limitsOption, &reportOption};
    }
};

// The live view needs a screen and Qt Widgets; the batch paths need
// neither, so the kind of application is chosen before any is made. Help,
// version and the batch options with --show take the batch path, which
// answers them (or refuses them) with no screen at all.
bool wantsLiveView(int argc, char* argv[], const PlotOptions& options)
{
    bool show = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView argument(argv[i]);
        if (argument == "--")
            break;
        if (argument == "--help" || argument == "-h" || argument == "--version" || argument == "-v")
            return false;
        for (const QCommandLineOption* batch : options.batch()) {
            for (const QString& name : batch->names()) {
                const QByteArray spelled = (name.size() == 1 ? "-" : "--") + name.toLatin1();
                if (argument.startsWith(spelled))
                    return false;
            }
        }
        show = show || argument == "--show";
    }
    return show;
}

// The batch's request from the command line: empty when it can run,
// otherwise what is wrong (with the command line, or with where it reads
// and writes), said before anything is read or written.
QString readRequest(const QCommandLineParser& parser, const PlotOptions& options, const QString& input, bool stdinClosed,
                    bool stdoutOpen, PlotRequest& request)
{
    request.input = input;
    request.inputName = request.fromStdin() ? standardInputName() : input;

    QStringList products;
    for (const QCommandLineOption* option :
         {&options.measureOption, &options.spectrumOption, &options.statsOption, &options.limitsOption}) {
        if (parser.isSet(*option))
            products << QStringLiteral("--") + option->names().last();
    }
    if (products.size() > 1)
        return QStringLiteral("%1 and %2 cannot be used together (see --help)").arg(products[0], products[1]);
    if (parser.isSet(options.measureOption))
        request.product = Product::Measurements;
    else if (parser.isSet(options.spectrumOption))
        request.product = Product::Spectra;
    else if (parser.isSet(options.statsOption))
        request.product = Product::Statistics;
    else if (parser.isSet(options.limitsOption))
        request.product = Product::Verdicts;
    if (parser.isSet(options.windowOption)) {
        if (request.product != Product::Spectra)
            return QStringLiteral("--window is for --spectrum (see --help)");
        const auto window = spectrumWindowNamed(parser.value(options.windowOption));
        if (!window)
            return QStringLiteral("--window \"%1\": expected one of %2")
                .arg(parser.value(options.windowOption), spectrumWindowNames().join(QStringLiteral(", ")));
        request.window = *window;
    }
    if (parser.isSet(options.voltsOption))
        request.unit = SampleUnit::Volts;

    const OutputFormat* asked = nullptr;
    if (parser.isSet(options.formatOption)) {
        asked = outputFormatNamed(parser.value(options.formatOption));
        if (!asked)
            return QStringLiteral("--format \"%1\": expected %2").arg(parser.value(options.formatOption), outputFormatChoices());
    }
    if (parser.isSet(options.reportOption)) {
        const QString report = parser.value(options.reportOption);
        if (request.product != Product::Verdicts)
            return QStringLiteral("--report is for --limits (see --help)");
        if (asked)
            return QStringLiteral("--report and --format cannot be used together (see --help)");
        asked = outputFormatNamed(report);
        if (!asked || !asked->carries(Product::Verdicts) || asked == &standardOutputFormat(Product::Verdicts))
            return QStringLiteral("--report \"%1\": expected one of %2").arg(report, reportFormatNames(Product::Verdicts));
    }

    QString& output = request.output;
    output = parser.value(options.outputOption);
    // A table, unless -o names a file, goes to standard output: named
    // after the log it could replace another log in the current folder.
    const OutputFormat& unnamed = asked ? *asked : formatForOutput(QString(), request.product);
    const bool tableByDefault = formatForOutput(QString(), request.product).kind == OutputFormat::Kind::Table;
    if (output.isEmpty() && (tableByDefault || unnamed.kind == OutputFormat::Kind::Table))
        output = QStringLiteral("-");
    if (output.isEmpty()) {
        // The name's ending says what the file holds, as --format asked.
        const QString ending = unnamed.endingText();
        const QString base = request.fromStdin() ? QString() : QFileInfo(input).completeBaseName();
        if (request.product == Product::Spectra)
            output = (request.fromStdin() ? QStringLiteral("spectrum") : base + QStringLiteral("-spectrum")) + ending;
        else
            output = (request.fromStdin() ? QStringLiteral("waveforms") : base) + ending;
    }
    if (!request.fromStdin() && !request.toStdout() && isSameFile(input, output))
        return QStringLiteral("%1 is the log itself; choose another output").arg(output);
    request.format = asked ? asked
        : request.toStdout() ? &standardOutputFormat(request.product)
                             : &formatForOutput(output, request.product);
    if (!request.format->carries(request.product))
        return refusal(*request.format, request.product, asked ? parser.value(options.formatOption) : output, asked);
    if (parser.isSet(options.layoutOption)) {
        const QString layout = parser.value(options.layoutOption).toLower();
        if (layout == QLatin1String("long"))
            request.layout = TableLayout::Long;
        else if (layout != QLatin1String("wide"))
            return QStringLiteral("--layout \"%1\": expected wide or long").arg(parser.value(options.layoutOption));
        if (request.product != Product::Waveforms || request.format->kind != OutputFormat::Kind::Table)
            return QStringLiteral("--layout is for the waveforms' table (see --help)");
    }
    for (const QCommandLineOption* axis : {&options.spanOption, &options.logFrequencyOption}) {
        if (!parser.isSet(*axis))
            continue;
        const QString name = axis->names().last();
        if (request.product != Product::Spectra)
            return QStringLiteral("--%1 is for --spectrum (see --help)").arg(name);
        if (request.format->kind != OutputFormat::Kind::Picture)
            return QStringLiteral("--%1 is for pictures; a table keeps every bin").arg(name);
    }
    if (parser.isSet(options.spanOption)) {
        request.frequencyAxis.span = parseFrequencySpan(parser.value(options.spanOption));
        if (!request.frequencyAxis.span)
            return QStringLiteral("--span \"%1\": %2; expected F1:F2 in Hz with 0 <= F1 < F2, such as 0:5k")
                .arg(parser.value(options.spanOption), frequencySpanProblem(parser.value(options.spanOption)));
    }
    request.frequencyAxis.logarithmic = parser.isSet(options.logFrequencyOption);
    // Either way the run writes there: nothing is done that could not be said.
    if (!stdoutOpen)
        return closedStandardOutputMessage();

    if (parser.isSet(options.blocksOption)) {
        request.blocks = parser.value(options.blocksOption);
        request.selection = BlockList::parse(request.blocks);
        if (!request.selection)
            return QStringLiteral("--blocks \"%1\": expected block numbers from 1, such as 2,4-6").arg(request.blocks);
    }
    bool averageOk = false;
    request.average = parser.value(options.averageOption).toInt(&averageOk);
    if (!averageOk || request.average < 1)
        return QStringLiteral("--average \"%1\": expected a number of blocks from 1").arg(parser.value(options.averageOption));
    bool perPageOk = false;
    request.perPage = parser.value(options.perPageOption).toInt(&perPageOk);
    if (!perPageOk || request.perPage < 1)
        return QStringLiteral("--per-page \"%1\": expected a number from 1").arg(parser.value(options.perPageOption));
    if (request.perPage > kMaxPanelsPerPage)
        return QStringLiteral("--per-page %1: a picture holds at most %2 panels").arg(request.perPage).arg(kMaxPanelsPerPage);

    if (request.fromStdin() && stdinClosed)
        return closedStandardInputMessage();
    // Last of all, and before the log is read: a wrong limit is the file's
    // fault, said with its line.
    if (request.product == Product::Verdicts) {
        QString wrong;
        request.limits = Limits::read(parser.value(options.limitsOption), request.unit, wrong);
        if (!request.limits)
            return wrong;
    }
    return {};
}

// Runs the batch's request: reads the log, writes the output, and says
// what it wrote. `app` is made a GUI application when pictures are drawn.
int runRequest(const PlotRequest& request, std::unique_ptr<QCoreApplication>& app, int& argc, char* argv[])
{
    const QString& input = request.input;
    const bool fromStdin = request.fromStdin();
    const QString& inputName = request.inputName;
    QFile file(fromStdin ? QString() : input);
    const bool opened = fromStdin ? file.open(STDIN_FILENO, QIODevice::ReadOnly) : file.open(QIODevice::ReadOnly);
    if (!opened) {
        // Qt has words of its own for a folder; the system's are the view's
        // and velmorit-sim's.
        const QString reason = !fromStdin && QFileInfo(input).isDir() ? QString::fromLocal8Bit(std::strerror(EISDIR))
                                                                      : file.errorString();
        return fail(QStringLiteral("cannot read %1: %2").arg(inputName, reason));
    }
    // Pictures are drawn with fonts.
    if (request.format->kind == OutputFormat::Kind::Picture) {
        app.reset();
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    const std::unique_ptr<BlockWriter> writer = request.format->writer(
        {request.output, request.product, request.unit, request.window, request.perPage, request.layout,
         request.limits ? &*request.limits : nullptr, inputName, request.frequencyAxis});
    PlotOutput out(request, *writer);
    WaveformLogParser logParser(out);
    const QString readError = feedWaveformLog(file, logParser);
    out.finish();
    if (!out.failure().isEmpty()) {
        // Pages finished before the block went out already, as they do
        // before a page that cannot be written.
        const QStringList written = writer->written();
        if (written.isEmpty())
            return fail(out.failure());
        return fail(out.failure() + QStringLiteral(" (written before it: %1)").arg(written.join(QStringLiteral(", "))));
    }
    if (const QString error = writer->endOfLog(); !error.isEmpty())
        return fail(error);
    if (!readError.isEmpty())
        return fail(QStringLiteral("cannot read %1: %2").arg(inputName, readError));

    const int blocks = logParser.blocks();
    if (blocks == 0)
        return fail(inputName + QStringLiteral(": no waveform block found")
                    + (logParser.sawCarriageReturnInLine() ? QStringLiteral(" (%1)").arg(carriageReturnHint()) : QString()));
    if (request.selection) {
        if (request.selection->lowest() > blocks)
            return fail(QStringLiteral("--blocks %1 selects none of the %2 of %3")
                            .arg(request.blocks, plural(blocks, "block"), inputName));
        if (request.selection->highest() > blocks)
            note(QStringLiteral("%1 has %2; --blocks %3 goes past them").arg(inputName, plural(blocks, "block"), request.blocks));
    }
    if (out.count() == 0)
        return fail(inputName + QStringLiteral(": no readable waveform block")
                    + (request.selection ? QStringLiteral(" among those selected") : QString()));

    if (const QString error = writer->save(); !error.isEmpty())
        return fail(error);
    QString what = request.average > 1
        ? QStringLiteral("%1 of %2").arg(plural(out.count(), "average"), plural(out.blocks(), "waveform"))
        : plural(out.count(), "waveform");
    if (request.product == Product::Measurements)
        what = QStringLiteral("measurements of ") + what;
    else if (request.product == Product::Spectra)
        what = QStringLiteral("spectra of ") + what;
    if (request.unit == SampleUnit::Volts)
        what += QStringLiteral(" in volts");
    // The summary is no part of the output: beside standard output's data
    // it goes to standard error.
    std::FILE* const summary = request.toStdout() ? stderr : stdout;
    const QString outputName = request.toStdout() ? QStringLiteral("standard output") : request.output;
    std::fprintf(summary, "%s\n", qPrintable(writer->summary(outputName, what)));
    if (const int failed = summaryWritten(summary); failed != 0)
        return failed;
    return writer->status();
}

} // namespace

int main(int argc, char* argv[])
{
    // Before anything else, so that no moment is left to the default action.
    installStopSignals();
    // A reader that goes away (`| head -1`) shows as a failed write, said
    // and ended with status 1, as every other failure to write.
    cli::takeWriteSignalsAsErrors(false);
    // A descriptor 0 closed at start would go to the next file opened, one
    // of Qt's own perhaps, and be read as the log: hold it with /dev/null,
    // and refuse "-". So would descriptor 1, and get the output (or, taken
    // by Qt's event dispatcher, refuse it with "Invalid argument"): hold it
    // too, and refuse to write there.
    const bool stdinClosed = !cli::standardInputOpen();
    if (stdinClosed)
        cli::holdWithNull(STDIN_FILENO);
    const bool stdoutOpen = cli::standardOutputOpen();
    if (!stdoutOpen)
        cli::holdWithNull(STDOUT_FILENO);
    // A log's CR LF, and a picture's bytes, as they are.
    cli::binaryMode(STDIN_FILENO);
    cli::binaryMode(STDOUT_FILENO);
    const PlotOptions options;
    const bool live = wantsLiveView(argc, argv, options);
    // Drawing needs no screen.
    if (!live && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    g_qtMessages = qInstallMessageHandler(dropRuntimeFolderWarning);
    // The help, the usage errors and a table need no GUI application, which
    // loads a platform plugin and fonts; pictures get one once that is known.
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmorit-plot"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORIT_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Draw the waveform blocks of a saved Velmorit log or their spectra as pictures, or write "
                       "them, their spectra or their measurements as a table, or the blocks as a sigrok session.\n"
                       "\n"
                       "Exit status: 0 when all that was asked for was done (with --limits, every block passed); 1 when something cannot be read or "
                       "written (standard output included), the command line or the limits file is wrong; %1 when "
                       "a block failed its limits (--limits), all else done; 130, 143 or 129 (128 + the "
                       "signal's number) when SIGINT, SIGTERM or SIGHUP ends it, which they do at any moment: an "
                       "output not finished is left as it was, a file being replaced untouched and no temporary file "
                       "beside it, and pages finished before stay, named on standard error. --show ends on them "
                       "the same way. A SIGHUP ignored when it starts (nohup) stays ignored.").arg(kLimitsFailedStatus));
    // Not addHelpOption(): its --help-all would list Qt options this
    // program has none of.
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help."));
    const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
                                           QStringLiteral("Show the version."));
    parser.addOptions({helpOption, versionOption, options.outputOption, options.formatOption, options.blocksOption,
                       options.perPageOption, options.measureOption, options.spectrumOption, options.windowOption,
                       options.voltsOption, options.layoutOption, options.spanOption, options.logFrequencyOption,
                       options.averageOption, options.statsOption, options.limitsOption, options.reportOption,
                       options.showOption});
    parser.addPositionalArgument(
        QStringLiteral("log"),
        QStringLiteral("The saved log to read (default %1); - reads standard input.").arg(defaultLogName()),
        QStringLiteral("[log]"));
    if (!parser.parse(QCoreApplication::arguments()))
        return fail(parser.errorText());
    if (parser.isSet(helpOption))
        return answer(parser.helpText(), stdoutOpen);
    if (parser.isSet(versionOption))
        return answer(QStringLiteral("velmorit-plot %1\n").arg(QStringLiteral(VELMORIT_VERSION)), stdoutOpen);

    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        return fail(QStringLiteral("unexpected argument \"%1\" (see --help)").arg(positional[1]));
    if (parser.isSet(options.showOption)) {
        for (const QCommandLineOption* batch : options.batch()) {
            if (parser.isSet(*batch))
                return fail(QStringLiteral("--show draws on the screen; --%1 is for files (see --help)").arg(batch->names().last()));
        }
        if (stdinClosed && positional.value(0) == QLatin1String("-"))
            return fail(closedStandardInputMessage());
        if (const QString problem = displayProblem(); !problem.isEmpty())
            return fail(problem);
        app.reset();
        app = std::make_unique<QApplication>(argc, argv);
        return runLiveView(positional.value(0));
    }
    PlotRequest request;
    if (const QString wrong = readRequest(parser, options, positional.value(0, defaultLogName()), stdinClosed, stdoutOpen, request);
        !wrong.isEmpty())
        return fail(wrong);
    return runRequest(request, app, argc, argv);
}
