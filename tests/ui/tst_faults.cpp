// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "FormRig.h"
#include "poll/text/LogText.h"
#include "sim/Instrument.h"
#include "tests/support/FileAccess.h"
#include "tests/support/LineLockFixture.h"
#include "tests/support/OnlyCom1.h"
#include "tests/support/ProcessCpu.h"
#include "ui/CaptionLabel.h"
#include "ui/CommandCombo.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <csignal>
#include <random>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Sends `command` from the window as the user would: typed, then the field
// double-clicked.
void send(FormRig& rig, const QByteArray& command)
{
    auto* combo = rig.child<CommandCombo>("ComboBox1");
    combo->setFieldText(command);
    QTest::mouseDClick(combo->lineEdit(), Qt::LeftButton);
}

int completions(const FormRig& rig)
{
    return int(rig.form->log().logText().count(kFormStamp));
}

// Something worth saving, more than a pipe holds: three waveforms, about
// 130 kB. Check QTest::currentTestFailed() after it.
void logThreeWaveforms(FormRig& rig)
{
    for (int i = 0; i < 3; ++i) {
        rig.com1.readAvailable();
        send(rig, ":acq2:mem");
        QVERIFY(rig.com1.write(QByteArray::fromStdString(sim::waveformBlock(2))));
        QTRY_COMPARE(completions(rig), i + 1);
    }
}

// Limits the size of files this process may write, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// Mounts the file `source` over the file `target` while it lives.
class BindMount {
public:
    BindMount(const QString& source, const QString& target)
        : m_target(QFileInfo(target).absoluteFilePath().toLocal8Bit())
    {
        m_mounted = ::mount(QFile::encodeName(source).constData(), m_target.constData(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~BindMount()
    {
        if (m_mounted)
            ::umount(m_target.constData());
    }
    bool mounted() const { return m_mounted; }

private:
    QByteArray m_target;
    bool m_mounted = false;
};

// What the process writes to standard error while it lives.
class StandardErrorCapture {
public:
    StandardErrorCapture()
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        if (m_file.open())
            ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StandardErrorCapture() { restore(); }

    QByteArray text()
    {
        restore();
        return readFileBytes(m_file.fileName());
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};


// Reads a FIFO on a thread of its own while the window writes it, so that
// a log larger than the pipe goes through; opened before the save, so the
// save finds a reader. One that leaves closes its end once the pipe is
// full; one that stops keeps it open, reading nothing, until released.
class FifoReader {
public:
    enum class Mode { Reads, Leaves, Stops };

    FifoReader(const QString& path, Mode mode)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
        , m_mode(mode)
    {
        if (m_fd >= 0)
            m_thread = std::thread([this] { run(); });
    }
    ~FifoReader() { finish(); }
    bool opened() const { return m_fd >= 0; }

    // Closes a stopped reader's end from another thread.
    void release() { m_writerDone = true; }

    // What came, once the writer is done: the rest is read up to the end.
    QByteArray finish()
    {
        m_writerDone = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_received;
    }

private:
    void run()
    {
        const int pipeSize = ::fcntl(m_fd, F_GETPIPE_SZ);
        char buffer[4096];
        for (;;) {
            pollfd ready{m_fd, POLLIN, 0};
            ::poll(&ready, 1, 20);
            if (m_mode != Mode::Reads) {
                int queued = 0;
                ::ioctl(m_fd, FIONREAD, &queued);
                if ((m_mode == Mode::Leaves && queued >= pipeSize) || m_writerDone) {
                    ::close(m_fd);
                    return;
                }
                continue;
            }
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0)
                m_received.append(buffer, n);
            else if (n == 0 && m_writerDone)
                break;
        }
        ::close(m_fd);
    }

    int m_fd;
    Mode m_mode;
    std::atomic<bool> m_writerDone{false};
    QByteArray m_received;
    std::thread m_thread;
};

} // namespace

class TestFaults : public QObject {
    Q_OBJECT

private slots:
    void lineClosesMidReply();
    void floodWithoutPause();
    void randomReplies_data();
    void randomReplies();
    void saveFaults_data();
    void saveFaults();
    void saveThroughFifo_data();
    void saveThroughFifo();
    void damagedSettingsFile();
    void connectionFailuresExplained_data();
    void connectionFailuresExplained();
};

void TestFaults::lineClosesMidReply()
{
    FormRig rig;
    QVERIFY(rig.show());
    rig.com1.readAvailable();
    send(rig, ":acq1:mem");
    QCOMPARE(rig.com1.readExactly(10), QByteArray(":acq1:mem\n"));
    const QByteArray half = QByteArray::fromStdString(sim::waveformBlock(1)).left(4000);
    QVERIFY(rig.com1.write(half));
    QTRY_COMPARE(rig.form->session().captureForTests().rxCount, 4000);
    rig.com1.closeMaster();

    // What arrived is completed and logged; then the window is idle.
    QTRY_COMPARE(completions(rig), 1);
    QVERIFY(rig.form->log().logText().endsWith(" 3999,0\r\n\r\n"));
    const double before = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(500);
    QVERIFY(processCpuSeconds() - before < 0.3 * double(wall.elapsed()) / 1000.0);
    QCOMPARE(completions(rig), 1);
    QCOMPARE(rig.form->session().captureForTests().quietTicks, 0);
    QVERIFY(rig.form->session().driverForTests().IsOpen());
}

void TestFaults::floodWithoutPause()
{
    FormRig rig;
    QVERIFY(rig.show());
    rig.com1.readAvailable();
    send(rig, "*idn?");
    QCOMPARE(rig.com1.readExactly(6), QByteArray("*idn?\n"));

    // A second timer shows whether the event loop keeps running.
    int ticks = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&ticks] { ++ticks; });
    watch.start(100);
    QElapsedTimer flooding;
    flooding.start();
    std::atomic<bool> written = false;
    std::thread flood([&] { written = rig.com1.write(QByteArray(1 << 20, 'f')); });
    // The quiet period starts only when the last byte has come in, 2048
    // bytes a poll: some five seconds.
    QTRY_COMPARE_WITH_TIMEOUT(completions(rig), 1, 60000);
    const qint64 floodMs = flooding.elapsed();
    flood.join();
    QVERIFY(written);
    QVERIFY2(ticks >= floodMs / 100 / 2, qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(ticks).arg(floodMs)));

    // Filled up to the limit, the rest dropped whole chunk by chunk.
    const int count = rig.form->session().captureForTests().rxCount;
    QVERIFY2(count <= 10000 && count > 10000 - 2048, qPrintable(QString::number(count)));
    QVERIFY(rig.form->log().logText().endsWith("*idn?\r\n" + QByteArray(count - 1, 'f') + "\r\n"));
    // No more of the flood is left to complete again.
    QTest::qWait(400);
    QCOMPARE(completions(rig), 1);
}

