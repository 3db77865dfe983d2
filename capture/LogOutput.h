// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArrayView>
#include <QString>

#include <csignal>

// Where a capture's log goes: standard output or a file, created or
// replaced. Written with the system's own calls rather than QFile: a
// FIFO's open must not block the event loop, a signal must be able to
// end a write that waits for a reader, and a failure must keep errno.
class LogOutput {
public:
    enum class Opening { Done, WaitingForReader, Failed };

    // `stop` is set by the signal handler; a write interrupted by a signal
    // gives up once it is.
    explicit LogOutput(const volatile std::sig_atomic_t* stop);
    ~LogOutput();
    LogOutput(const LogOutput&) = delete;
    LogOutput& operator=(const LogOutput&) = delete;

    // `path` empty: standard output. A FIFO with no reader yet is not
    // waited for here: call `open` again, from the event loop, until it is
    // Done or Failed. A regular file is opened as it is, and replaced only
    // once `replaceEarlier` has been called: what is written before is held
    // back, so that a run that ends first leaves the earlier log as it was
    // (and leaves no file where there was none).
    Opening open(const QString& path);
    // The run has what the log is for: the next write, or the close,
    // replaces an earlier regular file with what was held back and more.
    void replaceEarlier() { m_holding = false; }
    // "standard output" or the file's name, for messages.
    QString name() const { return m_name; }

    // Writes `bytes` whole. False when they cannot be: the reason is in
    // `error()`, or a signal stopped it (`stopped()`). A regular file is then
    // cut back to where it ended before, so that it never holds part of
    // what was given here.
    bool write(QByteArrayView bytes);
    // Closes the file; false, with `error()`, when the system reports a
    // write failure only now.
    bool close();

    QString error() const { return m_error; }
    // True when a failed write was cut back.
    bool cutBack() const { return m_cutBack; }
    bool stopped() const { return m_stopped; }

private:
    void takeFd(int fd, bool own);
    void cutBackToWholeEnd();
    bool writeThrough(QByteArrayView bytes);

    const volatile std::sig_atomic_t* m_stop;
    int m_fd = -1;
    bool m_ownFd = false;
    bool m_regular = false;
    // A regular file not replaced yet, and what is held back for it.
    bool m_holding = false;
    bool m_truncate = false;
    bool m_created = false;
    QByteArray m_held;
    // Where the file ended after the last whole write.
    qint64 m_wholeEnd = 0;
    bool m_cutBack = false;
    QString m_name;
    QString m_error;
    bool m_stopped = false;
};
