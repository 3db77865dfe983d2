// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "capture/CaptureOptions.h"
#include "capture/CaptureRounds.h"
#include "capture/PortChoice.h"
#include "capture/Progress.h"
#include "capture/StreamLog.h"
#include "comm/CommDrv.h"
#include "format/LogText.h"
#include "sim/Instrument.h"
#include "tests/sim/SimProcess.h"
#include "tests/support/LineLockFixture.h"
#include "tests/support/PollRig.h"
#include "tests/ui/FormRig.h"
#include "ui/CommandCombo.h"

#include <QLineEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <optional>
#include <utility>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a run of the program gave.
struct Run {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

void startCapture(QProcess& program, const TestEnv& env, const QStringList& arguments,
                  const QString& program_ = QStringLiteral(VELMORIT_CAPTURE_BINARY))
{
    program.setProcessEnvironment(pinnedEnvironment(env));
    program.setWorkingDirectory(env.workDir());
    program.start(program_, arguments);
}

Run capture(const TestEnv& env, const QStringList& arguments, int timeoutMs = 30000)
{
    QProcess program;
    startCapture(program, env, arguments);
    Run run;
    if (!program.waitForFinished(timeoutMs))
        return run;
    run.status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.out = program.readAllStandardOutput();
    run.err = program.readAllStandardError();
    return run;
}

// Time stamps differ from run to run; their form is checked on its own.
QByteArray withoutStamps(QByteArray log)
{
    static const QRegularExpression stamp(QStringLiteral("Polled At: \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d \r\n"));
    return QString::fromLatin1(log).replace(stamp, QStringLiteral("Polled At: <stamp>\r\n")).toLatin1();
}

// The samples of the last block in a log.
std::vector<std::int16_t> lastBlockSamples(const QByteArray& log)
{
    std::vector<std::int16_t> samples;
    const qsizetype at = log.lastIndexOf("\r\n 0,");
    if (at < 0)
        return samples;
    for (const QByteArray& line : log.mid(at + 2).split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() != 2 || fields[0].toInt() != int(samples.size()))
            break;
        samples.push_back(std::int16_t(fields[1].toInt()));
    }
    return samples;
}

// What can be read from a non-blocking descriptor now.
QByteArray readFromFd(int fd)
{
    QByteArray got;
    char chunk[65536];
    ssize_t n = 0;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0)
        got.append(chunk, n);
    return got;
}

// True once process `pid` holds `path` open.
bool holdsOpen(qint64 pid, const QString& path)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System))
        if (fd.symLinkTarget() == path)
            return true;
    return false;
}

// Opens `line` as COM1 the way another program would, so that a run finds
// it in use.
bool holdLine(TCommPortDriver& holder, const Pty& line)
{
    holder.setPortResolver(pinnedPortResolver({{"COM1", line.devicePath()}}, {}));
    holder.setComPort(pnCOM1);
    return holder.OpenPort();
}

const QString kSetpriv = QStringLiteral("/usr/bin/setpriv");

// Why velmorit-capture cannot be run here as someone not in the line's
// group, as most users are at first; empty when it can.
QString whyNoOtherUser()
{
    if (!QFile::exists(kSetpriv))
        return QStringLiteral("setpriv is not installed");
    if (::geteuid() != 0)
        return QStringLiteral("running the program as another user takes root");
    return {};
}

// setpriv's arguments that run velmorit-capture with `arguments` as such a user.
QStringList asOtherUser(const QStringList& arguments)
{
    return QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all",
                       QStringLiteral(VELMORIT_CAPTURE_BINARY)}
        + arguments;
}

// One of the signal sets in /proc/PID/status ("SigCgt", "SigIgn"), as a
// mask with bit N - 1 for signal N.
quint64 signalSet(qint64 pid, const QByteArray& name)
{
    for (const QByteArray& line : readFileBytes(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().toULongLong(nullptr, 16);
    }
    return 0;
}

// Gives `path` to group `group` (0: root's), as a serial port or another
// device would belong; false when the system has no such group.
bool giveToGroup(const QString& path, const char* group)
{
    const struct group* found = ::getgrnam(group);
    return found && ::chown(QFile::encodeName(path).constData(), uid_t(-1), found->gr_gid) == 0;
}

quint64 signalBit(int signalNumber)
{
    return quint64(1) << (signalNumber - 1);
}

} // namespace

class TestCaptureTool : public QObject {
    Q_OBJECT

private slots:
    void commandLine_data();
    void commandLine();
    void streamLogFollowsTheAppendRule_data();
    void streamLogFollowsTheAppendRule();
    void progress_data();
    void progress();
    void estimatedRate_data();
    void estimatedRate();
    void sameLogAsTheWindow();
    void logTheReadmeShows();
    void roundsAreSpaced_data();
    void roundsAreSpaced();
    void rounds_data();
    void rounds();
    void idleBetweenRounds_data();
    void idleBetweenRounds();
    void replyInTwoBursts();
    void bytesBetweenRounds();
    void lineThatKeepsTalking_data();
    void lineThatKeepsTalking();
    void exitStatuses_data();
    void exitStatuses();
    void verdictsAsTheyCome_data();
    void verdictsAsTheyCome();
    void listPorts_data();
    void listPorts();
    void deviceGoesAway();
    void replyPastTheLimit_data();
    void replyPastTheLimit();
    void stalledQuery();
    void failedStartKeepsTheLog_data();
    void failedStartKeepsTheLog();
    void signalMidBlock_data();
    void signalMidBlock();
    void progressOnATerminal();
    void timeLeftFromWhatArrived_data();
    void timeLeftFromWhatArrived();
    void fifoOutput_data();
    void fifoOutput();
    void bytesWaitingOnTheLine_data();
    void bytesWaitingOnTheLine();
    void logThatCannotBeWritten_data();
    void logThatCannotBeWritten();
    void commandsFromStandardInput();
    void sendThatDoesNotGoOut_data();
    void sendThatDoesNotGoOut();
    void standardOutputThatTakesNothing_data();
    void standardOutputThatTakesNothing();
    void signalsAtAnyMoment_data();
    void signalsAtAnyMoment();
};

void TestCaptureTool::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("commandsFile");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QList<QByteArray>>("commands");
    using Commands = QList<QByteArray>;
    QTest::newRow("commands as arguments") << QStringList{"*idn?", ":acq1:mem"} << QByteArray() << QString()
                                           << Commands{"*idn?", ":acq1:mem"};
    QTest::newRow("file after the arguments, empty lines kept")
        << QStringList{"*idn?", "-c", "cmds.txt"} << QByteArray("*lrn?\r\n\r\n:acq2:mem") << QString()
        << Commands{"*idn?", "*lrn?", "", ":acq2:mem"};
    QTest::newRow("no command") << QStringList{} << QByteArray() << "no command to send" << Commands{};
    QTest::newRow("empty commands file") << QStringList{"-c", "cmds.txt"} << QByteArray("") << "no command to send"
                                         << Commands{};
    QTest::newRow("unreadable commands file") << QStringList{"-c", "missing.txt", "x"} << QByteArray()
                                              << "cannot read the commands file missing.txt" << Commands{};
    // The system's words, as for every other file that cannot be read.
    QTest::newRow("a folder as the commands file")
        << QStringList{"-c", "sub", "x"} << QByteArray()
        << QStringLiteral("cannot read the commands file sub: %1").arg(QString::fromLocal8Bit(std::strerror(EISDIR)))
        << Commands{};
    QTest::newRow("a speed not in the table")
        << QStringList{"-b", "9601", "x"} << QByteArray()
        << "9601 is not a speed of the line; use one of 110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, "
           "56000, 57600, 115200"
        << Commands{};
    // The all-night run of the README.
    QTest::newRow("repeat until stopped") << QStringList{"--repeat", "0", "x"} << QByteArray() << QString()
                                          << Commands{"x"};
    QTest::newRow("negative repeat") << QStringList{"--repeat", "-1", "x"} << QByteArray() << "--repeat takes"
                                     << Commands{};
    QTest::newRow("zero timeout") << QStringList{"--timeout", "0", "x"} << QByteArray() << "--timeout takes"
                                  << Commands{};
    // The real limit is named, not a bound the value meets.
    QTest::newRow("a round spacing past the longest")
        << QStringList{"--every", "1e300", "x"} << QByteArray()
        << "--every takes seconds, from 0 to 10000000, not \"1e300\"" << Commands{};
    QTest::newRow("a timeout past the longest")
        << QStringList{"--timeout", "1e8", "x"} << QByteArray()
        << "--timeout takes seconds, more than 0 and at most 10000000, not \"1e8\"" << Commands{};
    QTest::newRow("the longest round spacing") << QStringList{"--every", "10000000", "x"} << QByteArray() << QString()
                                               << Commands{"x"};
    QTest::newRow("unknown option") << QStringList{"--bogus", "x"} << QByteArray() << "Unknown option 'bogus'."
                                    << Commands{};
    QTest::newRow("an empty port") << QStringList{"-p", "", "x"} << QByteArray() << "--port takes a port number"
                                   << Commands{};
    QTest::newRow("an empty log name") << QStringList{"-o", "", "x"} << QByteArray() << "--output takes a file name"
                                       << Commands{};
    QTest::newRow("the log over the commands file")
        << QStringList{"-c", "cmds.txt", "-o", "cmds.txt"} << QByteArray("x") << "the log would replace the commands file"
        << Commands{};
    QTest::newRow("the same file by another name")
        << QStringList{"-c", "cmds.txt", "-o", "./sub/../cmds.txt"} << QByteArray("x")
        << "the log would replace the commands file" << Commands{};
    QTest::newRow("the same file by a hard link")
        << QStringList{"-c", "cmds.txt", "-o", "hardlink.csv"} << QByteArray("x")
        << "the log would replace the commands file" << Commands{};
    QTest::newRow("another file") << QStringList{"-c", "cmds.txt", "-o", "log.csv"} << QByteArray("x") << QString()
                                  << Commands{"x"};
    QTest::newRow("a byte-order mark is sent as typed")
        << QStringList{"-c", "cmds.txt"} << QByteArray("\xEF\xBB\xBF*idn?\r\n") << QString()
        << Commands{"\xEF\xBB\xBF*idn?"};
    QTest::newRow("- as the log") << QStringList{"-o", "-", "x"} << QByteArray() << QString() << Commands{"x"};
    // Each byte of an argument as one Latin-1 character, as the program
    // hands them over.
    QTest::newRow("bytes of a command kept") << QStringList{QString::fromLatin1("\xb5V?")} << QByteArray() << QString()
                                             << Commands{"\xb5V?"};
}

