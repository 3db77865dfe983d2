// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "LogOutput.h"
#include "StreamLog.h"

#include <QString>

#include <csignal>
#include <functional>

// A capture run's log on its way out: what the session logs (the
// connection header, each reply) is held until a reply ends, and then
// written out whole. Nothing reaches the output before the first reply is
// in, or before the run ends with status 0: a run that fails first writes
// nothing, and leaves an earlier file as it was.
class RunOutput {
public:
    // `stop` is set by the signal handler: a write that waits for a reader
    // gives up once it is.
    explicit RunOutput(const volatile std::sig_atomic_t* stop);

    // Each piece of the log as it is written out, for a reader that follows
    // it (the limits' judge).
    void setOnWritten(std::function<void(QByteArrayView)> onWritten) { m_onWritten = std::move(onWritten); }

    // The log the session appends to.
    ILog& log() { return m_log; }

    // See LogOutput::open; `path` empty is standard output.
    LogOutput::Opening open(const QString& path) { return m_out.open(path); }
    // Why the output did not open or could not be written.
    QString failure() const;
    // A failed write was given up for a signal.
    bool stopped() const { return m_out.stopped(); }

    // A reply ended, logged: it goes out with all that came before it; an
    // earlier file gives way to this run's log. False when it could not be
    // written (see failure() and stopped()).
    bool replyEnded();
    // The run ends; `done` when it did all it was asked, and then the log
    // goes out, replies or none. False when that, or the close, failed.
    bool close(bool done);

private:
    LogOutput m_out;
    StreamLog m_log;
    bool m_closeFailed = false;
    std::function<void(QByteArrayView)> m_onWritten;
};