void TestFaults::randomReplies_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("seed");
    for (const char* command : {"*idn?", "*lrn?", ":acq2:mem"})
        for (int seed = 1; seed <= 3; ++seed)
            QTest::addRow("%s, seed %d", command, seed) << QByteArray(command) << seed;
}

void TestFaults::randomReplies()
{
    QFETCH(QByteArray, command);
    QFETCH(int, seed);
    FormRig rig;
    QVERIFY(rig.show());
    rig.com1.readAvailable();
    std::mt19937 random(seed);
    QByteArray reply(int(random() % 9000) + 1, '\0');
    for (char& byte : reply)
        byte = char(random() % 256);
    send(rig, command);
    QVERIFY(rig.com1.write(reply));
    QTRY_COMPARE(completions(rig), 1);
    QCOMPARE(rig.form->session().captureForTests().rxCount, reply.size());

    QTest::mouseClick(rig.child("save"), Qt::LeftButton);
    QCOMPARE(rig.errors.messages, QStringList());
    const QByteArray saved = readFileBytes("scope.csv");
    QCOMPARE(saved, rig.form->log().logText());
    QVERIFY(!saved.contains('\0'));
    if (command == "*idn?") {
        // The reply's text: without its last byte, up to its first zero.
        QByteArray text = reply.left(reply.size() - 1);
        text.truncate(text.indexOf('\0') < 0 ? text.size() : text.indexOf('\0'));
        QByteArray expected = saved.left(saved.indexOf("*idn?\r\n") + 7);
        appendLogLine(expected, text);
        QCOMPARE(saved, expected);
    }
}

void TestFaults::saveFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    // An empty message: saved all the same.
    QTest::newRow("a folder of that name") << "folder" << "Cannot create file scope.csv";
    QTest::newRow("read-only folder, writable file") << "read-only folder" << "";
    QTest::newRow("read-only folder, no file yet") << "read-only folder, no file" << "Cannot create file scope.csv";
    QTest::newRow("file cannot be replaced") << "mount point" << "Cannot create file scope.csv";
    QTest::newRow("disk full") << "disk full" << "Stream write error";
    // The file the link names is made, and the link kept, as a shell's
    // redirection (or POSIX cp) does.
    QTest::newRow("a link to a file not there yet") << "dangling link" << "";
}