void TestCaptureTool::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, commandsFile);
    QFETCH(QString, error);
    QFETCH(QList<QByteArray>, commands);
    TestEnv env;
    if (!commandsFile.isNull())
        QVERIFY(writeFileBytes("cmds.txt", commandsFile));
    QVERIFY(QDir().mkdir("sub"));
    if (arguments.contains("hardlink.csv"))
        QCOMPARE(::link("cmds.txt", "hardlink.csv"), 0);
    const CaptureCommandLine line = parseCaptureCommandLine(QStringList{"velmorit-capture"} + arguments);
    if (error.isEmpty())
        QCOMPARE(line.error, QString());
    else
        QVERIFY2(line.error.startsWith(error), qPrintable(line.error));
    if (error.isEmpty())
        QCOMPARE(line.options.commands, commands);
    // Said when the commands file starts with a byte-order mark, and only then.
    if (commandsFile.startsWith("\xEF\xBB\xBF"))
        QCOMPARE(line.warnings, QStringList{"the commands file cmds.txt starts with a UTF-8 byte-order mark; it goes "
                                            "out as part of the first command"});
    else
        QCOMPARE(line.warnings, QStringList());
    // "-" is standard output, not a file of that name.
    if (error.isEmpty() && arguments.contains("-"))
        QCOMPARE(line.options.output, QString());
}

void TestCaptureTool::streamLogFollowsTheAppendRule_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    // Then given at once, joined, as a waveform's sample lines are.
    QTest::addColumn<QList<QByteArray>>("joinedLines");
    using Lines = QList<QByteArray>;
    QTest::newRow("ordinary lines") << Lines{"a", "", "b"} << Lines{};
    // A line cut by a zero leaves the log's last line open.
    QTest::newRow("cut line, then more") << Lines{"a", QByteArray("b\0c", 3), "d", ""} << Lines{};
    QTest::newRow("zero first adds nothing") << Lines{QByteArray("\0x", 2), "y"} << Lines{};
    QTest::newRow("bytes that look like breaks") << Lines{"x\r", "\n", QByteArray("\r\0", 2), "z\n"} << Lines{};
    QTest::newRow("joined lines at a line start") << Lines{"a"} << Lines{" 0,1", " 1,-2", "x\r", "\ny"};
    QTest::newRow("joined lines on an open line") << Lines{QByteArray("b\0c", 3)} << Lines{" 0,1", "x\r", "\ny"};
    QTest::newRow("one joined line on an open line") << Lines{QByteArray("b\0c", 3)} << Lines{" 0,1"};
}

void TestCaptureTool::streamLogFollowsTheAppendRule()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QList<QByteArray>, joinedLines);
    QByteArray written;
    StreamLog log([&written](QByteArrayView bytes) {
        written += bytes;
        return true;
    });
    QByteArray expected;
    for (const QByteArray& line : lines) {
        log.appendLine(line);
        appendLogLine(expected, line);
        // Nothing reaches the output before it is written out, then all.
        QCOMPARE(written.size() < expected.size() || expected.isEmpty(), true);
        QVERIFY(log.writeOut());
        QCOMPARE(written, expected);
    }
    if (joinedLines.isEmpty())
        return;
    log.appendLines(joinedLines.join("\r\n"));
    for (const QByteArray& line : std::as_const(joinedLines))
        appendLogLine(expected, line);
    // A line after them shows where they left the log.
    log.appendLine("after");
    appendLogLine(expected, "after");
    QVERIFY(log.writeOut());
    QCOMPARE(written, expected);
}

void TestCaptureTool::progress_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("received");
    QTest::addColumn<int>("expected");
    QTest::addColumn<double>("bytesPerSecond");
    QTest::addColumn<QString>("text");
    QTest::newRow("text reply") << QByteArray("*idn?") << 12 << 0 << 30.0 << "*idn?: 12 bytes";
    QTest::newRow("waveform at 30 bytes a second") << QByteArray(":acq1:mem") << 3287 << 8015 << 30.0
                                                   << ":acq1:mem: 3287 of 8015 bytes, 41 %, 2 min 38 s left";
    QTest::newRow("waveform done") << QByteArray(":acq2:mem") << 8015 << 8015 << 30.0
                                   << ":acq2:mem: 8015 of 8015 bytes, 100 %, 0 s left";
    QTest::newRow("a second rounds up") << QByteArray(":acq1:mem") << 8014 << 8015 << 11520.0
                                        << ":acq1:mem: 8014 of 8015 bytes, 99 %, 1 s left";
    // 3599 bytes left at 1 byte a second.
    QTest::newRow("a second short of an hour") << QByteArray(":acq1:mem") << 4416 << 8015 << 1.0
                                               << ":acq1:mem: 4416 of 8015 bytes, 55 %, 59 min 59 s left";
    // 7200 bytes left at 2 a second: 3600 s.
    QTest::newRow("an hour") << QByteArray(":acq1:mem") << 815 << 8015 << 2.0
                             << ":acq1:mem: 815 of 8015 bytes, 10 %, 1 h 0 min left";
    // 5910 bytes left at a quarter of a byte a second: 23640 s.
    QTest::newRow("hours and minutes") << QByteArray(":acq2:mem") << 2105 << 8015 << 0.25
                                       << ":acq2:mem: 2105 of 8015 bytes, 26 %, 6 h 34 min left";
}

void TestCaptureTool::estimatedRate_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("ms");
    QTest::addColumn<int>("speed");
    QTest::addColumn<double>("rate");
    QTest::newRow("nothing measured yet: the line's speed") << 0 << 0 << 300 << 30.0;
    QTest::newRow("one chunk, no time yet") << 0 << 12 << 300 << 30.0;
    // -b 300 given, the instrument sending at 9600 bit/s.
    QTest::newRow("faster than given") << 4800 << 5000 << 300 << 960.0;
    QTest::newRow("slower than the line") << 100 << 1000 << 115200 << 100.0;
}

void TestCaptureTool::estimatedRate()
{
    QFETCH(int, bytes);
    QFETCH(int, ms);
    QFETCH(int, speed);
    QFETCH(double, rate);
    QCOMPARE(::estimatedRate(bytes, ms, std::uint32_t(speed)), rate);
}

void TestCaptureTool::progress()
{
    QFETCH(QByteArray, command);
    QFETCH(int, received);
    QFETCH(int, expected);
    QFETCH(double, bytesPerSecond);
    QFETCH(QString, text);
    QCOMPARE(progressText(command, received, expected, bytesPerSecond), text);
}

void TestCaptureTool::sameLogAsTheWindow()
{
    // The window's log of a session, and the program's for the same
    // commands against another simulator giving the same replies.
    const QList<QByteArray> commands = {"*idn?", "*lrn?", ":ref1:loc 0", ":acq1:mem", ":acq2:mem"};
    QByteArray windowLog;
    {
        SimProcess sim;
        FormRig rig(FormStart{.com1 = sim.device()});
        QVERIFY(rig.show());
        TForm1& form = *rig.form;
        auto* combo = rig.child<CommandCombo>("ComboBox1");
        for (const QByteArray& command : commands) {
            const qsizetype before = form.log().logText().size();
            combo->setFieldText(command);
            QTest::mouseDClick(combo->lineEdit(), Qt::LeftButton);
            if (sim::replyTo(command.toStdString()))
                QTRY_VERIFY_WITH_TIMEOUT(form.log().logText().size() > before, 10000);
        }
        windowLog = form.log().logText();
        QCOMPARE(rig.errors.messages, QStringList());
    }

    SimProcess sim;
    TestEnv env;
    QStringList arguments{"-p", sim.device(), "--timeout", "1", "-o", "capture.csv"};
    for (const QByteArray& command : commands)
        arguments << QString::fromLatin1(command);
    const Run run = capture(env, arguments);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QByteArray());
    const QByteArray captured = readFileBytes(env.workDir() + "/capture.csv");
    QCOMPARE(withoutStamps(captured), withoutStamps(windowLog));
    // Both sides had the same number of stamps of the same form.
    QCOMPARE(captured.count("Polled At: "), 1 + 4);
    QCOMPARE(withoutStamps(captured).count("Polled At: <stamp>\r\n"), 1 + 4);
}

// The log the README shows near its top, time stamps aside, is what the
// command it names writes.
void TestCaptureTool::logTheReadmeShows()
{
    const QByteArray readme = readFileBytes(QStringLiteral(VELMORIT_README));
    // The first fenced block that opens with a banner.
    const qsizetype begin = readme.indexOf("```\n====");
    QVERIFY(begin >= 0);
    const qsizetype end = readme.indexOf("\n```", begin);
    QVERIFY(end > begin);
    QString shown = QString::fromUtf8(readme.mid(begin + 4, end + 1 - (begin + 4)));
    shown.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    // An editor may have taken the stamp's closing blank.
    static const QRegularExpression stamp(QStringLiteral("Polled At: \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d ?\r\n"));
    shown.replace(stamp, QStringLiteral("Polled At: <stamp>\r\n"));
    QVERIFY(readme.contains("`velmorit-capture -p 1 '*idn?'`"));

    SimProcess sim;
    TestEnv env;
    env.pinOnly({{"COM1", sim.device()}});
    const Run run = capture(env, {"-p", "1", "*idn?"});
    QCOMPARE(run.status, 0);
    QCOMPARE(QString::fromLatin1(withoutStamps(run.out)), shown);
}

