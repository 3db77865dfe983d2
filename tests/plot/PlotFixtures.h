// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// What the plot tool's tests share: logs made by the window's own renderer,
// the waveforms in them, readers of the outputs, and a run of the program.
#pragma once

#include "format/WaveformLog.h"
#include "plot/AxisSteps.h"
#include "plot/BlockList.h"
#include "plot/PagedPictures.h"
#include "plot/PanelFrame.h"
#include "plot/WaveformPlot.h"
#include "plot/WaveformTable.h"
#include "tests/support/PollRig.h"
#include "tests/support/TestEnv.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <complex>
#include <numbers>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>


inline std::vector<std::int16_t> squareWave(int samples = 4000)
{
    std::vector<std::int16_t> wave(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i)
        wave[std::size_t(i)] = (i / 200) % 2 ? -1000 : 1000;
    return wave;
}

inline std::vector<std::int16_t> rampWave()
{
    std::vector<std::int16_t> wave(4000);
    for (int i = 0; i < 4000; ++i)
        wave[std::size_t(i)] = std::int16_t(i - 2000);
    return wave;
}

const std::uint32_t k2_5us = 0x3627C5ACu;
const std::uint32_t kInfinity = 0x7F800000u;
// The interval as the log writes 2.5 µs, and the double it reads as.
const double kLogged2_5us = std::strtod("2.49999993684469E-0006", nullptr);

// Logs as the program writes them, from real exchanges.
inline QByteArray logOf(const QList<QPair<QByteArray, QByteArray>>& exchanges)
{
    PollRig rig;
    for (const auto& [command, reply] : exchanges)
        rig.exchange(command, reply);
    return rig.log.text;
}

