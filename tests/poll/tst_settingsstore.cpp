// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "poll/files/SettingsStore.h"
#include "tests/support/FileAccess.h"
#include "tests/support/TestEnv.h"

#include <QFile>
#include <QTest>

// Each test works in its own TestEnv and goes through a SettingsStore on env.settingsFile(). It
// checks the returned error texts, the values read and the bytes left on disk.
class TestSettingsStore : public QObject {
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void writeIsPlainIniOnDisk();
    void unwritable_data();
    void unwritable();
    void unreadable();
    void damagedFileIsWrittenOver_data();
    void damagedFileIsWrittenOver();
};

void TestSettingsStore::read_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("error");
    // A missing file, section or key reads as the default "1" with no error.
    QTest::newRow("no file") << QByteArray() << "1" << "";
    QTest::newRow("no section") << QByteArray("[Other]\nx=1\n") << "1" << "";
    QTest::newRow("no value") << QByteArray("[ComPort]\nDefault=wemb\n") << "1" << "";
    QTest::newRow("stored") << QByteArray("[ComPort]\nlastComPort=$3\n") << "$3" << "";
    // A value stored as empty reads as empty, not as the default.
    QTest::newRow("stored empty") << QByteArray("[ComPort]\nlastComPort=\n") << "" << "";
    // A comma list, @ByteArray(...) and @Variant(...) are not read as a plain string. The value
    // comes back empty, together with the type error.
    QTest::newRow("a list") << QByteArray("[ComPort]\nlastComPort=1, 2\n") << ""
                            << "Invalid data type for 'lastComPort'";
    QTest::newRow("bytes") << QByteArray("[ComPort]\nlastComPort=@ByteArray(3)\n") << ""
                           << "Invalid data type for 'lastComPort'";
    QTest::newRow("a variant") << QByteArray("[ComPort]\nlastComPort=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x3)\n")
                               << "" << "Invalid data type for 'lastComPort'";
}

void TestSettingsStore::read()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, value);
    QFETCH(QString, error);
    TestEnv env;
    // With no bytes no file is written at all, so the "no file" row tests a missing file rather
    // than an empty one.
    if (!file.isEmpty())
        QVERIFY(writeFileBytes(env.settingsFile(), file));
    SettingsStore store(env.settingsFile());
    // The third argument is what is returned when nothing is stored.
    const SettingsRead got = store.readString("ComPort", "lastComPort", "1");
    QCOMPARE(got.error, error);
    QCOMPARE(got.value, value);
}

void TestSettingsStore::writeIsPlainIniOnDisk()
{
    TestEnv env;
    SettingsStore store(env.settingsFile());
    // A successful write returns an empty string.
    QCOMPARE(store.writeString("ComPort", "lastComPort", "$3"), QString());
    QCOMPARE(store.writeDefault("ComPort", "wemb"), QString());
    // Another program reads the file as it is on disk now.
    const QByteArray text = readFileBytes(env.settingsFile());
    // Either line ending is accepted. On failure the message prints the whole file.
    QVERIFY2(text.contains("[ComPort]\n") || text.contains("[ComPort]\r\n"), text.constData());
    QVERIFY(text.contains("lastComPort=$3"));
    QVERIFY(text.contains("Default=wemb"));
    QCOMPARE(store.readString("ComPort", "lastComPort", "1").value, "$3");

    // Writing an empty value stores it, so the read below gets "" and not the default.
    QCOMPARE(store.writeString("ComPort", "lastComPort", ""), QString());
    QCOMPARE(store.readString("ComPort", "lastComPort", "1").value, "");
}

void TestSettingsStore::unwritable_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("fileWritable");
    QTest::addColumn<QString>("error");
    // When the section is missing, the error names the key that could not be created rather than
    // the value.
    QTest::newRow("new section") << QByteArray("[Other]\n") << false << "Failed to create key ComPort";
    QTest::newRow("existing section") << QByteArray("[ComPort]\nlastComPort=4\n") << false
                                      << "Failed to set data for 'lastComPort'";
    // Its format error hides the failed write; the folder takes no new file
    // for the copy that would replace it.
    QTest::newRow("damaged file, folder takes no new file")
        << QByteArray("[ComPort]\nlastComPort=4\noops\n") << true << "Failed to set data for 'lastComPort'";
}

void TestSettingsStore::unwritable()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, fileWritable);
    QFETCH(QString, error);
    TestEnv env;
    QVERIFY(writeFileBytes(env.settingsFile(), file));
    const QByteArray before = readFileBytes(env.settingsFile());
    // The file is read-only unless the row says otherwise. The folder can be listed and entered
    // but takes no new file.
    QFile::setPermissions(env.settingsFile(), fileWritable ? QFile::ReadOwner | QFile::WriteOwner : QFile::ReadOwner);
    QFile::setPermissions(env.configDir(), QFile::ReadOwner | QFile::ExeOwner);
    {
        EnforceFilePermissions enforce;
        SettingsStore store(env.settingsFile());
        QCOMPARE(store.writeString("ComPort", "lastComPort", "7"), error);
        // writeDefault fails as well; only the presence of some error text is checked.
        QCOMPARE(store.writeDefault("ComPort", "wemb").isEmpty(), false);
    }
    // Write access to the folder comes back before the file is compared. A failed write must leave
    // the file's bytes exactly as they were.
    QFile::setPermissions(env.configDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(readFileBytes(env.settingsFile()), before);
}

void TestSettingsStore::unreadable()
{
    TestEnv env;
    QVERIFY(writeFileBytes(env.settingsFile(), "[ComPort]\nlastComPort=4\n"));
    // A write-only file cannot be read, so the read reports a failure to get the data.
    QFile::setPermissions(env.settingsFile(), QFile::WriteOwner);
    EnforceFilePermissions enforce;
    SettingsStore store(env.settingsFile());
    QCOMPARE(store.readString("ComPort", "lastComPort", "1").error, "Failed to get data for 'lastComPort'");
}

void TestSettingsStore::damagedFileIsWrittenOver_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("read");
    // The file holds the program's own values only: what cannot be read is
    // dropped, and the write is not a failure for it.
    QTest::newRow("broken section line") << QByteArray("[ComPort]\nlastComPort=3\n[[[\n=\n") << "3";
    // The length 31 keeps the zero byte and everything after it in the array. With the section
    // name broken, the key is not found, so the default "1" is read.
    QTest::newRow("zero byte in a section name")
        << QByteArray("[Com\0Port\nlast=\x01\x02\"unterminated\n", 31) << "1";
    QTest::newRow("line without = inside the section") << QByteArray("[ComPort]\nlastComPort=4\noops\n") << "4";
    // Comment lines do not stop the value from being read, and they are not kept when the file is
    // written over.
    QTest::newRow("comment lines") << QByteArray("[ComPort]\n# mine\n; also mine\nlastComPort=5\n") << "5";
}

void TestSettingsStore::damagedFileIsWrittenOver()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, read);
    TestEnv env;
    QVERIFY(writeFileBytes(env.settingsFile(), file));
    SettingsStore store(env.settingsFile());
    QCOMPARE(store.readString("ComPort", "lastComPort", "1").value, read);
    // The write succeeds even though the file could not be read cleanly before.
    QCOMPARE(store.writeString("ComPort", "lastComPort", "7"), QString());
    QCOMPARE(store.writeDefault("ComPort", "wemb"), QString());
    QCOMPARE(store.readString("ComPort", "lastComPort", "1").value, "7");
    // The new value is on disk, not only in the store's own view.
    QVERIFY(readFileBytes(env.settingsFile()).contains("lastComPort=7"));
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
