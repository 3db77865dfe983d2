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

#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kCanBeOpened = QStringLiteral("can be opened");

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
    // processes, %error the system's words for the errno in `error`.
    QTest::addColumn<QString>("said");
    QTest::addColumn<int>("error");
    QTest::newRow("no lock") << QByteArray() << 0644 << false << false << kCanBeOpened << 0;
    QTest::newRow("a running program's lock") << QByteArray("{running}\n") << 0644 << false << false
                                              << "in use by another program (sleep, process %running)" << 0;
    QTest::newRow("this user's ended lock") << QByteArray("{ended}\n") << 0644 << false << false << kCanBeOpened << 0;
    QTest::newRow("an ended lock another user left")
        << QByteArray("{ended}\n") << 0644 << true << false
        << "locked by %lock, which cannot be removed: %error (its process, "
           "%ended, has ended)"
        << EPERM;
    QTest::newRow("a lock with no number")
        << QByteArray("garbage\n") << 0644 << false << false << "locked by %lock, which names no process" << 0;
    QTest::newRow("a lock this user may not read") << QByteArray("{running}\n") << 0 << false << false
                                                   << "locked by %lock, which cannot be read: %error" << EACCES;
    QTest::newRow("a folder in a lock's place")
        << QByteArray("folder") << 0644 << false << false << "locked by %lock, which cannot be read: %error" << EISDIR;
    QTest::newRow("a lock with no number on the device a link leads to")
        << QByteArray("garbage\n") << 0644 << false << true << "locked by %lock, which names no process" << 0;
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

    QString why;
    const QByteArray both = asOrdinaryUser::run(
        [&] {
            const PortLookup lookup = PortLookup::byPath(device);
            const PortOpenFailure hindrance = lookup.hindrance(0);
            const QString listed
                = hindrance.reason == PortOpenFailure::Reason::None ? kCanBeOpened : lookup.reason(0, hindrance);
            TCommPortDriver driver;
            driver.setPortResolver(lookup.resolver());
            driver.setComPort(pnCOM1);
            const QString opened = driver.OpenPort() ? kCanBeOpened : lookup.reason(0, driver.lastOpenFailure());
            driver.ClosePort();
            return (listed + '\n' + opened).toUtf8();
        },
        why);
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
    QCOMPARE(saidBoth.value(0), expected);
    QCOMPARE(saidBoth.value(1), expected);
}

QTEST_GUILESS_MAIN(TestPortLookup)
#include "tst_portlookup.moc"
