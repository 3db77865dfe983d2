// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "format/WaveformLog.h"
#include "plot/AxisSteps.h"
#include "plot/live/LiveFeed.h"
#include "plot/live/LiveKeys.h"
#include "plot/live/LiveModel.h"
#include "plot/live/LiveScreen.h"
#include "plot/live/LiveStatus.h"
#include "plot/live/LiveWindow.h"
#include "plot/live/LogFollower.h"
#include "plot/SpectrumTable.h"
#include "tests/support/FileAccess.h"
#include "tests/support/PollRig.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <QFontMetrics>
#include <QPainter>

#include <bit>
#include <cmath>
#include <complex>
#include <csignal>
#include <map>
#include <numbers>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::uint32_t k2_5us = 0x3627C5ACu;

std::vector<std::int16_t> wave(int period, int amplitude)
{
    std::vector<std::int16_t> samples(4000);
    for (int i = 0; i < 4000; ++i)
        samples[std::size_t(i)] = std::int16_t((i / period) % 2 ? -amplitude : amplitude);
    return samples;
}

// The settings line of a "*lrn?" reply giving each channel's volts per
// division (none for a scale of 0), as the scope writes it.
QByteArray scaleSettings(double channel1, double channel2)
{
    QByteArray settings = ":ACQuire:MODe SAMPle";
    for (const auto& [channel, scale] : {std::pair{1, channel1}, std::pair{2, channel2}}) {
        if (scale > 0)
            settings += ";:CHANnel" + QByteArray::number(channel) + ":SCALe " + QByteArray::number(scale, 'E', 3);
    }
    return settings + ";:TIMebase:SCALe 1.000E-03\n";
}

// A log of `count` waveform replies as the program writes them, taking turns
// between channel 1 and channel 2; the n-th block's amplitude is 100 + n.
// `settings`, when given, is a "*lrn?" reply logged before them.
QByteArray alternatingLog(int count, int first = 1, const QByteArray& settings = {})
{
    PollRig rig;
    if (!settings.isEmpty())
        rig.exchange("*lrn?", settings);
    for (int n = first; n < first + count; ++n) {
        const int channel = 2 - n % 2;
        rig.exchange(channel == 1 ? ":acq1:mem" : ":acq2:mem",
                     waveformBlock(k2_5us, std::uint8_t(channel), {0, 0, 0}, wave(100 + n, 100 + n)));
    }
    return rig.log.text;
}

std::vector<LoggedWaveform> blocksOf(const QByteArray& log)
{
    return readWaveformLog(log).waveforms;
}

int amplitudeOf(const LoggedWaveform& block)
{
    return block.samples.empty() ? 0 : block.samples.front();
}

// The amplitudes of the shown blocks, the one the view stands on first.
QList<int> shownAmplitudes(LiveModel& model)
{
    QList<int> amplitudes;
    for (const auto& block : model.shown())
        amplitudes << amplitudeOf(*block);
    return amplitudes;
}

// The log's number of the block the view stands on, 0 while none is shown.
int shownNumber(LiveModel& model)
{
    const auto shown = model.shown();
    return shown.empty() ? 0 : shown.front()->number;
}

QByteArray arrivedText(const QSignalSpy& spy)
{
    QByteArray text;
    for (const QList<QVariant>& call : spy)
        text += call.at(0).toByteArray();
    return text;
}

bool hasColour(const QImage& image, const QRect& area, const QColor& colour)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixelColor(x, y) == colour)
                return true;
        }
    }
    return false;
}

// A log of one block on each channel, channel 1's first, after a "*lrn?"
// reply when `settings` is given.
QByteArray twoChannelLog(const std::vector<std::int16_t>& channel1, const std::vector<std::int16_t>& channel2,
                         std::uint32_t interval = k2_5us, const QByteArray& settings = {})
{
    PollRig rig;
    if (!settings.isEmpty())
        rig.exchange("*lrn?", settings);
    rig.exchange(":acq1:mem", waveformBlock(interval, 1, {0, 0, 0}, channel1));
    rig.exchange(":acq2:mem", waveformBlock(interval, 2, {0, 0, 0}, channel2));
    return rig.log.text;
}

// round(amplitude · sin(2π i / period)): `period` samples a cycle.
std::vector<std::int16_t> sineSamples(double period, double amplitude)
{
    std::vector<std::int16_t> samples(4000);
    for (int i = 0; i < 4000; ++i)
        samples[std::size_t(i)] = std::int16_t(std::lround(amplitude * std::sin(2 * std::numbers::pi * i / period)));
    return samples;
}

// The samples of a named shape, and its period in samples (0: none).
std::pair<std::vector<std::int16_t>, int> shape(const QString& name)
{
    if (name == "sine")
        return {sineSamples(40, 1000), 40};
    std::vector<std::int16_t> samples(4000, 7);
    if (name == "flat")
        return {samples, 0};
    if (name == "nearly flat") {
        // Its mean, -1/4000, reads 0 to a tenth.
        std::fill(samples.begin(), samples.end(), 0);
        samples[2000] = -1;
        return {samples, 0};
    }
    if (name == "small mean") {
        // 8.16 V peak to peak at 1 V a division, and a mean of -0.0008 V:
        // under a unit of its fourth figure, over half of one.
        for (int i = 0; i < 4000; ++i)
            samples[std::size_t(i)] = std::int16_t(i % 50 == 0 ? 101 : i % 50 < 25 ? 102 : -102);
        return {samples, 50};
    }
    if (name == "wide, mean 0.4") {
        // 2000 samples at +1000, 1600 at -999 and 400 at -1000: a mean of
        // 0.4 counts beside a peak to peak of 2000.
        for (int i = 0; i < 4000; ++i)
            samples[std::size_t(i)] = std::int16_t(i < 2000 ? 1000 : i < 3600 ? -999 : -1000);
        return {samples, 0};
    }
    if (name == "1 ms square") {
        // 400 samples of 2.5 µs, in single precision a hair under 1 ms.
        for (int i = 0; i < 4000; ++i)
            samples[std::size_t(i)] = i % 400 < 200 ? 50 : -50;
        return {samples, 400};
    }
    // A square: 20 of each 50 samples high.
    for (int i = 0; i < 4000; ++i)
        samples[std::size_t(i)] = i % 50 < 20 ? 1500 : -500;
    return {samples, 50};
}

// A figure of a status line in units without a prefix: "frequency 1.25 kHz"
// gives 1250, "—" nothing. `unit` learns the unit without its prefix.
std::optional<double> figureOf(const QString& line, const QString& name, QString* unit = nullptr)
{
    const QRegularExpression pattern(QRegularExpression::escape(name) + QStringLiteral(" (\\S+)(?: ([^ ]+))?(?:   |$)"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch() || match.captured(1) == QStringLiteral("\u2014"))
        return std::nullopt;
    static const std::map<QString, std::pair<double, QString>> units = {
        {"Hz", {1, "Hz"}}, {"kHz", {1e3, "Hz"}}, {"MHz", {1e6, "Hz"}}, {"s", {1, "s"}}, {"ms", {1e-3, "s"}},
        {QString::fromUtf8("\u00b5s"), {1e-6, "s"}}, {"ns", {1e-9, "s"}}, {"V", {1, "V"}}, {"counts", {1, "counts"}}};
    const auto found = units.find(match.captured(2));
    if (unit)
        *unit = found == units.end() ? match.captured(2) : found->second.second;
    bool ok = false;
    const double value = match.captured(1).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value * (found == units.end() ? 1 : found->second.first);
}

// The status line that begins "channel N   ".
QString channelLine(const QStringList& lines, int channel)
{
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("channel %1   ").arg(channel)))
            return line;
    }
    return {};
}

// The single-sided Hann spectrum of `x`, by a direct DFT, as its definition
// writes it.
std::vector<double> hannSpectrumOf(const std::vector<std::int16_t>& x)
{
    const int n = int(x.size());
    std::vector<double> windowed(x.size());
    double weight = 0;
    for (int i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n);
        windowed[std::size_t(i)] = x[std::size_t(i)] * w;
        weight += w;
    }
    std::vector<std::complex<double>> turns(x.size());
    for (int i = 0; i < n; ++i)
        turns[std::size_t(i)] = std::polar(1.0, -2 * std::numbers::pi * i / n);
    std::vector<double> amplitude;
    for (int k = 0; k <= n / 2; ++k) {
        std::complex<double> sum = 0;
        for (int i = 0; i < n; ++i)
            sum += windowed[std::size_t(i)] * turns[std::size_t((qint64(i) * k) % n)];
        amplitude.push_back(std::abs(sum) * (k == 0 || 2 * k == n ? 1 : 2) / weight);
    }
    return amplitude;
}

// Where a test writes the log a follower reads: a file that grows, or a pipe.
class LogWriter {
public:
    LogWriter(bool file, const QString& path)
        : m_path(path)
    {
        if (file) {
            m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            m_follower = std::make_unique<FileFollower>(path);
        } else {
            int fds[2] = {-1, -1};
            if (::pipe(fds) == 0) {
                m_readEnd = fds[0];
                m_fd = fds[1];
            }
            m_follower = std::make_unique<StreamFollower>(m_readEnd);
        }
    }
    ~LogWriter()
    {
        m_follower.reset();
        close();
        if (m_readEnd >= 0)
            ::close(m_readEnd);
    }

    LogFollower& follower() { return *m_follower; }
    bool write(QByteArrayView bytes)
    {
        return m_fd >= 0 && ::write(m_fd, bytes.data(), std::size_t(bytes.size())) == bytes.size();
    }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    QString m_path;
    int m_fd = -1;
    int m_readEnd = -1;
    std::unique_ptr<LogFollower> m_follower;
};

} // namespace

class TestLiveView : public QObject {
    Q_OBJECT

private slots:
    void modelKeepsABoundedNumber_data();
    void modelKeepsABoundedNumber();
    void modelStepsAndFollows();
    void modelKeepsItsPlaceOnRestart();
    void fileFollowerGrowsReplacesAndWaits();
    void fileFollowerAbandonsASupersededRead();
    void fileFollowerFollowsTheName();
    void fileFollowerSaysWhatItCannotRead();
    void streamFollowerReadsAsItComes_data();
    void streamFollowerReadsAsItComes();
    void screenShowsBothChannels();
    void screenKeepsOnlyWhatStillHolds();
    void screenDrawsEachColumnsExtremes_data();
    void screenDrawsEachColumnsExtremes();
    void screenWrapsStatusLines_data();
    void screenWrapsStatusLines();
    void screenTimeAxis_data();
    void screenTimeAxis();
    void screenValuesAxis_data();
    void screenValuesAxis();
    void feedSplitAnywhere_data();
    void feedSplitAnywhere();
    void feedReloadsAReplacedFile();
    void windowCountsStepsAndFollows();
    void windowSavesWhatIsShown();
    void windowKeepsTheLogItFollows();
    void windowStartsOverOnARewrite_data();
    void windowStartsOverOnARewrite();
    void windowSaysWhatIsWrongWithTheLog_data();
    void windowSaysWhatIsWrongWithTheLog();
    void windowShowsEachChannelsFigures_data();
    void windowShowsEachChannelsFigures();
    void windowShowsTheSpectra();
    void windowExportsWhatIsShown_data();
    void windowExportsWhatIsShown();
    void keysComeFromOneTable();
    void keysReachTheirRows();
    void windowShowsItsKeys();
    void cursorsReadWhereTheyStand_data();
    void cursorsReadWhereTheyStand();
    void cursorsMoveAndStayOnTheirInstants();
    void wheelZoomsAroundThePointer_data();
    void wheelZoomsAroundThePointer();
    void commandLineWithoutADisplay_data();
    void commandLineWithoutADisplay();
    void viewOnAwkwardSources_data();
    void viewOnAwkwardSources();
    void viewEndsOnSignal_data();
    void viewEndsOnSignal();
};

void TestLiveView::modelKeepsABoundedNumber_data()
{
    QTest::addColumn<bool>("file");
    QTest::newRow("file: older ones read again") << true;
    QTest::newRow("stream: older ones dropped") << false;
}

void TestLiveView::modelKeepsABoundedNumber()
{
    QFETCH(bool, file);
    const QByteArray log = alternatingLog(40);
    std::vector<LoggedWaveform> blocks = blocksOf(log);
    QCOMPARE(int(blocks.size()), 40);
    LiveModel model(8);
    // The reader's requests, answered when the test says, as a thread would.
    QList<QPair<int, qint64>> asked;
    if (file)
        model.setOlderReader([&](int index, qint64 offset) { asked.append({index, offset}); });
    // The offset stands for the block's place in the file; here its index.
    auto answer = [&](const std::optional<LoggedWaveform>& instead = std::nullopt) {
        const auto requests = asked;
        asked.clear();
        for (const auto& [index, offset] : requests)
            model.olderRead(index, instead ? instead : std::optional(blocksOf(log)[std::size_t(offset)]));
        return requests.size();
    };
    for (std::size_t i = 0; i < 30; ++i)
        model.add(blocks[i], qint64(i));

    QCOMPARE(model.blocksRead(), 30);
    QCOMPARE(model.decodedCount(), 8);
    QCOMPARE(model.blocksDropped(), file ? 0 : 22);
    // The newest block, then the newest of the other channel.
    QCOMPARE(shownAmplitudes(model), (QList<int>{130, 129}));

    // Back past the kept ones: a file reads them again, a stream stops.
    for (int i = 0; i < 20; ++i)
        model.stepBack();
    QCOMPARE(model.following(), false);
    if (file) {
        QCOMPARE(model.position(), 9);
        // Nothing while the block is read again, then it and its partner.
        QCOMPARE(shownAmplitudes(model), QList<int>{});
        QCOMPARE(model.standing(), LiveModel::Standing::Reading);
        QCOMPARE(answer(), 2);
        QCOMPARE(shownAmplitudes(model), (QList<int>{110, 109}));
        QCOMPARE(model.standing(), LiveModel::Standing::Shown);

        // A block that reads back as another one (the file changed under
        // the view) is not shown as if it were the one read first.
        model.stepBack();
        model.stepBack();
        QCOMPARE(shownAmplitudes(model), QList<int>{});
        QCOMPARE(answer(blocks[20]), 2);
        QCOMPARE(shownAmplitudes(model), QList<int>{});
        QCOMPARE(model.standing(), LiveModel::Standing::Changed);
        QCOMPARE(model.standingNumber(), 8);
    } else {
        QCOMPARE(model.position(), 22);
        // Block 22's partner of the other channel is gone.
        QCOMPARE(shownAmplitudes(model), (QList<int>{123}));
        QCOMPARE(asked.size(), 0);

        // More blocks than are kept while stepped back: the view moves on
        // to the oldest one still there, never to one that is gone.
        for (std::size_t i = 30; i < 40; ++i)
            model.add(blocks[i], qint64(i));
        QCOMPARE(model.position(), 32);
        QCOMPARE(model.following(), false);
        QCOMPARE(shownAmplitudes(model), (QList<int>{133}));
    }
}

