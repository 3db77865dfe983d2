// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// velmorit-sim: a stand-in GDS-1062 on a pseudo-terminal (or a serial
// device given on the command line), answering with its own replies or
// with those a saved log recorded. Prints the device path first, then
// answers command lines until SIGINT, SIGTERM or SIGHUP.

#include "Instrument.h"
#include "LineLock.h"
#include "ReplyQueue.h"
#include "SerialLine.h"
#include "sim/replay/RecordedLog.h"
#include "sim/replay/Replay.h"
#include "cli/StandardOutput.h"
#include "cli/StopSignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using sim::Clock;

constexpr long kDeviceBaud = 300; // the window's own speed
constexpr const char* kNotSerial = "not a serial device";

volatile std::sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}

using Answer = std::function<std::optional<std::string>(std::string_view)>;

struct Options {
    std::string device;
    std::string replay;  // the log to replay; empty for the simulator's own replies
    long baud = 0; // 0: replies unpaced
    long replyGapMs = 0;
    bool log = false;
    std::optional<double> noise;  // counts; none: the fixed noise
    std::uint64_t seed = 1;
};

// Writes the answer to --help or --version whole; 0, or 1 with the reason
// said.
int answer(const std::string& text, bool standardOutputOpen)
{
    if (!standardOutputOpen) {
        std::fprintf(stderr, "velmorit-sim: %s\n", qPrintable(cli::standardOutputClosed()));
        return 1;
    }
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
        return 0;
    std::fprintf(stderr, "velmorit-sim: cannot write standard output: %s\n", std::strerror(errno ? errno : EIO));
    return 1;
}

