// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "comm/CommDrv.h"
#include "poll/session/PollEngine.h"
#include "poll/session/PollSession.h"
#include "tests/support/OnlyCom1.h"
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

QTEST_GUILESS_MAIN(TestPollEngine)
#include "tst_pollengine.moc"