void TestLiveView::modelStepsAndFollows()
{
    LiveModel model;
    QCOMPARE(model.shown().size(), std::size_t(0));
    const std::vector<LoggedWaveform> blocks = blocksOf(alternatingLog(6));
    for (int i = 0; i < 4; ++i)
        model.add(blocks[std::size_t(i)], i);
    QCOMPARE(shownAmplitudes(model), (QList<int>{104, 103}));

    model.stepBack();
    model.stepBack();
    QCOMPARE(shownAmplitudes(model), (QList<int>{102, 101}));
    model.stepBack();
    model.stepBack();  // stays on the first
    QCOMPARE(shownAmplitudes(model), (QList<int>{101}));
    model.stepForward();
    QCOMPARE(shownAmplitudes(model), (QList<int>{102, 101}));

    // A block that arrives while the view stands back leaves it there.
    model.add(blocks[4], 4);
    QCOMPARE(model.position(), 1);
    model.follow();
    QCOMPARE(shownAmplitudes(model), (QList<int>{105, 104}));
    model.add(blocks[5], 5);
    QCOMPARE(shownAmplitudes(model), (QList<int>{106, 105}));
}

void TestLiveView::modelKeepsItsPlaceOnRestart()
{
    LiveModel model;
    const std::vector<LoggedWaveform> blocks = blocksOf(alternatingLog(5));
    for (int i = 0; i < 5; ++i)
        model.add(blocks[std::size_t(i)], i);
    model.stepBack();
    model.stepBack();
    QCOMPARE(model.shown().front()->number, 3);

    // The same log again, one block longer: the view stays on block 3.
    model.restart();
    QCOMPARE(model.blocksRead(), 0);
    const std::vector<LoggedWaveform> longer = blocksOf(alternatingLog(6));
    for (int i = 0; i < 6; ++i)
        model.add(longer[std::size_t(i)], i);
    QCOMPARE(model.shown().front()->number, 3);
    QCOMPARE(model.following(), false);

    // A log without that block: the newest, still stepped back.
    model.restart();
    model.add(longer[0], 0);
    model.add(longer[1], 1);
    QCOMPARE(model.shown().front()->number, 2);

    // A view that follows goes on following.
    model.follow();
    model.restart();
    for (int i = 0; i < 6; ++i)
        model.add(longer[std::size_t(i)], i);
    QCOMPARE(model.shown().front()->number, 6);
    QVERIFY(model.following());
}

void TestLiveView::fileFollowerGrowsReplacesAndWaits()
{
    TestEnv env;
    const QString path = QDir(env.workDir()).filePath("scope.csv");
    FileFollower follower(path);
    QSignalSpy arrived(&follower, &LogFollower::arrived);
    QSignalSpy restarted(&follower, &LogFollower::restarted);
    QSignalSpy state(&follower, &LogFollower::stateChanged);
    QCOMPARE(follower.sourceName(), QStringLiteral("scope.csv"));

    // Not there yet: the follower waits for it.
    follower.start();
    QCOMPARE(state.size(), 1);
    QVERIFY(state.last().at(0).toString().contains("waiting for"));

    // It appears, then grows in pieces: only the new bytes arrive.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    QVERIFY(file.write("first ") == 6);
    QTRY_COMPARE(arrivedText(arrived), QByteArray("first "));
    QCOMPARE(state.last().at(0).toString(), QString());
    QVERIFY(file.write("second\n") == 7);
    QTRY_COMPARE(arrivedText(arrived), QByteArray("first second\n"));
    QCOMPARE(restarted.size(), 0);

    // A new file renamed into place, as a save does: it starts over.
    const QString fresh = path + ".new";
    QVERIFY(writeFileBytes(fresh, "replaced\n"));
    arrived.clear();
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(fresh, path));
    QTRY_COMPARE(arrivedText(arrived), QByteArray("replaced\n"));
    QVERIFY(restarted.size() >= 1);

    // And it still follows the new file's growth.
    QFile again(path);
    QVERIFY(again.open(QIODevice::Append | QIODevice::Unbuffered));
    QVERIFY(again.write("more\n") == 5);
    QTRY_COMPARE(arrivedText(arrived).right(5), QByteArray("more\n"));

    // Gone: said, and waited for.
    QVERIFY(QFile::remove(path));
    QTRY_VERIFY(state.last().at(0).toString().contains("is gone; waiting for it to come back"));
    arrived.clear();
    const int restarts = int(restarted.size());
    QVERIFY(writeFileBytes(path, "back\n"));
    QTRY_COMPARE(arrivedText(arrived), QByteArray("back\n"));
    QVERIFY(int(restarted.size()) > restarts);
    QCOMPARE(state.last().at(0).toString(), QString());

    // Cut in place: it starts over too.
    arrived.clear();
    const int beforeCut = int(restarted.size());
    QVERIFY(writeFileBytes(path, "cut\n"));
    QTRY_COMPARE(arrivedText(arrived), QByteArray("cut\n"));
    QCOMPARE(int(restarted.size()), beforeCut + 1);

    // Rewritten in place with a longer log, the inode kept: its first
    // bytes tell it from the log read so far, which it does not go on from.
    arrived.clear();
    const int beforeRewrite = int(restarted.size());
    QVERIFY(writeFileBytes(path, "another, longer log\n"));
    QTRY_VERIFY(int(restarted.size()) > beforeRewrite);
    QTRY_COMPARE(arrivedText(arrived).right(20), QByteArray("another, longer log\n"));
    QCOMPARE(arrivedText(arrived), QByteArray("another, longer log\n"));
}

void TestLiveView::fileFollowerAbandonsASupersededRead()
{
    TestEnv env;
    const QString path = QDir(env.workDir()).filePath("scope.csv");
    // Larger than a slice: read over several passes of the event loop.
    const QByteArray large = QByteArray(60, 'a').append('\n').repeated(100000);
    QVERIFY(writeFileBytes(path, large));
    FileFollower follower(path);
    QSignalSpy restarted(&follower, &LogFollower::restarted);
    QByteArray fromLarge;
    QByteArray fromNewer;
    connect(&follower, &LogFollower::arrived, this, [&](const QByteArray& bytes) {
        if (restarted.isEmpty()) {
            // Replaced while the first slice is read.
            if (fromLarge.isEmpty()) {
                QVERIFY(writeFileBytes(path + ".new", "the newer log\n"));
                QVERIFY(QFile::rename(path + ".new", path) || (QFile::remove(path) && QFile::rename(path + ".new", path)));
            }
            fromLarge += bytes;
        } else {
            fromNewer += bytes;
        }
    });
    follower.start();
    QTRY_COMPARE(fromNewer, QByteArray("the newer log\n"));
    QCOMPARE(restarted.size(), 1);
    QVERIFY2(fromLarge.size() < large.size(), qPrintable(QString::number(fromLarge.size())));
    QVERIFY(large.startsWith(fromLarge));
}

void TestLiveView::fileFollowerFollowsTheName()
{
    TestEnv env;
    QDir work(env.workDir());
    // Its folder not there yet, nor the one above it.
    const QString path = work.filePath("nd/sub/log.csv");
    FileFollower follower(path);
    QSignalSpy arrived(&follower, &LogFollower::arrived);
    QSignalSpy restarted(&follower, &LogFollower::restarted);
    QSignalSpy state(&follower, &LogFollower::stateChanged);
    follower.start();
    QCOMPARE(follower.watchedFolder(), env.workDir());
    QVERIFY(state.last().at(0).toString().contains("waiting for"));

    QVERIFY(work.mkpath("nd/sub"));
    QTRY_COMPARE(follower.watchedFolder(), work.filePath("nd/sub"));
    QVERIFY(writeFileBytes(path, "one\n"));
    QTRY_COMPARE(arrivedText(arrived), QByteArray("one\n"));

    // Its folder renamed away: the old file is not taken for the log.
    QVERIFY(work.rename("nd/sub", "nd/sub.old"));
    QTRY_VERIFY(state.last().at(0).toString().contains("is gone; waiting for it to come back"));
    QCOMPARE(follower.watchedFolder(), work.filePath("nd"));
    // Made again, the name is followed again.
    arrived.clear();
    QVERIFY(work.mkpath("nd/sub"));
    QVERIFY(writeFileBytes(path, "two\n"));
    QTRY_COMPARE(arrivedText(arrived), QByteArray("two\n"));
    QCOMPARE(restarted.size(), 1);

    // Removed with its folders, then made again.
    QVERIFY(QDir(work.filePath("nd")).removeRecursively());
    QTRY_VERIFY(state.last().at(0).toString().contains("is gone"));
    arrived.clear();
    QVERIFY(work.mkpath("nd/sub"));
    QVERIFY(writeFileBytes(path, "three\n"));
    QTRY_COMPARE(arrivedText(arrived), QByteArray("three\n"));
    QCOMPARE(restarted.size(), 2);
    QCOMPARE(state.last().at(0).toString(), QString());
}

