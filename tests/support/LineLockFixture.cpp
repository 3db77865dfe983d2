// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "LineLockFixture.h"

#include "TestEnv.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

#include <sys/wait.h>
#include <unistd.h>

// QSerialPort's lock folders, in its order: it locks in the first one it
// may write to.
QString LineLockFixture::folder()
{
    for (const char* folder : {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp", "/var/tmp",
                               "/var/lock/lockdev", "/run/lock"}) {
        const QFileInfo info(QString::fromLatin1(folder));
        // The lock is written only where this process can both read and write, so the first such
        // folder in the list wins.
        if (info.isDir() && info.isReadable() && info.isWritable())
            return info.filePath();
    }
    // Empty means no folder qualified, and the constructor then records an error.
    return {};
}

// The child is reaped before its pid is returned, so the lock names a process that has already
// ended.
qint64 LineLockFixture::endedPid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

LineLockFixture::LineLockFixture(const QString& device, Form form, Holder holder)
    : m_form(form)
{
    const QString folder = LineLockFixture::folder();
    if (folder.isEmpty()) {
        m_error = QStringLiteral("no lock folder can be written here");
        return;
    }
    // For example, "/dev/ttyUSB0" becomes "LCK..ttyUSB0", and "/dev/serial/by-id/x" becomes
    // "LCK..serial_by-id_x".
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    m_path = folder + QStringLiteral("/LCK..") + name;

    if (holder == Holder::Running) {
        // Started under a long name, as /proc shows it.
        const QString program = m_bin.filePath(QString::fromLatin1(kProgramName));
        if (!QFile::link(QStringLiteral("/bin/sleep"), program)) {
            m_error = QStringLiteral("cannot link %1 to sleep").arg(program);
            return;
        }
        // The holder sleeps for 600 seconds, far longer than a test, and the destructor kills it.
        m_holder.start(program, {QStringLiteral("600")});
        if (!m_holder.waitForStarted()) {
            m_error = QStringLiteral("cannot start %1: %2").arg(program, m_holder.errorString());
            return;
        }
        m_pid = m_holder.processId();
        // Started is not yet seen by others as the new program: for a moment
        // /proc/PID/cmdline may still be empty, and the holder unnamed.
        QDeadlineTimer named(5000);
        // The holder is polled every millisecond for up to five seconds until its command line
        // contains kProgramName.
        while (!readFileBytes(QStringLiteral("/proc/%1/cmdline").arg(m_pid)).contains(kProgramName)) {
            if (named.hasExpired()) {
                m_error = QStringLiteral("%1 never showed its name").arg(program);
                return;
            }
            QThread::msleep(1);
        }
    } else {
        m_pid = endedPid();
    }

    // The Uucp form right-aligns the pid in ten characters, so pid 4321 gives "      4321\n". The
    // other form writes the pid, kLockingApplication and the host name on three lines.
    m_text = form == Form::Uucp
        ? QString::asprintf("%10lld\n", m_pid).toLatin1()
        : QByteArray::number(m_pid) + '\n' + kLockingApplication + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
    QFile lock(m_path);
    // NewOnly and the exists check refuse to overwrite an existing lock. Clearing m_path keeps the
    // destructor from removing a file this fixture did not write.
    if (lock.exists() || !lock.open(QIODevice::WriteOnly | QIODevice::NewOnly) || lock.write(m_text) != m_text.size()) {
        m_error = QStringLiteral("cannot write %1").arg(m_path);
        m_path.clear();
    }
}

LineLockFixture::~LineLockFixture()
{
    if (!m_path.isEmpty())
        QFile::remove(m_path);
    // Removing the lock before killing the holder means the lock never names a live holder that is
    // being torn down.
    if (m_holder.state() != QProcess::NotRunning) {
        m_holder.kill();
        m_holder.waitForFinished();
    }
}

QString LineLockFixture::holderName() const
{
    // The QLockFile form reports the application named in the lock text, and the other form
    // reports the linked program's name.
    return QString::fromLatin1(m_form == Form::QLockFile ? kLockingApplication : kProgramName);
}