void TestCaptureTool::roundsAreSpaced_data()
{
    QTest::addColumn<int>("everyMs");
    QTest::addColumn<int>("repeat");
    // How long each round takes, and how long the run then waits for the
    // next: what is left of `every` since the round started, or nothing.
    QTest::addColumn<QList<int>>("roundMs");
    QTest::addColumn<QList<int>>("waitMs");
    QTest::newRow("short rounds") << 3000 << 3 << QList<int>{500, 400, 700} << QList<int>{2500, 2600};
    QTest::newRow("a round longer than the interval") << 1000 << 3 << QList<int>{1500, 300, 200}
                                                      << QList<int>{0, 700};
    QTest::newRow("--every unset") << 0 << 3 << QList<int>{500, 0, 300} << QList<int>{0, 0};
    QTest::newRow("no end") << 2000 << 0 << QList<int>{100, 2500, 100} << QList<int>{1900, 0, 1900};
}

void TestCaptureTool::roundsAreSpaced()
{
    QFETCH(int, everyMs);
    QFETCH(int, repeat);
    QFETCH(QList<int>, roundMs);
    QFETCH(QList<int>, waitMs);
    qint64 now = 0;
    CaptureRounds rounds({"*idn?", ":acq1:mem"}, repeat, everyMs, [&now] { return now; });
    for (qsizetype round = 0; round < roundMs.size(); ++round) {
        rounds.startRound();
        QCOMPARE(rounds.next(), std::optional<QByteArray>("*idn?"));
        now += roundMs[round] / 2;
        QCOMPARE(rounds.next(), std::optional<QByteArray>(":acq1:mem"));
        now += roundMs[round] - roundMs[round] / 2;
        QCOMPARE(rounds.next(), std::nullopt);
        if (round == waitMs.size())
            break;
        QVERIFY(!rounds.allDone());
        QCOMPARE(rounds.msUntilNextRound(), waitMs[round]);
        now += waitMs[round];
        QCOMPARE(rounds.msUntilNextRound(), 0);
    }
    QCOMPARE(rounds.allDone(), repeat != 0);
}

void TestCaptureTool::rounds_data()
{
    QTest::addColumn<double>("every");
    QTest::newRow("back to back") << 0.0;
    QTest::newRow("a round every second") << 1.0;
}

void TestCaptureTool::rounds()
{
    QFETCH(double, every);
    SimProcess sim({"--log"});
    TestEnv env;
    QStringList arguments{"-p", sim.device(), "--repeat", "3", "*idn?", "*lrn?"};
    if (every > 0)
        arguments << "--every" << QString::number(every);
    const Run run = capture(env, arguments);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out.count("*idn?\r\nTessaline Instruments,GDS-1062,TS0012345,V2.04\r\n"), 3);
    QCOMPARE(run.out.count(":TRIGger:TYPe EDGE\r\n"), 3);
    // One connection: one header.
    QCOMPARE(run.out.count(QByteArray(28, '=') + "\r\nPolled At:"), 1 + 6);
    QVERIFY(run.out.startsWith(QByteArray(28, '=') + "\r\nPolled At: "));

    // When each round's first command reached the instrument, by its log.
    static const QRegularExpression answered(QStringLiteral("^answer (\\d+\\.\\d+) \\d+ \\*idn\\?$"));
    QByteArray simLog;
    QList<double> roundStarts;
    auto readRoundStarts = [&] {
        simLog += sim.process().readAllStandardOutput();
        roundStarts.clear();
        for (const QByteArray& line : simLog.split('\n')) {
            const QRegularExpressionMatch match = answered.match(QString::fromLatin1(line));
            if (match.hasMatch())
                roundStarts << match.captured(1).toDouble();
        }
        return roundStarts.size();
    };
    QTRY_COMPARE_WITH_TIMEOUT(readRoundStarts(), 3, 5000);
    // Each round starts `every` after the one before started, give or take
    // the time a command takes to reach the instrument.
    for (qsizetype i = 1; i < roundStarts.size(); ++i)
        QVERIFY2(roundStarts[i] - roundStarts[i - 1] >= every - 0.05,
                 qPrintable(QStringLiteral("round %1 started %2 s after round %3").arg(i + 1)
                                .arg(roundStarts[i] - roundStarts[i - 1]).arg(i)));
}

void TestCaptureTool::idleBetweenRounds_data()
{
    // What comes while the run waits a minute for its next round, and how
    // it ends, at once.
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<int>("status");
    QTest::newRow("SIGINT") << int(SIGINT) << 130;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
    QTest::newRow("SIGHUP") << int(SIGHUP) << 129;
    QTest::newRow("the line hung up") << 0 << 2;
}

void TestCaptureTool::idleBetweenRounds()
{
    QFETCH(int, signalNumber);
    QFETCH(int, status);
    TestEnv env;
    Pty line;
    QProcess program;
    startCapture(program, env, {"-p", line.devicePath(), "--every", "60", "--repeat", "2", "-o", "out.csv", "*idn?"});
    QCOMPARE(line.readExactly(6, 10000), QByteArray("*idn?\n"));
    QVERIFY(line.write("OK,1\n"));
    // Written out: the run now waits for the next round.
    QTRY_VERIFY_WITH_TIMEOUT(readFileBytes(env.workDir() + "/out.csv").endsWith("*idn?\r\nOK,1\r\n"), 10000);
    if (signalNumber != 0)
        ::kill(pid_t(program.processId()), signalNumber);
    else
        line.closeMaster();
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    const QByteArray err = program.readAllStandardError();
    if (signalNumber != 0)
        QCOMPARE(err, QByteArray());
    else
        QCOMPARE(err, "velmorit-capture: " + line.devicePath().toLatin1() + ": the device went away\n");
    QVERIFY(readFileBytes(env.workDir() + "/out.csv").endsWith("*idn?\r\nOK,1\r\n"));
}

void TestCaptureTool::replyInTwoBursts()
{
    // The simulator stalls half-way through, longer than the quiet period:
    // the first half is logged as a block, and the whole block after it,
    // as the window logs it.
    SimProcess sim({"--reply-gap", "500"});
    TestEnv env;
    const Run run = capture(env, {"-p", sim.device(), ":acq1:mem"});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out.count(":acq1:mem\r\n"), 2);
    QCOMPARE(run.out.count(" ch: 1 4007 "), 1);
    QCOMPARE(run.out.count(" ch: 1 8015 "), 1);
    QCOMPARE(lastBlockSamples(run.out), sim::channelSamples(1));
}

void TestCaptureTool::bytesBetweenRounds()
{
    // Bytes that come unasked while the next round is awaited, and go on
    // past its time: the round's command waits until they have fallen
    // quiet, so that they are not taken for its reply.
    TestEnv env;
    Pty line;
    QProcess program;
    startCapture(program, env, {"-p", line.devicePath(), "--timeout", "5", "--repeat", "2", "--every", "1", "a?"});
    QCOMPARE(line.readExactly(3, 10000), QByteArray("a?\n"));
    QVERIFY(line.write("A\n"));
    // Once the reply is complete, well before the second round is due.
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += program.readAllStandardOutput()).endsWith("a?\r\nA\r\n"), 10000);
    QElapsedTimer sinceReply;
    sinceReply.start();
    constexpr qint64 kChatterMs = 1500;
    QTimer chatter;
    QObject::connect(&chatter, &QTimer::timeout, [&] {
        if (sinceReply.elapsed() < kChatterMs)
            line.write("x");
    });
    chatter.start(20);
    QByteArray sent;
    QTRY_VERIFY_WITH_TIMEOUT((sent += line.readAvailable(0)).contains("a?\n"), 10000);
    QVERIFY2(sinceReply.elapsed() >= kChatterMs,
             qPrintable(QStringLiteral("the second round went out %1 ms after the first reply was in, while bytes came")
                            .arg(sinceReply.elapsed())));
    QVERIFY(line.write("B\n"));
    QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, 10000);
    QCOMPARE(program.readAllStandardError(), QByteArray());
    QCOMPARE(program.exitCode(), 0);
    out += program.readAllStandardOutput();
    // The bytes that came unasked are logged as the window logs them: the
    // last reply again, with them after it.
    QVERIFY2(out.contains("a?\r\nA\nx") && out.endsWith("a?\r\nB\r\n"), out.right(300).constData());
}

void TestCaptureTool::lineThatKeepsTalking_data()
{
    // The first command is answered, then the line talks on for good: the
    // run ends within the timeout of its wait, with a status and a reason.
    QTest::addColumn<QStringList>("arguments");
    // Written at once after the first reply, before the chatter.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("said");
    QTest::newRow("between rounds") << QStringList{"--repeat", "3", "--every", "1.5", "a?"} << QByteArray()
                                    << QByteArray(": the line did not fall quiet within 1 s after round 2 was due "
                                                  "(bytes came unasked)\n");
    // Its reply passes the limit and goes on: nothing more of it can be kept.
    QTest::newRow("in a reply, past the limit")
        << QStringList{"--repeat", "3", "a?", "b?"} << QByteArray(9990, 'x')
        << QByteArray(": \"b?\" got a reply that went on past the limit: the line did not fall quiet within 1 s after "
                      "it\n");
}

void TestCaptureTool::lineThatKeepsTalking()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, said);
    TestEnv env;
    Pty line;
    QProcess program;
    startCapture(program, env, QStringList{"-q", "-p", line.devicePath(), "--timeout", "1", "-o", "out.csv"} + arguments);
    QCOMPARE(line.readExactly(3, 10000), QByteArray("a?\n"));
    QVERIFY(line.write("A\n"));
    QTimer chatter;
    QObject::connect(&chatter, &QTimer::timeout, [&] { line.write("tick\n"); });
    if (arguments.contains("b?")) {
        QCOMPARE(line.readExactly(3, 10000), QByteArray("b?\n"));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(readFileBytes(env.workDir() + "/out.csv").endsWith("a?\r\nA\r\n"), 10000);
    }
    QVERIFY(line.write(before));
    chatter.start(50);
    // The event loop runs meanwhile, for the chatter.
    QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, 20000);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 2);
    const QByteArray err = program.readAllStandardError();
    QVERIFY2(err.endsWith("velmorit-capture: " + line.devicePath().toLatin1() + said), err.constData());
    // The first reply is kept, and nothing of what never ended.
    QVERIFY(readFileBytes(env.workDir() + "/out.csv").endsWith("a?\r\nA\r\n"));
}

