// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "BackgroundWork.h"

#include <QDeadlineTimer>

#include <vector>

// Lives in the worker thread: runs a job there and signals its result back,
// a queued signal, which Qt drops once the receiver is gone.
class BackgroundWork::Runner : public QObject {
    Q_OBJECT
public:
    void execute(const BackgroundWork::Job& job) { emit finished(job()); }

signals:
    void finished(const BackgroundWork::Then& then);
};

BackgroundWork::BackgroundWork(QObject* parent)
    : QObject(parent)
    , m_thread(new QThread)
    , m_runner(new Runner)
{
    m_runner->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_runner, &QObject::deleteLater);
    connect(m_runner, &Runner::finished, this, [this](const Then& then) {
        --m_pending;
        if (then)
            then();
        emit done();
    }, Qt::QueuedConnection);
    m_thread->start();
}

BackgroundWork::~BackgroundWork()
{
    finish(400);
}

void BackgroundWork::run(Job job)
{
    if (m_finished)
        return;
    ++m_pending;
    QMetaObject::invokeMethod(m_runner, [runner = m_runner, job = std::move(job)] { runner->execute(job); },
                              Qt::QueuedConnection);
}

bool BackgroundWork::finish(int waitMs)
{
    if (m_finished)
        return !m_stuck;
    m_finished = true;
    disconnect(m_runner, nullptr, this, nullptr);
    m_thread->quit();
    if (m_thread->wait(QDeadlineTimer(waitMs))) {
        delete m_thread;
        m_thread = nullptr;
        return true;
    }
    // Still inside a job: a QThread may not be destroyed while it runs, and
    // the window must not wait. It is kept to the end of the process.
    static auto* const leftRunning = new std::vector<QThread*>;
    leftRunning->push_back(m_thread);
    m_thread = nullptr;
    m_stuck = true;
    return false;
}

#include "BackgroundWork.moc"
