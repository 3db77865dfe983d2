// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// velmorit-plot: the waveform blocks of a saved log as pictures (PNG or
// SVG, a panel a block, in pages when there are many), as one table (CSV)
// or as one sigrok session; their measurements as a table; their spectra as
// pictures or a table; in counts or in volts.

#include "BlockList.h"
#include "MeasurementTable.h"
#include "PlotMessages.h"
#include "SigrokSession.h"
#include "Spectrum.h"
#include "SpectrumTable.h"
#include "StopSignals.h"
#include "cli/StandardOutput.h"
#include "Volts.h"
#include "WaveformPlot.h"
#include "WaveformTable.h"
#include "format/WaveformLog.h"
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

// What a run makes of the blocks.
enum class Product { Waveforms, Measurements, Spectra };

// What the user asked for, once the command line is read.
struct PlotRequest {
    Product product = Product::Waveforms;
    OutputFormat format = OutputFormat::Png;
    QString output;
    int perPage = kDefaultPanelsPerPage;
    SpectrumWindow window = SpectrumWindow::Hann;
    SampleUnit unit = SampleUnit::Counts;

    bool table() const { return format == OutputFormat::Csv; }
    bool session() const { return format == OutputFormat::Sr; }
};

// Takes the blocks as they are read: a picture's page is drawn as soon as it
// is full, a table or a session keeps what it needs of each block. Whatever
// the output, a block in volts reaches it only with its scale: the first one
// without ends the run, and no block after it is taken.
class PlotOutput : public WaveformLogSink {
public:
    PlotOutput(const QString& inputName, const std::optional<BlockList>& selection, const PlotRequest& request)
        : m_inputName(inputName)
        , m_selection(selection)
        , m_request(request)
        , m_measurements(request.unit)
        , m_spectra(request.window, request.unit)
        , m_pictures(request.output, request.format, request.perPage,
                     {request.product == Product::Spectra, request.window, request.unit})
    {
    }

    bool selected(int block) const { return !m_selection || m_selection->contains(block); }

    void waveform(LoggedWaveform&& waveform) override
    {
        if (!selected(waveform.number) || !m_failure.isEmpty())
            return;
        if (!hasUnit(waveform, m_request.unit)) {
            m_failure = QStringLiteral("%1, line %2: %3").arg(m_inputName).arg(waveform.headerLine).arg(missingScaleMessage(waveform));
            return;
        }
        ++m_count;
        if (m_request.product == Product::Measurements)
            m_measurements.add(waveform);
        else if (m_request.session())
            m_session.add(waveform, m_request.unit);
        else if (!m_request.table())
            m_pictures.add(std::move(waveform));
        else if (m_request.product == Product::Spectra)
            m_spectra.add(waveform);
        else
            m_waveformTable.add(waveform, m_request.unit);
    }

    void warning(LogWarning&& warning) override
    {
        // A warning of no block (a line too long outside them) is always said.
        if ((warning.block == 0 || selected(warning.block)) && m_failure.isEmpty())
            note(warningText(m_inputName, warning));
    }

    int count() const { return m_count; }
    // Why the run cannot go on (a block without its scale), once known.
    const QString& failure() const { return m_failure; }
    const SigrokSession& session() const { return m_session; }
    PagedPictures& pictures() { return m_pictures; }

    // Writes a table's output. Empty on success, otherwise what went wrong.
    QString saveTable() const
    {
        if (m_request.product == Product::Measurements)
            return m_measurements.save(m_request.output);
        if (m_request.product == Product::Spectra)
            return m_spectra.save(m_request.output);
        return m_waveformTable.save(m_request.output);
    }

private:
    QString m_inputName;
    const std::optional<BlockList>& m_selection;
    const PlotRequest& m_request;
    WaveformTable m_waveformTable;
    MeasurementTable m_measurements;
    SpectrumTable m_spectra;
    SigrokSession m_session;
    PagedPictures m_pictures;
    int m_count = 0;
    QString m_failure;
};