// Fills `options`, or gives the exit code to end with at once (help or
// version shown: 0, or 1 when it could not be written; a bad command line: 2).
std::optional<int> parseOptions(const QStringList& arguments, Options& options, bool standardOutputOpen)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A simulated GDS-1062 oscilloscope. Answers command lines on DEVICE, or on a pseudo-terminal\n"
        "it makes when none is given; the first line printed is the device's path.\n"
        "\n"
        "On a DEVICE the line is set raw, 8N1, no handshake, modem lines ignored, at --baud\n"
        "(300 bit/s unless given, like the window), and replies are paced at that speed.\n"
        "On its own pseudo-terminal replies go out unpaced unless --baud is given.\n"
        "\n"
        "Its own replies are a GDS-1062's set up for two test signals: \"*idn?\", \"*lrn?\" (the\n"
        "settings, among them 1 V/div on channel 1, 2 V/div on channel 2, 1 ms/div), and a waveform\n"
        "block for :acq1:mem and :acq2:mem, 4000 samples 2.5 us apart, counted as the scope counts them,\n"
        "25 to a division from the screen's centre line: on channel 1 a sine of 3 divisions' amplitude\n"
        "(75 counts, 3 V) at 500 Hz, on channel 2 a square of +/-2 divisions (+/-50 counts, +/-4 V) at\n"
        "1 kHz, high first; each with at most 1 count of noise, the same every time, or with --noise\n"
        "Gaussian noise drawn anew for every block before the rounding. Commands it does not know get\n"
        "no reply.\n"
        "\n"
        "With --replay, it answers with the replies a saved log (scope.csv, or velmorit-capture's log;\n"
        "- reads standard input) recorded: each command gets its recorded replies in turn, the first\n"
        "again after the last, and a command the log never answered gets none. Waveform blocks go out\n"
        "byte for byte as the scope sent them. A log that cannot be read or holds no reply ends it with\n"
        "status 1; damaged blocks are named on standard error and skipped.\n"
        "\n"
        "A DEVICE that cannot be opened, or is not a serial device, ends it with status 1, and so does\n"
        "a pseudo-terminal's path that cannot be printed (standard output closed, a full disk). When a\n"
        "DEVICE hangs up (an adapter unplugged, the other end of a pseudo-terminal closed), it says so\n"
        "on standard error and ends with status 1. SIGINT, SIGTERM and SIGHUP stop it with status 0 at\n"
        "any moment, also while it waits for a log on a FIFO; a SIGHUP ignored when it starts (nohup)\n"
        "stays ignored. A command line it cannot use (an unknown option, a value out of range) ends it\n"
        "with status 2 before it opens anything.\n"
        "\n"
        "With --log, each command then prints a line: 'answer T N COMMAND' when N bytes of reply are\n"
        "queued, 'written T N COMMAND' once the last of them is written, 'silent T 0 COMMAND' for a\n"
        "command with no reply; T is in seconds since the start."));
    // Not addHelpOption(): its --help-all speaks of Qt options this has none of.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version."));
    parser.addPositionalArgument(QStringLiteral("device"),
                                 QStringLiteral("Serial device to answer on, e.g. /dev/ttyUSB0."),
                                 QStringLiteral("[DEVICE]"));
    const QCommandLineOption baud(QStringLiteral("baud"),
                                  QStringLiteral("Line speed and reply pacing, in bit/s (10 bits a byte)."),
                                  QStringLiteral("N"));
    const QCommandLineOption gap(QStringLiteral("reply-gap"),
                                 QStringLiteral("Send each reply as two bursts MS milliseconds apart."),
                                 QStringLiteral("MS"));
    const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("Print a line for each command (see above)."));
    const QCommandLineOption replay(QStringLiteral("replay"),
                                    QStringLiteral("Answer with the replies the saved log <file> recorded (see above)."),
                                    QStringLiteral("file"));
    const QCommandLineOption noise(QStringLiteral("noise"),
                                   QStringLiteral("Add Gaussian noise of SIGMA counts (standard deviation) to every "
                                                  "waveform block, drawn anew for each block before the rounding to "
                                                  "whole counts, in place of the fixed noise (see the README)."),
                                   QStringLiteral("SIGMA"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed the noise of --noise with N (a whole number, 1 unless given): the "
                                                 "same seed gives the same blocks in the same order."),
                                  QStringLiteral("N"));
    parser.addOptions({help, version, baud, gap, log, replay, noise, seed});

    auto fail = [](const QString& message) {
        std::fprintf(stderr, "velmorit-sim: %s (see --help)\n", qPrintable(message));
        return 2;
    };
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (parser.isSet(help))
        return answer(parser.helpText().toLocal8Bit().toStdString(), standardOutputOpen);
    if (parser.isSet(version))
        return answer(std::string("velmorit-sim ") + VELMORIT_VERSION + "\n", standardOutputOpen);
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        return fail(QStringLiteral("one DEVICE at most"));
    if (!positional.isEmpty())
        options.device = positional.front().toStdString();

    bool ok = true;
    if (parser.isSet(baud)) {
        options.baud = parser.value(baud).toLong(&ok);
        if (!ok || options.baud <= 0)
            return fail(QStringLiteral("--baud takes a speed above 0 bit/s"));
    } else if (!options.device.empty()) {
        options.baud = kDeviceBaud;
    }
    if (parser.isSet(gap)) {
        options.replyGapMs = parser.value(gap).toLong(&ok);
        if (!ok || options.replyGapMs < 0)
            return fail(QStringLiteral("--reply-gap takes milliseconds, 0 or more"));
    }
    options.log = parser.isSet(log);
    if (parser.isSet(noise)) {
        options.noise = parser.value(noise).toDouble(&ok);
        if (!ok || !std::isfinite(*options.noise) || *options.noise < 0)
            return fail(QStringLiteral("--noise takes a standard deviation in counts, 0 or more"));
    }
    if (parser.isSet(seed)) {
        options.seed = parser.value(seed).toULongLong(&ok);
        if (!ok)
            return fail(QStringLiteral("--seed takes a whole number, 0 or more"));
        if (!parser.isSet(noise))
            return fail(QStringLiteral("--seed is for --noise"));
    }
    if (parser.isSet(replay)) {
        if (parser.isSet(noise))
            return fail(QStringLiteral("--noise is for the simulator's own blocks; --replay sends the recorded ones"));
        options.replay = parser.value(replay).toStdString();
        if (options.replay.empty())
            return fail(QStringLiteral("--replay takes a saved log"));
    }
    return std::nullopt;
}

class Line {
public:
    Line(int fd, const Options& options, Answer answer)
        : m_fd(fd)
        , m_log(options.log)
        , m_answer(std::move(answer))
        , m_queue(options.baud, std::chrono::milliseconds(options.replyGapMs))
    {
    }

