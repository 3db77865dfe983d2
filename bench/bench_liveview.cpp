// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// velmorit-plot --show at work, on an X server of its own (Xvfb): the CPU
// each arriving block costs the view (read, parsed, kept, measured and
// drawn, as waveforms or as spectra) beside
// a matplotlib script that parses the same stream and redraws both
// channels for each block (bench/liveview_matplotlib.py, TkAgg on the same
// server); the time from a block's last byte to the end of the frame that
// shows it; the longest stall of the event loop while a 200 MB log is read
// again, and how soon Ctrl+Q acts meanwhile; a hovering pointer; a stream
// loaded against the same file; a line of hundreds of megabytes; and the
// view's CPU over 10 idle seconds against an empty window's.

#include "BenchSupport.h"
#include "format/WaveformLog.h"
#include "plot/live/LiveModel.h"
#include "plot/live/LiveScreen.h"
#include "plot/live/LiveWindow.h"
#include "plot/live/LogFollower.h"
#include "sim/Instrument.h"
#include "tests/support/PollRig.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

bool g_display = false;  // the benchmark's own X server is up

// One waveform reply as the log holds it, channel 1 or 2 by turns.
QByteArray replyText(int n)
{
    PollRig rig;
    rig.exchange(n % 2 ? ":acq1:mem" : ":acq2:mem", QByteArray::fromStdString(sim::waveformBlock(1 + n % 2)));
    return rig.log.text;
}

// Notes when the screen has finished painting: paints it itself, then the time.
class FrameWatch : public QObject {
public:
    explicit FrameWatch(QWidget& screen) : m_screen(screen) { m_screen.installEventFilter(this); }

    qint64 lastFrameNs = 0;
    int frames = 0;
    QElapsedTimer clock;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object != &m_screen || event->type() != QEvent::Paint)
            return false;
        m_screen.removeEventFilter(this);
        QCoreApplication::sendEvent(&m_screen, event);
        m_screen.installEventFilter(this);
        lastFrameNs = clock.nsecsElapsed();
        ++frames;
        return true;
    }

private:
    QWidget& m_screen;
};

// Runs the event loop until `done`, looked at every millisecond (a timer,
// not QTest::qWaitFor, which sleeps between its looks and so holds the
// loop up itself), for at most `timeoutMs`. `looked`, when given, learns
// how long each wait between two looks took.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000,
               const std::function<void(qint64 gapNs)>& looked = {})
{
    if (done())
        return true;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    bool met = false;
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    look.setInterval(1);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (looked)
            looked(now - last);
        last = now;
        if (done()) {
            met = true;
            loop.quit();
        } else if (now > qint64(timeoutMs) * 1000000) {
            loop.quit();
        }
    });
    look.start();
    loop.exec();
    return met;
}

// Writes all of `bytes` into the non-blocking pipe, letting the view read
// while it is full.
bool writeAll(int fd, QByteArrayView bytes, int timeoutMs = 20000)
{
    qsizetype done = 0;
    auto more = [&] {
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, std::size_t(bytes.size() - done));
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    };
    return more() || waitUntil(more, timeoutMs);
}

// Writes `piece` `times` times, then `tail`, into `fd` from a thread of
// its own, as fast as the reader takes them, as `cat` would.
class Writer {
public:
    Writer(int fd, QByteArray piece, int times = 1, QByteArray tail = {})
        : m_thread([fd, piece = std::move(piece), times, tail = std::move(tail)] {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            auto put = [fd](const QByteArray& bytes) {
                for (qsizetype done = 0; done < bytes.size();) {
                    const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
                    if (n <= 0)
                        return false;
                    done += n;
                }
                return true;
            };
            for (int i = 0; i < times && put(piece); ++i) {
            }
            put(tail);
        })
    {
    }
    ~Writer() { m_thread.join(); }

private:
    std::thread m_thread;
};

bool pipeEmpty(int fd)
{
    int waiting = 0;
    return ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting == 0;
}