void TestCaptureTool::exitStatuses_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    QTest::newRow("usage") << "usage" << 1 << "velmorit-capture: 12 is not a speed of the line";
    QTest::newRow("an empty port") << "empty port" << 1 << "velmorit-capture: --port takes";
    QTest::newRow("the log over the commands file")
        << "log over commands" << 1 << "velmorit-capture: the log would replace the commands file cmds.txt";
    // Not read from whatever descriptor took its place.
    QTest::newRow("commands from a closed standard input")
        << "closed input" << 1
        << QStringLiteral("velmorit-capture: cannot read the commands file standard input: %1 (see --help)\n")
               .arg(QString::fromLocal8Bit(std::strerror(EBADF)));
    QTest::newRow("no port of that name") << "bad port" << 1 << "velmorit-capture: \"COM1\" is not a port";
    QTest::newRow("a wrong limits file") << "limits" << 1
                                         << "velmorit-capture: rig.limits, line 3: peak_to_peak: reversed range 9 .. 1";
    QTest::newRow("stop on fail without limits") << "stop on fail" << 1
                                                 << "velmorit-capture: --stop-on-fail is for --limits (see --help)\n";
    QTest::newRow("port pinned to no device") << "pinned to none" << 2
                                              << "velmorit-capture: COM5: no such device (pinned to none in ";
    QTest::newRow("device missing") << "missing" << 2 << "velmorit-capture: /dev/pts/no-such-line: no such device";
    QTest::newRow("device in use") << "in use" << 2 << "in use by another program (tst_capturetool, process ";
    QTest::newRow("device locked by a running program")
        << "locked" << 2 << "in use by another program (a-serial-terminal-program, process %holder)\n";
    QTest::newRow("not a serial device") << "file" << 2 << "velmorit-capture: ./notes.txt: not a serial device";
    QTest::newRow("pinned to a device that is no terminal")
        << "null" << 2 << "velmorit-capture: COM2 (/dev/null): not a serial device\n";
    QTest::newRow("no right to the device") << "forbidden" << 2 << "permission denied (serial ports belong to the dialout group";
    QTest::newRow("a query with no reply") << "no reply" << 3
                                           << "velmorit-capture: %line: \":what?\" got no reply within 0.3 s\n";
    QTest::newRow("output cannot be written") << "output" << 4 << "velmorit-capture: cannot write /no/such/folder/x.csv";
}

void TestCaptureTool::exitStatuses()
{
    QFETCH(QString, fault);
    QFETCH(int, status);
    QFETCH(QString, said);
    TestEnv env;
    Pty line;
    QStringList arguments{"-p", line.devicePath(), "--timeout", "0.3"};
    said.replace("%line", line.devicePath());
    TCommPortDriver holder;
    std::optional<LineLockFixture> lock;
    bool otherUser = false;
    if (fault == "usage") {
        arguments << "-b" << "12";
    } else if (fault == "empty port") {
        arguments = QStringList{"-p", ""};
    } else if (fault == "log over commands") {
        QVERIFY(writeFileBytes("cmds.txt", "*idn?\n"));
        arguments << "-c" << "cmds.txt" << "-o" << "cmds.txt";
    } else if (fault == "closed input") {
        arguments << "-c" << "-";
    } else if (fault == "bad port") {
        arguments = QStringList{"-p", "COM1"};
    } else if (fault == "limits") {
        QVERIFY(writeFileBytes("rig.limits", "# rig\n[channel 1]\npeak_to_peak = 9 .. 1\n"));
        arguments << "--limits" << "rig.limits";
    } else if (fault == "stop on fail") {
        arguments << "--stop-on-fail";
    } else if (fault == "pinned to none") {
        env.pinPorts({{"COM5", ""}});
        arguments = QStringList{"-p", "5"};
    } else if (fault == "missing") {
        arguments = QStringList{"-p", "/dev/pts/no-such-line"};
    } else if (fault == "file") {
        QVERIFY(writeFileBytes("notes.txt", "not a line"));
        arguments = QStringList{"-p", "./notes.txt"};
    } else if (fault == "null") {
        env.pinPorts({{"COM2", "/dev/null"}});
        arguments = QStringList{"-p", "2"};
    } else if (fault == "in use") {
        QVERIFY(holdLine(holder, line));
    } else if (fault == "locked") {
        lock.emplace(line.devicePath(), LineLockFixture::Form::Uucp, LineLockFixture::Holder::Running);
        if (!lock->error().isEmpty())
            QSKIP(qPrintable(lock->error()));
        said.replace("%holder", QString::number(lock->pid()));
    } else if (fault == "forbidden") {
        if (const QString why = whyNoOtherUser(); !why.isEmpty())
            QSKIP(qPrintable(why));
        otherUser = true;
        QVERIFY(QFile::setPermissions(line.devicePath(), QFile::ReadOwner | QFile::WriteOwner));
        if (!giveToGroup(line.devicePath(), "dialout"))
            QSKIP("this system has no dialout group");
    } else if (fault == "output") {
        arguments << "-o" << "/no/such/folder/x.csv";
    }
    arguments << ":what?";

    QProcess process;
    if (fault == "closed input")
        process.setChildProcessModifier([] { ::close(STDIN_FILENO); });
    if (otherUser)
        startCapture(process, env, asOtherUser(arguments), kSetpriv);
    else
        startCapture(process, env, arguments);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), status);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.contains(said.toUtf8()), err.constData());
    // One line for the user.
    QCOMPARE(err.count('\n'), 1);
    if (fault == "log over commands")
        QCOMPARE(readFileBytes("cmds.txt"), QByteArray("*idn?\n"));
    // Refused before the port is opened.
    if (status == 1)
        QCOMPARE(line.readAvailable(0), QByteArray());
    // The other program's line and its lock are left as they were.
    if (lock) {
        QCOMPARE(line.readAvailable(0), QByteArray());
        QCOMPARE(readFileBytes(lock->path()), lock->text());
    }
}

void TestCaptureTool::verdictsAsTheyCome_data()
{
    // The simulator's channel 1 is a sine of 75 counts' amplitude, channel
    // 2 a square of 50 counts, each with at most 1 count of noise: peaks
    // to peak of 150 to 152 and 100 to 102 counts.
    QTest::addColumn<QByteArray>("limits");
    QTest::addColumn<bool>("stopOnFail");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArrayList>("verdicts");
    const QByteArray channel1 = "[channel 1]\npeak_to_peak = 149 .. 153 counts\nfrequency_hz = 499 .. 501 Hz\n";
    QTest::newRow("every block passes") << channel1 + "[channel 2]\npeak_to_peak >= 99\n" << false << 0
                                        << QByteArrayList{"block 1 channel 1: PASS", "block 2 channel 2: PASS",
                                                          "block 3 channel 1: PASS", "block 4 channel 2: PASS",
                                                          "4 blocks: 4 passed, 0 failed"};
    QTest::newRow("a channel fails") << channel1 + "[channel 2]\nduty_cycle <= 0.4\n" << false << 6
                                     << QByteArrayList{"block 1 channel 1: PASS", "block 2 channel 2: FAIL duty_cycle",
                                                       "block 3 channel 1: PASS", "block 4 channel 2: FAIL duty_cycle",
                                                       "4 blocks: 2 passed, 2 failed"};
    QTest::newRow("stopped at the first failure")
        << channel1 + "[channel 2]\nduty_cycle <= 0.4\n" << true << 6
        << QByteArrayList{"block 1 channel 1: PASS", "block 2 channel 2: FAIL duty_cycle", "2 blocks: 1 passed, 1 failed"};
    QTest::newRow("a channel without limits") << channel1 << false << 0
                                              << QByteArrayList{"block 1 channel 1: PASS", "block 2 channel 2: no limits",
                                                                "block 3 channel 1: PASS", "block 4 channel 2: no limits",
                                                                "4 blocks: 2 passed, 0 failed, 2 without limits"};
}

void TestCaptureTool::verdictsAsTheyCome()
{
    // Each block is judged as it is logged, and the verdicts are those
    // velmorit-plot gives of the log: one code judges both.
    QFETCH(QByteArray, limits);
    QFETCH(bool, stopOnFail);
    QFETCH(int, status);
    QFETCH(QByteArrayList, verdicts);
    SimProcess sim;
    TestEnv env;
    QVERIFY(writeFileBytes("rig.limits", limits));
    QStringList arguments{"-q", "-p", sim.device(), "--repeat", "2", "--limits", "rig.limits", "-o", "night.csv",
                          "*lrn?", ":acq1:mem", ":acq2:mem"};
    if (stopOnFail)
        arguments << "--stop-on-fail";
    const Run run = capture(env, arguments);
    QCOMPARE(run.status, status);
    QByteArrayList said = run.err.split('\n');
    QCOMPARE(said.takeLast(), QByteArray());
    QCOMPARE(said.size(), verdicts.size());
    for (qsizetype i = 0; i < said.size(); ++i)
        QVERIFY2(said[i].startsWith("velmorit-capture: " + verdicts[i]), said[i].constData());
    // The log holds the blocks judged, the one that stopped the run last.
    const QByteArray log = readFileBytes(env.workDir() + "/night.csv");
    QCOMPARE(log.count("\r\n:acq1:mem\r\n") + log.count("\r\n:acq2:mem\r\n"), qsizetype(verdicts.size() - 1));

    QProcess plot;
    plot.setWorkingDirectory(env.workDir());
    plot.start(QStringLiteral(VELMORIT_PLOT_BINARY), {"--limits", "rig.limits", "night.csv"});
    QVERIFY(plot.waitForFinished(30000));
    QCOMPARE(plot.exitCode(), status);
    QByteArrayList judged = plot.readAllStandardOutput().split('\n');
    judged.removeLast();
    for (QByteArray& line : said)
        line.remove(0, qsizetype(qstrlen("velmorit-capture: ")));
    QCOMPARE(said, judged);
}

