// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "comm/CommDrv.h"
#include "poll/session/PollEngine.h"
#include "poll/session/PollSession.h"
#include "format/WaveformBlock.h"
#include "tests/support/OnlyCom1.h"
#include "tests/support/PollRig.h"
#include "tests/support/PollFakes.h"
#include "tests/support/Pty.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

Q_DECLARE_METATYPE(PollEngine::Pace)

namespace {

// A session over a pseudo-terminal, wired by an engine of the given pace.
struct EngineRig {
    Pty pty;
    FakeLog log;
    FakeStatus status;
    FakeIndicator indicator;
    FakeErrors errors;
    TCommPortDriver driver;
    QTimer timer;
    PollSession session{driver, [] { return QDateTime(QDate(2026, 12, 15), QTime(9, 41)); },
                        PollViews{log, status, indicator, errors}};
    std::unique_ptr<PollEngine> engine;
    int ends = 0;

    explicit EngineRig(PollEngine::Pace pace)
    {
        driver.setPortResolver(onlyCom1(pty.devicePath()));
        session.setOnReplyEnd([this](const ReplyEnd&) { ++ends; });
        engine = std::make_unique<PollEngine>(driver, timer, session, pace);
    }
};

} // namespace

class TestPollEngine : public QObject {
    Q_OBJECT

private slots:
    void paces_data();
    void paces();
    void flowingReply_data();
    void flowingReply();
};

void TestPollEngine::paces_data()
{
    QTest::addColumn<PollEngine::Pace>("pace");
    QTest::newRow("polled, as the window") << PollEngine::Pace::Polled;
    QTest::newRow("on demand, as the capture tool") << PollEngine::Pace::OnDemand;
}

void TestPollEngine::paces()
{
    QFETCH(PollEngine::Pace, pace);
    const bool onDemand = pace == PollEngine::Pace::OnDemand;
    EngineRig rig(pace);
    QVERIFY(rig.session.connectPort(1));
    QCOMPARE(rig.driver.readsOnArrival(), onDemand);
    QCOMPARE(rig.driver.ComPortPollingDelay(), PollEngine::kPollMs);
    // On demand nothing runs while nothing is counted.
    QCOMPARE(rig.timer.isActive(), !onDemand);
    QSignalSpy ticks(rig.engine.get(), &PollEngine::ticked);

    // A reply in one burst: complete at the third tick after it.
    QVERIFY(rig.session.send("*idn?").whole());
    QCOMPARE(rig.pty.readExactly(6), QByteArray("*idn?\n"));
    QElapsedTimer sinceReply;
    QVERIFY(rig.pty.write("OK\n"));
    sinceReply.start();
    QTRY_COMPARE_WITH_TIMEOUT(rig.ends, 1, 3000);
    QVERIFY2(sinceReply.elapsed() >= 2 * PollEngine::kTickMs, qPrintable(QString::number(sinceReply.elapsed())));
    if (onDemand) {
        // Each of the three ticks given, and none after them.
        QCOMPARE(ticks.count(), 3);
        QVERIFY(!rig.timer.isActive());
    }
    QVERIFY(rig.log.text.endsWith("*idn?\r\nOK\r\n"));

    // A burst in the middle of a countdown starts it over.
    QVERIFY(rig.session.send("*idn?").whole());
    QCOMPARE(rig.pty.readExactly(6), QByteArray("*idn?\n"));
    ticks.clear();
    QVERIFY(rig.pty.write("O"));
    QTest::qWait(150);
    QCOMPARE(rig.ends, 1);
    QVERIFY(rig.pty.write("K\n"));
    sinceReply.restart();
    QTRY_COMPARE_WITH_TIMEOUT(rig.ends, 2, 3000);
    QVERIFY(sinceReply.elapsed() >= 2 * PollEngine::kTickMs);
    if (onDemand) {
        // One or two ticks before the second burst, three after it.
        QVERIFY2(ticks.count() >= 4 && ticks.count() <= 5, qPrintable(QString::number(ticks.count())));
        QVERIFY(!rig.timer.isActive());
    }
    QVERIFY(rig.log.text.endsWith("*idn?\r\nOK\r\n"));

    // A line lost while nothing is counted is still told.
    QSignalSpy lost(rig.engine.get(), &PollEngine::lineLost);
    rig.pty.closeMaster();
    QVERIFY(lost.wait(3000));
    QCOMPARE(lost.count(), 1);
    if (onDemand)
        QTRY_VERIFY(!rig.timer.isActive());
}

void TestPollEngine::flowingReply_data()
{
    paces_data();
}

// A waveform block that comes in many small bursts, as a paced line brings
// it: one reply, whole, after its last burst; on demand the session gets it
// in a few gulps, read at the ticks, not a chunk a burst.
void TestPollEngine::flowingReply()
{
    QFETCH(PollEngine::Pace, pace);
    constexpr int kBursts = 50;
    EngineRig rig(pace);
    ReplyEnd ended;
    rig.session.setOnReplyEnd([&](const ReplyEnd& reply) {
        ++rig.ends;
        ended = reply;
    });
    QVERIFY(rig.session.connectPort(1));
    QSignalSpy ticks(rig.engine.get(), &PollEngine::ticked);
    QSignalSpy chunks(rig.engine.get(), &PollEngine::received);
    QVERIFY(rig.session.send(":acq1:mem").whole());
    QCOMPARE(rig.pty.readExactly(10), QByteArray(":acq1:mem\n"));
    std::vector<std::int16_t> samples(WaveformBlock::kSampleCount);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t(i % 100 - 50);
    const QByteArray block = waveformBlock(0x3A83126F, 1, {0, 0, 0}, samples);
    const qsizetype burst = block.size() / kBursts + 1;
    for (qsizetype at = 0; at < block.size(); at += burst) {
        QVERIFY(rig.pty.write(block.mid(at, burst)));
        QTest::qWait(10);
        QCOMPARE(rig.ends, 0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(rig.ends, 1, 3000);
    QCOMPARE(ended.ending, ReplyEnd::Ending::Whole);
    QCOMPARE(ended.received, block.size());
    if (pace == PollEngine::Pace::OnDemand) {
        // At most a gulp at each tick, and one more where a tick found the
        // line quiet (a slow machine) and the next burst came on arrival.
        QVERIFY2(chunks.count() <= 2 * ticks.count() + 1,
                 qPrintable(QStringLiteral("%1 chunks, %2 ticks").arg(chunks.count()).arg(ticks.count())));
        QVERIFY(!rig.driver.arrivalsHeld());
    }
}

QTEST_GUILESS_MAIN(TestPollEngine)
#include "tst_pollengine.moc"
