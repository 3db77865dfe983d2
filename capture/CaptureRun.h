#pragma once

#include "CaptureOptions.h"
#include "CaptureViews.h"
#include "CommDrv.h"
#include "LogOutput.h"
#include "PollSession.h"
#include "PortChoice.h"
#include "StreamLog.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>

class QSocketNotifier;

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

    void onChunk(const char* data, std::int32_t size);
    void onTick();
    void openOutput();
    void drainTick();
    void startRound();
    void sendNext();
    void replyDone();
    // Notes, and says, that the command just sent got no whole reply.
    void queryUnanswered(const QString& what);
    // The command as messages name it: cut short when it would not fit a line.
    QByteArray shownCommand() const;
    bool replyLooksWhole() const;
    qint64 expectedSize() const;
    void showProgress();
    void endProgressLine();
    bool writeOut();
    void finish(int status);
    void fail(int status, const QString& message);

    CaptureOptions m_options;
    const volatile std::sig_atomic_t* m_stop;
    std::FILE* m_progress;
    bool m_showProgress = false;
    LogOutput m_out;
    PortChoice m_port;

    TCommPortDriver m_driver;
    QTimer m_tick;
    StreamLog m_log;
    NoStatus m_statusTexts;
    NoIndicator m_indicator;
    CommandSlot m_command;
    FixedPortField m_portField;
    StandardErrorReporter m_errors;
    std::unique_ptr<PollSession> m_session;

    Waiting m_waiting = Waiting::None;
    QDeadlineTimer m_deadline;
    QElapsedTimer m_sinceStart;
    qint64 m_roundStartMs = 0;
    int m_round = 0;
    qsizetype m_next = 0;
    QByteArray m_current;
    char m_lastByte = 0;
    // Bytes found on the line before the first command, and the quiet
    // ticks still needed before it goes out.
    qint64 m_drained = 0;
    int m_drainQuietTicks = 0;
    // When the reply's first chunk came (-1: none yet), and its bytes then.
    qint64 m_firstChunkMs = -1;
    qint64 m_firstChunkCount = 0;
    // Bytes of the current reply dropped at the capture limit.
    qint64 m_droppedPastLimit = 0;
    bool m_progressOpen = false;
    bool m_queryUnanswered = false;
    bool m_finished = false;
    int m_status = kSuccess;
};