    // Answers until a signal stops it (empty then) or the line ends (why).
    std::string run()
    {
        while (!g_stop) {
            const bool blocked = !writeDue();
            pollfd pfd{m_fd, POLLIN, 0};
            if (blocked)
                pfd.events |= POLLOUT;
            const int timeout = blocked ? 100 : sim::pollTimeoutMs(Clock::now(), m_queue.nextDue());
            const int ready = ::poll(&pfd, 1, timeout);
            if (ready < 0 && errno != EINTR)
                return std::strerror(errno);
            // A hung-up line stays hung up on this descriptor: poll() reports
            // it at once and read() gives 0 bytes, every time, so waiting on
            // would spin. An adapter plugged in again is a new device to open.
            const bool hungUp = ready > 0 && (pfd.revents & POLLHUP);
            if (ready > 0 && (pfd.revents & POLLIN) && !read())
                return kHungUp;
            if (hungUp)
                return kHungUp;
        }
        return {};
    }

private:
    static constexpr const char* kHungUp = "the line hung up";

    // False when the line has hung up.
    bool read()
    {
        char buffer[4096];
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n == 0)
            return false;
        if (n < 0) {
            // EIO while the other side has the line closed: not the end.
            if (errno != EAGAIN && errno != EINTR)
                std::this_thread::sleep_for(50ms);
            return true;
        }
        for (std::string& command : m_splitter.feed(std::string_view(buffer, std::size_t(n)))) {
            auto reply = m_answer(command);
            log(reply ? "answer" : "silent", reply ? reply->size() : 0, command);
            if (reply)
                m_queue.add(std::move(command), std::move(*reply), Clock::now());
        }
        return true;
    }

    // Writes what is due now; false when the line took less than that.
    bool writeDue()
    {
        for (;;) {
            const Clock::time_point now = Clock::now();
            const std::string_view due = m_queue.due(now);
            if (due.empty())
                return true;
            const ssize_t n = ::write(m_fd, due.data(), due.size());
            if (n <= 0)
                return false;
            if (auto finished = m_queue.written(std::size_t(n), Clock::now()))
                log("written", finished->size, finished->command);
            if (std::size_t(n) < due.size())
                return false;
        }
    }

    void log(const char* event, std::size_t size, const std::string& command)
    {
        if (!m_log)
            return;
        const double seconds = std::chrono::duration<double>(Clock::now() - m_started).count();
        std::printf("%s %.3f %zu %s\n", event, seconds, size, command.c_str());
        std::fflush(stdout);
    }

    int m_fd;
    bool m_log;
    Answer m_answer;
    sim::CommandSplitter m_splitter;
    sim::ReplyQueue m_queue;
    Clock::time_point m_started = Clock::now();
};

// Reads all of `path` ("-": standard input) into `bytes`. Empty when it
// was read or a signal stopped the reading, else the system's reason. The
// signal handlers do not restart calls, so that a FIFO no one writes to
// cannot hold the program in open() or read().
std::string readWhole(const std::string& path, QByteArray& bytes)
{
    int fd = STDIN_FILENO;
    if (path != "-") {
        do {
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR && !g_stop);
        if (fd < 0)
            return g_stop ? std::string() : std::strerror(errno);
    }
    std::string error;
    char buffer[1 << 16];
    while (!g_stop) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n > 0) {
            bytes.append(buffer, n);
        } else if (errno != EINTR) {
            error = std::strerror(errno);
            break;
        }
    }
    if (fd != STDIN_FILENO)
        ::close(fd);
    return error;
}

