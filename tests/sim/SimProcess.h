// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// The simulator started as its own process; the device it made is the
// first line it prints.
class SimProcess {
public:
    // `childSetup` runs in the child before the program starts (signals it
    // is to start with ignored, say).
    explicit SimProcess(const QStringList& arguments = {}, const std::function<void()>& childSetup = {})
    {
        if (childSetup)
            m_process.setChildProcessModifier(childSetup);
        m_process.start(QStringLiteral(VELMORIT_SIM_BINARY), arguments);
        if (!m_process.waitForStarted(5000))
            return;
        QElapsedTimer waited;
        waited.start();
        while (!m_process.canReadLine() && waited.elapsed() < 5000)
            m_process.waitForReadyRead(100);
        m_device = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    }

    ~SimProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(5000);
        }
    }

    QString device() const { return m_device; }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QString m_device;
};