void TestCaptureTool::listPorts_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("listed");
    // Nothing found in its way: no promise that the open succeeds, which a
    // program holding the line exclusively would refuse.
    QTest::newRow("pinned, free") << "" << "COM2: %line, pinned, no lock, and you may open it\n";
    QTest::newRow("pinned to none") << "" << "COM4: no device, pinned to none\n";
    QTest::newRow("pinned, in use")
        << "in use" << "COM2: %line, pinned, cannot be opened: in use by another program (tst_capturetool, process %pid)\n";
    QTest::newRow("pinned, locked by a running program")
        << "locked" << "COM2: %line, pinned, cannot be opened: in use by another program (a-serial-terminal-program, "
                       "process %holder)\n";
    QTest::newRow("pinned, locked by a program that has ended")
        << "stale" << "COM2: %line, pinned, no lock, and you may open it\n";
    // The same judgement as the run's: "-p 2" says so too.
    QTest::newRow("pinned to a device that is no terminal")
        << "null" << "COM2: /dev/null, pinned, cannot be opened: not a serial device\n";
    QTest::newRow("pinned, no right to it")
        << "forbidden"
        << "COM2: %line, pinned, cannot be opened: permission denied (serial ports belong to the dialout group: "
           "sudo usermod -aG dialout $USER, then log in again)\n";
    // Joining dialout would not help with it.
    QTest::newRow("pinned, no right to root's device")
        << "forbidden, root's" << "COM2: %line, pinned, cannot be opened: permission denied\n";
    // Read without opening it: opening it would say "No such device or
    // address".
    QTest::newRow("pinned to /dev/tty, with no controlling terminal")
        << "no terminal"
        << "COM2: /dev/tty, pinned, cannot be opened: No such device or address (this program has no controlling "
           "terminal)\n";
    // A pseudo-terminal is no serial device of the system's, so unpinned it
    // has no number.
    QTest::newRow("nothing pinned") << "unpinned" << "no serial device is present, and %pins pins none\n";
}

void TestCaptureTool::listPorts()
{
    QFETCH(QString, fault);
    QFETCH(QString, listed);
    TestEnv env;
    Pty line;
    Pty unpinned;
    TCommPortDriver holder;
    std::optional<LineLockFixture> lock;
    QString program = QStringLiteral(VELMORIT_CAPTURE_BINARY);
    QStringList arguments{"--list-ports"};
    if (fault == "unpinned") {
        // The words for no device at all, on a machine without any.
        const QString none = QString(listed).replace("%pins", env.pinsFile()).chopped(1);
        QCOMPARE(portListing({}, {}), QStringList{none});
        if (!systemSerialDevices().isEmpty())
            QSKIP("this machine has serial devices of its own");
    } else {
        const QString pinned = fault == "null"          ? QStringLiteral("/dev/null")
                               : fault == "no terminal" ? QStringLiteral("/dev/tty")
                                                        : line.devicePath();
        env.pinPorts({{"COM2", pinned}, {"COM4", ""}});
    }
    if (fault == "in use") {
        QVERIFY(holdLine(holder, line));
    } else if (fault == "locked" || fault == "stale") {
        lock.emplace(line.devicePath(), LineLockFixture::Form::Uucp,
                     fault == "locked" ? LineLockFixture::Holder::Running : LineLockFixture::Holder::Ended);
        if (!lock->error().isEmpty())
            QSKIP(qPrintable(lock->error()));
    } else if (fault.startsWith("forbidden")) {
        if (const QString why = whyNoOtherUser(); !why.isEmpty())
            QSKIP(qPrintable(why));
        program = kSetpriv;
        arguments = asOtherUser(arguments);
        QVERIFY(QFile::setPermissions(line.devicePath(), QFile::ReadOwner | QFile::WriteOwner));
        if (!giveToGroup(line.devicePath(), fault == "forbidden" ? "dialout" : "root"))
            QSKIP("this system has no dialout group");
        // The pins file stays readable for the other user.
        QVERIFY(QFile::setPermissions(env.configDir(), QFile::permissions(env.configDir()) | QFile::ExeOther
                                      | QFile::ReadOther));
    }
    QProcess process;
    // In a session of its own, with no controlling terminal.
    if (fault == "no terminal")
        process.setChildProcessModifier([] { ::setsid(); });
    startCapture(process, env, arguments, program);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardError(), QByteArray());
    const QByteArray out = process.readAllStandardOutput();
    const QString expected = QString(listed)
                                 .replace("%line", line.devicePath())
                                 .replace("%pins", env.pinsFile())
                                 .replace("%pid", QString::number(QCoreApplication::applicationPid()))
                                 .replace("%holder", QString::number(lock ? lock->pid() : 0));
    QVERIFY2(out.contains(expected.toUtf8()), out.constData());
    // Only what was asked: nothing opened, the unpinned line not listed.
    QVERIFY(!out.contains(unpinned.devicePath().toUtf8() + ','));
    QCOMPARE(unpinned.readAvailable(0), QByteArray());
    QCOMPARE(line.readAvailable(0), QByteArray());
}

void TestCaptureTool::deviceGoesAway()
{
    TestEnv env;
    Pty line;
    Pty terminal;
    QProcess program;
    program.setStandardErrorFile(terminal.devicePath());
    // Time enough for the test's own replies on a loaded machine: the run
    // must end by the hang-up, not because a reply was late to begin.
    startCapture(program, env, {"-p", line.devicePath(), "--timeout", "60", "-o", "out.csv", "*idn?", ":acq1:mem"});
    QCOMPARE(line.readExactly(6, 10000), QByteArray("*idn?\n"));
    QVERIFY(line.write("OK,1\n"));
    QCOMPARE(line.readExactly(10, 10000), QByteArray(":acq1:mem\n"));
    QVERIFY(line.write(QByteArray::fromStdString(sim::waveformBlock(1)).left(3000)));
    // Hung up once the program holds part of the block, as its progress
    // says: a hang-up throws away what is still in the line.
    QByteArray shown;
    QTRY_VERIFY2_WITH_TIMEOUT((shown += terminal.readAvailable(0)).contains(":acq1:mem: 3000 of 8015 bytes"),
                              shown.constData(), 10000);
    line.closeMaster();

    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 2);
    shown += terminal.readAvailable(200);
    QVERIFY2(shown.endsWith("\nvelmorit-capture: " + line.devicePath().toLatin1() + ": the device went away\n"),
             shown.constData());
    // The reply completed before is kept, and the part of the block that
    // came is logged as the window logs it.
    const QByteArray out = readFileBytes(env.workDir() + "/out.csv");
    QVERIFY(out.contains("*idn?\r\nOK,1\r\n"));
    QCOMPARE(out.count(":acq1:mem\r\n"), 1);
    QCOMPARE(out.count(" ch: 1 3000 "), 1);
    QCOMPARE(lastBlockSamples(out).size(), std::size_t(4000));
}

void TestCaptureTool::replyPastTheLimit_data()
{
    // The reply is written in parts, each once the program has the one
    // before, as a chunk of its own; a chunk that would take the reply past
    // the limit is dropped whole, and a later one that fits is kept.
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QList<QByteArray>>("parts");
    // Bytes keep coming after the parts, until the limit has been said.
    QTest::addColumn<bool>("keepsComing");
    // The bytes the message says were kept before the dropped chunk, and
    // that chunk's; -1 where the line's chunks decide.
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("dropped");
    QTest::newRow("a text") << QByteArray("*idn?") << QList<QByteArray>{QByteArray(12000, 'a') + '\n'} << false << -1
                            << -1;
    // A block that says it is longer than the limit.
    QTest::newRow("a block") << QByteArray(":acq1:mem") << QList<QByteArray>{"#520000" + QByteArray(20000, '\1') + '\n'}
                             << false << -1 << -1;
    QTest::newRow("a small chunk past it, then one that fits")
        << QByteArray("*idn?") << QList<QByteArray>{QByteArray(9990, 'A'), QByteArray(20, 'A'), "BB\n"} << false
        << 9990 << 20;
    QTest::newRow("a large chunk past it, then one that fits")
        << QByteArray("*idn?") << QList<QByteArray>{QByteArray(8190, 'A'), QByteArray(1820, 'A'), "BB\n"} << false
        << 8190 << 1820;
    // The reply never falls quiet: the limit is said all the same.
    QTest::newRow("a reply that goes on past it")
        << QByteArray("*idn?") << QList<QByteArray>{QByteArray(9990, 'A'), QByteArray(20, 'A')} << true << 9990 << 20;
}