struct PipeView {
    PipeView()
    {
        int fds[2] = {-1, -1};
        if (::pipe(fds) == 0) {
            readEnd = fds[0];
            writeEnd = fds[1];
            ::fcntl(writeEnd, F_SETFL, ::fcntl(writeEnd, F_GETFL) | O_NONBLOCK);
        }
        window = std::make_unique<LiveWindow>(std::make_unique<StreamFollower>(readEnd));
        window->resize(1000, 640);
        window->show();
        window->start();
        exposed = QTest::qWaitForWindowExposed(window.get());
    }
    ~PipeView()
    {
        window.reset();
        ::close(readEnd);
        if (writeEnd >= 0)
            ::close(writeEnd);
    }
    int readEnd = -1;
    int writeEnd = -1;
    bool exposed = false;
    std::unique_ptr<LiveWindow> window;
};

constexpr int kBlocks = 60;

const std::vector<QByteArray>& replies()
{
    static const std::vector<QByteArray> replies = [] {
        std::vector<QByteArray> made;
        for (int n = 0; n < kBlocks; ++n)
            made.push_back(replyText(n));
        return made;
    }();
    return replies;
}

// With argument 1 the view shows the spectra (F) in place of the waveforms.
void BM_LiveViewPerBlock(benchmark::State& state)
{
    TestEnv env;
    PipeView view;
    view.window->screen().setSpectraShown(state.range(0) == 1);
    FrameWatch watch(view.window->screen());
    watch.clock.start();
    std::vector<double> latencies;
    double viewCpu = 0;
    for (auto _ : state) {
        double afterFirst = 0;
        for (int n = 0; n < kBlocks; ++n) {
            const QByteArray& reply = replies()[std::size_t(n)];
            // All but the line feed that ends the last sample line; once the
            // view has read that, the line feed, timed to the frame.
            const qsizetype last = reply.indexOf('\n', reply.lastIndexOf(" 3999,"));
            if (!writeAll(view.writeEnd, QByteArrayView(reply).first(last))
                || !waitUntil([&] { return pipeEmpty(view.readEnd); }, 10000)
                || view.window->model().blocksRead() != n) {
                state.SkipWithError("the view read too little or too much");
                return;
            }
            const int framesBefore = watch.frames;
            const qint64 sent = watch.clock.nsecsElapsed();
            if (!writeAll(view.writeEnd, QByteArrayView(reply).sliced(last))
                || !waitUntil([&] { return view.window->model().blocksRead() == n + 1 && watch.frames > framesBefore; },
                                    10000)) {
                state.SkipWithError("no frame showed the block");
                return;
            }
            latencies.push_back(double(watch.lastFrameNs - sent) / 1e6);
            // The first block, as the script's, pays for fonts and caches once.
            if (n == 0)
                afterFirst = processCpuSeconds();
        }
        viewCpu = (processCpuSeconds() - afterFirst) / (kBlocks - 1) * 1e3;
        state.SetIterationTime(viewCpu / 1e3 * kBlocks);
    }

    // The parser alone on the same replies.
    QByteArray all;
    for (const QByteArray& reply : replies())
        all += reply;
    const double before = processCpuSeconds();
    const WaveformLogRead read = readWaveformLog(all);
    const double parseCpu = (processCpuSeconds() - before) / kBlocks * 1e3;
    state.counters["view_cpu_ms_per_block"] = viewCpu;
    state.counters["parse_cpu_ms_per_block"] = parseCpu;
    state.counters["blocks_parsed"] = double(read.waveforms.size());
    state.counters["last_byte_to_frame_ms_median"] = median(latencies);
    state.counters["last_byte_to_frame_ms_max"] = *std::max_element(latencies.begin(), latencies.end());
    state.counters["x11"] = g_display ? 1 : 0;
}
BENCHMARK(BM_LiveViewPerBlock)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The peer: bench/liveview_matplotlib.py fed the same replies, one after
// another as it keeps up, on the same X server.
void BM_MatplotlibPeerPerBlock(benchmark::State& state)
{
    if (!g_display) {
        state.SkipWithError("the peer draws on an X server, and Xvfb did not start");
        return;
    }
    TestEnv env;
    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MPLCONFIGDIR", QDir(env.workDir()).filePath("matplotlib"));
    script.setProcessEnvironment(environment);
    script.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(MATPLOTLIB_SCRIPT)});
    auto nextLine = [&]() -> QByteArray {
        while (!script.canReadLine()) {
            if (!script.waitForReadyRead(60000))
                return {};
        }
        return script.readLine().trimmed();
    };
    if (!script.waitForStarted(10000) || !nextLine().startsWith("ready")) {
        state.SkipWithError(qPrintable("the script did not start: " + script.readAllStandardError()));
        return;
    }
    double cpuPerBlock = 0;
    for (auto _ : state) {
        std::vector<double> cpu;
        for (int n = 0; n < kBlocks; ++n) {
            script.write(replies()[std::size_t(n)]);
            const QList<QByteArray> said = nextLine().split(' ');
            if (said.size() != 2 || said[0].toInt() != n + 1) {
                state.SkipWithError(qPrintable("the script said " + said.join(' ') + script.readAllStandardError()));
                return;
            }
            cpu.push_back(said[1].toDouble());
        }
        cpuPerBlock = (cpu.back() - cpu.front()) / (kBlocks - 1) * 1e3;
        state.SetIterationTime(cpuPerBlock / 1e3 * kBlocks);
    }
    script.closeWriteChannel();
    script.waitForFinished(10000);
    state.counters["script_cpu_ms_per_block"] = cpuPerBlock;
}
BENCHMARK(BM_MatplotlibPeerPerBlock)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A log of some 200 MB, read again from its start when a copy is renamed
// over it: the longest time the event loop did not turn, and how soon a
// Ctrl+Q pressed meanwhile closed the window.
void BM_LiveViewLargeLogReadAgain(benchmark::State& state)
{
    TestEnv env;
    const QString path = QDir(env.workDir()).filePath("scope.csv");
    const QByteArray pair = replyText(0) + replyText(1);
    const int pairs = int((200 << 20) / pair.size()) + 1;
    const QByteArray log = pair.repeated(pairs);
    const int blocks = 2 * pairs;
    if (!writeFileBytes(path, log) || !writeFileBytes(path + ".again", log) || !writeFileBytes(path + ".third", log)) {
        state.SkipWithError("cannot write the logs");
        return;
    }
    LiveWindow window(std::make_unique<FileFollower>(path));
    window.resize(1000, 640);
    window.show();
    window.start();
    if (!waitUntil([&] { return window.model().blocksRead() == blocks; }, 300000)) {
        state.SkipWithError("the log was not read");
        return;
    }
    double longestStallMs = 0;
    double readAgainS = 0;
    for (auto _ : state) {
        // The loop looks every millisecond: a late look is the loop held up.
        bool restarted = false;
        QObject::connect(&window.model(), &LiveModel::changed, &window, [&] {
            restarted = restarted || window.model().blocksRead() < blocks;
        });
        QElapsedTimer clock;
        clock.start();
        ::rename(QFile::encodeName(path + ".again").constData(), QFile::encodeName(path).constData());
        if (!waitUntil([&] { return restarted && window.model().blocksRead() == blocks; }, 300000,
                       [&](qint64 gapNs) { longestStallMs = std::max(longestStallMs, double(gapNs) / 1e6 - 1); })) {
            state.SkipWithError("the log was not read again");
            return;
        }
        readAgainS = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(readAgainS);
    }

    // Ctrl+Q a tenth of a second into reading it once more.
    ::rename(QFile::encodeName(path + ".third").constData(), QFile::encodeName(path).constData());
    waitUntil([] { return false; }, 100);
    const int readWhenPressed = window.model().blocksRead();
    QElapsedTimer pressed;
    pressed.start();
    QCoreApplication::postEvent(&window.screen(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier));
    waitUntil([&] { return !window.isVisible(); }, 10000);
    state.counters["longest_stall_ms"] = longestStallMs;
    state.counters["read_again_s"] = readAgainS;
    state.counters["log_mb"] = double(log.size()) / (1 << 20);
    state.counters["ctrl_q_ms"] = double(pressed.nsecsElapsed()) / 1e6;
    state.counters["blocks_read_when_pressed"] = readWhenPressed;
}
BENCHMARK(BM_LiveViewLargeLogReadAgain)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The pointer moving over the screen: the CPU a move costs, as a share of
// a core at 20 moves a second.
void BM_LiveViewHover(benchmark::State& state)
{
    TestEnv env;
    PipeView view;
    if (!view.exposed || !writeAll(view.writeEnd, replyText(0) + replyText(1))
        || !waitUntil([&] { return view.window->model().blocksRead() == 2; })) {
        state.SkipWithError("no block");
        return;
    }
    LiveScreen& screen = view.window->screen();
    FrameWatch watch(screen);
    waitUntil([] { return false; }, 50);
    const QRect area = screen.plotArea();
    constexpr int kMoves = 400;
    double percent = 0;
    for (auto _ : state) {
        const double before = processCpuSeconds();
        for (int i = 0; i < kMoves; ++i) {
            const QPointF at(area.left() + (i * 7) % area.width(), area.center().y() + (i % 13) * 5);
            QMouseEvent move(QEvent::MouseMove, at, screen.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            const int frames = watch.frames;
            QCoreApplication::sendEvent(&screen, &move);
            waitUntil([&] { return watch.frames > frames; }, 1000);
        }
        const double perMove = (processCpuSeconds() - before) / kMoves;
        percent = perMove * 20 * 100;
        state.SetIterationTime(perMove * kMoves);
    }
    state.counters["cpu_percent_at_20_moves_per_s"] = percent;
}
BENCHMARK(BM_LiveViewHover)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// 300 blocks on standard input, written at once, against the same log as a file.
void BM_LiveViewLoad(benchmark::State& state)
{
    TestEnv env;
    const QByteArray pair = replyText(0) + replyText(1);
    const QByteArray log = pair.repeated(150);
    const QString path = QDir(env.workDir()).filePath("scope.csv");
    writeFileBytes(path, log);
    double streamS = 0;
    double fileS = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        {
            PipeView view;
            clock.start();
            Writer writer(view.writeEnd, log);
            if (!waitUntil([&] { return view.window->model().blocksRead() == 300; }, 120000)) {
                state.SkipWithError("the stream was not read");
                return;
            }
            streamS = double(clock.nsecsElapsed()) / 1e9;
        }
        LiveWindow window(std::make_unique<FileFollower>(path));
        window.resize(1000, 640);
        window.show();
        clock.restart();
        window.start();
        if (!waitUntil([&] { return window.model().blocksRead() == 300; }, 120000)) {
            state.SkipWithError("the file was not read");
            return;
        }
        fileS = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(streamS);
    }
    state.counters["stream_s"] = streamS;
    state.counters["file_s"] = fileS;
}
BENCHMARK(BM_LiveViewLoad)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The peak resident memory of process `pid` so far (VmHWM), in KiB. Not
// wait4's figure: a child spawned from this large process starts out
// counted at its size.
long peakKiB(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The peak resident memory of velmorit-plot reading `input` on standard
// input into a table: taken once all but its last byte have been read,
// while the program waits for that one.
long batchPeakKiB(const QByteArray& input, const QString& out)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const QByteArray binary = VELMORIT_PLOT_BINARY;
    const QByteArray output = out.toLocal8Bit();
    char* argv[] = {const_cast<char*>(binary.constData()), const_cast<char*>("-"), const_cast<char*>("-o"),
                    const_cast<char*>(output.constData()), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (spawned != 0) {
        ::close(fds[1]);
        return -1;
    }
    for (qsizetype done = 0; done < input.size() - 1;) {
        const ssize_t n = ::write(fds[1], input.constData() + done, std::size_t(input.size() - 1 - done));
        if (n <= 0)
            break;
        done += n;
    }
    waitUntil([&] { return pipeEmpty(fds[1]); }, 60000);
    waitUntil([] { return false; }, 200);
    const long peak = peakKiB(pid);
    ::write(fds[1], input.constData() + input.size() - 1, 1);
    ::close(fds[1]);
    ::waitpid(pid, nullptr, 0);
    return peak;
}

// One line of hundreds of megabytes, in the view and in the batch.
void BM_LongLineMemory(benchmark::State& state)
{
    TestEnv env;
    double viewPeakMb = 0;
    double viewAfterMb = 0;
    double batchMb = 0;
    double batchBaseMb = 0;
    for (auto _ : state) {
        {
            PipeView view;
            const long before = residentKiB();
            long peak = before;
            {
                Writer writer(view.writeEnd, QByteArray(1 << 20, 'x'), 300, "\r\n" + replyText(0));
                if (!waitUntil([&] {
                        peak = std::max(peak, residentKiB());
                        return view.window->model().blocksRead() == 1;
                    }, 120000)) {
                    state.SkipWithError("the view did not read the block after the line");
                    return;
                }
            }
            viewPeakMb = double(peak - before) / 1024;
            viewAfterMb = double(residentKiB() - before) / 1024;
        }
        const QByteArray reply = replyText(0);
        batchMb = double(batchPeakKiB(QByteArray(100 << 20, 'x') + "\r\n" + reply, env.workDir() + "/t.csv")) / 1024;
        batchBaseMb = double(batchPeakKiB(reply, env.workDir() + "/t.csv")) / 1024;
        state.SetIterationTime(1);
    }
    state.counters["view_300mb_line_peak_growth_mb"] = viewPeakMb;
    state.counters["view_300mb_line_after_mb"] = viewAfterMb;
    state.counters["batch_100mb_line_peak_mb"] = batchMb;
    state.counters["batch_one_block_peak_mb"] = batchBaseMb;
}
BENCHMARK(BM_LongLineMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_LiveViewIdleStream(benchmark::State& state)
{
    TestEnv env;
    PipeView view;
    FrameWatch watch(view.window->screen());
    watch.clock.start();
    // The frame that shows both blocks, before the idle time starts.
    if (!view.exposed || !writeAll(view.writeEnd, replyText(0) + replyText(1))
        || !waitUntil([&] { return view.window->model().blocksRead() == 2 && watch.frames > 0; }))
        state.SkipWithError("no block, or no frame");
    waitUntil([] { return false; }, 100);
    double percent = 0;
    for (auto _ : state) {
        percent = cpuPercentOver(10000);
        state.SetIterationTime(10.0);
    }
    state.counters["cpu_percent_of_a_core"] = percent;
}
BENCHMARK(BM_LiveViewIdleStream)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_LiveViewIdleFile(benchmark::State& state)
{
    TestEnv env;
    const QString path = QDir(env.workDir()).filePath("scope.csv");
    writeFileBytes(path, replyText(0) + replyText(1));
    LiveWindow window(std::make_unique<FileFollower>(path));
    window.resize(1000, 640);
    window.show();
    window.start();
    if (!QTest::qWaitForWindowExposed(&window))
        state.SkipWithError("not shown");
    waitUntil([] { return false; }, 100);
    double percent = 0;
    for (auto _ : state) {
        percent = cpuPercentOver(10000);
        state.SetIterationTime(10.0);
    }
    state.counters["blocks"] = window.model().blocksRead();
    state.counters["cpu_percent_of_a_core"] = percent;
}
BENCHMARK(BM_LiveViewIdleFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The baseline: an empty window of the same size, nothing else.
void BM_IdleEmptyWindow(benchmark::State& state)
{
    QWidget window;
    window.resize(1000, 640);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        state.SkipWithError("not shown");
    waitUntil([] { return false; }, 100);
    double percent = 0;
    for (auto _ : state) {
        percent = cpuPercentOver(10000);
        state.SetIterationTime(10.0);
    }
    state.counters["cpu_percent_of_a_core"] = percent;
}
BENCHMARK(BM_IdleEmptyWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// An X server of the benchmark's own, on a free display, for the view and
// the script alike; it starts over with no client (-noreset).
class OwnXServer {
public:
    OwnXServer()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const std::string fd = std::to_string(fds[1]);
        char* argv[] = {const_cast<char*>("Xvfb"), const_cast<char*>("-displayfd"), const_cast<char*>(fd.c_str()),
                        const_cast<char*>("-screen"), const_cast<char*>("0"), const_cast<char*>("1280x800x24"),
                        const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), const_cast<char*>("-noreset"), nullptr};
        const int spawned = ::posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (spawned != 0) {
            m_pid = 0;
            ::close(fds[0]);
            return;
        }
        // The display's number, once the server takes clients.
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&ready, 1, 30000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.empty())
            return;
        qputenv("DISPLAY", QByteArray(":") + number.c_str());
        qputenv("QT_QPA_PLATFORM", "xcb");
        m_up = displayProblem().isEmpty();
    }
    ~OwnXServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool up() const { return m_up; }

private:
    pid_t m_pid = 0;
    bool m_up = false;
};

} // namespace

int main(int argc, char** argv)
{
    OwnXServer server;
    g_display = server.up();
    if (!g_display) {
        std::fprintf(stderr, "bench_liveview: Xvfb did not start; the view runs offscreen and the peer is skipped\n");
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
