// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// What a capture run waits for, and until when: one timer runs for it, and
// none while the session's own tick decides (a reply falling quiet). The
// run's states are these waits.
class RunWait : public QObject {
    Q_OBJECT

public:
    enum class For {
        Nothing,
        // A reader for the FIFO the log goes to: the open is tried again.
        Reader,
        // The line to fall quiet before the first command, within the
        // timeout; then, once that is over, with no more bytes coming.
        QuietLine,
        QuietLineOverdue,
        // A reply to begin.
        FirstByte,
        // The session to find the reply complete.
        Completion,
        // The same, for a reply past the capture limit, of which nothing
        // more is kept: it must fall quiet within the timeout.
        PastTheLimit,
        // A reply that stopped short to go on.
        MoreBytes,
        // The next round's time.
        NextRound,
        // Bytes came unasked while the next round was awaited: the session
        // completes them, as the window would, before anything is sent, and
        // they must fall quiet within the timeout after the round is due.
        UnaskedReply,
    };

    // `timeUp` is called with what was waited for, once its time is up.
    explicit RunWait(std::function<void(For what)> timeUp);

    // Waits for `what` `ms` at most.
    void start(For what, qint64 ms);
    // Waits for `what` with no time set.
    void until(For what);
    For what() const { return m_what; }
    bool is(For what) const { return m_what == what; }

private:
    void onTimer();

    std::function<void(For)> m_timeUp;
    For m_what = For::Nothing;
    QTimer m_timer;
    QDeadlineTimer m_deadline;
};
