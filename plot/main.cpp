// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// velmorit-plot: the waveform blocks of a saved log as pictures (PNG or
// SVG, a panel a block, in pages when there are many), as one table (CSV)
// or as one sigrok session.

#include "BlockList.h"
#include "LiveWindow.h"
#include "SigrokSession.h"
#include "format/WaveformLog.h"
#include "WaveformPlot.h"
#include "WaveformTable.h"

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
    if (g_qtMessages)
        g_qtMessages(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

void note(const QString& message)
{
    std::fprintf(stderr, "velmorit-plot: %s\n", qPrintable(message));
}

int fail(const QString& message)
{
    note(message);
    return 1;
}

// The summary on standard output is output too: a reader that went away
// is a failed write.
int summaryWritten(std::FILE* summary)
{
    if (summary == stdout && (std::fflush(stdout) != 0 || std::ferror(stdout)))
        return fail(QStringLiteral("cannot write standard output: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    return 0;
}

bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (first.exists() && second.exists())
        return first.canonicalFilePath() == second.canonicalFilePath();
    return first.absoluteFilePath() == second.absoluteFilePath();
}

QString plural(qsizetype count, const char* word)
{
    return QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(word)).arg(count == 1 ? "" : "s");
}

// Takes the blocks as they are read: a picture's page is drawn as soon as it
// is full, a table or a session keeps what it needs of each block.
class PlotOutput : public WaveformLogSink {
public:
    PlotOutput(const QString& inputName, const std::optional<BlockList>& selection, const QString& output,
               OutputFormat format, int perPage)
        : m_inputName(inputName)
        , m_selection(selection)
        , m_format(format)
        , m_pictures(output, format, perPage)
    {
    }

    bool selected(int block) const { return !m_selection || m_selection->contains(block); }

    void waveform(LoggedWaveform&& waveform) override
    {
        if (!selected(waveform.number))
            return;
        ++m_count;
        if (m_format == OutputFormat::Csv)
            m_tableColumns.add(waveform);
        else if (m_format == OutputFormat::Sr)
            m_session.add(waveform);
        else
            m_pictures.add(std::move(waveform));
    }

    void warning(LogWarning&& warning) override
    {
        if (selected(warning.block))
            note(warningText(m_inputName, warning));
    }

    int count() const { return m_count; }
    const WaveformTable& table() const { return m_tableColumns; }
    const SigrokSession& session() const { return m_session; }
    PagedPictures& pictures() { return m_pictures; }

private:
    QString m_inputName;
    const std::optional<BlockList>& m_selection;
    OutputFormat m_format;
    WaveformTable m_tableColumns;
    SigrokSession m_session;
    PagedPictures m_pictures;
    int m_count = 0;
};

// The live view needs a screen and Qt Widgets; the batch paths need
// neither, so the kind of application is chosen before any is made. Help,
// version and the batch options with --show take the batch path, which
// answers them (or refuses them) with no screen at all.
bool wantsLiveView(int argc, char* argv[])
{
    bool show = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView argument(argv[i]);
        if (argument == "--")
            break;
        if (argument == "--help" || argument == "-h" || argument == "--help-all" || argument == "--version"
            || argument == "-v")
            return false;
        for (const char* batch : {"-o", "--output", "--format", "--blocks", "--per-page"}) {
            if (argument.startsWith(batch))
                return false;
        }
        show = show || argument == "--show";
    }
    return show;
}

} // namespace