void TestCaptureTool::replyPastTheLimit()
{
    QFETCH(QByteArray, command);
    QFETCH(QList<QByteArray>, parts);
    QFETCH(bool, keepsComing);
    QFETCH(int, kept);
    QFETCH(int, dropped);
    TestEnv env;
    Pty line;
    Pty terminal;
    QProcess program;
    // On a terminal, for the progress line that shows what the program has.
    program.setStandardErrorFile(terminal.devicePath());
    startCapture(program, env, {"-p", line.devicePath(), "--timeout", "5", "-o", "out.csv", "*idn?", command});
    QCOMPARE(line.readExactly(6, 10000), QByteArray("*idn?\n"));
    QVERIFY(line.write("OK,1\n"));
    QCOMPARE(line.readExactly(command.size() + 1, 10000), command + '\n');
    QByteArray shown;
    const QByteArray limitSaid = "got a reply past the 10000-byte limit";
    qsizetype written = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QVERIFY(line.write(parts[i]));
        written += parts[i].size();
        if (i + 1 == parts.size())
            break;
        const QByteArray had = command + ": " + QByteArray::number(written) + " bytes";
        QTRY_VERIFY2_WITH_TIMEOUT((shown += terminal.readAvailable(0)).contains(had) || shown.contains(limitSaid),
                                  shown.right(200).constData(), 10000);
    }
    QTimer chatter;
    int chattered = 0;
    QObject::connect(&chatter, &QTimer::timeout, [&line, &chattered] {
        if (line.write("x"))
            ++chattered;
    });
    if (keepsComing) {
        chatter.start(20);
        QTRY_VERIFY_WITH_TIMEOUT((shown += terminal.readAvailable(0)).contains(limitSaid), 10000);
        chatter.stop();
    }
    // Said at once, not after the timeout.
    QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, 4000);
    QCOMPARE(program.exitCode(), 3);
    shown += terminal.readAvailable(200);
    // Once, on a line of its own, whatever the progress line showed before.
    QCOMPARE(shown.count(limitSaid), 1);
    static const QRegularExpression said(QStringLiteral(
        "\\nvelmorit-capture: (\\S+): \"(.*)\" got a reply past the 10000-byte limit: after its first (\\d+) bytes, a "
        "chunk of (\\d+) was dropped, as is each later one that does not fit\\n"));
    const QRegularExpressionMatch match = said.match(QString::fromLatin1('\n' + shown));
    QVERIFY2(match.hasMatch(), shown.right(300).constData());
    QCOMPARE(match.captured(1), line.devicePath());
    QCOMPARE(match.captured(2).toLatin1(), command);
    const int keptSaid = match.captured(3).toInt();
    const int droppedSaid = match.captured(4).toInt();
    if (kept >= 0) {
        QCOMPARE(keptSaid, kept);
        QCOMPARE(droppedSaid, dropped);
    }
    // The chunk said to be dropped would have taken the reply past.
    QVERIFY(keptSaid <= 10000 && keptSaid + droppedSaid > 10000);
    QVERIFY(qsizetype(keptSaid) + droppedSaid <= written);
    // The log holds the bytes before it, then what fitted after it.
    const QByteArray log = readFileBytes(env.workDir() + "/out.csv");
    if (keepsComing) {
        // Each byte of chatter fits, until the limit; the reply's last byte,
        // the chatter's or the first part's, ends its text.
        const QByteArray reply = parts[0].left(keptSaid) + QByteArray(std::min(chattered, 10000 - keptSaid), 'x');
        const QByteArray logged = "*idn?\r\n" + reply.chopped(1) + "\r\n";
        QVERIFY2(log.contains(logged), log.right(200).constData());
    } else if (command == "*idn?") {
        // The reply's last byte ends its text: where nothing after the
        // dropped chunk fitted, that is the last byte kept before it.
        const QByteArray head = "*idn?\r\n" + parts[0].left(keptSaid);
        QVERIFY2(log.contains(head.chopped(1)), log.right(200).constData());
        if (parts.last() == "BB\n")
            QVERIFY2(log.endsWith(head + "BB\r\n"), log.right(200).constData());
    }
}

void TestCaptureTool::stalledQuery()
{
    // The reply begins and never ends: what came is logged, the query is
    // said to have no whole reply.
    TestEnv env;
    Pty line;
    QProcess program;
    startCapture(program, env, {"-p", line.devicePath(), "--timeout", "0.5", "-o", "out.csv", "*idn?"});
    QCOMPARE(line.readExactly(6, 10000), QByteArray("*idn?\n"));
    QVERIFY(line.write("GW,GDS"));
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 3);
    QCOMPARE(program.readAllStandardError(),
             "velmorit-capture: " + line.devicePath().toLatin1()
                 + ": \"*idn?\" got a reply without its closing line feed; the rest did not come within 0.5 s\n");
    QVERIFY(readFileBytes(env.workDir() + "/out.csv").endsWith("*idn?\r\nGW,GD\r\n"));
}

void TestCaptureTool::failedStartKeepsTheLog_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("output");  // "file", or standard output by default or by "-"
    QTest::addColumn<bool>("earlier");  // an earlier log is there
    QTest::addColumn<int>("status");
    QTest::newRow("the device is missing") << "missing" << "file" << true << 2;
    QTest::newRow("the line never falls quiet") << "never quiet" << "file" << true << 2;
    QTest::newRow("the line never falls quiet, no earlier log") << "never quiet" << "file" << false << 2;
    QTest::newRow("SIGHUP while the line is read dry") << "signal" << "file" << true << 129;
    QTest::newRow("the only query got no reply") << "no reply" << "file" << true << 3;
    // Once the first reply is in, or the run has done all it was asked, the
    // run's log takes the earlier one's place.
    QTest::newRow("the first reply came") << "reply" << "file" << true << 0;
    QTest::newRow("a command that sets, with no reply to wait for") << "sets" << "file" << true << 0;
    // Standard output, too, gets nothing, not even the connection header,
    // from a run that fails before its first reply.
    QTest::newRow("the line never falls quiet, standard output") << "never quiet" << "stdout" << false << 2;
    QTest::newRow("the line never falls quiet, -o -") << "never quiet" << "-" << false << 2;
    QTest::newRow("SIGHUP while the line is read dry, standard output") << "signal" << "stdout" << false << 129;
    QTest::newRow("the only query got no reply, -o -") << "no reply" << "-" << false << 3;
    QTest::newRow("the first reply came, standard output") << "reply" << "stdout" << false << 0;
    QTest::newRow("a command that sets, -o -") << "sets" << "-" << false << 0;
}

void TestCaptureTool::failedStartKeepsTheLog()
{
    QFETCH(QString, fault);
    QFETCH(QString, output);
    QFETCH(bool, earlier);
    QFETCH(int, status);
    TestEnv env;
    const QString log = env.workDir() + "/last-night.csv";
    // Longer than the run's own log: replaced, it keeps no tail of it.
    const QByteArray before = QByteArray("the earlier log\r\n").repeated(5000);
    if (earlier)
        QVERIFY(writeFileBytes(log, before));
    Pty line;
    QTimer chatter;
    int chattered = 0;
    QObject::connect(&chatter, &QTimer::timeout, [&line, &chattered] {
        if (line.write("x"))
            ++chattered;
    });
    if (fault == "never quiet" || fault == "signal")
        chatter.start(50);
    const QString timeout = fault == "signal" ? "60" : "0.5";
    const QString port = fault == "missing" ? "/dev/pts/no-such-line" : line.devicePath();
    QProcess program;
    const QString command = fault == "sets" ? ":acquire:average 4" : "*idn?";
    QStringList arguments{"-p", port, "--timeout", timeout, command};
    if (output == "file")
        arguments << "-o" << "last-night.csv";
    else if (output == "-")
        arguments << "-o" << "-";
    startCapture(program, env, arguments);
    if (fault == "signal") {
        // The log is open, and the chatter holds the run before its first
        // command.
        QTRY_VERIFY_WITH_TIMEOUT(holdsOpen(program.processId(), output == "file" ? log : line.devicePath()), 10000);
        ::kill(pid_t(program.processId()), SIGHUP);
    } else if (fault == "reply") {
        QCOMPARE(line.readExactly(6, 10000), QByteArray("*idn?\n"));
        QVERIFY(line.write("OK,1\n"));
    }
    // The event loop runs meanwhile, for the chatter.
    QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, 20000);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    const QByteArray out = program.readAllStandardOutput();
    if (output == "file" || status != 0)
        QCOMPARE(out, QByteArray());
    if (output != "file")
        QVERIFY(!QFile::exists(log));
    if (status == 0) {
        const QByteArray after = output == "file" ? readFileBytes(log) : out;
        QVERIFY2(after.startsWith("============================\r\n")
                     && (fault == "sets" ? after.count("\r\n") == 3 : after.endsWith("*idn?\r\nOK,1\r\n")),
                 after.constData());
    } else if (output == "file" && earlier) {
        QCOMPARE(readFileBytes(log), before);
    } else if (output == "file") {
        QVERIFY(!QFile::exists(log));
    }
}

void TestCaptureTool::signalMidBlock_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestCaptureTool::signalMidBlock()
{
    QFETCH(int, signalNumber);
    // Paced, a block takes some eight seconds: time to stop in its middle.
    SimProcess sim({"--baud", "9600"});
    TestEnv env;
    Pty terminal;
    QProcess program;
    program.setStandardErrorFile(terminal.devicePath());
    startCapture(program, env, {"-p", sim.device(), "-b", "9600", "-o", "out.csv", "*idn?", ":acq1:mem"});
    // Stopped once part of the block is in: its progress shows bytes of it.
    QByteArray shown;
    static const QRegularExpression partOfTheBlock(QStringLiteral(":acq1:mem: [1-9]\\d* of 8015 bytes"));
    QTRY_VERIFY_WITH_TIMEOUT(QString::fromLatin1(shown += terminal.readAvailable(0)).contains(partOfTheBlock), 15000);
    // The completed reply is in the file already, for `tail -f` and in
    // case the run is killed: not held back until the file is closed.
    const QByteArray idn = "*idn?\r\nTessaline Instruments,GDS-1062,TS0012345,V2.04\r\n";
    QVERIFY(readFileBytes(env.workDir() + "/out.csv").endsWith(idn));
    ::kill(pid_t(program.processId()), signalNumber);
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 128 + signalNumber);
    const QByteArray out = readFileBytes(env.workDir() + "/out.csv");
    QVERIFY(out.endsWith(idn));
    QVERIFY(!out.contains(":acq1:mem"));
}

void TestCaptureTool::progressOnATerminal()
{
    SimProcess sim({"--baud", "115200"});
    TestEnv env;
    Pty terminal;
    QProcess program;
    program.setStandardErrorFile(terminal.devicePath());
    startCapture(program, env, {"-p", sim.device(), "-b", "115200", "-o", "out.csv", ":acq2:mem", "*idn?"});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 0);
    const QByteArray shown = terminal.readAvailable(200);
    // One line for each reply, rewritten in place as bytes come in.
    QVERIFY2(shown.contains("\r\033[K:acq2:mem: 8015 of 8015 bytes, 100 %, 0 s left\n"), shown.constData());
    const QByteArray idn = "\r\033[K*idn?: " + QByteArray::number(qsizetype(sim::replyTo("*idn?")->size())) + " bytes\n";
    QVERIFY2(shown.contains(idn), shown.constData());
    QCOMPARE(shown.count('\n'), 2);
}