void TestFaults::saveFaults()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    FormRig rig;
    QVERIFY(rig.show());
    logThreeWaveforms(rig);
    if (QTest::currentTestFailed())
        return;
    const QByteArray earlier = "the earlier session\r\n";
    if (fault == "folder")
        QVERIFY(QDir().mkdir("scope.csv"));
    else if (fault == "dangling link")
        QVERIFY(QFile::link("the-log.csv", "scope.csv"));
    else if (fault != "read-only folder, no file")
        QVERIFY(writeFileBytes("scope.csv", earlier));
    std::unique_ptr<BindMount> mount;
    if (fault == "mount point") {
        // A file mounted over scope.csv cannot be renamed over.
        QVERIFY(writeFileBytes(QDir::temp().filePath("velmorit-mounted"), earlier));
        mount = std::make_unique<BindMount>(QDir::temp().filePath("velmorit-mounted"), "scope.csv");
        if (!mount->mounted())
            QSKIP("cannot mount here");
    }
    if (fault.startsWith("read-only folder"))
        QFile::setPermissions(".", QFile::ReadOwner | QFile::ExeOwner);
    {
        EnforceFilePermissions enforce;
        std::unique_ptr<FileSizeLimit> limit;
        if (fault == "disk full")
            limit = std::make_unique<FileSizeLimit>(64 * 1024);
        QTest::mouseClick(rig.child("save"), Qt::LeftButton);
    }
    QFile::setPermissions(".", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(rig.errors.messages, message.isEmpty() ? QStringList() : QStringList{message});
    if (fault == "folder")
        QVERIFY(QFileInfo("scope.csv").isDir());
    else if (fault == "read-only folder, no file")
        QVERIFY(!QFile::exists("scope.csv"));
    else
        QCOMPARE(readFileBytes("scope.csv"), message.isEmpty() ? rig.form->log().logText() : earlier);
    if (fault == "dangling link") {
        QVERIFY(QFileInfo("scope.csv").isSymLink());
        QCOMPARE(QDir().entryList({"the-log.csv*"}, QDir::AllEntries | QDir::Hidden), QStringList{"the-log.csv"});
    }
    mount.reset();
    // Nothing half-written is left beside it.
    QCOMPARE(QDir().entryList({"scope.csv*"}, QDir::AllEntries | QDir::Hidden),
             fault == "read-only folder, no file" ? QStringList() : QStringList{"scope.csv"});
}

void TestFaults::saveThroughFifo_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<QString>("message");
    QTest::newRow("a reader") << "reads" << false << "";
    QTest::newRow("a link to it, a reader") << "reads" << true << "";
    // The window must not wait in open() for a reader that never comes.
    QTest::newRow("nobody reading") << "none" << false << "Cannot create file scope.csv";
    // Nor end on the SIGPIPE of a reader that went away.
    QTest::newRow("the reader leaves") << "leaves" << false << "Stream write error";
    // Nor wait for good on a reader that keeps its end and reads no more.
    QTest::newRow("the reader stops") << "stops" << false << "Stream write error";
}

// A FIFO named scope.csv is written through, as cp writes one, never
// replaced by a file of the same name its reader would never see.
void TestFaults::saveThroughFifo()
{
    QFETCH(QString, reader);
    QFETCH(bool, throughLink);
    QFETCH(QString, message);
    FormRig rig;
    QVERIFY(rig.show());
    logThreeWaveforms(rig);
    if (QTest::currentTestFailed())
        return;
    const QString fifo = throughLink ? "the-fifo" : "scope.csv";
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    if (throughLink)
        QVERIFY(QFile::link(fifo, "scope.csv"));
    std::optional<FifoReader> fifoReader;
    if (reader != "none") {
        fifoReader.emplace(fifo, reader == "leaves"  ? FifoReader::Mode::Leaves
                                 : reader == "stops" ? FifoReader::Mode::Stops
                                                     : FifoReader::Mode::Reads);
        QVERIFY(fifoReader->opened());
    }

    // A window waiting for a reader would hold the test for good: after ten
    // seconds a reader that comes, or the stopped reader let go, releases
    // it, and the row fails.
    std::mutex saving;
    std::condition_variable saved;
    bool done = false;
    std::atomic<bool> heldUp{false};
    std::thread watchdog([&] {
        std::unique_lock lock(saving);
        if (!saved.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) {
            heldUp = true;
            ::close(::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
            if (fifoReader)
                fifoReader->release();
        }
    });
    QTest::mouseClick(rig.child("save"), Qt::LeftButton);
    {
        const std::lock_guard lock(saving);
        done = true;
    }
    saved.notify_one();
    watchdog.join();
    QVERIFY2(!heldUp, "the save waited for the reader");
    const QByteArray received = fifoReader ? fifoReader->finish() : QByteArray();
    QCOMPARE(rig.errors.messages, message.isEmpty() ? QStringList() : QStringList{message});
    if (reader == "reads")
        QCOMPARE(received, rig.form->log().logText());
    struct stat status {};
    QCOMPARE(::lstat(QFile::encodeName(fifo).constData(), &status), 0);
    QVERIFY(S_ISFIFO(status.st_mode));
    QCOMPARE(QFileInfo("scope.csv").isSymLink(), throughLink);
    QCOMPARE(QDir().entryList({"scope.csv*"}, QDir::AllEntries | QDir::Hidden | QDir::System),
             QStringList{"scope.csv"});
}

void TestFaults::damagedSettingsFile()
{
    TestEnv env;
    Pty com1;
    env.pinOnly({{"COM1", com1.devicePath()}});
    // A pin typed into the old place without "=", a "#" line, a broken
    // section: none of it stops the start-up.
    QVERIFY(writeFileBytes(env.settingsFile(), "[ComPort]\n# mine\nCOM2 /dev/ttyS0\nlastComPort=1\n[[[\n"));
    FakeErrors errors;
    TForm1 form(&errors);
    QCOMPARE(errors.messages, QStringList());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.findChild<CaptionLabel*>("Label2")->caption(), QByteArray("connected"));
    QVERIFY(QFile::exists("scopeCmdLst.txt"));
    QCOMPARE(form.findChild<CommandCombo*>("ComboBox1")->currentText(), "*lrn?");
    QVERIFY(readFileBytes(env.settingsFile()).contains("lastComPort=1"));
}

