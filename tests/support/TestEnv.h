// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// The whole content of a file, or "<missing>" when it cannot be read.
QByteArray readFileBytes(const QString& path);
// Replaces the file's content; false when it cannot be written.
bool writeFileBytes(const QString& path, const QByteArray& bytes);

// An X display number nothing answers on: no socket file, no lock file, and
// no abstract socket (which another root on the same machine may hold).
QString silentXDisplay();

// Pins what varies between machines for one test: the configuration folder
// (and with it the settings and pins files), the working directory and the
// locale.
class TestEnv {
public:
    TestEnv();
    ~TestEnv();
    TestEnv(const TestEnv&) = delete;
    TestEnv& operator=(const TestEnv&) = delete;

    QString configDir() const { return m_config.path(); }
    QString workDir() const { return m_work.path(); }
    QString settingsFile() const;
    QString pinsFile() const;

    // Writes the pins file's [Ports] map, replacing the previous one.
    void pinPorts(const QMap<QString, QString>& ports);
    // Pins `ports` and leaves every other probed port without a device, so
    // that nothing on the machine running the tests is touched.
    void pinOnly(QMap<QString, QString> ports);

private:
    QTemporaryDir m_config;
    QTemporaryDir m_work;
    QString m_oldCwd;
    QByteArray m_oldConfigHome;
};

// The environment for a program a test starts, as a script would start it:
// this one's, with `env`'s configuration folder, the C locale and UTC.
QProcessEnvironment pinnedEnvironment(const TestEnv& env);
