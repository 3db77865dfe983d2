// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "cli/StopSignals.h"

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <csignal>

namespace {

std::atomic<int> g_handled{0};
std::atomic<int> g_relayed{0};

void countingHandler(int number)
{
    g_handled = number;
}

void relayingHandler(int number)
{
    g_relayed = cli::relayStopSignal(number) ? number : -number;
}

bool signalHeld(int number)
{
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return sigismember(&mask, number) == 1;
}

} // namespace

class TestStopSignals : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        for (const int number : {SIGINT, SIGTERM, SIGHUP})
            std::signal(number, SIG_DFL);
        g_handled = 0;
        g_relayed = 0;
    }

    void setupAsAsked_data()
    {
        QTest::addColumn<bool>("restartCalls");
        QTest::addColumn<bool>("holdOthers");
        // The capture tool and the simulator: a stop breaks into a write
        // that waits, and is never held back.
        QTest::newRow("capture, sim") << false << false;
        // The plot tool: its handler removes files, one stop at a time.
        QTest::newRow("plot") << true << true;
    }
    void setupAsAsked()
    {
        QFETCH(bool, restartCalls);
        QFETCH(bool, holdOthers);
        cli::installStopSignals({.handler = countingHandler, .restartCalls = restartCalls, .holdOthers = holdOthers});
        for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction action {};
            QCOMPARE(::sigaction(number, nullptr, &action), 0);
            QVERIFY(action.sa_handler == countingHandler);
            QCOMPARE((action.sa_flags & SA_RESTART) != 0, restartCalls);
            for (const int other : {SIGINT, SIGTERM, SIGHUP})
                QCOMPARE(sigismember(&action.sa_mask, other) == 1, holdOthers);
        }
        QCOMPARE(cli::kInterrupt, SIGINT);
        QCOMPARE(cli::kTerminate, SIGTERM);
        QCOMPARE(cli::kHangUp, SIGHUP);
    }

    // nohup: a hang-up ignored at start stays ignored, the others are taken.
    void ignoredHangUpStaysIgnored()
    {
        std::signal(SIGHUP, SIG_IGN);
        cli::installStopSignals({.handler = countingHandler});
        struct sigaction action {};
        ::sigaction(SIGHUP, nullptr, &action);
        QVERIFY(action.sa_handler == SIG_IGN);
        ::sigaction(SIGINT, nullptr, &action);
        QVERIFY(action.sa_handler == countingHandler);
    }

    void names_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("interrupt") << cli::kInterrupt << QByteArray("SIGINT");
        QTest::newRow("terminate") << cli::kTerminate << QByteArray("SIGTERM");
        QTest::newRow("hang-up") << cli::kHangUp << QByteArray("SIGHUP");
    }
    void names()
    {
        QFETCH(int, number);
        QFETCH(QByteArray, name);
        QCOMPARE(QByteArray(cli::stopSignalName(number)), name);
    }

    // A stop reaches the event loop only while a relay lives; before and
    // after, the handler is told that nobody takes it, and ends the program.
    void relayOnlyWhileItLives()
    {
        cli::installStopSignals({.handler = relayingHandler});
        ::raise(SIGTERM);
        QCOMPARE(g_relayed.load(), -SIGTERM);

        QList<int> stops;
        {
            QString error;
            const std::unique_ptr<QObject> relay = cli::relayStopSignalsTo([&stops](int number) { stops << number; }, &error);
            QVERIFY2(relay, qPrintable(error));
            ::raise(SIGINT);
            ::raise(SIGHUP);
            QCOMPARE(g_relayed.load(), SIGHUP);
            // Not in the handler: on the loop's next pass.
            QVERIFY(stops.isEmpty());
            QTRY_COMPARE(stops, (QList<int>{SIGINT, SIGHUP}));
        }
        ::raise(SIGINT);
        QCOMPARE(g_relayed.load(), -SIGINT);
    }

    void heldUntilLetGo()
    {
        cli::installStopSignals({.handler = countingHandler});
        {
            const cli::StopSignalsHeld held;
            QVERIFY(signalHeld(SIGTERM));
            ::raise(SIGTERM);
            QCOMPARE(g_handled.load(), 0);
            {
                // Held twice, let go once: still held.
                const cli::StopSignalsHeld again;
            }
            QVERIFY(signalHeld(SIGTERM));
            QCOMPARE(g_handled.load(), 0);
        }
        QCOMPARE(g_handled.load(), SIGTERM);
        QVERIFY(!signalHeld(SIGTERM));
    }
};

QTEST_GUILESS_MAIN(TestStopSignals)
#include "tst_stopsignals.moc"