void TestFaults::connectionFailuresExplained_data()
{
    QTest::addColumn<QString>("fault");
    // What follows the port and its device, or the port alone.
    QTest::addColumn<QString>("why");
    QTest::newRow("no device at all") << "none" << ": no such device (pinned to none in %pins)";
    QTest::newRow("device missing") << "missing" << " (%device): no such device";
    QTest::newRow("permission denied")
        << "forbidden"
        << " (%device): permission denied (serial ports belong to the dialout group: sudo usermod -aG dialout "
           "$USER, then log in again)";
    QTest::newRow("in use") << "in use" << " (%device): in use by another program (%self)";
    QTest::newRow("locked by a running program")
        << "locked" << " (%device): in use by another program (a-serial-terminal-program, process %holder)";
    QTest::newRow("not a serial device") << "file" << " (%device): not a serial device";
}

void TestFaults::connectionFailuresExplained()
{
    QFETCH(QString, fault);
    QFETCH(QString, why);
    Pty line;
    TCommPortDriver holder;
    std::optional<LineLockFixture> lock;
    QTemporaryDir scratch;
    QString device = line.devicePath();
    if (fault == "missing") {
        device = QStringLiteral("/dev/pts/no-such-line");
    } else if (fault == "file") {
        device = scratch.filePath("notes.txt");
        QVERIFY(writeFileBytes(device, "not a line"));
    } else if (fault == "forbidden") {
        QVERIFY(QFile::setPermissions(device, {}));
    } else if (fault == "in use") {
        holder.setPortResolver(onlyCom1(device));
        holder.setComPort(pnCOM1);
        QVERIFY(holder.OpenPort());
    } else if (fault == "locked") {
        lock.emplace(device, LineLockFixture::Form::Uucp, LineLockFixture::Holder::Running);
        if (!lock->error().isEmpty())
            QSKIP(qPrintable(lock->error()));
    }
    StandardErrorCapture err;
    std::unique_ptr<FormRig> rig;
    {
        // The rights of a user not in the line's group, even for root.
        EnforceFilePermissions enforce;
        rig = std::make_unique<FormRig>(FormStart{.withPort = fault != "none", .com1 = device});
    }
    QByteArray self;
    if (QFile comm("/proc/self/comm"); comm.open(QIODevice::ReadOnly))
        self = comm.readAll().trimmed();
    const QString expected = "COM1" + QString(why)
        .replace("%pins", rig->env.pinsFile())
        .replace("%device", device)
        .replace("%self", QString::fromLocal8Bit(self) + QStringLiteral(", process ")
                          + QString::number(QCoreApplication::applicationPid()))
        .replace("%holder", QString::number(lock ? lock->pid() : 0));
    auto* label2 = rig->child<CaptionLabel>("Label2");
    // The window's own texts stay as they are.
    QCOMPARE(label2->caption(), QByteArray("failed to connect"));
    QCOMPARE(label2->toolTip(), expected);
    QCOMPARE(err.text(), "velmorit: " + expected.toLocal8Bit() + "\n");

    // Set again once the line is there, and the explanation is gone.
    holder.ClosePort();
    lock.reset();
    QVERIFY(QFile::setPermissions(line.devicePath(), QFile::ReadOwner | QFile::WriteOwner));
    rig->env.pinOnly({{"COM1", line.devicePath()}});
    QTest::mouseClick(rig->child<QPushButton>("Button1"), Qt::LeftButton);
    QCOMPARE(label2->caption(), QByteArray("connected"));
    QCOMPARE(label2->toolTip(), QString());
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
