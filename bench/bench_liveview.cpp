// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// velmorit-plot --show at work: the CPU each arriving block costs the view
// (read, parsed, kept and drawn) against parsing it alone, the time from a
// block's last byte to the end of the frame that shows it, and the view's
// CPU over 10 idle seconds against an empty window's.

#include "BenchSupport.h"
#include "Instrument.h"
#include "LiveModel.h"
#include "LiveScreen.h"
#include "LiveWindow.h"
#include "LogFollower.h"
#include "PollRig.h"
#include "TestEnv.h"
#include "format/WaveformLog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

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

// Writes all of `bytes` into the pipe, letting the view read while it is full.
bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    return QTest::qWaitFor(
        [&] {
            while (done < bytes.size()) {
                const ssize_t n = ::write(fd, bytes.data() + done, std::size_t(bytes.size() - done));
                if (n <= 0)
                    return false;
                done += n;
            }
            return true;
        },
        20000);
}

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
        ::close(writeEnd);
    }
    int readEnd = -1;
    int writeEnd = -1;
    bool exposed = false;
    std::unique_ptr<LiveWindow> window;
};

void BM_LiveViewPerBlock(benchmark::State& state)
{
    TestEnv env;
    PipeView view;
    FrameWatch watch(view.window->screen());
    watch.clock.start();
    constexpr int kBlocks = 60;
    std::vector<QByteArray> replies;
    for (int n = 0; n < kBlocks; ++n)
        replies.push_back(replyText(n));

    std::vector<double> latencies;
    double viewCpu = 0;
    for (auto _ : state) {
        const double before = processCpuSeconds();
        for (int n = 0; n < kBlocks; ++n) {
            const QByteArray& reply = replies[std::size_t(n)];
            // All but the line feed that ends the last sample line; once the
            // view has read that, the line feed, timed to the frame.
            const qsizetype last = reply.indexOf('\n', reply.lastIndexOf(" 3999,"));
            if (!writeAll(view.writeEnd, reply.left(last)) || !QTest::qWaitFor([&] { return pipeEmpty(view.readEnd); }, 10000)
                || view.window->model().blocksRead() != n) {
                state.SkipWithError("the view read too little or too much");
                return;
            }
            const int framesBefore = watch.frames;
            const qint64 sent = watch.clock.nsecsElapsed();
            if (!writeAll(view.writeEnd, reply.mid(last))
                || !QTest::qWaitFor([&] { return view.window->model().blocksRead() == n + 1 && watch.frames > framesBefore; },
                                    10000)) {
                state.SkipWithError("no frame showed the block");
                return;
            }
            latencies.push_back(double(watch.lastFrameNs - sent) / 1e6);
        }
        viewCpu = (processCpuSeconds() - before) / kBlocks * 1e3;
        state.SetIterationTime(viewCpu / 1e3 * kBlocks);
    }

    // The peer: the parser alone on the same replies.
    QByteArray all;
    for (const QByteArray& reply : replies)
        all += reply;
    const double before = processCpuSeconds();
    const WaveformLogRead read = readWaveformLog(all);
    const double parseCpu = (processCpuSeconds() - before) / kBlocks * 1e3;
    state.counters["view_cpu_ms_per_block"] = viewCpu;
    state.counters["parse_cpu_ms_per_block"] = parseCpu;
    state.counters["blocks_parsed"] = double(read.waveforms.size());
    state.counters["last_byte_to_frame_ms_median"] = median(latencies);
    state.counters["last_byte_to_frame_ms_max"] = *std::max_element(latencies.begin(), latencies.end());
}
BENCHMARK(BM_LiveViewPerBlock)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LiveViewIdleStream(benchmark::State& state)
{
    TestEnv env;
    PipeView view;
    if (!view.exposed || !writeAll(view.writeEnd, replyText(0) + replyText(1))
        || !QTest::qWaitFor([&] { return view.window->model().blocksRead() == 2; }))
        state.SkipWithError("no block");
    // The frame that shows them, before the idle time starts.
    FrameWatch watch(view.window->screen());
    watch.clock.start();
    if (!QTest::qWaitFor([&] { return watch.frames > 0; }))
        state.SkipWithError("no frame");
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
    window.show();
    window.start();
    if (!QTest::qWaitForWindowExposed(&window))
        state.SkipWithError("not shown");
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
    double percent = 0;
    for (auto _ : state) {
        percent = cpuPercentOver(10000);
        state.SetIterationTime(10.0);
    }
    state.counters["cpu_percent_of_a_core"] = percent;
}
BENCHMARK(BM_IdleEmptyWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

VELMORIT_BENCH_MAIN(QApplication)