int main(int argc, char* argv[])
{
    // A reader that goes away (`| head -1`) shows as a failed write, said
    // and ended with status 1, as every other failure to write.
    std::signal(SIGPIPE, SIG_IGN);
    const bool live = wantsLiveView(argc, argv);
    if (live && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return fail(QStringLiteral("--show needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set"));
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
        QStringLiteral("Draw the waveform blocks of a saved Velmorit log as pictures, or write them as a table."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption outputOption(
        {QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Write to <file>: one comma-separated table for a name ending in .csv, an SVG picture for "
                       ".svg, a sigrok session for .sr, a PNG picture otherwise (or as --format says). A regular file is replaced whole or "
                       "not at all; a device or FIFO is written through. - writes to standard output, a table "
                       "unless --format says otherwise, and the summary goes to standard error. Default: the "
                       "log's name with .png, in the current folder (waveforms.png for standard input)."),
        QStringLiteral("file"));
    const QCommandLineOption formatOption(
        QStringLiteral("format"),
        QStringLiteral("Write <format>, csv, svg, png or sr, whatever the output's name."), QStringLiteral("format"));
    const QCommandLineOption blocksOption(
        QStringLiteral("blocks"),
        QStringLiteral("Only the blocks in <list>, numbered from 1 in the order of the log, such as 2,4-6; for "
                       "pictures, tables and sessions alike."),
        QStringLiteral("list"));
    const QCommandLineOption perPageOption(
        QStringLiteral("per-page"),
        QStringLiteral("Put at most <n> panels in a picture, up to %2; more blocks go to numbered pages (out-1.png, "
                       "out-2.png, ...). Default: %1.")
            .arg(kDefaultPanelsPerPage)
            .arg(kMaxPanelsPerPage),
        QStringLiteral("n"), QString::number(kDefaultPanelsPerPage));
    const QCommandLineOption showOption(
        QStringLiteral("show"),
        QStringLiteral("Show the log in a window and follow it as it grows, is replaced or comes back; - follows "
                       "standard input as it streams. Keys: Left and Right step through the blocks, End follows "
                       "the newest, Ctrl+S saves the screen, Ctrl+E the shown blocks as a table, Ctrl+Q quits."));
    parser.addOptions({outputOption, formatOption, blocksOption, perPageOption, showOption});
    parser.addPositionalArgument(QStringLiteral("log"),
                                 QStringLiteral("The saved log to read (default scope.csv); - reads standard input."),
                                 QStringLiteral("[log]"));
    parser.process(*app);

    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        return fail(QStringLiteral("unexpected argument \"%1\" (see --help)").arg(positional[1]));
    if (parser.isSet(showOption)) {
        for (const QCommandLineOption* batch : {&outputOption, &formatOption, &blocksOption, &perPageOption}) {
            if (parser.isSet(*batch))
                return fail(QStringLiteral("--show draws on the screen; --%1 is for files (see --help)").arg(batch->names().last()));
        }
        app.reset();
        app = std::make_unique<QApplication>(argc, argv);
        return runLiveView(positional.value(0));
    }
    const QString input = positional.value(0, QStringLiteral("scope.csv"));
    const bool fromStdin = input == QLatin1String("-");
    const QString inputName = fromStdin ? QStringLiteral("standard input") : input;
    QString output = parser.value(outputOption);
    if (output.isEmpty())
        output = (fromStdin ? QStringLiteral("waveforms") : QFileInfo(input).completeBaseName()) + QStringLiteral(".png");
    const bool toStdout = output == QLatin1String("-");
    if (!fromStdin && !toStdout && sameFile(input, output))
        return fail(QStringLiteral("%1 is the log itself; choose another output").arg(output));
    OutputFormat format = toStdout ? OutputFormat::Csv : formatOfName(output);
    if (parser.isSet(formatOption)) {
        const QString name = parser.value(formatOption).toLower();
        if (name == QLatin1String("csv"))
            format = OutputFormat::Csv;
        else if (name == QLatin1String("svg"))
            format = OutputFormat::Svg;
        else if (name == QLatin1String("png"))
            format = OutputFormat::Png;
        else if (name == QLatin1String("sr"))
            format = OutputFormat::Sr;
        else
            return fail(QStringLiteral("--format \"%1\": expected csv, svg, png or sr").arg(parser.value(formatOption)));
    }
    // The summary is no part of the output: beside standard output's data
    // it goes to standard error.
    std::FILE* const summary = toStdout ? stderr : stdout;

    std::optional<BlockList> selection;
    if (parser.isSet(blocksOption)) {
        selection = BlockList::parse(parser.value(blocksOption));
        if (!selection)
            return fail(QStringLiteral("--blocks \"%1\": expected block numbers from 1, such as 2,4-6")
                            .arg(parser.value(blocksOption)));
    }
    bool perPageOk = false;
    const int perPage = parser.value(perPageOption).toInt(&perPageOk);
    if (!perPageOk || perPage < 1)
        return fail(QStringLiteral("--per-page \"%1\": expected a number from 1").arg(parser.value(perPageOption)));
    if (perPage > kMaxPanelsPerPage)
        return fail(QStringLiteral("--per-page %1: a picture holds at most %2 panels").arg(perPage).arg(kMaxPanelsPerPage));

    QFile file(fromStdin ? QString() : input);
    const bool opened = fromStdin ? file.open(STDIN_FILENO, QIODevice::ReadOnly) : file.open(QIODevice::ReadOnly);
    if (!opened)
        return fail(QStringLiteral("cannot read %1: %2").arg(inputName, file.errorString()));
    const bool table = format == OutputFormat::Csv;
    const bool session = format == OutputFormat::Sr;
    if (!table && !session) {
        app.reset();
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    PlotOutput out(inputName, selection, output, format, perPage);
    WaveformLogParser logParser(out);
    const QString readError = feedWaveformLog(file, logParser);
    const SavedPictures saved = table || session ? SavedPictures() : out.pictures().finish();
    if (!saved.error.isEmpty())
        return fail(saved.error);
    if (!readError.isEmpty())
        return fail(QStringLiteral("cannot read %1: %2").arg(inputName, readError));

    const int blocks = logParser.blocks();
    if (blocks == 0)
        return fail(inputName + QStringLiteral(": no waveform block found")
                    + (logParser.sawCarriageReturnInLine()
                           ? QStringLiteral(" (its lines seem to end in CR alone; lines must end in CR LF or LF)")
                           : QString()));
    if (selection) {
        if (selection->lowest() > blocks)
            return fail(QStringLiteral("--blocks %1 selects none of the %2 of %3")
                            .arg(parser.value(blocksOption), plural(blocks, "block"), inputName));
        if (selection->highest() > blocks)
            note(QStringLiteral("%1 has %2; --blocks %3 goes past them")
                     .arg(inputName, plural(blocks, "block"), parser.value(blocksOption)));
    }
    if (out.count() == 0)
        return fail(inputName + QStringLiteral(": no readable waveform block")
                    + (selection ? QStringLiteral(" among those selected") : QString()));

    const QString outputName = toStdout ? QStringLiteral("standard output") : output;
    if (table) {
        const QString error = out.table().save(output);
        if (!error.isEmpty())
            return fail(error);
        std::fprintf(summary, "%s: %s in a table\n", qPrintable(outputName), qPrintable(plural(out.count(), "waveform")));
        return summaryWritten(summary);
    }
    if (session) {
        if (!out.session().error().isEmpty())
            return fail(out.session().error());
        const QString error = out.session().save(output);
        if (!error.isEmpty())
            return fail(error);
        std::fprintf(summary, "%s: %s in a sigrok session at %llu Hz\n", qPrintable(outputName),
                     qPrintable(plural(out.count(), "waveform")), static_cast<unsigned long long>(out.session().sampleRate()));
        return summaryWritten(summary);
    }
    if (saved.paths.size() == 1) {
        std::fprintf(summary, "%s: %s\n", qPrintable(outputName), qPrintable(plural(out.count(), "waveform")));
    } else {
        std::fprintf(summary, "%s ... %s: %s on %d pages of up to %d\n", qPrintable(saved.paths.first()),
                    qPrintable(saved.paths.last()), qPrintable(plural(out.count(), "waveform")),
                    int(saved.paths.size()), perPage);
    }
    return summaryWritten(summary);
}
