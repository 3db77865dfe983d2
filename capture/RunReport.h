// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "Progress.h"
#include "judge/Verdicts.h"
#include "poll/session/ReplyCapture.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <cstdio>

// What a capture run tells its user on standard error, and the status it
// ends with: the progress line of the reply coming in, the messages, and
// whether a query went without its whole reply.
class RunReport {
public:
    enum ExitStatus {
        kSuccess = 0,
        kUsage = 1,
        kPortFailed = 2,
        kNoReply = 3,
        kOutputFailed = 4,
        kSendFailed = 5,
        kLimitsFailed = kLimitsFailedStatus,
    };

    // The progress line goes to `progress` unless asked to be quiet; the
    // time left is estimated at first from the line's `bitsPerSecond`.
    RunReport(std::FILE* progress, bool quiet, std::uint32_t bitsPerSecond);

    // A command went out: its reply's progress starts afresh.
    void replyAwaited(const QByteArray& command);
    // Part of the reply came.
    void replyComing(const ReplySoFar& reply);
    // The progress line is done: before the log or a message goes out, in
    // case they go to the same terminal.
    void endProgress() { m_progress.end(); }

    // Said, the run going on.
    void say(const QString& message);
    // Said, and the run ends with kNoReply unless something worse ends it.
    void queryUnanswered(const QByteArray& message);
    // What a run that did all it could ends with.
    int doneStatus() const { return m_queryUnanswered ? kNoReply : kSuccess; }

private:
    ProgressLine m_progress;
    std::uint32_t m_bitsPerSecond;
    QByteArray m_command;
    QElapsedTimer m_clock;
    // When the reply's first chunk came (-1: none yet), and its bytes then.
    qint64 m_firstChunkMs = -1;
    qint64 m_firstChunkCount = 0;
    bool m_queryUnanswered = false;
};
