// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "tests/support/Pty.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <unistd.h>

// The real program, started as a user would, against a pty as COM1.
class TestSmoke : public QObject {
    Q_OBJECT

private slots:
    void startsProbesAndWritesTheCommandList();
    void answersWithoutADisplay_data();
    void answersWithoutADisplay();
    void saysWhyItCannotAnswer_data();
    void saysWhyItCannotAnswer();
    void startsWithQtsOwnOptions();
    void saysItHasNoDisplay_data();
    void saysItHasNoDisplay();
};

void TestSmoke::startsProbesAndWritesTheCommandList()
{
    TestEnv env;
    Pty com1;
    env.pinOnly({{"COM1", com1.devicePath()}});
    QByteArray pins = readFileBytes(env.pinsFile()) + "oops\n";
    QVERIFY(writeFileBytes(env.pinsFile(), pins));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", env.configDir());
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(env.workDir());
    program.start(QStringLiteral(VELMORIT_BINARY), {});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));

    QCOMPARE(com1.readExactly(1, 15000), QByteArray("\n"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(env.workDir() + "/scopeCmdLst.txt"), 15000);
    QCOMPARE(program.state(), QProcess::Running);

    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    // The pins file's bad line is named; the file stays as it was.
    const QByteArray said = program.readAllStandardError();
    QVERIFY2(said.contains("velmorit: " + env.pinsFile().toLocal8Bit() + ", line 23: \"oops\" has no \"=\", ignored\n"),
             said.constData());
    QCOMPARE(readFileBytes(env.pinsFile()), pins);
}

// --help and --version need no display: with none at all and no platform
// chosen, a start of the window would fail. Nor does the window's start-up
// run, which would write the command list into the working folder.
void TestSmoke::answersWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("begins");
    QTest::addRow("--version") << QStringList{"--version"} << QByteArray("velmorit " VELMORIT_VERSION "\n");
    QTest::addRow("-v") << QStringList{"-v"} << QByteArray("velmorit " VELMORIT_VERSION "\n");
    QTest::addRow("--help") << QStringList{"--help"} << QByteArray("Usage: " VELMORIT_BINARY " [options]\n");
    QTest::addRow("-h") << QStringList{"-h"} << QByteArray("Usage: " VELMORIT_BINARY " [options]\n");
    QTest::addRow("after a Qt option") << QStringList{"-platform", "xcb", "--help"}
                                       << QByteArray("Usage: " VELMORIT_BINARY " [options]\n");
}

namespace {

// This environment with no display and no platform named, and the
// configuration folder pinned.
QProcessEnvironment withoutADisplay(const TestEnv& env)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        environment.remove(QString::fromLatin1(name));
    environment.insert("XDG_CONFIG_HOME", env.configDir());
    return environment;
}

} // namespace

void TestSmoke::answersWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, begins);
    TestEnv env;
    QProcess program;
    program.setProcessEnvironment(withoutADisplay(env));
    program.setWorkingDirectory(env.workDir());
    program.start(QStringLiteral(VELMORIT_BINARY), arguments);
    QVERIFY2(program.waitForFinished(15000), "the program did not end");

    const QByteArray said = program.readAllStandardError();
    QVERIFY2(said.isEmpty(), said.constData());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QByteArray output = program.readAllStandardOutput();
    QVERIFY2(output.startsWith(begins), output.constData());
    if (arguments.contains("--help"))
        QVERIFY2(output.contains("--version"), output.constData());
    QCOMPARE(QDir(env.workDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestSmoke::saysWhyItCannotAnswer_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("closed");  // standard output closed (>&-); the full device otherwise
    QTest::addColumn<QByteArray>("said");
    QTest::newRow("--version to a full device") << "--version" << false
                                                << QByteArray("velmorit: cannot write standard output: No space left on device\n");
    // In velmorit-capture's words, not those of a descriptor Qt took in its place.
    QTest::newRow("--help, standard output closed") << "--help" << true
                                                    << QByteArray("velmorit: cannot write standard output: it is closed\n");
}

void TestSmoke::saysWhyItCannotAnswer()
{
    QFETCH(QString, option);
    QFETCH(bool, closed);
    QFETCH(QByteArray, said);
    TestEnv env;
    QProcess program;
    program.setWorkingDirectory(env.workDir());
    if (closed)
        program.setChildProcessModifier([] { ::close(STDOUT_FILENO); });
    else
        program.setStandardOutputFile(QStringLiteral("/dev/full"));
    program.start(QStringLiteral(VELMORIT_BINARY), {option});
    QVERIFY2(program.waitForFinished(15000), "the program did not end");
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(program.readAllStandardError(), said);
}

// An argument that is not --help or --version is Qt's: the window starts,
// on the platform the argument names.
void TestSmoke::startsWithQtsOwnOptions()
{
    TestEnv env;
    env.pinOnly({});
    QProcess program;
    program.setProcessEnvironment(withoutADisplay(env));
    program.setWorkingDirectory(env.workDir());
    program.start(QStringLiteral(VELMORIT_BINARY), {QStringLiteral("-platform"), QStringLiteral("offscreen")});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(env.workDir() + "/scopeCmdLst.txt"), 15000);
    QCOMPARE(program.state(), QProcess::Running);
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
}

// Without a display the window says why and ends with status 1, where Qt
// would abort with a core dump; it starts nothing, so the command list is
// not written either.
void TestSmoke::saysItHasNoDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("platform");  // QT_QPA_PLATFORM, when set
    QTest::addColumn<QString>("display");   // DISPLAY, when set
    QTest::addColumn<QByteArray>("said");
    const QString silent = silentXDisplay();
    QTest::newRow("none at all") << QStringList{} << "" << ""
                                 << QByteArray("velmorit: the window needs a display, and neither DISPLAY nor "
                                               "WAYLAND_DISPLAY is set\n");
    QTest::newRow("X chosen, DISPLAY not set")
        << QStringList{} << "xcb" << "" << QByteArray("velmorit: the window needs a display, and DISPLAY is not set\n");
    QTest::newRow("X chosen on the line, DISPLAY not set")
        << QStringList{"-platform", "xcb"} << "" << ""
        << QByteArray("velmorit: the window needs a display, and DISPLAY is not set\n");
    QTest::newRow("a display nobody answers")
        << QStringList{} << "" << silent
        << QStringLiteral("velmorit: cannot connect to the display %1 (DISPLAY)\n").arg(silent).toLocal8Bit();
    QTest::newRow("-display nobody answers")
        << QStringList{"-display", silent} << "xcb" << ""
        << QStringLiteral("velmorit: cannot connect to the display %1 (-display)\n").arg(silent).toLocal8Bit();
}

void TestSmoke::saysItHasNoDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QFETCH(QByteArray, said);
    TestEnv env;
    QProcessEnvironment environment = withoutADisplay(env);
    if (!platform.isEmpty())
        environment.insert("QT_QPA_PLATFORM", platform);
    if (!display.isEmpty())
        environment.insert("DISPLAY", display);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(env.workDir());
    program.start(QStringLiteral(VELMORIT_BINARY), arguments);
    QVERIFY2(program.waitForFinished(15000), "the program did not end");
    QCOMPARE(program.readAllStandardError(), said);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(QDir(env.workDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

QTEST_GUILESS_MAIN(TestSmoke)
#include "tst_smoke.moc"
