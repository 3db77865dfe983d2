// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "CaptureOptions.h"
#include "CaptureRounds.h"
#include "CaptureViews.h"
#include "Messages.h"
#include "PortChoice.h"
#include "RunJudge.h"
#include "RunOutput.h"
#include "RunReport.h"
#include "RunWait.h"
#include "comm/CommDrv.h"
#include "poll/session/PollEngine.h"
#include "poll/session/PollSession.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>

// One run of velmorit-capture: the port opened, the commands sent round
// after round, each reply captured, completed and rendered by a polling
// session as the window does, and written out as soon as it is complete.
// The run steps from wait to wait (RunWait); the log goes out through
// RunOutput, and what the user reads, with the exit status, through
// RunReport.
class CaptureRun : public QObject {
    Q_OBJECT

public:
    // `stop` is set by the signal handler, before the event loop hears of
    // the signal: a write that waits for a reader gives up on it.
    CaptureRun(CaptureOptions options, const volatile std::sig_atomic_t* stop, std::FILE* progress = stderr);
    ~CaptureRun() override;

    // Opens the port and the output and starts the first round; the run
    // then goes on in the event loop until it ends the loop with its exit
    // status. False, with `status()` set, when it cannot start.
    bool start();
    int status() const { return m_status; }

    // Ends the run as a signal asks: the port closed, what was complete
    // kept, the status 128 + the signal's number.
    void stopBySignal(int signalNumber);

private:
    using For = RunWait::For;

    // The session's and the engine's events.
    void onChunk();
    void onReplyEnd(const ReplyEnd& reply);
    void onQuietBeforeSend();
    void onLineLost();
    // The time of a wait is up.
    void onTimeUp(For what);

    void openOutput();
    void startRounds();
    void sendNext();
    // A round is over: the next starts when it is due.
    void awaitNextRound();
    // Acts on how the reply to the command just sent ended.
    void actOnEnd(const ReplyEnd& reply);
    bool writeOutReply();
    void finish(int status);
    void fail(int status, const QString& message);
    void fail(int status, const QByteArray& message);

    CaptureOptions m_options;
    const volatile std::sig_atomic_t* m_stop;
    QElapsedTimer m_sinceStart;
    CaptureRounds m_rounds;
    RunWait m_wait;
    RunOutput m_output;
    RunReport m_report;
    PortChoice m_port;

    TCommPortDriver m_driver;
    QTimer m_tick;
    NoStatus m_statusTexts;
    NoIndicator m_indicator;
    StandardErrorReporter m_errors;
    std::unique_ptr<PollSession> m_session;
    std::unique_ptr<PollEngine> m_engine;
    // With --limits: judges each block as it is logged.
    std::unique_ptr<RunJudge> m_judge;
    // --stop-on-fail: a block failed in the reply just written.
    bool m_failedToStop = false;

    QByteArray m_current;
    // The line has been quiet, while its bytes were dropped, since the last
    // of them came.
    bool m_quietBeforeSend = false;
    // The line went away while a reply came in: the part that came is
    // logged at its completion, and the run ends then.
    bool m_lostInReply = false;
    // The reply to m_current passed the capture limit, and that was said.
    bool m_limitSaid = false;
    bool m_finished = false;
    int m_status = RunReport::kSuccess;
};
