#include "Pty.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

// The real program, started as a user would, against a pty as COM1.
class TestSmoke : public QObject {
    Q_OBJECT

private slots:
    void startsProbesAndWritesTheCommandList();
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

QTEST_GUILESS_MAIN(TestSmoke)
#include "tst_smoke.moc"
