// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QLocale>

// The old working directory and XDG_CONFIG_HOME are taken before anything changes, so the
// destructor can put them back.
TestEnv::TestEnv()
    : m_oldCwd(QDir::currentPath())
    , m_oldConfigHome(qgetenv("XDG_CONFIG_HOME"))
{
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    QDir::setCurrent(m_work.path());
    // The C locale keeps number and date text the same on every machine; the destructor does not
    // restore the old default.
    QLocale::setDefault(QLocale::c());
}

TestEnv::~TestEnv()
{
    QDir::setCurrent(m_oldCwd);
    // An unset variable and an empty one both read as empty here, so either is restored as unset.
    if (m_oldConfigHome.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", m_oldConfigHome);
}

QString TestEnv::settingsFile() const
{
    return m_config.path() + QStringLiteral("/ketrandil.ini");
}

QString TestEnv::pinsFile() const
{
    return m_config.path() + QStringLiteral("/velmorit/ports.ini");
}

void TestEnv::pinPorts(const QMap<QString, QString>& ports)
{
    QByteArray text = "[Ports]\n";
    for (auto it = ports.constBegin(); it != ports.constEnd(); ++it)
        text += it.key().toUtf8() + '=' + QFile::encodeName(it.value()) + '\n';
    // The velmorit subfolder has to exist before the pins file can be written into it; the write's
    // result is not checked.
    QDir().mkpath(m_config.path() + QStringLiteral("/velmorit"));
    writeFileBytes(pinsFile(), text);
}

void TestEnv::pinOnly(QMap<QString, QString> ports)
{
    // COM1 to COM21 each get an entry: pinOnly({{"COM1", dev}}) writes 21 lines, 20 of them with
    // an empty device.
    constexpr int kProbedPorts = 21;
    for (int n = 1; n <= kProbedPorts; ++n) {
        const QString name = QStringLiteral("COM%1").arg(n);
        if (!ports.contains(name))
            ports.insert(name, QString());
    }
    pinPorts(ports);
}

QString silentXDisplay()
{
    const QByteArray sockets = readFileBytes(QStringLiteral("/proc/net/unix"));
    // Tries :97 up to :399, skipping a number if its socket file, its lock file, or an abstract
    // socket " @/tmp/.X11-unix/Xn" in /proc/net/unix exists; when all are taken it returns :399
    // without checking it.
    for (int n = 97; n < 400; ++n) {
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
        if (!QFile::exists(socket) && !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))
            && !sockets.contains(" @" + socket.toLatin1() + "\n"))
            return QStringLiteral(":%1").arg(n);
    }
    return QStringLiteral(":399");
}

QByteArray readFileBytes(const QString& path)
{
    QFile file(path);
    // A file whose content really is "<missing>" reads the same as one that could not be opened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QProcessEnvironment pinnedEnvironment(const TestEnv& env)
{
    // Starts from this process's environment, so PATH and the rest carry over, and then overrides
    // only the configuration folder, locale and time zone.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", env.configDir());
    environment.insert("LANG", "C");
    environment.insert("LC_ALL", "C");
    environment.insert("TZ", "UTC");
    return environment;
}
