// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "comm/CommDrv.h"
#include "poll/files/PortLookup.h"
#include "tests/support/AsOrdinaryUser.h"
#include "tests/support/LineLockFixture.h"
#include "tests/support/Pty.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What the listing says of a line with nothing known in its way, and what
// the test says of an open that succeeded: that promise kept.
const QString kCanBeOpened = QStringLiteral("no lock, and you may open it");

// What `work` gives in a child process of a session of its own, which has
// no controlling terminal; empty when it cannot be run.
QByteArray withoutTerminal(const std::function<QByteArray()>& work)
{
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        if (::setsid() < 0)
            ::_exit(3);
        const QByteArray result = work();
        const bool written = ::write(out[1], result.constData(), size_t(result.size())) == result.size();
        ::_exit(written ? 0 : 4);
    }
    ::close(out[1]);
    QByteArray result;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(out[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0)
            result.append(buffer, got);
    ::close(out[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return result;
}

} // namespace

class TestPortLookup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void listingAgreesWithTheOpen_data();
    void listingAgreesWithTheOpen();

private:
    RunningHolder m_running;
};

void TestPortLookup::initTestCase()
{
    QVERIFY(m_running.pid() > 0);
}

void TestPortLookup::listingAgreesWithTheOpen_data()
{
    // The lock left on the pseudo-terminal, where QSerialPort locks: {running}
    // and {ended} stand for the number of a process that runs and of one
    // that has ended, padded as uucp writes it; "folder" puts a folder in
    // its place; null: no lock.
    QTest::addColumn<QByteArray>("lock");
    QTest::addColumn<int>("fileMode");
    // The lock belongs to another user than the one who lists and opens
    // (root makes it); else to that user.
    QTest::addColumn<bool>("othersLock");
    QTest::addColumn<bool>("throughLink");
    // What both say: %lock is the lock file, %running and %ended the
    // processes, %maker the one that made the line, %error the system's
    // words for the errno in `error`.
    QTest::addColumn<QString>("said");
    QTest::addColumn<int>("error");
    // The line listed and opened, when not the pseudo-terminal as made:
    // held open exclusively by this process (TIOCEXCL), a pseudo-terminal
    // that its maker has not unlocked, /dev/tty without a controlling
    // terminal.
    QTest::addColumn<QString>("line");
    // What the open says, when the listing cannot know it.
    QTest::addColumn<QString>("opened");
    QTest::newRow("no lock") << QByteArray() << 0644 << false << false << kCanBeOpened << 0 << QString() << QString();
    QTest::newRow("a running program's lock") << QByteArray("{running}\n") << 0644 << false << false
                                              << "in use by another program (sleep, process %running)" << 0 << QString() << QString();
    QTest::newRow("this user's ended lock") << QByteArray("{ended}\n") << 0644 << false << false << kCanBeOpened << 0 << QString() << QString();
    QTest::newRow("an ended lock another user left")
        << QByteArray("{ended}\n") << 0644 << true << false
        << "locked by %lock, which cannot be removed: %error (its process, "
           "%ended, has ended)"
        << EPERM << QString() << QString();
    QTest::newRow("a lock with no number")
        << QByteArray("garbage\n") << 0644 << false << false << "locked by %lock, which names no process" << 0 << QString() << QString();
    QTest::newRow("a lock this user may not read") << QByteArray("{running}\n") << 0 << false << false
                                                   << "locked by %lock, which cannot be read: %error" << EACCES << QString() << QString();
    QTest::newRow("a folder in a lock's place")
        << QByteArray("folder") << 0644 << false << false << "locked by %lock, which cannot be read: %error" << EISDIR << QString() << QString();
    QTest::newRow("a lock with no number on the device a link leads to")
        << QByteArray("garbage\n") << 0644 << false << true << "locked by %lock, which names no process" << 0 << QString() << QString();
    // A hold that leaves no trace: the listing promises nothing more than
    // it knows.
    QTest::newRow("held exclusively, with no lock")
        << QByteArray() << 0644 << false << false << kCanBeOpened << 0 << "exclusive" << "in use by another program";
    QTest::newRow("a pseudo-terminal its maker has not unlocked")
        << QByteArray() << 0644 << false << false
        << "cannot be opened: %error (the pseudo-terminal is still locked by process %maker, which made it)" << EIO
        << "locked pty" << QString();
    QTest::newRow("/dev/tty without a controlling terminal")
        << QByteArray() << 0644 << false << false
        << "cannot be opened: %error (this program has no controlling terminal)" << ENXIO << "no terminal"
        << QString();
}

