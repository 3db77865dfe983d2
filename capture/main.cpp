// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// velmorit-capture: the window's capture from a script. Sends command
// lines to the instrument and writes every reply to a log, byte for byte
// as the window logs it.

#include "CaptureOptions.h"
#include "CaptureRun.h"
#include "PortChoice.h"
#include "Messages.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t g_stopSignal = 0;

void onSignal(int signalNumber)
{
    g_stopSignal = signalNumber;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &number, 1);
}

} // namespace

int main(int argc, char* argv[])
{
    // With standard output closed, the next file opened would take its
    // place and get the log: hold the place with /dev/null, and say so
    // below if the log was to go there.
    const bool standardOutputOpen = ::fcntl(STDOUT_FILENO, F_GETFD) != -1;
    if (!standardOutputOpen && ::open("/dev/null", O_WRONLY) != STDOUT_FILENO)
        return CaptureRun::kOutputFailed;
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
    const CaptureCommandLine line = parseCaptureCommandLine(arguments);
    if (line.helpRequested) {
        std::fputs(qPrintable(line.helpText), stdout);
        return 0;
    }
    if (line.versionRequested) {
        std::printf("velmorit-capture %s\n", VELMORIT_VERSION);
        return 0;
    }
    if (line.listPortsRequested) {
        const QStringList lines = portListing([](const QString& message) { sayOnStandardError(message); });
        for (const QString& text : lines)
            std::printf("%s\n", qPrintable(text));
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : CaptureRun::kOutputFailed;
    }
    for (const QString& warning : line.warnings)
        sayOnStandardError(warning);
    if (!line.error.isEmpty()) {
        sayOnStandardError(line.error + QStringLiteral(" (see --help)"));
        return CaptureRun::kUsage;
    }

    if (line.options.output.isEmpty() && !standardOutputOpen) {
        sayOnStandardError(QStringLiteral("cannot write standard output: it is closed"));
        return CaptureRun::kOutputFailed;
    }

    // A reader that went away shows as a failed write, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    // A file size limit too: the write then fails with its reason.
    std::signal(SIGXFSZ, SIG_IGN);
    CaptureRun run(line.options, &g_stopSignal);
    // SIGINT, SIGTERM and SIGHUP end the run from the event loop, between replies'
    // bytes, never inside the writing of one; without SA_RESTART, so that a
    // write waiting for a reader that does not read gives up too.
    // Nothing to do with the port: the system is out of file descriptors,
    // say, and the run cannot be set up.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
        sayOnStandardError(QStringLiteral("cannot watch for signals: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return CaptureRun::kUsage;
    }
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &run, [&run] {
        unsigned char number = 0;
        if (::read(g_signalPipe[0], &number, 1) == 1)
            run.stopBySignal(number);
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // A closed terminal or session: as SIGTERM, not a silent death.
    ::sigaction(SIGHUP, &action, nullptr);

    if (!run.start())
        return run.status();
    return app.exec();
}
