// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// velmorit-capture: the window's capture from a script. Sends command
// lines to the instrument and writes every reply to a log, byte for byte
// as the window logs it.

#include "CaptureOptions.h"
#include "CaptureRun.h"
#include "Messages.h"
#include "PortChoice.h"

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

namespace say = capturemessages;

// The write end the handler tells the run's event loop through, once the
// run listens; until then a signal ends the program at once, nothing of
// its output being open yet.
volatile std::sig_atomic_t g_signalFd = -1;
volatile std::sig_atomic_t g_stopSignal = 0;

void onSignal(int signalNumber)
{
    g_stopSignal = signalNumber;
    const int fd = g_signalFd;
    if (fd < 0)
        ::_exit(128 + signalNumber);
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
}

// SIGINT, SIGTERM and SIGHUP end the program at any moment, with 128 + the
// signal's number; a SIGHUP ignored at start (nohup) stays ignored. Without
// SA_RESTART, so that a write waiting for a reader that does not read gives
// up too.
void installStopSignals()
{
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction inherited {};
        ::sigaction(number, nullptr, &inherited);
        if (number == SIGHUP && inherited.sa_handler == SIG_IGN)
            continue;
        ::sigaction(number, &action, nullptr);
    }
}

bool isOpen(int fd)
{
    return !(::fcntl(fd, F_GETFD) == -1 && errno == EBADF);
}

// Opens /dev/null as `fd`, a closed descriptor.
bool heldWithNull(int fd, int flags)
{
    const int null = ::open("/dev/null", flags);
    if (null < 0)
        return false;
    if (null == fd)
        return true;
    const bool held = ::dup2(null, fd) == fd;
    ::close(null);
    return held;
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
    // First of all, so that no moment is left to the default action.
    installStopSignals();
    // A reader that went away shows as a failed write, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    // A file size limit too: the write then fails with its reason.
    std::signal(SIGXFSZ, SIG_IGN);
    // With standard input or output closed, the next file opened would
    // take its place, to be read as the commands or to get the log: hold
    // the places with /dev/null, and say so below if the commands were to
    // come from there or the log to go there.
    const bool standardInputOpen = isOpen(STDIN_FILENO);
    const bool standardOutputOpen = isOpen(STDOUT_FILENO);
    if (!standardInputOpen && !heldWithNull(STDIN_FILENO, O_RDONLY))
        return RunReport::kUsage;
    if (!standardOutputOpen && !heldWithNull(STDOUT_FILENO, O_WRONLY))
        return RunReport::kOutputFailed;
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
    int signalPipe[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        sayOnStandardError(say::cannotWatchSignals(QString::fromLocal8Bit(std::strerror(errno))));
        return RunReport::kUsage;
    }
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &run, [&run, &signalPipe] {
        unsigned char number = 0;
        if (::read(signalPipe[0], &number, 1) == 1)
            run.stopBySignal(number);
    });
    g_signalFd = signalPipe[1];

    if (!run.start())
        return run.status();
    return app.exec();
}