// velmorit-capture --list-ports says what hindrance() finds, and the window
// and velmorit-capture say why the driver's open failed: one judgement.
void TestPortLookup::listingAgreesWithTheOpen()
{
    QFETCH(QByteArray, lock);
    QFETCH(int, fileMode);
    QFETCH(bool, othersLock);
    QFETCH(bool, throughLink);
    QFETCH(QString, said);
    QFETCH(int, error);
    QFETCH(QString, line);
    QFETCH(QString, opened);
    if (othersLock && !asOrdinaryUser::isRoot())
        QSKIP("only root can leave a lock of another user");
    const QString folder = LineLockFixture::folder();
    if (folder.isEmpty())
        QSKIP("no lock folder can be written here");

    Pty pty;
    QVERIFY(pty.isValid());
    // The line is the ordinary user's to open.
    QVERIFY(::chown(QFile::encodeName(pty.devicePath()), asOrdinaryUser::user(), gid_t(-1)) == 0);
    QTemporaryDir links;
    QVERIFY(::chmod(QFile::encodeName(links.path()), 0755) == 0);
    QString device = pty.devicePath();
    if (throughLink) {
        device = links.filePath("scope");
        QVERIFY(QFile::link(pty.devicePath(), device));
    }
    const QString lockPath
        = QFileInfo(folder).canonicalFilePath() + "/LCK.." + pty.devicePath().mid(5).replace('/', '_');
    const qint64 ended = LineLockFixture::endedPid();
    // The line is new: a lock of its name is one an ended program left for
    // an earlier line of that number, which an ordinary user may not remove.
    QFile::remove(lockPath);
    if (lock == "folder") {
        QVERIFY(QDir().mkdir(lockPath));
    } else if (!lock.isNull()) {
        QByteArray text = lock;
        text.replace("{running}", QString::asprintf("%10lld", m_running.pid()).toLatin1())
            .replace("{ended}", QString::asprintf("%10lld", ended).toLatin1());
        QFile out(lockPath);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::NewOnly));
        QCOMPARE(out.write(text), text.size());
        out.close();
        QVERIFY(::chmod(QFile::encodeName(lockPath), mode_t(fileMode)) == 0);
        if (!othersLock && asOrdinaryUser::isRoot())
            QVERIFY(::chown(QFile::encodeName(lockPath), asOrdinaryUser::user(), gid_t(-1)) == 0);
    }

    int exclusive = -1;
    if (line == "exclusive") {
        exclusive = ::open(QFile::encodeName(pty.devicePath()).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(exclusive >= 0);
        QVERIFY(::ioctl(exclusive, TIOCEXCL) == 0);
    } else if (line == "no terminal") {
        device = QStringLiteral("/dev/tty");
    }

    QString why;
    const QByteArray both = asOrdinaryUser::run(
        [&] {
            // Made by the user who lists it, who may look into its maker.
            int master = -1;
            if (line == "locked pty") {
                master = ::posix_openpt(O_RDWR | O_NOCTTY);
                if (master < 0)
                    return QByteArray();
                device = QString::fromLocal8Bit(::ptsname(master));
            }
            auto listAndOpen = [&] {
                const PortLookup lookup = PortLookup::byPath(device);
            const PortOpenFailure hindrance = lookup.hindrance(0);
            const QString listed
                = hindrance.reason == PortOpenFailure::Reason::None ? kCanBeOpened : lookup.reason(0, hindrance);
            TCommPortDriver driver;
            driver.setPortResolver(lookup.resolver());
            driver.setComPort(pnCOM1);
                const QString opened = driver.OpenPort() ? kCanBeOpened : lookup.reason(0, driver.lastOpenFailure());
                driver.ClosePort();
                return (listed + '\n' + opened + '\n' + QString::number(::getpid())).toUtf8();
            };
            const QByteArray said = line == "no terminal" ? withoutTerminal(listAndOpen) : listAndOpen();
            if (master >= 0)
                ::close(master);
            return said;
        },
        why);
    if (exclusive >= 0)
        ::close(exclusive);
    if (lock == "folder")
        QDir().rmdir(lockPath);
    else
        QFile::remove(lockPath);
    QVERIFY2(why.isEmpty(), qPrintable(why));

    const QString expected = QString(said)
                                 .replace("%lock", lockPath)
                                 .replace("%running", QString::number(m_running.pid()))
                                 .replace("%ended", QString::number(ended))
                                 .replace("%error", QString::fromLocal8Bit(std::strerror(error)));
    const QStringList saidBoth = QString::fromUtf8(both).split('\n');
    QCOMPARE(saidBoth.value(0), QString(expected).replace("%maker", saidBoth.value(2)));
    QCOMPARE(saidBoth.value(1), opened.isEmpty() ? QString(expected).replace("%maker", saidBoth.value(2)) : opened);
}

QTEST_GUILESS_MAIN(TestPortLookup)
#include "tst_portlookup.moc"
