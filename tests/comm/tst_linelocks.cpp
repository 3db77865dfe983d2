// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "comm/LineLocks.h"
#include "tests/support/AsOrdinaryUser.h"
#include "tests/support/LineLockFixture.h"
#include "tests/support/Pty.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A lock file's name for a device: LCK.. and its path below /dev, "/"
// written "_".
QString lockName(const QString& device)
{
    // A device outside /dev keeps its whole path, so a link at /tmp/x/scope gives
    // "LCK.._tmp_x_scope", while /dev/pts/3 gives "LCK..pts_3"; name is a copy, so replace()
    // changes only it.
    QString name = device.startsWith("/dev/") ? device.mid(5) : device;
    return "LCK.." + name.replace('/', '_');
}

// The text the judge's error is compared with: the system's words for an errno value, so rows
// check the reason text rather than the number.
QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

// Data-driven test: each row of judge_data describes locks and folder permissions, and judge
// builds them around a real pty, runs the judge as an ordinary user and compares what it reports
// and what is left on disk.
class TestLineLocks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void judge_data();
    void judge();

private:
    // A process alive for the whole test, whose number is written into the "running" locks;
    // classic rows expect the name "sleep", which the lock text does not hold, so the name comes
    // from the process.
    RunningHolder m_running;
};

void TestLineLocks::initTestCase()
{
    // Every "running" row depends on this process existing, so a failed start stops the test here.
    QVERIFY(m_running.pid() > 0);
}

