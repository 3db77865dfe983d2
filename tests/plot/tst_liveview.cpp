#include "LiveModel.h"
#include "LiveScreen.h"
#include "LogFollower.h"
#include "PollRig.h"
#include "TestEnv.h"
#include "WaveformLog.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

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

// A log of `count` waveform replies as the program writes them, taking turns
// between channel 1 and channel 2; the n-th block's amplitude is 100 + n.
QByteArray alternatingLog(int count, int first = 1)
{
    PollRig rig;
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

} // namespace

class TestLiveView : public QObject {
    Q_OBJECT

private slots:
    void modelKeepsABoundedNumber_data();
    void modelKeepsABoundedNumber();
    void modelStepsAndFollows();
    void modelKeepsItsPlaceOnRestart();
    void fileFollowerGrowsReplacesAndWaits();
    void streamFollowerReadsAsItComes();
    void screenShowsBothChannels();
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
    const QByteArray log = alternatingLog(30);
    std::vector<LoggedWaveform> blocks = blocksOf(log);
    QCOMPARE(int(blocks.size()), 30);
    LiveModel model(8);
    int reread = 0;
    if (file) {
        // The offset stands for the block's place in the file; here its index.
        model.setOlderReader([&](qint64 offset) -> std::optional<LoggedWaveform> {
            ++reread;
            return blocksOf(log)[std::size_t(offset)];
        });
    }
    for (std::size_t i = 0; i < blocks.size(); ++i)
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
        QCOMPARE(shownAmplitudes(model), (QList<int>{110, 109}));
        QVERIFY(reread >= 2);
    } else {
        QCOMPARE(model.position(), 22);
        // Block 22's partner of the other channel is gone.
        QCOMPARE(shownAmplitudes(model), (QList<int>{123}));
        QCOMPARE(reread, 0);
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
    QVERIFY(writeFileBytes(path, "cut\n"));
    QTRY_COMPARE(arrivedText(arrived), QByteArray("cut\n"));
}

void TestLiveView::streamFollowerReadsAsItComes()
{
    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    {
        StreamFollower follower(fds[0]);
        QCOMPARE(follower.sourceName(), QStringLiteral("standard input"));
        QSignalSpy arrived(&follower, &LogFollower::arrived);
        QSignalSpy ended(&follower, &LogFollower::ended);
        follower.start();
        QCOMPARE(::write(fds[1], "par", 3), 3);
        QTRY_COMPARE(arrivedText(arrived), QByteArray("par"));
        QCOMPARE(::write(fds[1], "tial\n", 5), 5);
        QTRY_COMPARE(arrivedText(arrived), QByteArray("partial\n"));
        QCOMPARE(ended.size(), 0);
        ::close(fds[1]);
        QTRY_COMPARE(ended.size(), 1);
    }
    ::close(fds[0]);
}

void TestLiveView::screenShowsBothChannels()
{
    LiveModel model;
    const std::vector<LoggedWaveform> blocks = blocksOf(alternatingLog(2));
    LiveScreen screen(model);
    screen.resize(800, 500);
    const QRect area = ScopeScreen::plotArea(screen.rect()).adjusted(2, 2, -2, -2);
    QImage image = screen.grab().toImage();
    QVERIFY(!hasColour(image, area, ScopeScreen::channelColour(1)));

    model.add(blocks[0], 0);
    image = screen.grab().toImage();
    QVERIFY(hasColour(image, area, ScopeScreen::channelColour(1)));
    QVERIFY(!hasColour(image, area, ScopeScreen::channelColour(2)));
    model.add(blocks[1], 1);
    image = screen.grab().toImage();
    QVERIFY(hasColour(image, area, ScopeScreen::channelColour(1)));
    QVERIFY(hasColour(image, area, ScopeScreen::channelColour(2)));
}

QTEST_MAIN(TestLiveView)
#include "tst_liveview.moc"