void TestCaptureTool::timeLeftFromWhatArrived_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::newRow("one block") << QStringList{":acq1:mem"};
    // The second block's rate is its own: the first one's bytes, and the
    // time between the two, are no part of it.
    QTest::newRow("the second of two blocks") << QStringList{":acq1:mem", ":acq2:mem"};
}

void TestCaptureTool::timeLeftFromWhatArrived()
{
    QFETCH(QStringList, commands);
    // Given -b 300 for a line that carries 38400 bit/s: the block takes
    // some 2 s, not the 4 min 27 s its speed would say.
    SimProcess sim({"--baud", "38400"});
    TestEnv env;
    Pty terminal;
    QProcess program;
    program.setStandardErrorFile(terminal.devicePath());
    QElapsedTimer run;
    run.start();
    startCapture(program, env, QStringList{"-p", sim.device(), "-b", "300", "-o", "out.csv"} + commands);
    QVERIFY(program.waitForFinished(30000));
    const qint64 runSeconds = (run.elapsed() + 999) / 1000;
    QCOMPARE(program.exitCode(), 0);
    const QString shown = QString::fromLatin1(terminal.readAvailable(200));
    static const QRegularExpression line(
        QStringLiteral("(:acq\\d:mem): (\\d+) of 8015 bytes, \\d+ %, ([^\r\n\033]*) left"));
    static const QRegularExpression duration(QStringLiteral("^(?:(\\d+) h )?(?:(\\d+) min)? ?(?:(\\d+) s)?$"));
    QStringList measured;
    for (auto match = line.globalMatch(shown); match.hasNext();) {
        const QRegularExpressionMatch progress = match.next();
        if (progress.captured(2).toInt() < 1000)
            continue;
        if (!measured.contains(progress.captured(1)))
            measured << progress.captured(1);
        QVERIFY2(!progress.captured(3).contains("min"), qPrintable(progress.captured(0)));
        // What is left of the block comes within the run, which is over.
        const QRegularExpressionMatch left = duration.match(progress.captured(3));
        QVERIFY2(left.hasMatch(), qPrintable(progress.captured(0)));
        const qint64 seconds
            = left.captured(1).toLongLong() * 3600 + left.captured(2).toLongLong() * 60 + left.captured(3).toLongLong();
        QVERIFY2(seconds <= runSeconds,
                 qPrintable(QStringLiteral("%1 in a run of %2 s").arg(progress.captured(0)).arg(runSeconds)));
    }
    QCOMPARE(measured, commands);
}

void TestCaptureTool::fifoOutput_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<int>("status");
    QTest::newRow("no reader yet, SIGINT") << "none" << int(SIGINT) << 130;
    QTest::newRow("no reader yet, SIGTERM") << "none" << int(SIGTERM) << 143;
    QTest::newRow("no reader yet, SIGHUP") << "none" << int(SIGHUP) << 129;
    QTest::newRow("a reader comes") << "reads" << 0 << 0;
    // Two blocks' log is more than the pipe holds: the program waits in a
    // write, and a signal still ends it.
    QTest::newRow("a reader that does not read, SIGTERM") << "stalls" << int(SIGTERM) << 143;
}

void TestCaptureTool::fifoOutput()
{
    QFETCH(QString, reader);
    QFETCH(int, signalNumber);
    QFETCH(int, status);
    SimProcess sim;
    TestEnv env;
    const QString fifo = env.workDir() + "/ff";
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess program;
    startCapture(program, env, {"-p", sim.device(), "-q", "-o", "ff", "*idn?", ":acq1:mem", ":acq2:mem"});
    QVERIFY(program.waitForStarted());
    // The port is opened first; the log's open comes next, and waits.
    QTRY_VERIFY_WITH_TIMEOUT(holdsOpen(program.processId(), QFileInfo(sim.device()).canonicalFilePath()), 10000);
    QByteArray log;
    int readEnd = -1;
    if (reader != "none") {
        readEnd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(readEnd >= 0);
    }
    if (reader == "reads") {
        QTRY_VERIFY_WITH_TIMEOUT((log += readFromFd(readEnd), program.state() == QProcess::NotRunning), 20000);
        log += readFromFd(readEnd);
        QCOMPARE(program.exitCode(), status);
    } else if (reader == "stalls") {
        // Within a page of the pipe's 64 KiB, with more of the log to come:
        // the program is waiting in its write.
        int held = 0;
        QTRY_VERIFY_WITH_TIMEOUT(::ioctl(readEnd, FIONREAD, &held) == 0 && held > 65536 - 4096, 20000);
    }
    if (signalNumber != 0) {
        ::kill(pid_t(program.processId()), signalNumber);
        QVERIFY(program.waitForFinished(10000));
    }
    if (readEnd >= 0)
        ::close(readEnd);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    if (reader == "reads") {
        QVERIFY(log.contains("*idn?\r\nTessaline Instruments,GDS-1062,TS0012345,V2.04\r\n"));
        QCOMPARE(log.count(" ch: 2 8015 "), 1);
    }
}

void TestCaptureTool::bytesWaitingOnTheLine_data()
{
    QTest::addColumn<QByteArray>("waiting");
    // Bytes every 20 ms from the moment the run opens the line, for so many
    // ms: -1 never ending, 0 none.
    QTest::addColumn<int>("chatterMs");
    QTest::addColumn<QString>("timeout");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("said");
    QTest::newRow("nothing waiting") << QByteArray() << 0 << "0.5" << 0 << QByteArray();
    // The tail of a block an interrupted run did not wait for.
    QTest::newRow("the tail of a block") << QByteArray::fromStdString(sim::waveformBlock(1)).right(5000) << 0 << "0.5"
                                         << 0
                                         << QByteArray(": dropped 5000 bytes that were waiting on the line before the "
                                                       "first command\n");
    QTest::newRow("a line that never falls quiet")
        << QByteArray("x") << -1 << "0.5" << 2
        << QByteArray(": the line did not fall quiet within 0.5 s before the first command");
    // The bytes stop within the timeout, and the quiet period that follows
    // ends after it: the line fell quiet in time.
    QTest::newRow("a line that falls quiet just before the timeout")
        << QByteArray() << 1800 << "2" << 0 << QByteArray(": dropped ");
}

void TestCaptureTool::bytesWaitingOnTheLine()
{
    QFETCH(QByteArray, waiting);
    QFETCH(int, chatterMs);
    QFETCH(QString, timeout);
    QFETCH(int, status);
    QFETCH(QByteArray, said);
    TestEnv env;
    Pty line;
    QVERIFY(line.write(waiting));
    QTimer chatter;
    QElapsedTimer sinceOpen;
    QObject::connect(&chatter, &QTimer::timeout, [&] {
        if (chatterMs < 0 || sinceOpen.elapsed() < chatterMs)
            line.write("x");
    });
    QProcess program;
    startCapture(program, env, {"-p", line.devicePath(), "--timeout", timeout, "*idn?"});
    if (chatterMs != 0) {
        QTRY_VERIFY_WITH_TIMEOUT(holdsOpen(program.processId(), line.devicePath()), 10000);
        sinceOpen.start();
        chatter.start(20);
    }
    if (status == 0) {
        // The event loop runs meanwhile, for the chatter.
        QByteArray sent;
        QTRY_COMPARE_WITH_TIMEOUT(sent += line.readAvailable(0), QByteArray("*idn?\n"), 20000);
        QVERIFY(line.write("OK,1\n"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, 20000);
    QCOMPARE(program.exitCode(), status);
    const QByteArray err = program.readAllStandardError();
    if (said.isEmpty())
        QCOMPARE(err, QByteArray());
    else
        QVERIFY2(err.startsWith("velmorit-capture: " + line.devicePath().toLatin1() + said), err.constData());
    if (status == 0) {
        const QByteArray out = program.readAllStandardOutput();
        QVERIFY2(out.endsWith("*idn?\r\nOK,1\r\n"), out.constData());
        QCOMPARE(out.count("Polled At: "), 2);
    }
}

void TestCaptureTool::logThatCannotBeWritten_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QByteArray>("reason");
    // The header and the first reply fit; the block does not.
    QTest::newRow("a full file system") << "tmpfs" << QByteArray("No space left on device; it ends with the last whole reply");
    QTest::newRow("a file size limit") << "limit" << QByteArray("File too large; it ends with the last whole reply");
    QTest::newRow("a device that is always full") << "/dev/full" << QByteArray("No space left on device");
    // Standard output into a pipe whose reader goes away after the first
    // reply, as `| head` would: a failed write, not a death by SIGPIPE.
    QTest::newRow("a reader that goes away") << "pipe" << QByteArray("Broken pipe");
}

void TestCaptureTool::logThatCannotBeWritten()
{
    QFETCH(QString, where);
    QFETCH(QByteArray, reason);
    constexpr int kRoom = 16384;
    TestEnv env;
    QString output = env.workDir() + "/out.csv";
    QTemporaryDir mountPoint;
    struct Unmount {
        QString path;
        ~Unmount()
        {
            if (!path.isEmpty())
                ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
        }
    } unmount;
    QProcess program;
    int pipeEnds[2] = {-1, -1};
    struct ClosePipe {
        int (&ends)[2];
        ~ClosePipe()
        {
            for (int& end : ends)
                if (end >= 0)
                    ::close(end);
        }
    } closePipe{pipeEnds};
    if (where == "tmpfs") {
        const QByteArray options = "size=" + QByteArray::number(kRoom);
        if (::mount("tmpfs", QFile::encodeName(mountPoint.path()).constData(), "tmpfs", 0, options.constData()) != 0)
            QSKIP(qPrintable(QStringLiteral("mounting a small tmpfs is not allowed here: %1")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno)))));
        unmount.path = mountPoint.path();
        output = mountPoint.path() + "/out.csv";
    } else if (where == "limit") {
        program.setChildProcessModifier([] {
            const rlimit limit{kRoom, kRoom};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    } else if (where == "pipe") {
        QCOMPARE(::pipe2(pipeEnds, O_CLOEXEC), 0);
        const int writeEnd = pipeEnds[1];
        program.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
        output = "-";
    } else {
        output = where;
    }
    // Paced for the pipe, so that the block comes well after the reader
    // has gone.
    SimProcess sim(where == "pipe" ? QStringList{"--baud", "38400"} : QStringList{});
    startCapture(program, env, {"-p", sim.device(), "-o", output, "*idn?", ":acq1:mem"});
    if (where == "pipe") {
        QVERIFY(program.waitForStarted());
        ::close(std::exchange(pipeEnds[1], -1));
        QVERIFY(::fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK) == 0);
        QByteArray read;
        QTRY_VERIFY_WITH_TIMEOUT((read += readFromFd(pipeEnds[0])).endsWith("*idn?\r\nTessaline Instruments,GDS-1062,TS0012345,V2.04\r\n"), 10000);
        ::close(std::exchange(pipeEnds[0], -1));
    }
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 4);
    const QByteArray name = output == "-" ? QByteArray("standard output") : QFile::encodeName(output);
    QCOMPARE(program.readAllStandardError(), "velmorit-capture: cannot write " + name + ": " + reason + '\n');
    if (where != "/dev/full" && where != "pipe") {
        const QByteArray log = readFileBytes(output);
        QVERIFY2(log.endsWith("*idn?\r\nTessaline Instruments,GDS-1062,TS0012345,V2.04\r\n"), log.right(200).constData());
    }
}

