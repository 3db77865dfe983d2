// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "CaptureOptions.h"
#include "CaptureRounds.h"
#include "CaptureViews.h"
#include "CommDrv.h"
#include "LogOutput.h"
#include "Messages.h"
#include "PollEngine.h"
#include "PollSession.h"
#include "PortChoice.h"
#include "Progress.h"
#include "StreamLog.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

// One run of velmorit-capture: the port opened, the commands sent round
// after round, each reply captured, completed and rendered by a polling
// session as the window does, and written out as soon as it is complete.
class CaptureRun : public QObject {
    Q_OBJECT

public:
    enum ExitStatus {
        kSuccess = 0,
        kUsage = 1,
        kPortFailed = 2,
        kNoReply = 3,
        kOutputFailed = 4,
        kSendFailed = 5,
    };

    // `stop` is set by the signal handler, before the event loop hears of
    // the signal: a write that waits for a reader gives up on it.
    CaptureRun(CaptureOptions options, const volatile std::sig_atomic_t* stop, std::FILE* progress = stderr);
    ~CaptureRun() override;

    // Opens the output and the port and starts the first round; the run
    // then goes on in the event loop until it ends the loop with its exit
    // status. False, with `status()` set, when it cannot start.
    bool start();
    int status() const { return m_status; }

    // Ends the run as a signal asks: the port closed, what was complete
    // kept, the status 128 + the signal's number.
    void stopBySignal(int signalNumber);

private:
    enum class Waiting { None, Reader, Drain, FirstByte, Completion, MoreBytes, NextRound };

    void onChunk();
    void onTick();
    // The wait's time is up (for a reader, the next try).
    void onWaitOver();
    // Waits in `state` for `ms` at most; the wait's timer is the only one
    // that runs unless a reply is coming in.
    void waitFor(Waiting state, qint64 ms);
    void openOutput();
    // The line has been quiet before the first command.
    void quietBeforeSend();
    void startRounds();
    void sendNext();
    void replyEnded(const ReplyEnd& reply);
    // Acts on how the reply to the command just sent ended.
    void actOnEnd(const ReplyEnd& ended);
    // Notes, and says, that the command just sent got no whole reply.
    void queryUnanswered(const QString& what);
    // The command as messages name it: cut short when it would not fit a line.
    QByteArray shownCommand() const;
    void showProgress();
    bool writeOut();
    void finish(int status);
    void fail(int status, const QString& message);

    CaptureOptions m_options;
    const volatile std::sig_atomic_t* m_stop;
    CaptureRounds m_rounds;
    ProgressLine m_progress;
    LogOutput m_out;
    PortChoice m_port;

    TCommPortDriver m_driver;
    QTimer m_tick;
    StreamLog m_log;
    NoStatus m_statusTexts;
    NoIndicator m_indicator;
    StandardErrorReporter m_errors;
    std::unique_ptr<PollSession> m_session;
    std::unique_ptr<PollEngine> m_engine;

    Waiting m_waiting = Waiting::None;
    QTimer m_wait;
    QDeadlineTimer m_deadline;
    QElapsedTimer m_sinceStart;
    QByteArray m_current;
    // How the reply to m_current last ended, until the run acts on it.
    std::optional<ReplyEnd> m_ended;
    // The line has been quiet, while its bytes were dropped, since the last
    // of them came.
    bool m_quietBeforeSend = false;
    // When the reply's first chunk came (-1: none yet), and its bytes then.
    qint64 m_firstChunkMs = -1;
    qint64 m_firstChunkCount = 0;
    bool m_lineLost = false;
    bool m_queryUnanswered = false;
    bool m_finished = false;
    int m_status = kSuccess;
};
