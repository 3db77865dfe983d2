#pragma once

#include <QMap>
#include <QString>
#include <QTemporaryDir>

// Pins what varies between machines for one test: the configuration folder
// (and with it the settings file), the working directory and the locale.
class TestEnv {
public:
    TestEnv();
    ~TestEnv();
    TestEnv(const TestEnv&) = delete;
    TestEnv& operator=(const TestEnv&) = delete;

    QString configDir() const { return m_config.path(); }
    QString workDir() const { return m_work.path(); }
    QString settingsFile() const;

    // Writes the [Ports] map, replacing the previous one.
    void pinPorts(const QMap<QString, QString>& ports);

private:
    QTemporaryDir m_config;
    QTemporaryDir m_work;
    QString m_oldCwd;
    QByteArray m_oldConfigHome;
};
