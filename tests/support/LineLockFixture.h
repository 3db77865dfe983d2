// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A lock file such as another serial program leaves beside a line it holds,
// written where QSerialPort looks (LCK.. and the path below /dev, "/" as
// "_"), and removed again with this object.
class LineLockFixture {
public:
    // The classic form of uucp, minicom and picocom ("%10d\n"), or
    // QLockFile's, which QSerialPort writes ("PID\nappname\nhostname\n").
    enum class Form { Uucp, QLockFile };
    // A program that is still running, or one that has ended.
    enum class Holder { Running, Ended };

    // The running holder's name, longer than the 15 characters that
    // /proc/PID/comm keeps.
    static constexpr const char* kProgramName = "a-serial-terminal-program";
    // The application a QLockFile lock names, unlike the process's own name.
    static constexpr const char* kLockingApplication = "velmorit-capture-at-the-bench";

    LineLockFixture(const QString& device, Form form, Holder holder);
    // Where QSerialPort locks: the first of its folders that may be
    // written; empty when none may.
    static QString folder();
    // A process number that no program has any more.
    static qint64 endedPid();
    ~LineLockFixture();
    LineLockFixture(const LineLockFixture&) = delete;
    LineLockFixture& operator=(const LineLockFixture&) = delete;

    // Why the lock could not be made here; empty when it is in place.
    QString error() const { return m_error; }
    qint64 pid() const { return m_pid; }
    QString path() const { return m_path; }
    QByteArray text() const { return m_text; }
    // The name the holder is reported by.
    QString holderName() const;

private:
    Form m_form;
    QTemporaryDir m_bin;
    QProcess m_holder;
    qint64 m_pid = 0;
    QString m_path;
    QByteArray m_text;
    QString m_error;
};

// A program that runs for as long as this object lives, to hold a lock.
class RunningHolder {
public:
    RunningHolder()
    {
        m_process.start(QStringLiteral("/bin/sleep"), {QStringLiteral("600")});
        m_process.waitForStarted();
    }
    ~RunningHolder()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    // 0 when it did not start.
    qint64 pid() const { return m_process.processId(); }
    // Its name, as /proc tells it.
    static QString name() { return QStringLiteral("sleep"); }

private:
    QProcess m_process;
};