void TestLineLocks::judge_data()
{
    using Kind = LineLockState::Kind;
    // A lock's text: {running} and {ended} stand for the number of a
    // process that runs and of one that has ended, {classic ...} for it
    // padded to ten places as uucp writes it; "folder" puts a folder in
    // the lock's place; null: no lock.
    QTest::addColumn<QByteArray>("lock");
    // The lock of the device a link leads to; when not null, the line is
    // opened through a link.
    QTest::addColumn<QByteArray>("targetLock");
    // Mode set on the lock folder after the locks are written: 01777 is sticky and writable by
    // all, 0555 cannot be written, 0 cannot be searched.
    QTest::addColumn<int>("folderMode");
    // Mode of each written lock file; 0 makes it unreadable to the judge.
    QTest::addColumn<int>("fileMode");
    // The locks and their folder belong to a user other than the judge
    // (root makes them); else to the judge.
    QTest::addColumn<bool>("othersLocks");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("file"); // which lock decided: "lock", "target" or none
    QTest::addColumn<QString>("pid");  // the process it names: "running", "ended" or none
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error");         // errno whose words are the reason; 0: none
    QTest::addColumn<QStringList>("stale"); // the ended locks, removed before the open

    // A null array means "no lock"; QByteArray("") is not null and makes an empty lock file, so
    // the two must not be mixed up.
    const QByteArray none;
    // A lock in QLockFile's layout: the number, then the program's name, then the host.
    const QByteArray qtLock = "{running}\nvelmorit-capture\nbench\n";
    QTest::newRow("no lock") << none << none << 0755 << 0644 << false << int(Kind::Free) << ""
                             << ""
                             << "" << 0 << QStringList();
    QTest::newRow("a running program's classic lock")
        << QByteArray("{classic running}\n") << none << 0755 << 0644 << false << int(Kind::Held) << "lock"
        << "running"
        << "sleep" << 0 << QStringList();
    QTest::newRow("a running program's QLockFile lock")
        << qtLock << none << 0755 << 0644 << false << int(Kind::Held) << "lock"
        << "running"
        << "velmorit-capture" << 0 << QStringList();
    // A name as long as a file's may be, and printable: not kilobytes of
    // whatever the line holds put into a message.
    QTest::newRow("a running program's lock with a long name")
        << "{running}\n" + QByteArray(4000, 'n') + "\nbench\n" << none << 0755 << 0644 << false << int(Kind::Held)
        << "lock"
        << "running" << QString(255, 'n') << 0 << QStringList();
    // Control bytes are dropped from the name: "bell\a and \x1b[2Jclear" loses \a and the escape
    // byte and becomes "bell and [2Jclear".
    QTest::newRow("a running program's lock with a name that cannot be printed")
        << QByteArray("{running}\nbell\a and \x1b[2Jclear\nbench\n") << none << 0755 << 0644 << false
        << int(Kind::Held) << "lock"
        << "running" << "bell and [2Jclear" << 0 << QStringList();
    // Another user's lock is still read and judged held; only removing it needs ownership.
    QTest::newRow("a running program's lock of another user")
        << QByteArray("{classic running}\n") << none << 01777 << 0644 << true << int(Kind::Held) << "lock"
        << "running"
        << "sleep" << 0 << QStringList();
    // An ended holder makes the lock stale: it is listed, removed, and the line counts as free.
    QTest::newRow("an ended program's classic lock")
        << QByteArray("{classic ended}\n") << none << 0755 << 0644 << false << int(Kind::Free) << ""
        << ""
        << "" << 0 << QStringList{"lock"};
    QTest::newRow("this user's ended lock in a sticky folder")
        << QByteArray("{ended}\nvelmorit\nbench\n") << none << 01777 << 0644 << false << int(Kind::Free) << ""
        << ""
        << "" << 0 << QStringList{"lock"};
    // The stale lock cannot be unlinked from a 0555 folder, so the line is not free and the reason
    // is EACCES.
    QTest::newRow("an ended lock in a folder this user may not write")
        << QByteArray("{classic ended}\n") << none << 0555 << 0644 << false << int(Kind::Unremovable) << "lock"
        << "ended"
        << "" << EACCES << QStringList();
    // In a sticky folder only the file's owner may unlink it, so another user's stale lock fails
    // with EPERM.
    QTest::newRow("another user's ended lock in a sticky folder")
        << QByteArray("{classic ended}\n") << none << 01777 << 0644 << true << int(Kind::Unremovable) << "lock"
        << "ended"
        << "" << EPERM << QStringList();
    QTest::newRow("a lock with no number")
        << QByteArray("lock\n") << none << 0755 << 0644 << false << int(Kind::NoProcess) << "lock"
        << ""
        << "" << 0 << QStringList();
    QTest::newRow("an empty lock") << QByteArray("") << none << 0755 << 0644 << false << int(Kind::NoProcess) << "lock"
                                   << ""
                                   << "" << 0 << QStringList();
    // Ten places holding a zero, as a classic writer pads it; process 0 counts as no process.
    QTest::newRow("a lock of process 0") << QByteArray("         0\n") << none << 0755 << 0644 << false
                                         << int(Kind::NoProcess) << "lock"
                                         << ""
                                         << "" << 0 << QStringList();
    QTest::newRow("a lock this user may not read")
        << QByteArray("{classic running}\n") << none << 0755 << 0 << false << int(Kind::Unreadable) << "lock"
        << ""
        << "" << EACCES << QStringList();
    // What this user cannot see holds no line of theirs: QSerialPort does
    // not look there either.
    QTest::newRow("a lock in a folder this user may not search")
        << QByteArray("{classic running}\n") << none << 0 << 0644 << false << int(Kind::Free) << "" << "" << ""
        << 0 << QStringList();
    // Reading a folder in place of the lock fails with EISDIR.
    QTest::newRow("a folder in a lock's place")
        << QByteArray("folder") << none << 0755 << 0644 << false << int(Kind::Unreadable) << "lock"
        << ""
        << "" << EISDIR << QStringList();
    // Through a link: both names count.
    QTest::newRow("a running program's lock on the device a link leads to")
        << none << QByteArray("{classic running}\n") << 0755 << 0644 << false << int(Kind::Held) << "target"
        << "running"
        << "sleep" << 0 << QStringList();
    // The link's name holds a lock with no number and the device's name a running one; the held
    // lock decides, so the file reported is "target".
    QTest::newRow("a running program's lock outweighs one with no number")
        << QByteArray("lock\n") << qtLock << 0755 << 0644 << false << int(Kind::Held) << "target"
        << "running"
        << "velmorit-capture" << 0 << QStringList();
    // Stale locks are listed in the order of the names tried: the link's name first, then the
    // device's.
    QTest::newRow("ended locks on both names")
        << QByteArray("{classic ended}\n") << QByteArray("{ended}\nvelmorit\nbench\n") << 0755 << 0644 << false
        << int(Kind::Free) << ""
        << ""
        << "" << 0 << QStringList{"lock", "target"};
    // A lock that names no process keeps the ended one beside it from being listed as stale, so
    // neither is removed.
    QTest::newRow("an ended lock beside one with no number")
        << QByteArray("{classic ended}\n") << QByteArray("\n") << 0755 << 0644 << false << int(Kind::NoProcess)
        << "target"
        << ""
        << "" << 0 << QStringList();
}