// The replay of the log `options.replay`, or nothing, with the status to
// end with, when it cannot be had.
std::optional<int> loadReplay(const Options& options, bool standardInputOpen, std::optional<replay::Replay>& replayed)
{
    const std::string name = options.replay == "-" ? "standard input" : options.replay;
    QByteArray bytes;
    const std::string error = options.replay == "-" && !standardInputOpen ? std::strerror(EBADF) : readWhole(options.replay, bytes);
    if (g_stop)
        return 0;
    if (!error.empty()) {
        std::fprintf(stderr, "velmorit-sim: cannot read %s: %s\n", name.c_str(), error.c_str());
        return 1;
    }
    const replay::RecordedLog recorded = replay::readRecordedLog(bytes);
    const QString inputName = QString::fromStdString(name);
    for (const LogWarning& warning : recorded.warnings)
        std::fprintf(stderr, "velmorit-sim: %s\n", qPrintable(warningText(inputName, warning)));
    if (recorded.replies.empty()) {
        std::fprintf(stderr, "velmorit-sim: %s: no reply in it to replay\n", name.c_str());
        return 1;
    }
    replayed.emplace(recorded.replies);
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    // First of all, so that no moment of the run is left to the default
    // action; a closed terminal (SIGHUP) stops it as the others do, unless
    // it was started to outlive its terminal (nohup), with SIGHUP ignored.
    cli::installStopSignals({.handler = onSignal, .restartCalls = false, .holdOthers = false});
    cli::takeWriteSignalsAsErrors(false);
    // With standard input or output closed, the next descriptor opened (the
    // pseudo-terminal's, or one of Qt's) would take its place, to be read as
    // the log or to get the lines printed: hold the places with /dev/null.
    const bool standardInputOpen = cli::standardInputOpen();
    const bool standardOutputOpen = cli::standardOutputOpen();
    if (!standardInputOpen)
        cli::holdWithNull(STDIN_FILENO);
    if (!standardOutputOpen)
        cli::holdWithNull(STDOUT_FILENO);

    QCoreApplication app(argc, argv);
    Options options;
    if (const std::optional<int> exitCode = parseOptions(app.arguments(), options, standardOutputOpen))
        return *exitCode;

    if (options.noise)
        sim::setBlockNoise(options.noise, options.seed);

    std::optional<replay::Replay> replayed;
    if (!options.replay.empty()) {
        if (const std::optional<int> exitCode = loadReplay(options, standardInputOpen, replayed))
            return *exitCode;
    }
    // The line it makes is found by the path it prints, and by nothing else.
    if (options.device.empty() && !standardOutputOpen) {
        std::fprintf(stderr, "velmorit-sim: %s\n", qPrintable(cli::standardOutputClosed()));
        return 1;
    }
    Answer answer = [&replayed](std::string_view command) {
        return replayed ? replayed->replyTo(command) : sim::replyTo(command);
    };

    sim::DeviceLocks locks;
    int fd = -1;
    int keptOpen = -1;
    std::string path = options.device;
    std::string error;
    if (path.empty()) {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&fd, &slave, name, nullptr, nullptr) != 0) {
            std::perror("velmorit-sim: openpty");
            return 1;
        }
        // Holding the slave open keeps the line alive while the program
        // closes and reopens its end, as its port probe does.
        keptOpen = slave;
        path = name;
        error = sim::setUpLine(slave, options.baud);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    } else {
        // Only a character device is opened (a FIFO's writer would take the
        // open for a reader); what is no terminal is worded as
        // velmorit-capture words it, not as the line set-up's ioctl fails.
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && !S_ISCHR(info.st_mode)) {
            std::fprintf(stderr, "velmorit-sim: %s: %s\n", path.c_str(), kNotSerial);
            return 1;
        }
        // Never a line another program holds; and held while it answers.
        if (const std::string held = locks.take(path); !held.empty()) {
            std::fprintf(stderr, "velmorit-sim: %s: %s\n", path.c_str(), held.c_str());
            return 1;
        }
        // Non-blocking, or the open waits for a carrier a three-wire cable
        // never brings.
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            std::perror(("velmorit-sim: " + path).c_str());
            return 1;
        }
        error = ::isatty(fd) ? sim::setUpLine(fd, options.baud) : kNotSerial;
    }
    if (!error.empty()) {
        std::fprintf(stderr, "velmorit-sim: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }

    errno = 0;
    const bool told = std::printf("%s\n", path.c_str()) >= 0 && std::fflush(stdout) == 0;
    if (!told && options.device.empty()) {
        std::fprintf(stderr, "velmorit-sim: cannot write standard output: %s\n", std::strerror(errno ? errno : EIO));
        ::close(fd);
        ::close(keptOpen);
        return 1;
    }

    Line line(fd, options, std::move(answer));
    const std::string ended = line.run();
    if (!ended.empty())
        std::fprintf(stderr, "velmorit-sim: %s: %s\n", path.c_str(), ended.c_str());

    ::close(fd);
    if (keptOpen >= 0)
        ::close(keptOpen);
    return ended.empty() ? 0 : 1;
}