void TestCaptureTool::commandsFromStandardInput()
{
    TestEnv env;
    Pty line;
    QProcess program;
    startCapture(program, env, {"-p", line.devicePath(), "-c", "-", "-o", "-"});
    QVERIFY(program.waitForStarted());
    program.write("*idn?\r\n");
    QVERIFY(program.waitForBytesWritten());
    program.closeWriteChannel();
    QCOMPARE(line.readExactly(6, 10000), QByteArray("*idn?\n"));
    QVERIFY(line.write("OK,1\n"));
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(program.readAllStandardOutput().endsWith("*idn?\r\nOK,1\r\n"));
    QVERIFY(!QFile::exists("-"));
}

void TestCaptureTool::sendThatDoesNotGoOut_data()
{
    QTest::addColumn<QByteArray>("command");
    // Far more than a line that nobody reads takes (some 15 kB on a pty).
    QTest::newRow("a command that sets") << ":set " + QByteArray(200000, 'x');
    QTest::newRow("a query") << QByteArray(200000, 'x') + '?';
}

void TestCaptureTool::sendThatDoesNotGoOut()
{
    QFETCH(QByteArray, command);
    TestEnv env;
    Pty line;
    QVERIFY(writeFileBytes("cmds.txt", command + "\nset:thing 1\n"));
    const Run run = capture(env, {"-p", line.devicePath(), "-q", "--timeout", "0.5", "-c", "cmds.txt"});
    QCOMPARE(run.status, 5);
    static const QRegularExpression said(QStringLiteral(
        "^velmorit-capture: (\\S+): \"(.{40})\\.\\.\\.\" did not go out whole: (\\d+) of its (\\d+) bytes were "
        "sent\n$"));
    const QRegularExpressionMatch match = said.match(QString::fromLatin1(run.err));
    QVERIFY2(match.hasMatch(), run.err.constData());
    QCOMPARE(match.captured(1), line.devicePath());
    QCOMPARE(match.captured(2).toLatin1(), command.left(40));
    QCOMPARE(match.captured(4).toLongLong(), command.size() + 1);
    // The count is what the line took; the driver then drops what the
    // kernel still held, so the far end may see less, and nothing after it.
    const qint64 sent = match.captured(3).toLongLong();
    const QByteArray reached = line.readAvailable(200);
    QVERIFY2(reached.size() <= sent && sent < command.size(), qPrintable(QString::number(reached.size())));
    QVERIFY(command.startsWith(reached));
}

void TestCaptureTool::standardOutputThatTakesNothing_data()
{
    // What cannot be written is said, with the documented status: 1 for an
    // answer to --help or --version, as the other programs give, 4 for the
    // port listing, which is output as the log is.
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("said");
    const QByteArray cannot = "velmorit-capture: cannot write standard output: ";
    const QList<std::pair<const char*, int>> options{{"--help", 1}, {"--version", 1}, {"--list-ports", 4}};
    for (const auto& [option, status] : options) {
        QTest::addRow("%s, standard output closed", option) << option << "closed" << status << cannot + "it is closed\n";
        // Standard input closed as well: the descriptor taken to hold
        // standard output's place is not standard input's.
        QTest::addRow("%s, standard input and output closed", option)
            << option << "both closed" << status << cannot + "it is closed\n";
        QTest::addRow("%s to a full device", option) << option << "full" << status
                                                     << cannot + std::strerror(ENOSPC) + '\n';
        // `| true`, the reader gone before the first write: not a death by
        // SIGPIPE.
        QTest::addRow("%s into a pipe nobody reads", option) << option << "no reader" << status
                                                             << cannot + std::strerror(EPIPE) + '\n';
    }
}

void TestCaptureTool::standardOutputThatTakesNothing()
{
    QFETCH(QString, option);
    QFETCH(QString, output);
    QFETCH(int, status);
    QFETCH(QByteArray, said);
    TestEnv env;
    QProcess program;
    if (output == "closed") {
        program.setChildProcessModifier([] { ::close(STDOUT_FILENO); });
    } else if (output == "both closed") {
        program.setChildProcessModifier([] {
            ::close(STDIN_FILENO);
            ::close(STDOUT_FILENO);
        });
    } else if (output == "full") {
        program.setStandardOutputFile(QStringLiteral("/dev/full"));
    } else {
        program.setChildProcessModifier([] {
            int ends[2];
            if (::pipe(ends) == 0) {
                ::dup2(ends[1], STDOUT_FILENO);
                ::close(ends[0]);
                ::close(ends[1]);
            }
        });
    }
    startCapture(program, env, {option});
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    QCOMPARE(program.readAllStandardError(), said);
}

void TestCaptureTool::signalsAtAnyMoment_data()
{
    // "commands": while they are read; "reply": while one is awaited;
    // "send": while a command waits for the line to take it.
    QTest::addColumn<QString>("moment");
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("ignoredAtStart");  // as nohup starts it
    QTest::addColumn<int>("status");  // -1: the run goes on, and ends with 0 once the reply comes
    // Before the run has begun: standard input that never ends.
    QTest::newRow("SIGINT while the commands are read") << "commands" << int(SIGINT) << false << 130;
    QTest::newRow("SIGTERM while the commands are read") << "commands" << int(SIGTERM) << false << 143;
    QTest::newRow("SIGHUP while the commands are read") << "commands" << int(SIGHUP) << false << 129;
    QTest::newRow("SIGHUP while a reply is awaited") << "reply" << int(SIGHUP) << false << 129;
    QTest::newRow("SIGHUP ignored at start, while the commands are read") << "commands" << int(SIGHUP) << true << -1;
    QTest::newRow("SIGHUP ignored at start, while a reply is awaited") << "reply" << int(SIGHUP) << true << -1;
    QTest::newRow("SIGTERM while a reply is awaited, SIGHUP ignored at start")
        << "reply" << int(SIGTERM) << true << 143;
    // The line takes no more of a long command: the send gives up for the
    // signal, which is no failed send.
    QTest::newRow("SIGTERM while a send waits for the line") << "send" << int(SIGTERM) << false << 143;
}

void TestCaptureTool::signalsAtAnyMoment()
{
    QFETCH(QString, moment);
    QFETCH(int, signalNumber);
    QFETCH(bool, ignoredAtStart);
    QFETCH(int, status);
    TestEnv env;
    Pty line;
    QProcess program;
    if (ignoredAtStart)
        program.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
    startCapture(program, env, {"-p", line.devicePath(), "-q", "--timeout", "60", "-c", "-"});
    QVERIFY(program.waitForStarted());
    if (moment == "reply") {
        program.write("*idn?\n");
        QVERIFY(program.waitForBytesWritten());
        program.closeWriteChannel();
        QCOMPARE(line.readExactly(6, 10000), QByteArray("*idn?\n"));
    } else if (moment == "send") {
        // Far more than the line holds while nobody reads it.
        program.write(QByteArray(200000, 'x') + "?\n");
        QVERIFY(program.waitForBytesWritten());
        program.closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(line.unreadBytes() > 0, 10000);
    }
    // The handlers are in place; SIGHUP's only when it was not ignored.
    const qint64 pid = program.processId();
    QTRY_VERIFY_WITH_TIMEOUT(signalSet(pid, "SigCgt") & signalBit(SIGTERM), 10000);
    QCOMPARE(bool(signalSet(pid, "SigCgt") & signalBit(SIGHUP)), !ignoredAtStart);
    QCOMPARE(bool(signalSet(pid, "SigIgn") & signalBit(SIGHUP)), ignoredAtStart);
    ::kill(pid_t(pid), signalNumber);
    if (status < 0) {
        if (moment == "commands") {
            program.write("*idn?\n");
            QVERIFY(program.waitForBytesWritten());
            program.closeWriteChannel();
            QCOMPARE(line.readExactly(6, 10000), QByteArray("*idn?\n"));
        }
        QVERIFY(line.write("OK,1\n"));
    }
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), std::max(status, 0));
    QCOMPARE(program.readAllStandardError(), QByteArray());
    const QByteArray out = program.readAllStandardOutput();
    if (status < 0)
        QVERIFY2(out.endsWith("*idn?\r\nOK,1\r\n"), out.constData());
    else
        QCOMPARE(out, QByteArray());
}

QTEST_MAIN(TestCaptureTool)
#include "tst_capturetool.moc"