// velmorit-plot's options. The batch's, which make files, are listed once
// (batch()): the live view, which draws on the screen, refuses them, and
// they alone choose the batch before any application is made.
struct PlotOptions {
    const QCommandLineOption outputOption = QCommandLineOption(
        {QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Write to <file>: one comma-separated table for a name ending in .csv, an SVG picture for "
                       ".svg, a sigrok session for .sr, a PNG picture otherwise (or as --format says). A regular "
                       "file is replaced whole or not at all; a device or FIFO is written through. - writes to standard output, a table "
                       "unless --format says otherwise, and the summary goes to standard error. Default: the "
                       "log's name with .png, or with the ending of --format's (.svg, .sr), in the current folder "
                       "(waveforms.png for standard input); with --format csv, standard output."),
        QStringLiteral("file"));
    const QCommandLineOption formatOption = QCommandLineOption(
        QStringLiteral("format"),
        QStringLiteral("Write <format>, csv, svg, png or sr, whatever the output's name."), QStringLiteral("format"));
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
                       "the screen a line for each shown channel gives its frequency, period, peak to peak, mean "
                       "and RMS, as --measure does. Keys: Left and Right step through the blocks, End follows the "
                       "newest, V toggles volts (where the log gives the scale, as for --volts), F toggles the "
                       "spectrum (as --spectrum's, Hann window, dB against frequency), Ctrl+S saves the screen, "
                       "Ctrl+E the shown blocks, or their spectra, as a table (in volts with V), Ctrl+Q quits."));
    const QCommandLineOption measureOption = QCommandLineOption(
        QStringLiteral("measure"),
        QStringLiteral("Write a table of figures, a row a block, instead of pictures, to standard output unless -o "
                       "names a file: block, command, channel, polled_at, samples, interval_s, min, max, "
                       "peak_to_peak, mean, rms, ac_rms (population), frequency_hz, period_s and duty_cycle, over "
                       "the samples that arrived. The frequency comes from the rising crossings of (min + max) / 2 "
                       "with a hysteresis of 10 % of peak to peak; the README defines each figure."));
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

    std::vector<const QCommandLineOption*> batch() const
    {
        return {&outputOption, &formatOption, &blocksOption, &perPageOption, &measureOption, &spectrumOption,
                &windowOption, &voltsOption};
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
                       "Exit status: 0 when all that was asked for was done; 1 when something cannot be read or "
                       "written (standard output included) or the command line is wrong; 130, 143 or 129 (128 + the "
                       "signal's number) when SIGINT, SIGTERM or SIGHUP ends it, which they do at any moment: an "
                       "output not finished is left as it was, a file being replaced untouched and no temporary file "
                       "beside it, and pages finished before stay, named on standard error. --show ends on them "
                       "the same way. A SIGHUP ignored when it starts (nohup) stays ignored."));
    // Not addHelpOption(): its --help-all would list Qt options this
    // program has none of.
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help."));
    const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
                                           QStringLiteral("Show the version."));
    parser.addOptions({helpOption, versionOption, options.outputOption, options.formatOption, options.blocksOption,
                       options.perPageOption, options.measureOption, options.spectrumOption, options.windowOption,
                       options.voltsOption, options.showOption});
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
    const QString input = positional.value(0, defaultLogName());
    const bool fromStdin = input == QLatin1String("-");
    const QString inputName = fromStdin ? standardInputName() : input;

    PlotRequest request;
    if (parser.isSet(options.measureOption) && parser.isSet(options.spectrumOption))
        return fail(QStringLiteral("--measure and --spectrum cannot be used together (see --help)"));
    if (parser.isSet(options.measureOption))
        request.product = Product::Measurements;
    else if (parser.isSet(options.spectrumOption))
        request.product = Product::Spectra;
    if (parser.isSet(options.windowOption)) {
        if (request.product != Product::Spectra)
            return fail(QStringLiteral("--window is for --spectrum (see --help)"));
        const auto window = spectrumWindowNamed(parser.value(options.windowOption));
        if (!window)
            return fail(QStringLiteral("--window \"%1\": expected one of %2")
                            .arg(parser.value(options.windowOption), spectrumWindowNames().join(QStringLiteral(", "))));
        request.window = *window;
    }
    if (parser.isSet(options.voltsOption))
        request.unit = SampleUnit::Volts;

    std::optional<OutputFormat> askedFormat;
    if (parser.isSet(options.formatOption)) {
        const QString name = parser.value(options.formatOption).toLower();
        if (name == QLatin1String("csv"))
            askedFormat = OutputFormat::Csv;
        else if (name == QLatin1String("svg"))
            askedFormat = OutputFormat::Svg;
        else if (name == QLatin1String("png"))
            askedFormat = OutputFormat::Png;
        else if (name == QLatin1String("sr"))
            askedFormat = OutputFormat::Sr;
        else
            return fail(QStringLiteral("--format \"%1\": expected csv, svg, png or sr").arg(parser.value(options.formatOption)));
    }

    QString& output = request.output;
    output = parser.value(options.outputOption);
    // A table, unless -o names a file, goes to standard output: named
    // after the log it could replace another log in the current folder.
    if (output.isEmpty() && (request.product == Product::Measurements || askedFormat == OutputFormat::Csv))
        output = QStringLiteral("-");
    if (output.isEmpty()) {
        // The name's ending says what the file holds, as --format asked.
        const QString ending = formatEnding(askedFormat.value_or(OutputFormat::Png));
        const QString base = fromStdin ? QString() : QFileInfo(input).completeBaseName();
        if (request.product == Product::Spectra)
            output = (fromStdin ? QStringLiteral("spectrum") : base + QStringLiteral("-spectrum")) + ending;
        else
            output = (fromStdin ? QStringLiteral("waveforms") : base) + ending;
    }
    const bool toStdout = output == QLatin1String("-");
    if (!fromStdin && !toStdout && isSameFile(input, output))
        return fail(QStringLiteral("%1 is the log itself; choose another output").arg(output));
    OutputFormat& format = request.format;
    format = askedFormat ? *askedFormat : toStdout ? OutputFormat::Csv : formatOfName(output);
    // A session holds the waveforms, neither figures nor spectra.
    if (request.session() && request.product != Product::Waveforms)
        return fail(QStringLiteral("--%1 makes no sigrok session; a session holds the waveforms (see --help)")
                        .arg(request.product == Product::Measurements ? "measure" : "spectrum"));
    if (request.product == Product::Measurements && !request.table()) {
        if (parser.isSet(options.formatOption))
            return fail(QStringLiteral("--measure writes a table; --format %1 is for pictures").arg(parser.value(options.formatOption)));
        // Any other name takes the table, but not one that says it is a picture.
        if (output.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) || output.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
            return fail(QStringLiteral("--measure writes a table; %1 is a picture's name").arg(output));
        format = OutputFormat::Csv;
    }
    // The summary is no part of the output: beside standard output's data
    // it goes to standard error.
    std::FILE* const summary = toStdout ? stderr : stdout;
    // Either way the run writes there: nothing is done that could not be said.
    if (!stdoutOpen)
        return fail(closedStandardOutputMessage());

    std::optional<BlockList> selection;
    if (parser.isSet(options.blocksOption)) {
        selection = BlockList::parse(parser.value(options.blocksOption));
        if (!selection)
            return fail(QStringLiteral("--blocks \"%1\": expected block numbers from 1, such as 2,4-6")
                            .arg(parser.value(options.blocksOption)));
    }
    bool perPageOk = false;
    request.perPage = parser.value(options.perPageOption).toInt(&perPageOk);
    if (!perPageOk || request.perPage < 1)
        return fail(QStringLiteral("--per-page \"%1\": expected a number from 1").arg(parser.value(options.perPageOption)));
    if (request.perPage > kMaxPanelsPerPage)
        return fail(QStringLiteral("--per-page %1: a picture holds at most %2 panels").arg(request.perPage).arg(kMaxPanelsPerPage));

    if (fromStdin && stdinClosed)
        return fail(closedStandardInputMessage());
    QFile file(fromStdin ? QString() : input);
    const bool opened = fromStdin ? file.open(STDIN_FILENO, QIODevice::ReadOnly) : file.open(QIODevice::ReadOnly);
    if (!opened) {
        // Qt has words of its own for a folder; the system's are the view's
        // and velmorit-sim's.
        const QString reason = !fromStdin && QFileInfo(input).isDir() ? QString::fromLocal8Bit(std::strerror(EISDIR))
                                                                      : file.errorString();
        return fail(QStringLiteral("cannot read %1: %2").arg(inputName, reason));
    }
    const bool table = request.table();
    const bool session = request.session();
    if (!table && !session) {
        app.reset();
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    PlotOutput out(inputName, selection, request);
    WaveformLogParser logParser(out);
    const QString readError = feedWaveformLog(file, logParser);
    if (!out.failure().isEmpty()) {
        // Pages finished before the block went out already, as they do
        // before a page that cannot be written.
        const QStringList& written = out.pictures().written();
        if (written.isEmpty())
            return fail(out.failure());
        return fail(out.failure() + QStringLiteral(" (written before it: %1)").arg(written.join(QStringLiteral(", "))));
    }
    const SavedPictures saved = table || session ? SavedPictures() : out.pictures().finish();
    if (!saved.error.isEmpty())
        return fail(saved.error);
    if (!readError.isEmpty())
        return fail(QStringLiteral("cannot read %1: %2").arg(inputName, readError));

    const int blocks = logParser.blocks();
    if (blocks == 0)
        return fail(inputName + QStringLiteral(": no waveform block found")
                    + (logParser.sawCarriageReturnInLine() ? QStringLiteral(" (%1)").arg(carriageReturnHint()) : QString()));
    if (selection) {
        if (selection->lowest() > blocks)
            return fail(QStringLiteral("--blocks %1 selects none of the %2 of %3")
                            .arg(parser.value(options.blocksOption), plural(blocks, "block"), inputName));
        if (selection->highest() > blocks)
            note(QStringLiteral("%1 has %2; --blocks %3 goes past them")
                     .arg(inputName, plural(blocks, "block"), parser.value(options.blocksOption)));
    }
    if (out.count() == 0)
        return fail(inputName + QStringLiteral(": no readable waveform block")
                    + (selection ? QStringLiteral(" among those selected") : QString()));

    const QString outputName = toStdout ? QStringLiteral("standard output") : output;
    QString what = plural(out.count(), "waveform");
    if (request.product == Product::Measurements)
        what = QStringLiteral("measurements of ") + what;
    else if (request.product == Product::Spectra)
        what = QStringLiteral("spectra of ") + what;
    if (request.unit == SampleUnit::Volts)
        what += QStringLiteral(" in volts");
    if (table) {
        const QString error = out.saveTable();
        if (!error.isEmpty())
            return fail(error);
        std::fprintf(summary, "%s: %s in a table\n", qPrintable(outputName), qPrintable(what));
        return summaryWritten(summary);
    }
    if (session) {
        if (!out.session().error().isEmpty())
            return fail(out.session().error());
        const QString error = out.session().save(output);
        if (!error.isEmpty())
            return fail(error);
        std::fprintf(summary, "%s: %s in a sigrok session at %llu Hz\n", qPrintable(outputName), qPrintable(what),
                     static_cast<unsigned long long>(out.session().sampleRate()));
        return summaryWritten(summary);
    }
    if (saved.paths.size() == 1) {
        std::fprintf(summary, "%s: %s\n", qPrintable(outputName), qPrintable(what));
    } else {
        std::fprintf(summary, "%s ... %s: %s on %d pages of up to %d\n", qPrintable(saved.paths.first()),
                    qPrintable(saved.paths.last()), qPrintable(what), int(saved.paths.size()), request.perPage);
    }
    return summaryWritten(summary);
}
