// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// velmorit-capture: the window's capture from a script. Sends command
// lines to the instrument and writes every reply to a log, byte for byte
// as the window logs it.

#include "CaptureOptions.h"
#include "CaptureRun.h"
#include "Messages.h"
#include "PortChoice.h"

#include "cli/StandardOutput.h"
#include "cli/StopSignals.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

namespace say = capturemessages;

// Set by the handler; until the run listens a stop ends the program at
// once, nothing of its output being open yet.
volatile std::sig_atomic_t g_stopSignal = 0;

void onSignal(int signalNumber)
{
    g_stopSignal = signalNumber;
    if (!cli::relayStopSignal(signalNumber))
        ::_exit(128 + signalNumber);
}

// Writes `text` whole to standard output; false, with the reason said,
// when it cannot.
bool writtenOut(const QByteArray& text, bool standardOutputOpen)
{
    if (!standardOutputOpen) {
        sayOnStandardError(say::standardOutputClosed());
        return false;
    }
    errno = 0;
    if (std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout) == std::size_t(text.size())
        && std::fflush(stdout) == 0)
        return true;
    sayOnStandardError(say::standardOutputFailed(errno ? errno : EIO));
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    // First of all, so that no moment is left to the default action. The
    // stops end the program at any moment, with 128 + the signal's number;
    // without SA_RESTART, so that a write waiting for a reader that does not
    // read gives up too.
    cli::installStopSignals({.handler = onSignal, .restartCalls = false, .holdOthers = false});
    // A file size limit too: the write then fails with its reason.
    cli::takeWriteSignalsAsErrors(true);
    // With standard input or output closed, the next file opened would
    // take its place, to be read as the commands or to get the log: hold
    // the places with /dev/null, and say so below if the commands were to
    // come from there or the log to go there.
    const bool standardInputOpen = cli::standardInputOpen();
    const bool standardOutputOpen = cli::standardOutputOpen();
    if (!standardInputOpen && !cli::holdWithNull(STDIN_FILENO))
        return RunReport::kUsage;
    if (!standardOutputOpen && !cli::holdWithNull(STDOUT_FILENO))
        return RunReport::kOutputFailed;
    // The commands' bytes and the log's, as they are.
    cli::binaryMode(STDIN_FILENO);
    cli::binaryMode(STDOUT_FILENO);
    // Qt's own event loop rather than GLib's: lighter on each of the many
    // wake-ups of the poll and the quiet-period ticks, and a program
    // without a window has nothing to share a GLib loop with.
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmorit-capture"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORIT_VERSION));

    // The bytes as given: Qt's own arguments() would decode them as UTF-8,
    // and a command with other bytes would not go out as typed.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLatin1(argv[i]);
    const CaptureCommandLine line = parseCaptureCommandLine(arguments, standardInputOpen);
    // An answer that did not reach its reader is a usage failure, as in
    // the other programs; a listing that did not is output that failed.
    if (line.helpRequested)
        return writtenOut(line.helpText.toLocal8Bit(), standardOutputOpen) ? 0 : RunReport::kUsage;
    if (line.versionRequested)
        return writtenOut(QByteArray("velmorit-capture " VELMORIT_VERSION "\n"), standardOutputOpen)
            ? 0
            : RunReport::kUsage;
    if (line.listPortsRequested) {
        const QStringList lines = portListing([](const QString& message) { sayOnStandardError(message); });
        return writtenOut((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toLocal8Bit(), standardOutputOpen)
            ? 0
            : RunReport::kOutputFailed;
    }
    for (const QString& warning : line.warnings)
        sayOnStandardError(warning);
    if (!line.error.isEmpty()) {
        sayOnStandardError(say::usageError(line.error));
        return RunReport::kUsage;
    }

    if (line.options.output.isEmpty() && !standardOutputOpen) {
        sayOnStandardError(say::standardOutputClosed());
        return RunReport::kOutputFailed;
    }

    CaptureRun run(line.options, &g_stopSignal);
    // From here a signal ends the run from the event loop, between replies'
    // bytes, never inside the writing of one.
    // Nothing to do with the port: the system is out of file descriptors,
    // say, and the run cannot be set up.
    QString relayError;
    const std::unique_ptr<QObject> relay =
        cli::relayStopSignalsTo([&run](int number) { run.stopBySignal(number); }, &relayError);
    if (!relay) {
        sayOnStandardError(say::cannotWatchSignals(relayError));
        return RunReport::kUsage;
    }

    if (!run.start())
        return run.status();
    return app.exec();
}