inline QByteArray oneBlock()
{
    return logOf({{":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, squareWave())}});
}

inline QByteArray twoBlockLog()
{
    return logOf({{":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, squareWave())},
                {":acq2:mem", waveformBlock(k2_5us, 2, {0, 0, 0}, rampWave())}});
}

// A waveform reply whose capture ended after `bytes` bytes (the line
// dropped, the instrument stalled), after an earlier full reply when
// `before` is given, so that the buffer's tail holds that reply's bytes.
inline QByteArray shortCapture(int bytes, const QByteArray& before = {})
{
    PollRig rig;
    if (!before.isEmpty())
        rig.exchange(":acq2:mem", before);
    rig.sent(":acq1:mem");
    rig.chunk(waveformBlock(k2_5us, 1, {0, 0, 0}, squareWave()).left(bytes));
    rig.ticksToCompletion();
    return rig.log.text;
}

inline int lineOf(const QByteArray& log, const QByteArray& text)
{
    return int(log.left(log.indexOf(text)).count('\n')) + 1;
}

inline QByteArray lineText(const QByteArray& log, int line)
{
    return log.split('\n').value(line - 1).chopped(1);
}

inline QByteArray replacedFirst(QByteArray log, const QByteArray& from, const QByteArray& to)
{
    return log.replace(log.indexOf(from), from.size(), to);
}

// A tiny RFC 4180 reader: records end with CR LF, fields may be quoted with
// inner quotes doubled. Empty on a malformed table.
inline QList<QStringList> parseCsv(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"' && field.isEmpty()) {
            quoted = true;
        } else if (c == u',') {
            record << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            record << field;
            field.clear();
            records << record;
            record.clear();
            ++i;
        } else if (c == u'\r' || c == u'\n' || c == u'"') {
            return {};
        } else {
            field += c;
        }
    }
    if (quoted || !field.isEmpty() || !record.isEmpty())
        return {};
    return records;
}

inline double parseDouble(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    double value = std::nan("");
    const auto [end, error] = std::from_chars(bytes.begin(), bytes.end(), value);
    return error == std::errc() && end == bytes.end() ? value : std::nan("");
}

inline QImage picture(std::span<const LoggedWaveform> waveforms, const QString& name)
{
    if (!WaveformPlot(waveforms).save(name).isEmpty())
        return {};
    return QImage(name);
}

inline bool isCurve(QColor c)
{
    return c.blue() - c.red() > 80;
}

struct Expected {
    int number;
    QByteArray command;
    int channel;
    int samples;
    bool timeAxis;
};

// velmorit-plot as a user runs it: in the test's folder, with what varies
// pinned.
struct PlotRun {
    int exitCode = -1;
    QString out;
    QString err;
    QByteArray outBytes;  // standard output as it came
    QByteArray drained;   // what was read from `PlotSetting::drain`
};

// What a run changes in the program's surroundings.
struct PlotSetting {
    bool runtimeFolder = true;  // XDG_RUNTIME_DIR set
    rlim_t fileSizeLimit = RLIM_INFINITY;
    int drain = -1;             // a descriptor read while the program runs (a FIFO's reading end)
    // Standard output into a pipe whose reader takes this many lines and
    // goes away, as `| head -N` does; -1: read whole.
    int readerLines = -1;
    // Standard output to the full device ("full", as > /dev/full) or
    // closed ("closed", as >&-); a pipe read whole otherwise.
    QString standardOutput;
};

// The program's surroundings as a user's, with what varies pinned.
inline QProcessEnvironment plotEnvironment(const TestEnv& env, const QString& runtimeFolder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!runtimeFolder.isEmpty())
        environment.insert("XDG_RUNTIME_DIR", runtimeFolder);
    else
        environment.remove("XDG_RUNTIME_DIR");
    environment.insert("XDG_CONFIG_HOME", env.configDir());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("LC_ALL", "C");
    return environment;
}

inline PlotRun runPlot(const TestEnv& env, const QStringList& arguments, const QByteArray& input = {},
                const PlotSetting& setting = {})
{
    QTemporaryDir runtime;
    QProcess plot;
    plot.setProcessEnvironment(plotEnvironment(env, setting.runtimeFolder ? runtime.path() : QString()));
    plot.setWorkingDirectory(env.workDir());
    int reader[2] = {-1, -1};
    if (setting.readerLines >= 0 && ::pipe2(reader, O_CLOEXEC) != 0)
        return {};
    const rlim_t limit = setting.fileSizeLimit;
    const int pipeEnd = reader[1];
    const bool fullOutput = setting.standardOutput == "full";
    const bool closedOutput = setting.standardOutput == "closed";
    plot.setChildProcessModifier([limit, pipeEnd, fullOutput, closedOutput] {
        if (limit != RLIM_INFINITY) {
            // A write past the limit then fails with EFBIG instead of a signal.
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit fileSize{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &fileSize);
        }
        if (pipeEnd >= 0)
            ::dup2(pipeEnd, STDOUT_FILENO);
        if (fullOutput) {
            const int full = ::open("/dev/full", O_WRONLY);
            ::dup2(full, STDOUT_FILENO);
            ::close(full);
        }
        if (closedOutput)
            ::close(STDOUT_FILENO);
    });
    plot.start(QStringLiteral(VELMORIT_PLOT_BINARY), arguments);
    PlotRun run;
    const bool started = plot.waitForStarted(10000);
    if (reader[1] >= 0) {
        ::close(reader[1]);
        QByteArray taken;
        QElapsedTimer reading;
        reading.start();
        char byte = 0;
        while (started && taken.count('\n') < setting.readerLines && reading.elapsed() < 60000
               && ::read(reader[0], &byte, 1) == 1)
            taken += byte;
        ::close(reader[0]);
        run.outBytes = taken;
    }
    if (!started)
        return run;
    plot.write(input);
    plot.closeWriteChannel();
    QElapsedTimer waited;
    waited.start();
    auto drain = [&] {
        char chunk[65536];
        for (ssize_t n; setting.drain >= 0 && (n = ::read(setting.drain, chunk, sizeof chunk)) > 0;)
            run.drained.append(chunk, n);
    };
    while (!plot.waitForFinished(setting.drain >= 0 ? 20 : 60000)) {
        drain();
        if (waited.elapsed() > 60000)
            return run;
    }
    drain();
    run.exitCode = plot.exitStatus() == QProcess::NormalExit ? plot.exitCode() : -1;
    run.outBytes += plot.readAllStandardOutput();
    run.out = QString::fromLocal8Bit(run.outBytes);
    run.err = QString::fromLocal8Bit(plot.readAllStandardError());
    return run;
}

// What sigrok-cli, the reference reader of sigrok sessions, finds in one:
// the sample rate, the channels' names, their length and every value.
struct SigrokRead {
    QString error;
    qulonglong rate = 0;
    QStringList channels;
    int samples = -1;
    QList<QList<double>> values;  // a list a channel
};

inline SigrokRead readWithSigrok(const QString& path)
{
    SigrokRead read;
    const QString cli = QStandardPaths::findExecutable(QStringLiteral("sigrok-cli"));
    if (cli.isEmpty()) {
        read.error = QStringLiteral("sigrok-cli is not installed (scripts/test installs it)");
        return read;
    }
    auto run = [&](const QStringList& arguments) {
        QProcess process;
        process.start(cli, arguments);
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            read.error = QStringLiteral("sigrok-cli %1: %2").arg(arguments.join(' '), QString::fromLocal8Bit(process.readAllStandardError()));
        return QString::fromLocal8Bit(process.readAllStandardOutput());
    };
    const QString shown = run({"-i", path, "--show"});
    for (const QString& line : shown.split('\n')) {
        if (line.startsWith("Samplerate: "))
            read.rate = line.mid(12).toULongLong();
        else if (line.startsWith("- ") && line.endsWith(": analog"))
            read.channels << line.mid(2).chopped(8);
        else if (line.startsWith("Analog sample count: "))
            read.samples = line.mid(21).toInt();
    }
    // The CSV output's rows of numbers, a column a channel; its comments,
    // units and the value lines its analog part prints are passed over.
    read.values.resize(read.channels.size());
    for (const QString& line : run({"-i", path, "-O", "csv"}).split('\n')) {
        const QStringList fields = line.split(',');
        if (line.isEmpty() || fields.size() != read.channels.size() || std::isnan(parseDouble(fields.front())))
            continue;
        for (qsizetype c = 0; c < fields.size(); ++c)
            read.values[c] << parseDouble(fields[c]);
    }
    return read;
}

inline QList<double> asValues(const std::vector<std::int16_t>& samples)
{
    return QList<double>(samples.begin(), samples.end());
}

Q_DECLARE_METATYPE(Expected)

// What a parser hands out, in order: "w<number>" for a block, "!<line>" for
// a warning, with the blocks kept.
struct ParsedLog : WaveformLogSink {
    void waveform(LoggedWaveform&& waveform) override
    {
        events << QStringLiteral("w%1").arg(waveform.number);
        waveforms.push_back(std::move(waveform));
    }
    void warning(LogWarning&& warning) override
    {
        events << QStringLiteral("!%1: %2").arg(warning.line).arg(warning.text);
    }

    QStringList events;
    std::vector<LoggedWaveform> waveforms;
};

// A process's state as /proc gives it: 'T' stopped, 'S' asleep, ...
inline char processState(qint64 pid)
{
    const QByteArray stat = readFileBytes(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype end = stat.lastIndexOf(')');
    return end >= 0 && end + 2 < stat.size() ? stat[end + 2] : '?';
}

inline QStringList folderEntries()
{
    return QDir().entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The settings of a "*lrn?" reply as the instrument sends them, with the
// two channels' volts per division, and an offset that is never applied.
inline QByteArray settingsReply(const char* ch1Scale, const char* ch2Scale)
{
    return QByteArray(":ACQuire:MODe SAMPle;:CHANnel1:OFFSet 1.500E+00;:CHANnel1:PROBe 10;:CHANnel1:SCALe ") + ch1Scale
        + ";:CHANnel2:OFFSet -2.000E-01;:CHANnel2:SCALe " + ch2Scale + ";:TIMebase:SCALe 1.000E-03;:TRIGger:TYPe EDGE\n";
}

inline std::vector<std::int16_t> roundedSine(int samples, double amplitude, int cycles)
{
    std::vector<std::int16_t> wave(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i)
        wave[std::size_t(i)] = std::int16_t(std::lround(amplitude * std::sin(2 * std::numbers::pi * cycles * i / samples)));
    return wave;
}

// Period 400: 100 samples at 800, 300 at -200.
inline std::vector<std::int16_t> quarterSquare(int samples = 4000)
{
    std::vector<std::int16_t> wave(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i)
        wave[std::size_t(i)] = i % 400 < 100 ? 800 : -200;
    return wave;
}

// A log of blocks of each kind: settings first (channel 1 at 0.5 V, 2 at
// 2 V a division), a square of duty 25 %, a sine at a bin's centre, a
// capture cut after 1001 samples, a block with no time axis, a flat one and
// one whose capture ended after its header.
struct KnownBlock {
    int channel;
    std::vector<std::int16_t> samples;
    bool timeAxis;
};

inline const std::vector<KnownBlock>& knownBlocks()
{
    static const std::vector<KnownBlock> blocks = {
        {1, quarterSquare(), true},
        {2, roundedSine(4000, 1000, 10), true},
        {1, quarterSquare(1001), true},
        {2, quarterSquare(), false},
        {1, std::vector<std::int16_t>(4000, 37), true},
        {2, {}, true},
    };
    return blocks;
}

inline QByteArray knownLog()
{
    PollRig rig;
    rig.exchange("*lrn?", settingsReply("5.000E-01", "2.000E+00"));
    for (const KnownBlock& block : knownBlocks()) {
        const QByteArray command = block.channel == 1 ? ":acq1:mem" : ":acq2:mem";
        const QByteArray reply = waveformBlock(block.timeAxis ? k2_5us : kInfinity, std::uint8_t(block.channel), {0, 0, 0},
                                               block.samples.size() == 4000 ? block.samples : squareWave());
        if (block.samples.size() == 4000) {
            rig.exchange(command, reply);
        } else {
            // The capture cut short: only the first samples arrived.
            rig.sent(command);
            std::vector<std::int16_t> full = squareWave();
            std::copy(block.samples.begin(), block.samples.end(), full.begin());
            rig.chunk(waveformBlock(k2_5us, std::uint8_t(block.channel), {0, 0, 0}, full).left(14 + 2 * int(block.samples.size()) + 1));
            rig.ticksToCompletion();
        }
    }
    return rig.log.text;
}

// A block's samples in the unit asked for, by the definition: counts / 25 ×
// the volts per division.
inline std::vector<double> unitValues(const KnownBlock& block, bool volts)
{
    const double scale = block.channel == 1 ? 0.5 : 2.0;
    std::vector<double> values;
    for (const std::int16_t count : block.samples)
        values.push_back(volts ? count / 25.0 * scale : double(count));
    return values;
}

inline bool closeTo(double got, double expected, double tolerance)
{
    return std::abs(got - expected) <= tolerance * std::max(1.0, std::abs(expected));
}

// A cell, empty or the number it should read back as, within `tolerance`
// (0: the very double).
inline QString checkCell(const QString& cell, std::optional<double> expected, double tolerance = 0)
{
    if (!expected)
        return cell.isEmpty() ? QString() : QStringLiteral("\"%1\" where none was expected").arg(cell);
    const double got = parseDouble(cell);
    const bool same = tolerance == 0 ? got == *expected : closeTo(got, *expected, tolerance);
    return same ? QString() : QStringLiteral("\"%1\", expected %2").arg(cell).arg(*expected, 0, 'g', 17);
}

#define CHECK_CELL(...)                                                                                       \
    do {                                                                                                      \
        const QString problem_ = checkCell(__VA_ARGS__);                                                      \
        QVERIFY2(problem_.isEmpty(), qPrintable(QStringLiteral("row %1, %2: ").arg(row).arg(#__VA_ARGS__) + problem_)); \
    } while (false)

// The amplitude spectrum from a direct DFT of x·w, w as its definition
// writes it.
inline std::vector<double> directSpectrum(const std::vector<double>& x, const QString& window)
{
    const int n = int(x.size());
    std::vector<double> w(x.size(), 1.0);
    std::vector<std::complex<double>> turn(x.size());
    for (int i = 0; i < n; ++i) {
        const double t = 2 * std::numbers::pi * i / n;
        turn[std::size_t(i)] = std::polar(1.0, -t);
        if (window == "hann")
            w[std::size_t(i)] = 0.5 - 0.5 * std::cos(t);
        else if (window == "flattop")
            w[std::size_t(i)] = 0.21557895 - 0.41663158 * std::cos(t) + 0.277263158 * std::cos(2 * t)
                - 0.083578947 * std::cos(3 * t) + 0.006947368 * std::cos(4 * t);
    }
    double weight = 0;
    for (const double v : w)
        weight += v;
    std::vector<double> amplitude;
    for (int k = 0; k <= n / 2; ++k) {
        std::complex<double> sum = 0;
        for (int i = 0; i < n; ++i)
            sum += x[std::size_t(i)] * w[std::size_t(i)] * turn[std::size_t((std::int64_t(k) * i) % n)];
        amplitude.push_back(std::abs(sum) * (k == 0 || 2 * k == n ? 1 : 2) / weight);
    }
    return amplitude;
}

// The texts of an SVG picture, in order.
inline QStringList svgTexts(const QByteArray& svg)
{
    QStringList texts;
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("text"))
            texts << xml.readElementText();
    }
    return texts;
}
