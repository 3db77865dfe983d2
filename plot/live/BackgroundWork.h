// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

// A thread of its own for work that must not hold up the window: reading an
// older block again, drawing and writing an export. Jobs run one after
// another; what a job hands back runs on the thread that owns this object,
// and not at all once it is gone.
class BackgroundWork : public QObject {
    Q_OBJECT
public:
    using Then = std::function<void()>;
    using Job = std::function<Then()>;

    explicit BackgroundWork(QObject* parent = nullptr);
    // Waits for the job in hand for at most `waitMs` (see finish()).
    ~BackgroundWork() override;

    void run(Job job);
    // Jobs handed in whose results have not come back yet.
    int pending() const { return m_pending; }
    // Lets the jobs in hand end, for at most `waitMs`; false when one is
    // still running then (a write blocked on a FIFO nobody reads): the
    // thread is then left to the end of the process.
    bool finish(int waitMs);

signals:
    // A result came back; pending() has counted it off.
    void done();

private:
    class Runner;
    QThread* m_thread;
    Runner* m_runner;
    int m_pending = 0;
    bool m_finished = false;
    bool m_stuck = false;
};