void TestLiveView::fileFollowerSaysWhatItCannotRead()
{
    TestEnv env;
    const QDir work(env.workDir());
    QVERIFY(work.mkdir("locked"));
    const QString path = work.filePath("locked/log.csv");
    QVERIFY(writeFileBytes(path, alternatingLog(1)));
    QVERIFY(QFile::setPermissions(path, {}));
    QVERIFY(QFile::setPermissions(work.filePath("locked"), QFileDevice::ExeOwner));
    // Root reads any folder: the permission counts only without that.
    EnforceFilePermissions enforce;
    // Qt's own words, which velmorit-plot keeps off standard error.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^inotify_add_watch\\(.*locked\\) failed"));
    FileFollower follower(path);
    QSignalSpy state(&follower, &LogFollower::stateChanged);
    follower.start();
    QFile::setPermissions(work.filePath("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!state.isEmpty());
    const QString said = state.last().at(0).toString();
    QCOMPARE(said, QStringLiteral("cannot watch %1: %2; changes will not show; cannot read %3: %2")
                       .arg(work.filePath("locked"), QString::fromLocal8Bit(std::strerror(EACCES)), path));
}

void TestLiveView::streamFollowerReadsAsItComes_data()
{
    QTest::addColumn<bool>("fifo");
    QTest::newRow("pipe on a descriptor") << false;
    QTest::newRow("FIFO by its name, no writer yet") << true;
}

void TestLiveView::streamFollowerReadsAsItComes()
{
    QFETCH(bool, fifo);
    TestEnv env;
    const QString fifoPath = QDir(env.workDir()).filePath("capture.fifo");
    int fds[2] = {-1, -1};
    std::unique_ptr<LogFollower> follower;
    if (fifo) {
        QCOMPARE(::mkfifo(QFile::encodeName(fifoPath).constData(), 0600), 0);
        follower = followerFor(fifoPath);
        QCOMPARE(follower->sourceName(), QStringLiteral("capture.fifo"));
    } else {
        QCOMPARE(::pipe(fds), 0);
        follower = std::make_unique<StreamFollower>(fds[0]);
        QCOMPARE(follower->sourceName(), QStringLiteral("standard input"));
    }
    QSignalSpy arrived(follower.get(), &LogFollower::arrived);
    QSignalSpy ended(follower.get(), &LogFollower::ended);
    QSignalSpy state(follower.get(), &LogFollower::stateChanged);
    // Returns with no writer there: a FIFO is opened without waiting.
    follower->start();
    if (fifo) {
        QTest::qWait(0);
        QCOMPARE(ended.size(), 0);
        // The follower's reading end is open, so this does not wait either.
        fds[1] = ::open(QFile::encodeName(fifoPath).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(fds[1] >= 0);
    }
    QCOMPARE(::write(fds[1], "par", 3), 3);
    QTRY_COMPARE(arrivedText(arrived), QByteArray("par"));
    QCOMPARE(::write(fds[1], "tial\n", 5), 5);
    QTRY_COMPARE(arrivedText(arrived), QByteArray("partial\n"));
    QCOMPARE(ended.size(), 0);
    ::close(fds[1]);
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(state.last().at(0).toString(),
             fifo ? QStringLiteral("end of %1").arg(fifoPath) : QStringLiteral("end of standard input"));
    follower.reset();
    if (fds[0] >= 0)
        ::close(fds[0]);
}

void TestLiveView::screenShowsBothChannels()
{
    LiveModel model;
    const std::vector<LoggedWaveform> blocks = blocksOf(alternatingLog(2));
    LiveStatus status(model, "scope.csv");
    LiveScreen screen(model, status);
    screen.resize(800, 500);
    // Whoever hears of a change from the screen finds its status lines
    // worded for the blocks it shows, whatever else listens to the model.
    QStringList heard;
    connect(&screen, &LiveScreen::shownChanged, &screen, [&] { heard << screen.statusLines().value(0); });
    const QRect area = screen.plotArea().adjusted(2, 2, -2, -2);
    QImage image = screen.grab().toImage();
    QVERIFY(!hasColour(image, area, ScopeScreen::channelColour(1)));

    model.add(blocks[0], 0);
    image = screen.grab().toImage();
    QVERIFY(hasColour(image, area, ScopeScreen::channelColour(1)));
    QVERIFY(!hasColour(image, area, ScopeScreen::channelColour(2)));
    QVERIFY2(heard.value(heard.size() - 1).startsWith("block 1   "), qPrintable(heard.join('\n')));
    model.add(blocks[1], 1);
    image = screen.grab().toImage();
    QVERIFY(hasColour(image, area, ScopeScreen::channelColour(1)));
    QVERIFY(hasColour(image, area, ScopeScreen::channelColour(2)));
    QVERIFY2(heard.value(heard.size() - 1).startsWith("block 2   "), qPrintable(heard.join('\n')));
    QCOMPARE(screen.statusLines().mid(1, 2).size(), 2);  // a line of figures for each
}

// The screen as the widget shows it, and as drawn afresh from its state.
QImage shownOn(LiveScreen& screen)
{
    return screen.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage drawnAfresh(const LiveScreen& screen)
{
    QImage image(screen.size(), QImage::Format_RGB32);
    QPainter painter(&image);
    screen.screen().paint(painter, image.rect());
    return image;
}

void TestLiveView::screenKeepsOnlyWhatStillHolds()
{
    LiveModel model;
    const std::vector<LoggedWaveform> blocks = blocksOf(alternatingLog(3));
    LiveStatus status(model, "scope.csv");
    LiveScreen screen(model, status);
    screen.resize(800, 500);
    model.add(blocks[0], 0);
    model.add(blocks[1], 1);
    QCOMPARE(shownOn(screen), drawnAfresh(screen));

    // Each change that its kept layers must not hide.
    status.show(QString(300, 'x') + " cannot write /tmp/a/b/c: Read-only file system");
    QCOMPARE(shownOn(screen), drawnAfresh(screen));
    QWheelEvent wheel(QPointF(400, 200), screen.mapToGlobal(QPointF(400, 200)), {}, QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&screen, &wheel);
    QVERIFY(screen.viewEnd() - screen.viewStart() < 1);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&screen, &leave);
    QCOMPARE(shownOn(screen), drawnAfresh(screen));
    model.add(blocks[2], 2);  // another range of counts
    QCOMPARE(shownOn(screen), drawnAfresh(screen));
    screen.resize(640, 400);
    QCOMPARE(shownOn(screen), drawnAfresh(screen));

    // The pointer's mark and read-out go when the pointer does.
    const QPointF onCurve = screen.plotArea().center();
    QMouseEvent move(QEvent::MouseMove, onCurve, screen.mapToGlobal(onCurve), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&screen, &move);
    QVERIFY(!screen.hoverText().isEmpty());
    QVERIFY(shownOn(screen) != drawnAfresh(screen));
    QCoreApplication::sendEvent(&screen, &leave);
    QCOMPARE(shownOn(screen), drawnAfresh(screen));
}

void TestLiveView::screenDrawsEachColumnsExtremes_data()
{
    QTest::addColumn<double>("viewStart");
    QTest::addColumn<double>("viewEnd");
    QTest::newRow("whole block, several samples a column") << 0.0 << 1.0;
    QTest::newRow("zoomed, a sample every few columns") << 0.40 << 0.41;
    // The edges fall between samples: the curve runs in from one outside.
    QTest::newRow("zoomed, edges between samples") << 0.4001 << 0.4101;
}

void TestLiveView::screenDrawsEachColumnsExtremes()
{
    QFETCH(double, viewStart);
    QFETCH(double, viewEnd);
    // A spike of its own in each stretch of samples: a trace that thins the
    // samples out would miss most of them.
    std::vector<std::int16_t> samples(4000);
    for (int i = 0; i < 4000; ++i)
        samples[std::size_t(i)] = std::int16_t(i % 7 == 3 ? 3000 + i : (i % 11 == 5 ? -3000 - i : (i * 37) % 200));
    PollRig rig;
    rig.exchange(":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, samples));
    ScopeScreen screen;
    screen.blocks.push_back(std::make_shared<const LoggedWaveform>(blocksOf(rig.log.text).at(0)));
    screen.viewStart = viewStart;
    screen.viewEnd = viewEnd;
    const ScopeScreen::Layout layout = screen.layout(QRect(0, 0, 900, 500));
    const ScopeScreen::Axes axes = screen.axes(layout);
    const LoggedWaveform& block = *screen.blocks.front();
    const QPolygonF trace = screen.trace(block, layout, axes);
    const QRect& area = layout.area;

    // By definition: a sample at time t falls in the column
    // floor((t - left edge's time) / (seconds a pixel)); in each column the
    // curve reaches from its lowest sample to its highest, no further.
    const double perPixel = (axes.across.high - axes.across.low) / area.width();
    std::map<int, std::pair<int, int>> columns;
    for (std::size_t i = 0; i < block.samples.size(); ++i) {
        const double t = block.indices[i] * block.interval;
        if (t < axes.across.low || t > axes.across.high)
            continue;
        const int column = int(std::floor((t - axes.across.low) / perPixel));
        auto [it, fresh] = columns.try_emplace(column, block.samples[i], block.samples[i]);
        it->second = {std::min<int>(it->second.first, block.samples[i]), std::max<int>(it->second.second, block.samples[i])};
    }
    int checked = 0;
    for (const auto& [column, range] : columns) {
        if (column < 0 || column >= area.width())
            continue;
        double top = 1e9;
        double bottom = -1e9;
        for (const QPointF& point : trace) {
            if (point.x() >= area.left() + column && point.x() < area.left() + column + 1) {
                top = std::min(top, point.y());
                bottom = std::max(bottom, point.y());
            }
        }
        QCOMPARE(top, axes.toY(area, range.second));
        QCOMPARE(bottom, axes.toY(area, range.first));
        ++checked;
    }
    QVERIFY(checked > 30);
    // Never more than two points a column, whatever the samples.
    QVERIFY(trace.size() <= 2 * area.width() + 4);

    // With fewer samples than columns the curve runs from sample to sample,
    // and on to each edge of the area: there it stands where the line
    // between the samples either side of the edge crosses it.
    if (block.interval <= perPixel)
        return;
    for (const double edge : {axes.across.low, axes.across.high}) {
        std::size_t after = 0;
        while (after < block.samples.size() && block.indices[after] * block.interval < edge)
            ++after;
        QVERIFY(after > 0 && after < block.samples.size());
        const double before = block.indices[after - 1] * block.interval;
        const double next = block.indices[after] * block.interval;
        const double value = block.samples[after - 1]
            + (block.samples[after] - block.samples[after - 1]) * (edge - before) / (next - before);
        const double x = axes.toX(area, edge);
        std::optional<double> y;
        for (qsizetype k = 1; k < trace.size() && !y; ++k) {
            const QPointF a = trace[k - 1];
            const QPointF b = trace[k];
            if (a.x() < b.x() && a.x() <= x && x <= b.x())
                y = a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x());
        }
        QVERIFY2(y.has_value(), qPrintable(QStringLiteral("the curve stops short of x = %1").arg(x)));
        QVERIFY2(std::abs(*y - axes.toY(area, value)) < 1e-6,
                 qPrintable(QStringLiteral("%1 against %2 at x = %3").arg(*y).arg(axes.toY(area, value)).arg(x)));
    }
}

void TestLiveView::screenWrapsStatusLines_data()
{
    // A reason made long enough, in the font the screen draws with, for one
    // part of it to be wider than the screen: "repeated" added to "opening"
    // until then, and "closing" after it.
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QString>("repeated");
    QTest::addColumn<QString>("closing");
    QTest::addColumn<bool>("oneWord"); // only the repeated part must be that wide
    QTest::newRow("wrapped at spaces") << "cannot write shown.png:" << " not written" << "" << false;
    QTest::newRow("a path wider than the screen, wrapped inside")
        << "cannot write /a" << "/folder" << "/shown.png: Read-only file system" << true;
}

void TestLiveView::screenWrapsStatusLines()
{
    QFETCH(QString, opening);
    QFETCH(QString, repeated);
    QFETCH(QString, closing);
    QFETCH(bool, oneWord);
    constexpr int kWidth = 600;
    LiveModel model;
    LiveStatus status(model, "scope.csv");
    LiveScreen screen(model, status);
    screen.resize(kWidth, 400);
    QCOMPARE(screen.statusLines(), QStringList{"0 blocks read"});
    const QRect oneLine = screen.plotArea();

    // Whatever the font, the text is wider than the screen.
    const QFontMetrics metrics(ScopeScreen::font());
    const QString lead = QString(20, 'x') + "   ";
    QString grown;
    const auto wide = [&] { return metrics.horizontalAdvance(oneWord ? grown : lead + opening + grown + closing) > kWidth; };
    while (!wide() && grown.size() < 10000)
        grown += repeated;
    QVERIFY(wide());
    const QString reason = opening + grown + closing;

    // A reason is never cut: the line wraps, and the grid makes room for
    // one line more at least.
    status.show(lead + reason);
    QVERIFY(screen.screen().statusLines.last().endsWith(reason));
    QVERIFY2(screen.plotArea().height() <= oneLine.height() - 2 * metrics.height(),
             qPrintable(QStringLiteral("%1 against %2").arg(screen.plotArea().height()).arg(oneLine.height())));
}

void TestLiveView::screenTimeAxis_data()
{
    QTest::addColumn<std::uint32_t>("interval");  // as the instrument sends it
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("viewStart");
    QTest::addColumn<double>("viewEnd");
    QTest::addColumn<QString>("caption");      // when known from the definition alone
    QTest::addColumn<QStringList>("labels");   // likewise
    QTest::addColumn<bool>("spectrum");        // F: the block's spectrum, bins 0 to 2000
    // The interval of another channel's block shown with it, drawn first;
    // 0: none.
    QTest::addColumn<std::uint32_t>("under");
    QStringList milliseconds;
    for (int ms = 0; ms <= 10; ++ms)
        milliseconds << QStringLiteral("%1 ms").arg(ms);
    // 4000 samples 2.5 µs apart: 10 ms, 1 ms a division.
    QTest::newRow("whole block") << k2_5us << 1000 << 0.0 << 1.0 << "1 ms/div" << milliseconds << false << 0u;
    QTest::newRow("whole block, narrow screen") << k2_5us << 480 << 0.0 << 1.0 << "" << QStringList{} << false << 0u;
    QTest::newRow("zoomed anywhere") << k2_5us << 1000 << 0.3137 << 0.4219 << "" << QStringList{} << false << 0u;
    QTest::newRow("narrowest, at the end") << k2_5us << 1000 << 0.9975 << 1.0 << "" << QStringList{} << false << 0u;
    QTest::newRow("narrowest, narrow screen") << k2_5us << 480 << 0.5 << 0.5025 << "" << QStringList{} << false << 0u;
    QTest::newRow("seconds") << 0x3C4CCCCDu /* 0.0125 s */ << 1000 << 0.0 << 1.0 << "5 s/div" << QStringList{} << false << 0u;
    // Past the bench's range: SI prefixes where there are any, scientific
    // notation beyond them, each line labelled with its own value.
    QTest::newRow("1e-30 s") << std::bit_cast<std::uint32_t>(1e-30f) << 1000 << 0.0 << 1.0 << "" << QStringList{}
                             << false << 0u;
    QTest::newRow("1e-38 s") << std::bit_cast<std::uint32_t>(1e-38f) << 1000 << 0.0 << 1.0 << "5e-36 s/div"
                             << QStringList{} << false << 0u;
    QTest::newRow("3e38 s") << std::bit_cast<std::uint32_t>(3e38f) << 1000 << 0.0 << 1.0 << "2e+41 s/div"
                            << QStringList{} << false << 0u;
    QTest::newRow("spectrum, 1e-38 s") << std::bit_cast<std::uint32_t>(1e-38f) << 1000 << 0.0 << 1.0 << ""
                                       << QStringList{} << true << 0u;
    QTest::newRow("spectrum, 3e38 s") << std::bit_cast<std::uint32_t>(3e38f) << 1000 << 0.0 << 1.0 << ""
                                      << QStringList{} << true << 0u;
    QStringList indices;
    for (int index = 0; index <= 4000; index += 500)
        indices << QString::number(index);
    // 4000 over at most 10 divisions: the smallest 1-2-5 step from 400 up.
    QTest::newRow("no time axis") << 0x7F800000u << 1000 << 0.0 << 1.0 << "sample index (interval \"+Inf\")" << indices << false << 0u;
    // Bin k at k / (4000 × 2.5 µs): 200 kHz at the last, bin 2000.
    QTest::newRow("spectrum") << k2_5us << 1000 << 0.0 << 1.0 << "" << QStringList{} << true << 0u;
    QTest::newRow("spectrum, zoomed anywhere") << k2_5us << 1000 << 0.3137 << 0.4219 << "" << QStringList{} << true << 0u;
    QTest::newRow("spectrum, narrowest") << k2_5us << 480 << 0.9975 << 1.0 << "" << QStringList{} << true << 0u;
    QTest::newRow("spectrum, seconds") << 0x3C4CCCCDu << 1000 << 0.0 << 1.0 << "" << QStringList{} << true << 0u;
    QStringList bins;
    for (int bin = 0; bin <= 2000; bin += 200)
        bins << QString::number(bin);
    QTest::newRow("spectrum, no time axis") << 0x7F800000u << 1000 << 0.0 << 1.0
                                            << "bin (interval \"+Inf\")   dB re 1 count" << bins << true << 0u;
    // A block without a time axis is drawn against none, not against the
    // other channel's.
    QTest::newRow("no time axis, over a timed block")
        << 0x7FC00000u /* "Nan" */ << 1000 << 0.0 << 1.0 << "sample index (interval \"Nan\")" << indices << false
        << k2_5us;
    QTest::newRow("spectrum, no time axis, over a timed block")
        << 0x7FC00000u << 1000 << 0.0 << 1.0 << "bin (interval \"Nan\")   dB re 1 count" << bins << true << k2_5us;
}

void TestLiveView::screenTimeAxis()
{
    QFETCH(std::uint32_t, interval);
    QFETCH(int, width);
    QFETCH(double, viewStart);
    QFETCH(double, viewEnd);
    QFETCH(QString, caption);
    QFETCH(QStringList, labels);
    QFETCH(bool, spectrum);
    QFETCH(std::uint32_t, under);
    PollRig rig;
    if (under != 0)
        rig.exchange(":acq2:mem", waveformBlock(under, 2, {0, 0, 0}, wave(100, 100)));
    rig.exchange(":acq1:mem", waveformBlock(interval, 1, {0, 0, 0}, wave(100, 100)));
    ScopeScreen screen;
    for (const LoggedWaveform& block : blocksOf(rig.log.text))
        screen.blocks.push_back(std::make_shared<const LoggedWaveform>(block));
    if (spectrum) {
        screen.content = ScopeScreen::Content::Spectra;
        for (const auto& block : screen.blocks)
            screen.spectra.push_back(std::make_shared<const std::vector<double>>(
                waveformSpectrum(*block, SpectrumWindow::Hann, SampleUnit::Counts)));
    }
    screen.viewStart = viewStart;
    screen.viewEnd = viewEnd;
    screen.statusLines = QStringList{"block 1"};
    const ScopeScreen::Layout layout = screen.layout(QRect(0, 0, width, 600));
    const ScopeScreen::Axes axes = screen.axes(layout);
    const ScopeScreen::Axis& across = axes.across;
    if (!caption.isEmpty())
        QCOMPARE(axes.caption, caption);
    if (!labels.isEmpty())
        QCOMPARE(across.labels, labels);

    // A step of 1, 2 or 5 times a power of ten, at most 10 divisions in view.
    const LoggedWaveform& block = *screen.blocks.back();
    const double scale = block.hasTimeAxis() ? block.interval : 1.0;
    // 4000 sample intervals, or the spectrum's 2000 bins of 1 / (4000 intervals).
    const double full = spectrum ? 2000 / (4000 * scale) : 4000 * scale;
    const double low = viewStart * full;
    const double high = viewEnd * full;
    const double mantissa = across.step / std::pow(10.0, std::floor(std::log10(across.step) + 1e-9));
    QVERIFY2(std::abs(mantissa - 1) < 1e-6 || std::abs(mantissa - 2) < 1e-6 || std::abs(mantissa - 5) < 1e-6,
             qPrintable(QString::number(across.step)));
    QVERIFY((high - low) / across.step <= 10 + 1e-6);
    QVERIFY(!across.ticks.empty());
    QVERIFY(across.ticks.front() < low + across.step && across.ticks.back() > high - across.step);
    const QFontMetrics metrics(ScopeScreen::font());
    QRectF previous;
    for (std::size_t i = 0; i < across.ticks.size(); ++i) {
        const double tick = across.ticks[i];
        QVERIFY(std::abs(tick / across.step - std::round(tick / across.step)) < 1e-6);
        // Each label reads as its line's value exactly: "1 ms", never "0.9997 ms".
        const QString label = across.labels.value(qsizetype(i));
        // Short, whatever the interval: no run of digits past the prefixes.
        QVERIFY2(label.size() <= 12, qPrintable(label));
        const QStringList parts = label.split(' ');
        // The SI prefixes, quecto to quetta.
        std::map<QString, double> prefixes;
        const QStringList symbols = QString::fromUtf8("q r y z a f p n \u00b5 m _ k M G T P E Z Y R Q").split(' ');
        for (qsizetype k = 0; k < symbols.size(); ++k) {
            const QString prefix = symbols[k] == "_" ? QString() : symbols[k];
            prefixes[prefix + "s"] = prefixes[prefix + "Hz"] = std::pow(10.0, 3 * (k - 10));
        }
        QVERIFY2(!block.hasTimeAxis() || prefixes.count(parts.value(1)), qPrintable(label));
        QVERIFY2(!block.hasTimeAxis() || parts.value(1).endsWith(spectrum ? "Hz" : "s"), qPrintable(label));
        const double unit = block.hasTimeAxis() ? prefixes.at(parts.value(1)) : 1.0;
        bool ok = false;
        const double value = parts.value(0).toDouble(&ok) * unit;
        QVERIFY2(ok && std::abs(value - tick) <= across.step * 1e-6, qPrintable(label));
        // Labels keep apart: centred on their lines, those at the edges inside.
        const double px = axes.toX(layout.area, tick);
        const double w = metrics.horizontalAdvance(label);
        const double left = px < layout.area.left() + 1 ? px : px > layout.area.right() - 1 ? px - w : px - w / 2;
        const QRectF box(left, 0, w, 10);
        QVERIFY2(previous.isNull() || previous.right() + 4 < box.left(), qPrintable(label));
        previous = box;
    }
}

using Traces = QList<std::vector<std::int16_t>>;

void TestLiveView::screenValuesAxis_data()
{
    // The shown blocks (channel 1, 2, ...), and the volts per division of
    // each in volts (none: counts).
    QTest::addColumn<Traces>("traces");
    QTest::addColumn<QList<double>>("scales");
    std::vector<std::int16_t> offCentre(4000);
    std::vector<std::int16_t> smallOffCentre(4000);
    for (std::size_t i = 0; i < 4000; ++i) {
        offCentre[i] = i % 100 < 50 ? 3000 : 1000;
        smallOffCentre[i] = i % 100 < 50 ? 80 : 20;
    }
    const std::vector<std::int16_t> sine = sineSamples(800, 75);
    const std::vector<std::int16_t> square = wave(200, 50);
    QTest::newRow("the simulator's sine and square") << Traces{sine, square} << QList<double>{};
    QTest::newRow("on the screen's edges") << Traces{wave(100, 100)} << QList<double>{};
    QTest::newRow("off the centre line, on the screen") << Traces{smallOffCentre} << QList<double>{};
    QTest::newRow("past the screen") << Traces{wave(100, 1000)} << QList<double>{};
    QTest::newRow("past the screen, off the centre line") << Traces{offCentre, square} << QList<double>{};
    QTest::newRow("flat, past the screen") << Traces{std::vector<std::int16_t>(4000, 5000)} << QList<double>{};
    QTest::newRow("in volts, each on its screen") << Traces{sine, square} << QList<double>{1.0, 2.0};
    QTest::newRow("in volts, small scales") << Traces{sine, square} << QList<double>{0.5, 0.005};
    QTest::newRow("in volts, past the screen") << Traces{wave(100, 1000), square} << QList<double>{1.0, 2.0};
}

void TestLiveView::screenValuesAxis()
{
    // Eight divisions up, by definition: the scope's own screen, 25 counts
    // a division from the centre line (in volts the largest volts per
    // division shown), when every sample is on it; otherwise the smallest
    // step of 1, 2 or 5 times a power of ten, a count (of the largest scale)
    // at least, whose eight divisions, centred on the multiple of the step
    // nearest the traces' middle, hold them.
    QFETCH(Traces, traces);
    QFETCH(QList<double>, scales);
    const bool volts = !scales.isEmpty();
    PollRig rig;
    if (volts)
        rig.exchange("*lrn?", scaleSettings(scales.value(0), scales.value(1)));
    for (qsizetype i = 0; i < traces.size(); ++i) {
        const int channel = int(i) + 1;
        rig.exchange(channel == 1 ? ":acq1:mem" : ":acq2:mem", waveformBlock(k2_5us, std::uint8_t(channel), {0, 0, 0}, traces[i]));
    }
    ScopeScreen screen;
    for (const LoggedWaveform& block : blocksOf(rig.log.text))
        screen.blocks.push_back(std::make_shared<const LoggedWaveform>(block));
    QCOMPARE(screen.blocks.size(), std::size_t(traces.size()));
    screen.unit = volts ? SampleUnit::Volts : SampleUnit::Counts;
    const ScopeScreen::Axis up = screen.axes(screen.layout(QRect(0, 0, 1000, 600))).up;

    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    double screenStep = 0;
    for (qsizetype i = 0; i < traces.size(); ++i) {
        const double scale = volts ? scales[i] : 25.0;
        screenStep = std::max(screenStep, scale);
        for (const std::int16_t count : traces[i]) {
            low = std::min(low, count / 25.0 * scale);
            high = std::max(high, count / 25.0 * scale);
        }
    }
    double step = screenStep;
    double centre = 0;
    if (low < -4 * screenStep || high > 4 * screenStep) {
        step = 0;
        for (int power = -6; power < 12 && step == 0; ++power) {
            for (const double mantissa : {1.0, 2.0, 5.0}) {
                const double candidate = mantissa * std::pow(10.0, power);
                if (candidate < screenStep / 25 * (1 - 1e-9))
                    continue;
                const double middle = std::round((low + high) / 2 / candidate) * candidate;
                if (middle - 4 * candidate <= low && high <= middle + 4 * candidate) {
                    step = candidate;
                    centre = middle;
                    break;
                }
            }
        }
    }
    const double slack = 1e-9 * step;
    QVERIFY2(std::abs(up.step - step) <= slack, qPrintable(QStringLiteral("%1 against %2").arg(up.step).arg(step)));
    QVERIFY2(std::abs(up.low - (centre - 4 * step)) <= slack && std::abs(up.high - (centre + 4 * step)) <= slack,
             qPrintable(QStringLiteral("%1 to %2").arg(up.low).arg(up.high)));
    // A line at every division, each labelled with its value.
    QCOMPARE(up.ticks.size(), std::size_t(ScopeScreen::kDivisionsUp + 1));
    for (std::size_t i = 0; i < up.ticks.size(); ++i) {
        const double value = centre + (double(i) - 4) * step;
        QVERIFY(std::abs(up.ticks[i] - value) <= slack);
        const QString label = up.labels.value(qsizetype(i));
        QCOMPARE(label.endsWith(" V"), volts);
        QVERIFY2(std::abs(label.split(' ').first().toDouble() - value) <= slack, qPrintable(label));
    }
}

void TestLiveView::feedSplitAnywhere_data()
{
    QTest::addColumn<bool>("file");
    QTest::addColumn<QByteArray>("splitAt");  // the text before which the awkward bytes lie
    QTest::addColumn<int>("offsetInto");      // how far into that text the split falls
    QTest::addColumn<bool>("endsInLastBlock"); // the stream ends inside the last block's line " 1234,"
    for (const bool file : {true, false}) {
        const char* source = file ? "file" : "stream";
        QTest::addRow("%s: inside a sample line", source) << file << QByteArray(" 1234,") << 3 << false;
        QTest::addRow("%s: between the header and the data", source) << file << QByteArray("\r\n 0,") << 1 << false;
        QTest::addRow("%s: inside the header", source) << file << QByteArray(" ch: 2 ") << 2 << false;
        QTest::addRow("%s: inside the last sample line", source) << file << QByteArray(" 3999,") << 4 << false;
    }
    // A stream that ends mid-block: that block is shown as far as it came.
    QTest::addRow("stream: ends inside the last block") << false << QByteArray(" 1234,") << 3 << true;
}

void TestLiveView::feedSplitAnywhere()
{
    QFETCH(bool, file);
    QFETCH(QByteArray, splitAt);
    QFETCH(int, offsetInto);
    QFETCH(bool, endsInLastBlock);
    TestEnv env;
    QByteArray log = alternatingLog(3);
    // The second block's text: the split falls there, byte by byte around it.
    const qsizetype secondHeader = log.indexOf("# ", log.indexOf("# ") + 1);
    const qsizetype split = log.indexOf(splitAt, secondHeader - 2) + offsetInto;
    const qsizetype thirdStart = log.lastIndexOf("Polled At:");
    QVERIFY(split > secondHeader - 4 && split < thirdStart);

    LogWriter writer(file, QDir(env.workDir()).filePath("scope.csv"));
    LiveModel model(2);
    LiveFeed feed(writer.follower(), model);
    QSignalSpy warned(&feed, &LiveFeed::warned);
    QSignalSpy arrived(&writer.follower(), &LogFollower::arrived);
    writer.follower().start();
    qsizetype written = 0;
    auto writeUpTo = [&](qsizetype end, bool byteByByte) {
        while (written < end) {
            // Pieces a pipe takes whole while nobody reads it.
            const qsizetype piece = byteByByte ? 1 : std::min<qsizetype>(end - written, 4096);
            if (!writer.write(QByteArrayView(log).sliced(written, piece)))
                return false;
            written += piece;
            if (!QTest::qWaitFor([&] { return arrivedText(arrived).size() == written; }))
                return false;
        }
        return true;
    };

    QVERIFY(writeUpTo(split - 10, false));
    QCOMPARE(model.blocksRead(), 1);
    QVERIFY(writeUpTo(split + 3, true));
    QCOMPARE(model.blocksRead(), 1);
    // The block is there as soon as its last line is, before the next begins.
    QVERIFY(writeUpTo(thirdStart, false));
    QCOMPARE(model.blocksRead(), 2);
    QCOMPARE(shownAmplitudes(model), (QList<int>{102, 101}));
    if (endsInLastBlock) {
        const qsizetype cut = log.indexOf(" 1234,", thirdStart) + 8;
        log.truncate(cut);
        QVERIFY(writeUpTo(log.size(), false));
        QCOMPARE(model.blocksRead(), 2);
        writer.close();
        QTRY_COMPARE(model.blocksRead(), 3);
        QCOMPARE(model.shown().front()->samples.size(), std::size_t(1234));
        QCOMPARE(warned.size(), 1);
        QCOMPARE(warned.at(0).at(0).toString(),
                 QStringLiteral("standard input, line %1: line cut short; block 3 ends before it").arg(log.count('\n') + 1));
        return;
    }
    QVERIFY(writeUpTo(log.size(), false));
    QCOMPARE(model.blocksRead(), 3);
    // Newest per channel, and no more kept than asked.
    QCOMPARE(shownAmplitudes(model), (QList<int>{103, 102}));
    QCOMPARE(model.decodedCount(), 2);
    QCOMPARE(warned.size(), 0);
}

void TestLiveView::feedReloadsAReplacedFile()
{
    TestEnv env;
    const QString path = QDir(env.workDir()).filePath("scope.csv");
    QVERIFY(writeFileBytes(path, alternatingLog(4, 1, scaleSettings(0.5, 2))));
    FileFollower follower(path);
    LiveModel model(2);
    LiveFeed feed(follower, model);
    QSignalSpy warned(&feed, &LiveFeed::warned);
    follower.start();
    QTRY_COMPARE(model.blocksRead(), 4);
    // Back to block 1, which is no longer kept decoded: read again from the file.
    for (int i = 0; i < 3; ++i)
        model.stepBack();
    QTRY_COMPARE(shownAmplitudes(model), (QList<int>{101}));
    QCOMPARE(shownNumber(model), 1);
    QCOMPARE(model.shown().front()->command, QByteArray(":acq1:mem"));
    // Its scale, logged before it, is still its own.
    QCOMPARE(model.shown().front()->voltsPerDivision, std::optional(0.5));
    model.stepForward();

    // Saved again with more blocks and a damaged one: reloaded, the view
    // stays on block 2, and the damaged block is named.
    QByteArray replaced = alternatingLog(6);
    const qsizetype fifth = replaced.indexOf(" 7,105", replaced.indexOf("# ", replaced.lastIndexOf(":acq1:mem")));
    replaced.replace(fifth, 6, " 7,1x5");
    QVERIFY(writeFileBytes(path + ".new", replaced));
    QVERIFY(::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()) == 0);
    QTRY_COMPARE(model.blocksRead(), 5);
    QTRY_COMPARE(shownNumber(model), 2);
    QCOMPARE(warned.size(), 1);
    QVERIFY2(warned.at(0).at(0).toString().startsWith(path + ", line "), qPrintable(warned.at(0).at(0).toString()));
    QVERIFY(warned.at(0).at(0).toString().endsWith("; block 5 skipped"));
    model.follow();
    QCOMPARE(shownNumber(model), 6);
}

// A live view on a pipe the test writes into.
struct WindowRig {
    WindowRig()
    {
        int fds[2] = {-1, -1};
        if (::pipe(fds) == 0) {
            readEnd = fds[0];
            writeEnd = fds[1];
        }
        window = std::make_unique<LiveWindow>(std::make_unique<StreamFollower>(readEnd));
        window->resize(900, 560);
        window->show();
        window->start();
    }
    ~WindowRig()
    {
        window.reset();
        ::close(readEnd);
        if (writeEnd >= 0)
            ::close(writeEnd);
    }
    // Writes all of `bytes`, letting the window read while the pipe is full.
    bool write(const QByteArray& bytes)
    {
        ::fcntl(writeEnd, F_SETFL, ::fcntl(writeEnd, F_GETFL) | O_NONBLOCK);
        qsizetype done = 0;
        return QTest::qWaitFor(
            [&] {
                while (done < bytes.size()) {
                    const ssize_t n = ::write(writeEnd, bytes.data() + done, std::size_t(bytes.size() - done));
                    if (n <= 0)
                        return false;
                    done += n;
                }
                return true;
            },
            20000);
    }

    int readEnd = -1;
    int writeEnd = -1;
    std::unique_ptr<LiveWindow> window;
};

void TestLiveView::windowCountsStepsAndFollows()
{
    TestEnv env;
    WindowRig rig;
    LiveWindow& window = *rig.window;
    QCOMPARE(window.windowTitle(), QStringLiteral("velmorit-plot \u2014 standard input \u2014 0 blocks"));
    const QByteArray log = alternatingLog(3);
    const qsizetype third = log.lastIndexOf("Polled At:");
    QVERIFY(rig.write(log.left(third)));
    QTRY_COMPARE(window.windowTitle(), QStringLiteral("velmorit-plot \u2014 standard input \u2014 2 blocks"));
    QVERIFY(window.statusText().contains("block 2   "));
    QVERIFY(window.statusText().contains("4000 of 4000 samples   2 blocks read   following"));

    const QRect area = window.screen().plotArea().adjusted(2, 2, -2, -2);
    QImage image = window.grab().toImage();
    QVERIFY(hasColour(image, area, ScopeScreen::channelColour(1)));
    QVERIFY(hasColour(image, area, ScopeScreen::channelColour(2)));

    // Left steps back, to block 1 and channel 1 alone; a new block leaves
    // the view there; End follows the newest again.
    QTest::keyClick(&window.screen(), Qt::Key_Left);
    QVERIFY(window.statusText().startsWith("block 1   "));
    QVERIFY(window.statusText().contains("stepped back (End follows)"));
    image = window.grab().toImage();
    QVERIFY(hasColour(image, area, ScopeScreen::channelColour(1)));
    QVERIFY(!hasColour(image, area, ScopeScreen::channelColour(2)));
    QVERIFY(rig.write(log.mid(third)));
    QTRY_COMPARE(window.windowTitle(), QStringLiteral("velmorit-plot \u2014 standard input \u2014 3 blocks"));
    QVERIFY(window.statusText().startsWith("block 1   "));
    QTest::keyClick(&window.screen(), Qt::Key_Right);
    QVERIFY(window.statusText().startsWith("block 2   "));
    QTest::keyClick(&window.screen(), Qt::Key_End);
    QVERIFY(window.statusText().startsWith("block 3   "));
    QVERIFY(window.statusText().contains("following"));
    image = window.grab().toImage();
    QVERIFY(hasColour(image, area, ScopeScreen::channelColour(2)));

    // Past the 200 blocks kept decoded, the title still counts every one.
    const QByteArray pair = alternatingLog(2, 4);
    QVERIFY(rig.write(pair.repeated(100) + log.left(third)));
    QTRY_COMPARE(window.windowTitle(), QStringLiteral("velmorit-plot \u2014 standard input \u2014 205 blocks"));
    QVERIFY(window.statusText().contains("205 blocks read   following   older blocks are not kept"));
    QVERIFY(window.statusText().startsWith("block 205   "));

    // The end of the stream is said; Ctrl+Q closes.
    ::close(rig.writeEnd);
    rig.writeEnd = -1;
    QTRY_VERIFY(window.statusText().contains("end of standard input"));
    QTest::keyClick(&window.screen(), Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!window.isVisible());
}

void TestLiveView::windowSavesWhatIsShown()
{
    TestEnv env;
    WindowRig rig;
    LiveWindow& window = *rig.window;
    QVERIFY(rig.write(alternatingLog(3)));
    QTRY_COMPARE(window.model().blocksRead(), 3);
    QStringList asked;
    QString answer;
    window.setSaveChooser([&](const QString&, const QString& proposed, const QString&) {
        asked << proposed;
        return answer;
    });
    QSignalSpy exported(&window, &LiveWindow::exported);

    // Ctrl+S: the screen as shown, both channels, at the screen's size.
    answer = QDir(env.workDir()).filePath("shown.png");
    QTest::keyClick(&window.screen(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(asked, QStringList{"waveforms.png"});
    QVERIFY(exported.wait(20000));
    QCOMPARE(exported.last().at(0).toString(), QString());
    const QImage saved(answer);
    QCOMPARE(saved.size(), window.screen().size());
    const QRect area = window.screen().plotArea().adjusted(2, 2, -2, -2);
    QVERIFY(hasColour(saved, area, ScopeScreen::channelColour(1)));
    QVERIFY(hasColour(saved, area, ScopeScreen::channelColour(2)));
    QVERIFY(window.statusText().contains("saved " + answer));

    // Ctrl+E: the two shown blocks as the batch table writes them.
    answer = QDir(env.workDir()).filePath("shown.csv");
    QTest::keyClick(&window.screen(), Qt::Key_E, Qt::ControlModifier);
    QVERIFY(exported.wait(20000));
    const QByteArray table = readFileBytes(answer);
    const QByteArray header = table.left(table.indexOf("\r\n"));
    QCOMPARE(header.count("block 3 :acq1:mem channel 1"), 2);
    QCOMPARE(header.count("block 2 :acq2:mem channel 2"), 2);
    QCOMPARE(table.count("\r\n"), 4001);

    // Cancelled: nothing written. A folder that is not there: said, whole.
    answer.clear();
    QTest::keyClick(&window.screen(), Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(asked.size(), 3);
    const QString missing = QDir(env.workDir()).filePath("missing/t.csv");
    window.saveTable(missing);
    QVERIFY(exported.wait(20000));
    const QString error = exported.last().at(0).toString();
    QVERIFY2(error.startsWith("cannot write " + missing + ": "), qPrintable(error));
    QVERIFY(window.statusLines().last().endsWith(error));

    // Through a FIFO: the window goes on while the export waits for its
    // reader, and the picture goes out whole once one comes.
    const QString fifo = QDir(env.workDir()).filePath("picture.fifo");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int before = int(exported.size());
    window.savePicture(fifo);
    QTest::keyClick(&window.screen(), Qt::Key_Left);
    QVERIFY(window.statusText().startsWith("block 2   "));
    QCOMPARE(int(exported.size()), before);
    QFile reader(fifo);
    QVERIFY(reader.open(QIODevice::ReadOnly));
    QByteArray png;
    QVERIFY(QTest::qWaitFor([&] {
        png += reader.readAll();
        return exported.size() > before;
    }, 20000));
    png += reader.readAll();
    QCOMPARE(exported.last().at(0).toString(), QString());
    QVERIFY(png.startsWith("\x89PNG"));
    QCOMPARE(QImage::fromData(png).size(), window.screen().size());

    // The view ending while an export still waits does not wait for it,
    // and does not claim it was written.
    window.saveTable(fifo);
    QVERIFY(!window.finishExports(50));
    QFile late(fifo);
    QVERIFY(late.open(QIODevice::ReadOnly));
    late.readAll();
}

void TestLiveView::windowKeepsTheLogItFollows()
{
    // Ctrl+S or Ctrl+E with the followed log's name, answered Yes in the
    // dialog, would take the log from a capture still writing it.
    TestEnv env;
    const QString path = QDir(env.workDir()).filePath("scope.csv");
    const QByteArray log = alternatingLog(2);
    QVERIFY(writeFileBytes(path, log));
    QVERIFY(QFile::link(path, QDir(env.workDir()).filePath("link.csv")));
    LiveWindow window(std::make_unique<FileFollower>(path));
    window.start();
    QTRY_COMPARE(window.model().blocksRead(), 2);
    QSignalSpy exported(&window, &LiveWindow::exported);
    for (const QString& name : {path, QDir(env.workDir()).filePath("link.csv")}) {
        window.saveTable(name);
        window.savePicture(name);
    }
    QTRY_COMPARE(exported.size(), 4);
    for (const QList<QVariant>& call : exported)
        QVERIFY2(call.at(0).toString().endsWith(" is the log itself; choose another output"), qPrintable(call.at(0).toString()));
    QCOMPARE(readFileBytes(path), log);
    QVERIFY(window.statusText().contains("link.csv is the log itself; choose another output"));
}

void TestLiveView::windowStartsOverOnARewrite_data()
{
    // A 4-block log copied over a 3-block one, in place (`cp`), the inode
    // kept. Both start with the same block, and so the same first KiB, or
    // the new one's first block is another; the old log's end falls inside
    // the new one's last block, so that reading on from there would find no
    // fourth block.
    QTest::addColumn<bool>("sameStart");
    QTest::newRow("its first KiB the same") << true;
    QTest::newRow("its first bytes changed") << false;
}

void TestLiveView::windowStartsOverOnARewrite()
{
    QFETCH(bool, sameStart);
    TestEnv env;
    const QString path = QDir(env.workDir()).filePath("scope.csv");
    const std::vector<std::int16_t> zeros(4000, 0);
    const std::vector<std::int16_t> wide(4000, -1000);
    const auto logOf = [](const std::vector<std::vector<std::int16_t>>& blocks) {
        PollRig rig;
        for (const auto& samples : blocks)
            rig.exchange(":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, samples));
        return rig.log.text;
    };
    const QByteArray old = logOf({zeros, wide, wide});
    const QByteArray rewritten = logOf({sameStart ? zeros : std::vector<std::int16_t>(4000, 1), zeros, zeros, zeros});
    QCOMPARE(rewritten.left(1024) == old.left(1024), sameStart);
    QVERIFY(rewritten.lastIndexOf(":acq1:mem") < old.size() && old.size() < rewritten.size());

    QVERIFY(writeFileBytes(path, old));
    LiveWindow window(std::make_unique<FileFollower>(path));
    window.start();
    QTRY_COMPARE(window.windowTitle(), QStringLiteral("velmorit-plot \u2014 scope.csv \u2014 3 blocks"));
    QVERIFY(writeFileBytes(path, rewritten));
    QTRY_COMPARE(window.windowTitle(), QStringLiteral("velmorit-plot \u2014 scope.csv \u2014 4 blocks"));
    QCOMPARE(shownNumber(window.model()), 4);
    QCOMPARE(shownAmplitudes(window.model()), QList<int>{0});
}

void TestLiveView::windowSaysWhatIsWrongWithTheLog_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QString>("said");  // in the status line, after "standard input"
    QByteArray crOnly = alternatingLog(1);
    crOnly.replace("\r\n", "\r");
    QTest::newRow("lines that end in CR alone")
        << crOnly.left(4000) << ": its lines seem to end in CR alone; lines must end in CR LF or LF";
    QTest::newRow("a line longer than any log line")
        << QByteArray(100000, 'x') + "\r\n" + QByteArray(100000, 'y') + "\r\n" + alternatingLog(1)
        << ", line 1: line longer than 65536 bytes, read as damage: only its first 65536 bytes are kept "
           "(later long lines are not named)";
}

void TestLiveView::windowSaysWhatIsWrongWithTheLog()
{
    QFETCH(QByteArray, log);
    QFETCH(QString, said);
    TestEnv env;
    WindowRig rig;
    QVERIFY(rig.write(log));
    QTRY_VERIFY(rig.window->statusText().contains("standard input" + said));
}

void TestLiveView::windowShowsEachChannelsFigures_data()
{
    QTest::addColumn<QString>("first");   // channel 1's shape
    QTest::addColumn<QString>("second");  // channel 2's
    QTest::addColumn<std::uint32_t>("interval");
    QTest::addColumn<double>("scale1");   // volts per division logged before the blocks; 0 for none
    QTest::addColumn<double>("scale2");
    QTest::addColumn<bool>("volts");      // V pressed
    QTest::addColumn<QString>("note");    // said instead of volts
    const std::uint32_t noTimeAxis = 0x7F800000u;  // "+Inf"
    QTest::newRow("sine and square") << "sine" << "square" << k2_5us << 0.2 << 5.0 << false << "";
    QTest::newRow("sine and square in volts") << "sine" << "square" << k2_5us << 0.2 << 5.0 << true << "";
    QTest::newRow("a small mean beside a large peak to peak, in volts")
        << "small mean" << "square" << k2_5us << 1.0 << 5.0 << true << "";
    QTest::newRow("flat and square") << "flat" << "square" << k2_5us << 0.0 << 0.0 << false << "";
    QTest::newRow("1 ms square and nearly flat") << "1 ms square" << "nearly flat" << k2_5us << 0.0 << 0.0 << false << "";
    // In counts the mean is shown to a tenth, however wide the block.
    QTest::newRow("a small mean beside a large peak to peak")
        << "wide, mean 0.4" << "square" << k2_5us << 0.0 << 0.0 << false << "";
    QTest::newRow("no time axis") << "sine" << "square" << noTimeAxis << 0.0 << 0.0 << false << "";
    const QString note = "block %1 (channel %2) has no volts per division; a \"*lrn?\" reply logged before it "
                         "gives the scale (:CHANnel%2:SCALe); shown in counts";
    QTest::newRow("volts asked, no scale") << "sine" << "square" << k2_5us << 0.0 << 0.0 << true << note.arg(2).arg(2);
    QTest::newRow("volts asked, channel 1 without one") << "sine" << "square" << k2_5us << 0.0 << 5.0 << true
                                                        << note.arg(1).arg(1);
}

void TestLiveView::windowShowsEachChannelsFigures()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(std::uint32_t, interval);
    QFETCH(double, scale1);
    QFETCH(double, scale2);
    QFETCH(bool, volts);
    QFETCH(QString, note);
    TestEnv env;
    WindowRig rig;
    LiveWindow& window = *rig.window;
    const auto [samples1, period1] = shape(first);
    const auto [samples2, period2] = shape(second);
    const bool scaled = scale1 > 0 || scale2 > 0;
    QVERIFY(rig.write(twoChannelLog(samples1, samples2, interval, scaled ? scaleSettings(scale1, scale2) : QByteArray())));
    QTRY_COMPARE(window.model().blocksRead(), 2);
    if (volts)
        QTest::keyClick(&window.screen(), Qt::Key_V);
    const bool inVolts = volts && note.isEmpty();
    const double dt = std::bit_cast<float>(interval);
    const bool timeAxis = std::isfinite(dt);

    for (const auto& [channel, samples, period, scale] :
         {std::tuple{1, samples1, period1, scale1}, std::tuple{2, samples2, period2, scale2}}) {
        const QString line = channelLine(window.statusLines(), channel);
        QVERIFY2(!line.isEmpty(), qPrintable(window.statusLines().join('\n')));
        // By definition, over the samples, in volts counts / 25 × the scale.
        std::vector<double> x;
        for (const std::int16_t count : samples)
            x.push_back(inVolts ? count / 25.0 * scale : count);
        const auto [low, high] = std::minmax_element(x.begin(), x.end());
        double sum = 0;
        double squares = 0;
        for (const double v : x) {
            sum += v;
            squares += v * v;
        }
        const std::optional<double> expectedPeriod = period > 0 && timeAxis ? std::optional(period * dt) : std::nullopt;
        const std::optional<double> expectedFrequency = expectedPeriod ? std::optional(1 / *expectedPeriod) : std::nullopt;
        const QString valueUnit = inVolts ? "V" : "counts";
        struct Expected {
            QString name;
            std::optional<double> value;
            QString unit;
            double tolerance;  // of what is shown: four significant figures, or counts to a tenth
        };
        const double counts = inVolts ? 0 : 0.05 + 1e-9;
        // A mean in volts that four figures of the peak to peak cannot
        // show, below half a unit of its fourth figure, reads 0.
        double mean = sum / double(x.size());
        const bool meanShownAsZero = inVolts && *high > *low
            && std::abs(mean) < std::pow(10.0, std::floor(std::log10(*high - *low)) - 3) / 2;
        if (meanShownAsZero)
            mean = 0;
        for (const Expected& e : {Expected{"frequency", expectedFrequency, "Hz", 0}, Expected{"period", expectedPeriod, "s", 0},
                                  Expected{"peak to peak", *high - *low, valueUnit, inVolts ? 0 : 1e-9},
                                  Expected{"mean", mean, valueUnit, counts},
                                  Expected{"RMS", std::sqrt(squares / double(x.size())), valueUnit, counts}}) {
            QString unit;
            const std::optional<double> got = figureOf(line, e.name, &unit);
            QVERIFY2(got.has_value() == e.value.has_value(), qPrintable(e.name + " in " + line));
            if (!got)
                continue;
            QCOMPARE(unit, e.unit);
            // Written as read: no "-0.0", and a prefix that suits the
            // value ("1 ms", not "1000 µs").
            const QRegularExpressionMatch shown =
                QRegularExpression(QRegularExpression::escape(e.name) + " (\\S+) (\\S+)").match(line);
            QVERIFY2(shown.captured(1) != "-0.0" && shown.captured(1) != "-0", qPrintable(line));
            if (e.name == "mean" && meanShownAsZero)
                QCOMPARE(shown.captured(1), "0");
            if (shown.captured(2) != "counts" && shown.captured(2) != "V")
                QVERIFY2(std::abs(shown.captured(1).toDouble()) < 1000, qPrintable(line));
            const double tolerance = std::max(e.tolerance, 5e-4 * std::abs(*e.value));
            QVERIFY2(std::abs(*got - *e.value) <= tolerance,
                     qPrintable(QStringLiteral("%1: %2 against %3 in %4").arg(e.name).arg(*got, 0, 'g', 12).arg(*e.value, 0, 'g', 12).arg(line)));
        }
    }
    // The values up and the pointer's read-out in the same unit: channel
    // 2's sample 10, by the screen's axes.
    const ScopeScreen shown = window.screen().screen();
    const ScopeScreen::Layout layout = shown.layout(window.screen().rect());
    const ScopeScreen::Axes axes = shown.axes(layout);
    for (const QString& label : axes.up.labels)
        QCOMPARE(label.endsWith(" V"), inVolts);
    const double sample10 = inVolts ? samples2[10] / 25.0 * scale2 : samples2[10];
    const QPointF at(axes.toX(layout.area, 10 * (timeAxis ? dt : 1.0)), axes.toY(layout.area, sample10));
    QMouseEvent move(QEvent::MouseMove, at, window.screen().mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window.screen(), &move);
    const QStringList readOut = window.screen().hoverText().split("   ");
    QVERIFY2(readOut.size() == 3 && readOut[0] == "channel 2" && readOut[1].contains("sample 10"),
             qPrintable(window.screen().hoverText()));
    QCOMPARE(readOut[2].endsWith(" V"), inVolts);
    QVERIFY2(std::abs(readOut[2].split(' ').first().toDouble() - sample10) <= 5e-4 * std::abs(sample10),
             qPrintable(readOut[2]));
    QCOMPARE(window.statusText().contains("has no volts per division"), !note.isEmpty());
    if (!note.isEmpty())
        QVERIFY2(window.statusText().contains(note), qPrintable(window.statusText()));
    // V again: counts.
    if (volts) {
        QTest::keyClick(&window.screen(), Qt::Key_V);
        QVERIFY(channelLine(window.statusLines(), 1).endsWith(" counts"));
        QVERIFY(!window.statusText().contains("has no volts per division"));
    }
}

void TestLiveView::windowShowsTheSpectra()
{
    TestEnv env;
    WindowRig rig;
    LiveWindow& window = *rig.window;
    // Channel 1 at bin 1000 of 4000 (100 kHz at 2.5 µs), channel 2 at bin 1500.
    const std::vector<std::int16_t> samples1 = sineSamples(4, 1000);
    const std::vector<std::int16_t> samples2 = sineSamples(4000.0 / 1500, 300);
    QVERIFY(rig.write(twoChannelLog(samples1, samples2)));
    QTRY_COMPARE(window.model().blocksRead(), 2);
    QTest::keyClick(&window.screen(), Qt::Key_F);
    QVERIFY(window.screen().spectraShown());

    LiveScreen& screen = window.screen();
    const ScopeScreen shown = screen.screen();
    const ScopeScreen::Layout layout = shown.layout(screen.rect());
    const ScopeScreen::Axes axes = shown.axes(layout);
    const QRect& area = layout.area;
    const QImage image = shownOn(screen);
    const double dt = std::bit_cast<float>(k2_5us);
    double loudest = 0;
    for (const auto& [channel, samples] : {std::pair{1, samples1}, std::pair{2, samples2}}) {
        // The peak by the definition: the largest bin but DC of a direct DFT.
        const std::vector<double> amplitude = hannSpectrumOf(samples);
        const std::size_t peak = std::size_t(std::max_element(amplitude.begin() + 1, amplitude.end()) - amplitude.begin());
        const double hertz = double(peak) / (4000 * dt);
        const double level = 20 * std::log10(amplitude[peak]);
        loudest = std::max(loudest, level);

        // Said in the channel's line...
        const QString line = channelLine(window.statusLines(), channel);
        const QRegularExpressionMatch said =
            QRegularExpression("hann window   peak (\\S+) (\\S+), (\\S+) dB$").match(line);
        QVERIFY2(said.hasMatch(), qPrintable(line));
        const double factor = said.captured(2) == "kHz" ? 1e3 : said.captured(2) == "MHz" ? 1e6 : 1;
        QVERIFY2(std::abs(said.captured(1).toDouble() * factor - hertz) <= 5e-4 * hertz, qPrintable(line));
        QVERIFY2(std::abs(said.captured(3).toDouble() - level) <= 0.05 + 1e-9, qPrintable(line));

        // ...drawn there: the channel's highest pixel is the peak's, by
        // the screen's axes (the legend, at the top left, aside)...
        const QColor colour = ScopeScreen::channelColour(channel);
        QPoint top(-1, -1);
        for (int y = area.top(); y <= area.bottom() && top.y() < 0; ++y) {
            for (int x = area.left() + 200; x <= area.right(); ++x) {
                if (image.pixelColor(x, y) == colour) {
                    top = QPoint(x, y);
                    break;
                }
            }
        }
        const QPointF expected(axes.toX(area, hertz), axes.toY(area, level));
        QVERIFY2(std::abs(top.x() - expected.x()) <= 2 && std::abs(top.y() - expected.y()) <= 2,
                 qPrintable(QStringLiteral("channel %1 peaks at (%2, %3), not at (%4, %5)")
                                .arg(channel).arg(top.x()).arg(top.y()).arg(expected.x()).arg(expected.y())));

        // ...and read out there in hertz and dB.
        QMouseEvent move(QEvent::MouseMove, expected, screen.mapToGlobal(expected), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&screen, &move);
        const QRegularExpressionMatch readOut =
            QRegularExpression(QStringLiteral("^channel %1   (\\S+) (\\S+) \\(bin (\\d+)\\)   (\\S+) dB$").arg(channel))
                .match(screen.hoverText());
        QVERIFY2(readOut.hasMatch(), qPrintable(screen.hoverText()));
        QCOMPARE(readOut.captured(3).toULongLong(), qulonglong(peak));
        QCOMPARE(readOut.captured(2), QStringLiteral("kHz"));
        QVERIFY(std::abs(readOut.captured(1).toDouble() * 1e3 - hertz) <= 5e-4 * hertz);
        QVERIFY(std::abs(readOut.captured(4).toDouble() - level) <= 0.05 + 1e-9);
    }
    // Up, eight divisions of a 1-2-5 step, lines at its whole multiples,
    // the top the first at or above the first multiple of 10 dB at least
    // 1 dB above the loudest bin.
    const double top = std::ceil((loudest + 1) / 10) * 10;
    const double step = axes.up.step;
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    QVERIFY2(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 || std::abs(mantissa - 5) < 1e-9, qPrintable(QString::number(step)));
    QCOMPARE(axes.up.ticks.size(), std::size_t(ScopeScreen::kDivisionsUp + 1));
    QVERIFY(axes.up.high >= top && axes.up.high < top + step);
    for (std::size_t i = 0; i < axes.up.ticks.size(); ++i) {
        QVERIFY(std::abs(axes.up.ticks[i] / step - std::round(axes.up.ticks[i] / step)) < 1e-9);
        QCOMPARE(axes.up.labels.value(qsizetype(i)).toDouble(), axes.up.ticks[i]);
    }
    QVERIFY(axes.caption.endsWith("   dB re 1 count"));

    // F again: the waveforms.
    QTest::keyClick(&screen, Qt::Key_F);
    QCOMPARE(screen.screen().axes(screen.screen().layout(screen.rect())).caption, QStringLiteral("1 ms/div"));
    QVERIFY(!channelLine(window.statusLines(), 1).contains("hann window"));
}

void TestLiveView::windowExportsWhatIsShown_data()
{
    QTest::addColumn<bool>("spectra");  // F pressed
    QTest::addColumn<bool>("volts");    // V pressed
    QTest::addColumn<bool>("scaled");   // the log gives the scales
    QTest::addColumn<QStringList>("batch");  // velmorit-plot's options for the same table
    QTest::addColumn<bool>("cursors");  // C and Shift+C pressed
    QTest::newRow("waveforms") << false << false << true << QStringList{} << false;
    QTest::newRow("waveforms in volts") << false << true << true << QStringList{"--volts"} << false;
    QTest::newRow("spectra") << true << false << true << QStringList{"--spectrum"} << false;
    QTest::newRow("spectra in volts") << true << true << true << QStringList{"--spectrum", "--volts"} << false;
    QTest::newRow("spectra, volts asked for without a scale") << true << true << false << QStringList{"--spectrum"} << false;
    QTest::newRow("waveforms in volts, with cursors") << false << true << true << QStringList{"--volts"} << true;
    QTest::newRow("spectra, with cursors") << true << false << true << QStringList{"--spectrum"} << true;
}

void TestLiveView::windowExportsWhatIsShown()
{
    QFETCH(bool, spectra);
    QFETCH(bool, volts);
    QFETCH(bool, scaled);
    QFETCH(QStringList, batch);
    QFETCH(bool, cursors);
    TestEnv env;
    const QDir work(env.workDir());
    // Blocks 1 to 3, channels 1, 2, 1: the view shows 3 and 2.
    PollRig rig;
    if (scaled)
        rig.exchange("*lrn?", scaleSettings(0.5, 2));
    rig.exchange(":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, sineSamples(40, 900)));
    rig.exchange(":acq2:mem", waveformBlock(k2_5us, 2, {0, 0, 0}, shape("square").first));
    rig.exchange(":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, sineSamples(400.0 / 3, 1200)));
    QVERIFY(writeFileBytes(work.filePath("scope.csv"), rig.log.text));
    LiveWindow window(std::make_unique<FileFollower>(work.filePath("scope.csv")));
    window.start();
    QTRY_COMPARE(window.model().blocksRead(), 3);
    if (spectra)
        QTest::keyClick(&window.screen(), Qt::Key_F);
    if (volts)
        QTest::keyClick(&window.screen(), Qt::Key_V);
    if (cursors) {
        QTest::keyClick(&window.screen(), Qt::Key_C);
        QTest::keyClick(&window.screen(), Qt::Key_C, Qt::ShiftModifier);
    }
    if (cursors && spectra) {
        // On the tone (bin 30) and its neighbour: a bin of the noise floor
        // reads the rounding of the transform, not the block.
        ScopeScreen::Cursors onTone = window.screen().cursors();
        const double binWidth = 1 / (4000 * double(std::bit_cast<float>(k2_5us)));
        onTone.across = {29.8 * binWidth, 31.2 * binWidth};
        window.screen().setCursors(onTone);
    }
    const ScopeScreen::Cursors shownCursors = window.screen().cursors();
    const std::vector<std::int16_t> standing = window.screen().shownBlocks().front()->samples;
    QString proposed;
    window.setSaveChooser([&](const QString&, const QString& name, const QString&) {
        proposed = name;
        return work.filePath("shown.csv");
    });
    QSignalSpy exported(&window, &LiveWindow::exported);
    QTest::keyClick(&window.screen(), Qt::Key_E, Qt::ControlModifier);
    QVERIFY(exported.wait(20000));
    QCOMPARE(exported.last().at(0).toString(), QString());
    QCOMPARE(QFileInfo::exists(work.filePath("shown-cursors.csv")), cursors);
    if (cursors) {
        QVERIFY(window.statusText().contains("saved " + work.filePath("shown.csv") + " and " + work.filePath("shown-cursors.csv")));
        // Each value exact, as the README defines it: the cursors where they
        // stand, the standing block's level at the sample (or bin) nearest
        // each, and the differences.
        std::map<QString, std::pair<double, QString>> rows;
        const QStringList lines = QString::fromUtf8(readFileBytes(work.filePath("shown-cursors.csv"))).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), QStringLiteral("cursor,value,unit"));
        for (const QString& line : lines.mid(1)) {
            const QStringList cells = line.split(',');
            QCOMPARE(cells.size(), 3);
            rows[cells[0]] = {cells[1].toDouble(), cells[2]};
        }
        const double dt = std::bit_cast<float>(k2_5us);
        const double perCount = 0.5 / 25;  // channel 1's scale
        std::array<double, 2> levels{};
        for (std::size_t i = 0; i < 2; ++i) {
            if (spectra) {
                const std::vector<double> amplitudes = hannSpectrumOf(standing);
                const double bin = shownCursors.across[i] * 4000 * dt;
                levels[i] = 20 * std::log10(amplitudes[std::size_t(std::clamp(std::round(bin), 0.0, 2000.0))]);
            } else {
                const double index = shownCursors.across[i] / dt;
                const double nearest = index - std::floor(index) <= 0.5 ? std::floor(index) : std::floor(index) + 1;
                levels[i] = standing[std::size_t(std::clamp(nearest, 0.0, 3999.0))] * (volts ? perCount : 1);
            }
        }
        const QString a = spectra ? "f" : "t";
        const QString level = spectra ? "dB" : volts ? "V" : "counts";
        const QString delta = spectra ? QStringLiteral("\u0394dB") : QStringLiteral("\u0394V");
        const QString l = spectra ? "L" : "V";
        std::map<QString, std::pair<double, QString>> expected = {
            {a + "1", {shownCursors.across[0], spectra ? "Hz" : "s"}},
            {a + "2", {shownCursors.across[1], spectra ? "Hz" : "s"}},
            {"\u0394" + a, {shownCursors.across[1] - shownCursors.across[0], spectra ? "Hz" : "s"}},
            {"channel 1 at " + a + "1", {levels[0], level}},
            {"channel 1 at " + a + "2", {levels[1], level}},
            {"channel 1 " + delta, {levels[1] - levels[0], level}},
            {l + "1", {shownCursors.up[0], level}},
            {l + "2", {shownCursors.up[1], level}},
            {delta, {shownCursors.up[1] - shownCursors.up[0], level}},
        };
        if (!spectra)
            expected["1/\u0394t"] = {1 / (shownCursors.across[1] - shownCursors.across[0]), "Hz"};
        QCOMPARE(rows.size(), expected.size());
        for (const auto& [name, value] : expected) {
            QVERIFY2(rows.count(name), qPrintable(name));
            QCOMPARE(rows[name].second, value.second);
            QVERIFY2(std::abs(rows[name].first - value.first) <= 1e-9 * std::max(1.0, std::abs(value.first)),
                     qPrintable(QStringLiteral("%1: %2 against %3").arg(name).arg(rows[name].first).arg(value.first)));
        }
    }
    QCOMPARE(proposed, spectra ? QStringLiteral("spectrum.csv") : QStringLiteral("waveforms.csv"));

    // The batch's table of the same blocks, byte for byte.
    QProcess plot;
    plot.setWorkingDirectory(env.workDir());
    plot.start(QStringLiteral(VELMORIT_PLOT_BINARY), QStringList{"scope.csv", "--blocks", "2,3", "-o", "batch.csv"} + batch);
    QVERIFY(plot.waitForFinished(60000));
    QCOMPARE(plot.exitCode(), 0);
    const QByteArray table = readFileBytes(work.filePath("shown.csv"));
    QVERIFY(!table.isEmpty());
    QCOMPARE(table, readFileBytes(work.filePath("batch.csv")));
}

void TestLiveView::keysComeFromOneTable()
{
    // The README's list, item by item, its lines joined.
    QFile readme(QStringLiteral(VELMORIT_SOURCE_DIR "/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'));
    const qsizetype heading = lines.indexOf(QRegularExpression(QStringLiteral("The view's keys .*")));
    QVERIFY(heading >= 0);
    qsizetype at = heading + 1;
    while (at < lines.size() && !lines[at].startsWith(QStringLiteral("- ")))
        ++at;
    QStringList listed;
    for (; at < lines.size() && !lines[at].isEmpty(); ++at) {
        if (lines[at].startsWith(QStringLiteral("- ")))
            listed << lines[at];
        else
            listed.back() += QLatin1Char(' ') + lines[at].trimmed();
    }
    QCOMPARE(listed, liveKeysForReadme());

    // --help, from which help2man makes the man page, as one text.
    QProcess plot;
    plot.start(QStringLiteral(VELMORIT_PLOT_BINARY), {QStringLiteral("--help")});
    QVERIFY(plot.waitForFinished(20000));
    const QString help = QString::fromUtf8(plot.readAllStandardOutput()).simplified();
    QVERIFY2(help.contains(QStringLiteral("Keys: ") + liveKeysForHelp() + QLatin1Char('.')), qPrintable(help));
}

void TestLiveView::keysReachTheirRows()
{
    // No row shadows another: each key (Shift+Left beside Left) gives its own.
    for (const LiveKey& row : liveKeys()) {
        for (const QKeyCombination key : row.keys) {
            if (key.key() == Qt::Key_unknown)
                continue;
            const QKeyEvent event(QEvent::KeyPress, key.key(), key.keyboardModifiers());
            QCOMPARE(liveActionOf(event), std::optional(row.action));
        }
    }
    // "?" is typed with Shift on most layouts; a letter with Shift is another key.
    QCOMPARE(liveActionOf(QKeyEvent(QEvent::KeyPress, Qt::Key_Question, Qt::ShiftModifier)), std::optional(LiveAction::Help));
    QCOMPARE(liveActionOf(QKeyEvent(QEvent::KeyPress, Qt::Key_V, Qt::ShiftModifier)), std::nullopt);
    QCOMPARE(liveActionOf(QKeyEvent(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier)), std::nullopt);
}

void TestLiveView::windowShowsItsKeys()
{
    TestEnv env;
    WindowRig rig;
    LiveWindow& window = *rig.window;
    QVERIFY(rig.write(twoChannelLog(sineSamples(40, 80), sineSamples(80, 60))));
    QTRY_COMPARE(window.model().blocksRead(), 2);
    const QImage before = shownOn(window.screen());
    QTest::keyClick(&window.screen(), Qt::Key_Question, Qt::ShiftModifier);
    QVERIFY(window.screen().keysShown());
    QVERIFY(shownOn(window.screen()) != before);
    QTest::keyClick(&window.screen(), Qt::Key_F1);
    QVERIFY(!window.screen().keysShown());
    QCOMPARE(shownOn(window.screen()), before);
}

namespace {

// A ramp, -200 to 199 over each 400 samples: the sample at an index is
// known at a glance.
std::vector<std::int16_t> rampSamples()
{
    std::vector<std::int16_t> samples(4000);
    for (int i = 0; i < 4000; ++i)
        samples[std::size_t(i)] = std::int16_t(i % 400 - 200);
    return samples;
}

// The index nearest to `index` among 0..n-1, the earlier of two as near.
std::size_t nearestIndex(double index, std::size_t n)
{
    const double below = std::floor(index);
    const double chosen = index - below <= 0.5 ? below : below + 1;
    return std::size_t(std::clamp(chosen, 0.0, double(n - 1)));
}

} // namespace

void TestLiveView::cursorsReadWhereTheyStand_data()
{
    QTest::addColumn<bool>("volts");
    QTest::addColumn<bool>("spectrum");
    QTest::addColumn<double>("at1");  // in samples (bins with the spectrum)
    QTest::addColumn<double>("at2");
    QTest::addColumn<double>("level1");
    QTest::addColumn<double>("level2");
    // The second cursor halfway between two samples reads the earlier.
    QTest::newRow("counts") << false << false << 1000.4 << 2999.5 << -37.3 << 88.0;
    QTest::newRow("volts") << true << false << 399.6 << 12.2 << -1.35 << 2.5;
    QTest::newRow("the cursors crossed") << false << false << 3000.0 << 1000.0 << 10.0 << -10.0;
    QTest::newRow("spectrum") << false << true << 10.3 << 30.6 << -20.0 << 40.0;
    QTest::newRow("spectrum in volts") << true << true << 9.6 << 100.0 << -60.0 << -5.0;
    QTest::newRow("no time axis") << false << false << 1000.4 << 2999.5 << -37.3 << 88.0;
    QTest::newRow("spectrum, no time axis") << false << true << 10.3 << 30.6 << -20.0 << 40.0;
}

void TestLiveView::cursorsReadWhereTheyStand()
{
    QFETCH(bool, volts);
    QFETCH(bool, spectrum);
    QFETCH(double, at1);
    QFETCH(double, at2);
    QFETCH(double, level1);
    QFETCH(double, level2);
    TestEnv env;
    WindowRig rig;
    LiveWindow& window = *rig.window;
    const double voltsPerDivision = 0.5;
    const std::vector<std::int16_t> samples = rampSamples();
    const bool timed = !QByteArray(QTest::currentDataTag()).contains("no time axis");
    const std::uint32_t interval = timed ? k2_5us : 0x7F800000u /* +Inf */;
    QVERIFY(rig.write(twoChannelLog(samples, sineSamples(80, 60), interval, scaleSettings(voltsPerDivision, 0.2))));
    QTRY_COMPARE(window.model().blocksRead(), 2);
    QTest::keyClick(&window.screen(), Qt::Key_Left);  // to block 1: channel 1 first
    if (volts)
        QTest::keyClick(&window.screen(), Qt::Key_V);
    if (spectrum)
        QTest::keyClick(&window.screen(), Qt::Key_F);
    QTest::keyClick(&window.screen(), Qt::Key_C);
    QTest::keyClick(&window.screen(), Qt::Key_C, Qt::ShiftModifier);
    LiveScreen& screen = window.screen();
    QVERIFY(screen.cursors().acrossShown && screen.cursors().upShown);

    // Seconds and hertz, or samples and bins without a time axis.
    const double dt = timed ? std::bit_cast<float>(k2_5us) : 1;
    const double binWidth = timed ? 1 / (4000 * dt) : 1;
    const double step = spectrum ? binWidth : dt;
    ScopeScreen::Cursors cursors = screen.cursors();
    cursors.across = {at1 * step, at2 * step};
    cursors.up = {level1, level2};
    screen.setCursors(cursors);

    // By the definition: the level of the nearest sample, or bin, of the
    // block the view stands on.
    std::array<double, 2> expected{};
    const std::vector<double> amplitudes = spectrum ? hannSpectrumOf(samples) : std::vector<double>{};
    const double perCount = voltsPerDivision / 25;
    for (std::size_t i = 0; i < 2; ++i) {
        const double at = i == 0 ? at1 : at2;
        if (spectrum) {
            const double amplitude = amplitudes[nearestIndex(at, amplitudes.size())] * (volts ? perCount : 1);
            expected[i] = 20 * std::log10(amplitude);
        } else {
            expected[i] = samples[nearestIndex(at, samples.size())] * (volts ? perCount : 1);
        }
    }
    const ScopeScreen shown = screen.screen();
    const ScopeScreen::CursorReadings readings = shown.cursorReadings();
    QCOMPARE(readings.channel, 1);
    for (std::size_t i = 0; i < 2; ++i)
        QVERIFY2(std::abs(readings.levelAt[i] - expected[i]) <= 1e-9 * std::max(1.0, std::abs(expected[i])),
                 qPrintable(QStringLiteral("%1 against %2").arg(readings.levelAt[i]).arg(expected[i])));

    // The read-out as the README words it, to its figures.
    const QStringList readout = shown.cursorReadout();
    QCOMPARE(readout.size(), 3);
    const QString a = spectrum ? QStringLiteral("f") : QStringLiteral("t");
    const double t1 = at1 * step;
    const double t2 = at2 * step;
    auto near = [](std::optional<double> shown, double wanted, double tolerance) {
        return shown && std::abs(*shown - wanted) <= tolerance;
    };
    const auto fourFigures = [](double v) { return 5e-4 * std::abs(v) + 1e-300; };
    if (!timed) {
        const QString what = spectrum ? QStringLiteral("bin") : QStringLiteral("sample");
        QCOMPARE(readout[0], QStringLiteral("%1%2 %3 %4   %1%5 %3 %6   \u0394%1 %7 %3s")
                                 .arg(a, "1", what, QString::number(at1, 'f', 1), "2", QString::number(at2, 'f', 1),
                                      QString::number(at2 - at1, 'f', 1)));
    } else {
        QVERIFY2(near(figureOf(readout[0], a + "1"), t1, fourFigures(t1)), qPrintable(readout[0]));
        QVERIFY2(near(figureOf(readout[0], a + "2"), t2, fourFigures(t2)), qPrintable(readout[0]));
        QVERIFY2(near(figureOf(readout[0], QStringLiteral("\u0394") + a), t2 - t1, fourFigures(t2 - t1)), qPrintable(readout[0]));
        if (!spectrum)
            QVERIFY2(near(figureOf(readout[0], QStringLiteral("1/\u0394t")), 1 / (t2 - t1), fourFigures(1 / (t2 - t1))),
                     qPrintable(readout[0]));
        else
            QVERIFY(!readout[0].contains(QStringLiteral("1/")));
    }
    // Counts and dB to a tenth, volts to four figures.
    const auto levelTolerance = [&](double v) { return volts && !spectrum ? fourFigures(v) : 0.05 + 1e-9; };
    QVERIFY(readout[1].startsWith(QStringLiteral("channel 1   ")));
    QVERIFY2(near(figureOf(readout[1], "at " + a + "1"), expected[0], levelTolerance(expected[0])), qPrintable(readout[1]));
    QVERIFY2(near(figureOf(readout[1], "at " + a + "2"), expected[1], levelTolerance(expected[1])), qPrintable(readout[1]));
    const QString delta = QStringLiteral("\u0394") + (spectrum ? QStringLiteral("dB") : QStringLiteral("V"));
    const double levelDelta = expected[1] - expected[0];
    QVERIFY2(near(figureOf(readout[1], delta), levelDelta, levelTolerance(levelDelta)), qPrintable(readout[1]));
    const QString l = spectrum ? QStringLiteral("L") : QStringLiteral("V");
    QVERIFY2(near(figureOf(readout[2], l + "1"), level1, levelTolerance(level1)), qPrintable(readout[2]));
    QVERIFY2(near(figureOf(readout[2], l + "2"), level2, levelTolerance(level2)), qPrintable(readout[2]));
    QVERIFY2(near(figureOf(readout[2], delta), level2 - level1, levelTolerance(level2 - level1)), qPrintable(readout[2]));
    const QString unit = spectrum ? QStringLiteral(" dB") : volts ? QStringLiteral(" V") : QStringLiteral(" counts");
    QVERIFY2(readout[2].endsWith(unit), qPrintable(readout[2]));

    // A saved picture carries the cursors and their read-out: it is drawn
    // as the screen shows it, and differs from one without them.
    QImage with(screen.size(), QImage::Format_RGB32);
    {
        QPainter painter(&with);
        shown.paint(painter, with.rect());
    }
    ScopeScreen bare = shown;
    bare.cursors = {};
    QImage without(screen.size(), QImage::Format_RGB32);
    {
        QPainter painter(&without);
        bare.paint(painter, without.rect());
    }
    QVERIFY(with != without);
    QCOMPARE(shownOn(screen), with);

    // V again: the level cursors stay on their levels, in the other unit.
    if (volts) {
        QTest::keyClick(&screen, Qt::Key_V);
        const std::array<double, 2> counts = spectrum
            ? std::array{level1 - 20 * std::log10(perCount), level2 - 20 * std::log10(perCount)}
            : std::array{level1 / perCount, level2 / perCount};
        for (std::size_t i = 0; i < 2; ++i)
            QVERIFY(std::abs(screen.cursors().up[i] - counts[i]) <= 1e-9 * std::abs(counts[i]));
    }
}

void TestLiveView::cursorsMoveAndStayOnTheirInstants()
{
    TestEnv env;
    WindowRig rig;
    LiveWindow& window = *rig.window;
    const QByteArray log = alternatingLog(3);
    const qsizetype third = log.lastIndexOf("Polled At:");
    QVERIFY(rig.write(log.left(third)));
    QTRY_COMPARE(window.model().blocksRead(), 2);
    LiveScreen& screen = window.screen();
    QTest::keyClick(&screen, Qt::Key_C);
    QTest::keyClick(&screen, Qt::Key_C, Qt::ShiftModifier);

    // Shown at a quarter and three quarters of the axes.
    ScopeScreen shown = screen.screen();
    ScopeScreen::Layout layout = shown.layout(screen.rect());
    ScopeScreen::Axes axes = shown.axes(layout);
    const double width = axes.across.high - axes.across.low;
    QCOMPARE(screen.cursors().across[0], axes.across.low + width / 4);
    QCOMPARE(screen.cursors().across[1], axes.across.low + width * 3 / 4);
    const double height = axes.up.high - axes.up.low;
    QCOMPARE(screen.cursors().up[0], axes.up.low + height / 4);
    QCOMPARE(screen.cursors().up[1], axes.up.low + height * 3 / 4);

    // The arrows move the selected cursor by pixel columns and rows; with
    // the time cursors shown Left no longer steps back, PgUp does.
    const double column = width / layout.area.width();
    const double row = (axes.up.high - axes.up.low) / layout.area.height();
    const ScopeScreen::Cursors start = screen.cursors();
    QTest::keyClick(&screen, Qt::Key_Right);
    QTest::keyClick(&screen, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&screen, Qt::Key_Tab);
    QTest::keyClick(&screen, Qt::Key_Left);
    QTest::keyClick(&screen, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(&screen, Qt::Key_Down);
    QCOMPARE(screen.cursors().selected, 1);
    QVERIFY(std::abs(screen.cursors().across[0] - (start.across[0] + 11 * column)) < 1e-12 * width);
    QVERIFY(std::abs(screen.cursors().across[1] - (start.across[1] - column)) < 1e-12 * width);
    QVERIFY(std::abs(screen.cursors().up[1] - (start.up[1] + 9 * row)) < 1e-9);
    QCOMPARE(screen.cursors().up[0], start.up[0]);
    QCOMPARE(shownNumber(window.model()), 2);
    QTest::keyClick(&screen, Qt::Key_PageUp);
    QCOMPARE(shownNumber(window.model()), 1);
    QTest::keyClick(&screen, Qt::Key_PageDown);

    // A drag moves the cursor it takes, to the pointer's instant.
    const ScopeScreen::Cursors moved = screen.cursors();
    const QPoint from(qRound(axes.toX(layout.area, moved.across[0])), layout.area.center().y() + 17);
    const QPoint to(layout.area.left() + layout.area.width() / 10, from.y());
    QTest::mousePress(&screen, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(&screen, to);
    QTest::mouseRelease(&screen, Qt::LeftButton, Qt::NoModifier, to);
    QCOMPARE(screen.cursors().selected, 0);
    QCOMPARE(screen.cursors().across[0], axes.fromX(layout.area, to.x()));
    QCOMPARE(screen.viewStart(), 0.0);  // the view was not panned

    // Resized, zoomed and with a new block, the cursors stay on their
    // instants and levels, and are drawn where those now are.
    const ScopeScreen::Cursors kept = screen.cursors();
    window.resize(760, 520);
    QTRY_COMPARE(screen.width(), 760);
    QVERIFY(rig.write(log.mid(third)));
    QTRY_COMPARE(window.model().blocksRead(), 3);
    QWheelEvent wheel(QPointF(layout.area.center()), screen.mapToGlobal(QPointF(layout.area.center())), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&screen, &wheel);
    QVERIFY(screen.viewEnd() - screen.viewStart() < 1);
    QCOMPARE(screen.cursors(), kept);
    shown = screen.screen();
    layout = shown.layout(screen.rect());
    axes = shown.axes(layout);
    const QImage image = shownOn(screen);
    const int x = qRound(axes.toX(layout.area, kept.across[1]));
    const QRect where(x - 1, layout.area.top() + layout.area.height() / 2, 3, layout.area.height() / 4);
    QVERIFY(hasColour(image, where, QColor(0xFF, 0x8C, 0x40)));
}

void TestLiveView::wheelZoomsAroundThePointer_data()
{
    QTest::addColumn<bool>("spectrum");
    QTest::addColumn<double>("at");  // the pointer, as a share of the area's width
    QTest::addColumn<int>("notches");
    QTest::newRow("time, a quarter across") << false << 0.25 << 1;
    QTest::newRow("frequency, a quarter across") << true << 0.25 << 1;
    QTest::newRow("frequency, near the right, three notches") << true << 0.9 << 3;
}

void TestLiveView::wheelZoomsAroundThePointer()
{
    QFETCH(bool, spectrum);
    QFETCH(double, at);
    QFETCH(int, notches);
    TestEnv env;
    WindowRig rig;
    LiveWindow& window = *rig.window;
    QVERIFY(rig.write(twoChannelLog(sineSamples(40, 80), sineSamples(80, 60))));
    QTRY_COMPARE(window.model().blocksRead(), 2);
    LiveScreen& screen = window.screen();
    if (spectrum)
        QTest::keyClick(&screen, Qt::Key_F);
    QTest::keyClick(&screen, Qt::Key_C);
    const ScopeScreen::Cursors cursors = screen.cursors();

    auto axesNow = [&] {
        const ScopeScreen shown = screen.screen();
        const ScopeScreen::Layout layout = shown.layout(screen.rect());
        return std::pair(layout.area, shown.axes(layout));
    };
    const auto [area, before] = axesNow();
    const QPointF pointer(area.left() + at * area.width(), area.center().y());
    const double pointed = before.fromX(area, pointer.x());
    QWheelEvent wheel(pointer, screen.mapToGlobal(pointer), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&screen, &wheel);
    const auto [areaAfter, after] = axesNow();
    const double spanBefore = before.across.high - before.across.low;
    const double spanAfter = after.across.high - after.across.low;
    // Each notch shows 0.8 of the width before, the instant (or the
    // frequency) under the pointer staying under it.
    QVERIFY2(std::abs(spanAfter - spanBefore * std::pow(0.8, notches)) <= 1e-9 * spanBefore,
             qPrintable(QStringLiteral("%1 of %2").arg(spanAfter).arg(spanBefore)));
    QVERIFY(std::abs(after.fromX(areaAfter, pointer.x()) - pointed) <= 1e-9 * spanBefore);
    // The cursors stay on theirs, and are drawn where those now are.
    QCOMPARE(screen.cursors(), cursors);
    const QImage image = shownOn(screen);
    for (const double cursor : cursors.across) {
        const int x = qRound(after.toX(areaAfter, cursor));
        if (x < areaAfter.left() || x > areaAfter.right())
            continue;
        QVERIFY(hasColour(image, QRect(x - 1, areaAfter.top() + 1, 3, areaAfter.height() - 2), QColor(0xFF, 0x8C, 0x40)));
    }
}

void TestLiveView::commandLineWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("display");     // DISPLAY, when set
    QTest::addColumn<bool>("stdinClosed");    // descriptor 0 closed, as by <&-
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");  // on standard output or error; all of standard error when it ends in a line feed
    QTest::newRow("batch picture") << QStringList{"scope.csv", "-o", "w.png"} << "" << false << 0 << "w.png: 2 waveforms";
    QTest::newRow("help names --show") << QStringList{"--show", "--help"} << "" << false << 0 << "--show";
    QTest::newRow("--show with -o") << QStringList{"--show", "-o", "w.png"} << "" << false << 1 << "--show draws on the screen; --output is for files";
    QTest::newRow("--show with --blocks") << QStringList{"--show", "--blocks", "1"} << "" << false << 1 << "--blocks is for files";
    QTest::newRow("--show with --spectrum") << QStringList{"--show", "--spectrum"} << "" << false << 1 << "--spectrum is for files";
    QTest::newRow("--show with no display") << QStringList{"--show"} << "" << false << 1 << "--show needs a display";
    QTest::newRow("--show with an unknown option") << QStringList{"--show", "--bogus"} << "" << false << 1
                                                   << "Unknown option 'bogus'";
    const QString display = silentXDisplay();
    QTest::newRow("--show on a display nobody answers")
        << QStringList{"--show", "scope.csv"} << display << false << 1
        << QStringLiteral("velmorit-plot: --show cannot connect to the display %1 (DISPLAY)\n").arg(display);
    const QString closed = QStringLiteral("velmorit-plot: cannot read standard input: %1\n").arg(QString::fromLocal8Bit(std::strerror(EBADF)));
    QTest::newRow("--show - with standard input closed") << QStringList{"--show", "-"} << "" << true << 1 << closed;
    QTest::newRow("batch from standard input closed") << QStringList{"-", "-o", "t.csv"} << "" << true << 1 << closed;
}

void TestLiveView::commandLineWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, display);
    QFETCH(bool, stdinClosed);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    // No display and no platform chosen: the batch paths and the usage
    // errors must work as they did before the live view.
    TestEnv env;
    QVERIFY(writeFileBytes(QDir(env.workDir()).filePath("scope.csv"), alternatingLog(2)));
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
        environment.remove(name);
    if (!display.isEmpty())
        environment.insert("DISPLAY", display);
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    QProcess plot;
    plot.setProcessEnvironment(environment);
    plot.setWorkingDirectory(env.workDir());
    if (stdinClosed)
        plot.setChildProcessModifier([] { ::close(STDIN_FILENO); });
    plot.start(QStringLiteral(VELMORIT_PLOT_BINARY), arguments);
    QVERIFY(plot.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(plot.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(plot.readAllStandardError());
    QCOMPARE(plot.exitStatus(), QProcess::NormalExit);
    if (said.endsWith('\n'))
        QCOMPARE(err, said);
    else
        QVERIFY2((out + err).contains(said), qPrintable(out + err));
    QCOMPARE(plot.exitCode(), exitCode);
    QVERIFY(!QFile::exists(QDir(env.workDir()).filePath("t.csv")));
}

// The view itself, offscreen, on sources that once froze it or let Qt's
// own warnings through: it must say what it meets in its own words.
void TestLiveView::viewOnAwkwardSources_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("a FIFO with no writer yet") << "fifo";
    QTest::newRow("a folder it may not read, as an ordinary user") << "locked";
}

void TestLiveView::viewOnAwkwardSources()
{
    QFETCH(QString, source);
    TestEnv env;
    const QDir work(env.workDir());
    QStringList command{QStringLiteral(VELMORIT_PLOT_BINARY), "--show"};
    QString expected;
    QTemporaryDir runtime;
    if (source == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(work.filePath("capture.fifo")).constData(), 0600), 0);
        command << "capture.fifo";
        expected = "velmorit-plot: end of capture.fifo\n";
    } else {
        if (!QFile::exists("/usr/bin/setpriv") || ::geteuid() != 0)
            QSKIP("running the view as another user takes root and setpriv");
        QVERIFY(work.mkdir("locked"));
        QVERIFY(writeFileBytes(work.filePath("locked/log.csv"), alternatingLog(1)));
        // Others may pass through the folders, not read them.
        for (const QString& folder : {env.workDir(), work.filePath("locked")})
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0711) == 0);
        QVERIFY(::chmod(QFile::encodeName(work.filePath("locked/log.csv")).constData(), 0600) == 0);
        QVERIFY(::chown(QFile::encodeName(runtime.path()).constData(), 65534, 65534) == 0);
        command = QStringList{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all"}
            + command + QStringList{"locked/log.csv"};
        expected = QStringLiteral("velmorit-plot: cannot watch locked: %1; changes will not show; cannot read locked/log.csv: %1\n")
                       .arg(QString::fromLocal8Bit(std::strerror(EACCES)));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    QProcess plot;
    plot.setProcessEnvironment(environment);
    plot.setWorkingDirectory(env.workDir());
    plot.start(command.first(), command.mid(1));
    QVERIFY(plot.waitForStarted(10000));
    QByteArray err;
    if (source == "fifo") {
        // The view opened it without waiting: a writer gets in at once,
        // and the end of its stream is seen.
        int writer = -1;
        QVERIFY(QTest::qWaitFor([&] {
            writer = ::open(QFile::encodeName(work.filePath("capture.fifo")).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return writer >= 0;
        }, 20000));
        const QByteArray log = alternatingLog(1);
        ::fcntl(writer, F_SETFL, 0);
        QCOMPARE(::write(writer, log.constData(), std::size_t(log.size())), ssize_t(log.size()));
        ::close(writer);
    }
    QVERIFY(QTest::qWaitFor([&] {
        err += plot.readAllStandardError();
        return err.endsWith('\n') && err.contains(expected.toLocal8Bit().chopped(1));
    }, 20000));
    plot.terminate();
    QVERIFY(plot.waitForFinished(10000));
    err += plot.readAllStandardError();
    // The offscreen platform's own remark, which a screen does not make.
    err.replace("This plugin does not support propagateSizeHints()\n", "");
    QCOMPARE(QString::fromLocal8Bit(err), expected);
    ::chmod(QFile::encodeName(env.workDir()).constData(), 0700);
}

void TestLiveView::viewEndsOnSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestLiveView::viewEndsOnSignal()
{
    // The view on a stream that never ends, a block shown: a signal ends it
    // from its event loop, with 128 + the signal's number and nothing said.
    QFETCH(int, signal);
    TestEnv env;
    const QByteArray fifo = QFile::encodeName(QDir(env.workDir()).filePath("capture.fifo"));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    QProcess plot;
    plot.setProcessEnvironment(environment);
    plot.setWorkingDirectory(env.workDir());
    plot.start(QStringLiteral(VELMORIT_PLOT_BINARY), {"--show", "capture.fifo"});
    QVERIFY(plot.waitForStarted(10000));
    // A writer gets in once the view has opened the FIFO, in its event loop.
    int writer = -1;
    QVERIFY(QTest::qWaitFor([&] { return (writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; }, 20000));
    ::fcntl(writer, F_SETFL, 0);
    const QByteArray log = alternatingLog(1);
    QCOMPARE(::write(writer, log.constData(), std::size_t(log.size())), ssize_t(log.size()));
    QCOMPARE(::kill(pid_t(plot.processId()), signal), 0);
    QVERIFY(plot.waitForFinished(10000));
    ::close(writer);
    QCOMPARE(plot.exitStatus(), QProcess::NormalExit);
    QCOMPARE(plot.exitCode(), 128 + signal);
    QByteArray err = plot.readAllStandardError();
    err.replace("This plugin does not support propagateSizeHints()\n", "");
    QCOMPARE(QString::fromLocal8Bit(err), QString());
}

QTEST_MAIN(TestLiveView)
#include "tst_liveview.moc"