void TestLineLocks::judge()
{
    QFETCH(QByteArray, lock);
    QFETCH(QByteArray, targetLock);
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    QFETCH(bool, othersLocks);
    QFETCH(int, kind);
    QFETCH(QString, file);
    QFETCH(QString, pid);
    QFETCH(QString, name);
    QFETCH(int, error);
    QFETCH(QStringList, stale);
    // Without root, every lock and folder already belongs to the one user who runs the judge.
    if (othersLocks && !asOrdinaryUser::isRoot())
        QSKIP("only root can leave a lock of another user");

    // A real terminal device for the judge to be asked about.
    Pty pty;
    QVERIFY(pty.isValid());
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // The judge may be another user, who needs to find its way in.
    QVERIFY(::chmod(QFile::encodeName(root.path()), 0755) == 0);
    const QString folder = root.filePath("lock");
    QVERIFY(QDir().mkdir(folder));
    QString device = pty.devicePath();
    // When linked, the line is opened as root/scope, so its lock name differs from the pty's, and
    // both names are written.
    if (!targetLock.isNull()) {
        device = root.filePath("scope");
        QVERIFY(QFile::link(pty.devicePath(), device));
    }
    const qint64 running = m_running.pid();
    const qint64 ended = LineLockFixture::endedPid();
    // "lock" is named after the device as opened, which is the link when there is one; "target" is
    // named after the pty itself.
    QMap<QString, QString> files{{"lock", folder + '/' + lockName(device)},
                                 {"target", folder + '/' + lockName(pty.devicePath())}};
    for (const auto& [which, text] : {std::pair{QString("lock"), lock}, std::pair{QString("target"), targetLock}}) {
        if (text.isNull())
            continue;
        const QString path = files[which];
        if (text == "folder") {
            QVERIFY(QDir().mkdir(path));
            continue;
        }
        QByteArray bytes = text;
        // A number such as 4242 becomes "      4242" in the classic form, padded to ten places.
        bytes.replace("{classic running}", QString::asprintf("%10lld", running).toLatin1())
            .replace("{classic ended}", QString::asprintf("%10lld", ended).toLatin1())
            .replace("{running}", QByteArray::number(running))
            .replace("{ended}", QByteArray::number(ended));
        QFile out(path);
        // NewOnly fails if the file already exists, so no row can overwrite a lock written before
        // it.
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::NewOnly));
        QCOMPARE(out.write(bytes), bytes.size());
        out.close();
        QVERIFY(::chmod(QFile::encodeName(path), mode_t(fileMode)) == 0);
        // When root runs the test, the judge's own locks are given to the ordinary user so that it
        // may remove them; gid -1 leaves the group unchanged.
        if (!othersLocks && asOrdinaryUser::isRoot())
            QVERIFY(::chown(QFile::encodeName(path), asOrdinaryUser::user(), gid_t(-1)) == 0);
    }
    if (!othersLocks && asOrdinaryUser::isRoot())
        QVERIFY(::chown(QFile::encodeName(folder), asOrdinaryUser::user(), gid_t(-1)) == 0);
    // The folder's mode is set last, because a 0555 or 0 folder would stop the locks from being
    // written into it.
    QVERIFY(::chmod(QFile::encodeName(folder), mode_t(folderMode)) == 0);

    QString why;
    // The findings come back as bytes, so they are written in a fixed order here and read back in
    // the same order below; why receives any failure.
    const QByteArray judged = asOrdinaryUser::run(
        [&] {
            // Only the device as opened and the single lock folder are given; the judge finds the
            // link's target itself.
            const LineLockState state = judgeLineLocks(device, {folder});
            QStringList staleFiles;
            for (const LineLockState::Stale& one : state.stale)
                staleFiles << one.file;
            // Only what it judged removable is removed, and it is.
            const LineLockState left = removeStaleLineLocks(state);
            QByteArray bytes;
            QDataStream out(&bytes, QIODevice::WriteOnly);
            // This order must match the reads that follow; the holder and error fields are written
            // even when empty.
            out << int(state.kind) << state.file << state.holder.pid << state.holder.name << state.error << staleFiles
                << int(left.kind);
            return bytes;
        },
        why);
    // The folder is searchable again before the existence checks; with mode 0 every lock would
    // look missing.
    QVERIFY(::chmod(QFile::encodeName(folder), 0755) == 0);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QStringList remaining;
    for (const QString& path : files)
        if (QFileInfo::exists(path))
            remaining << path;

    QDataStream in(judged);
    // The fields start at values no row expects, so a short stream cannot pass unnoticed.
    int judgedKind = -1;
    int leftKind = -1;
    QString judgedFile, judgedName, judgedError;
    qint64 judgedPid = -1;
    QStringList judgedStale;
    in >> judgedKind >> judgedFile >> judgedPid >> judgedName >> judgedError >> judgedStale >> leftKind;
    // A stream that ran short or held the wrong types fails here, before the fields are compared.
    QCOMPARE(in.status(), QDataStream::Ok);

    QCOMPARE(judgedKind, kind);
    // Rows where no file decided look up "", which files.value() turns into an empty string.
    QCOMPARE(judgedFile, files.value(file));
    // The holder's number maps back to the running or ended process; rows naming none expect 0.
    QCOMPARE(judgedPid, pid == "running" ? running : pid == "ended" ? ended : 0);
    QCOMPARE(judgedName, name);
    QCOMPARE(judgedError, error ? systemError(error) : QString());
    QStringList staleFiles;
    // Row names are turned into paths in row order, so both the set of stale locks and their order
    // are checked.
    for (const QString& which : stale)
        staleFiles << files[which];
    QCOMPARE(judgedStale, staleFiles);
    QCOMPARE(leftKind, int(LineLockState::Kind::Free));
    // Every lock but the stale ones is where it was.
    for (const QString& which : {QString("lock"), QString("target")}) {
        if (which == "target" && targetLock.isNull())
            continue;
        // A "folder" row counts as made too, because its text is not null.
        const bool made = !(which == "lock" ? lock : targetLock).isNull();
        // A lock must still exist exactly when it was made and not judged stale.
        QCOMPARE(remaining.contains(files[which]), made && !stale.contains(which));
    }
}

// QTEST_GUILESS_MAIN runs the test without a GUI application.
QTEST_GUILESS_MAIN(TestLineLocks)
#include "tst_linelocks.moc"
