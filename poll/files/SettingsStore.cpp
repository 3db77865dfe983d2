// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "SettingsStore.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// The key that stands for a section's unnamed value: a plain key in an INI
// file, the key's default value in the registry.
const QString kDefaultKey = QStringLiteral("Default");

QString Quoted(const QString& name)
{
    return QLatin1Char('\'') + name + QLatin1Char('\'');
}

#ifndef Q_OS_WIN
QString userSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/ketrandil.ini");
}
#endif

#ifdef Q_OS_UNIX
// The process's effective rights, which decide the write itself: access(2),
// which QFileInfo asks, lets root pass on capabilities it may not be using.
bool mayWrite(const QString& path, int mode)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), mode, AT_EACCESS) == 0;
}
#endif

// Whether the file could be written as QSettings writes it: a new file
// beside it, renamed over it.
bool canReplace(const QString& path)
{
    const QFileInfo file(path);
#ifdef Q_OS_UNIX
    return (!file.exists() || mayWrite(path, W_OK)) && mayWrite(file.absolutePath(), W_OK | X_OK);
#else
    return (!file.exists() || file.isWritable()) && QFileInfo(file.absolutePath()).isWritable();
#endif
}

} // namespace

SettingsStore::SettingsStore()
#ifdef Q_OS_WIN
    : m_location(QStringLiteral("HKEY_CURRENT_USER\\ketrandil.ini"))
    , m_format(QSettings::NativeFormat)
#else
    : m_location(userSettingsFile())
    , m_format(QSettings::IniFormat)
#endif
{
}

SettingsStore::SettingsStore(const QString& iniFile)
    : m_location(iniFile)
    , m_format(QSettings::IniFormat)
{
}

std::unique_ptr<QSettings> SettingsStore::open() const
{
    // A fresh view each time picks up what another program wrote meanwhile.
    return std::make_unique<QSettings>(m_location, m_format);
}

SettingsRead SettingsStore::readString(const QString& section, const QString& name,
                                       const QString& fallback)
{
    const auto settings = open();
    if (settings->status() == QSettings::AccessError)
        return {{}, QStringLiteral("Failed to get data for ") + Quoted(name)};
    const QVariant value = settings->value(section + QLatin1Char('/') + name);
    if (!value.isValid())
        return {fallback, {}};
    if (value.typeId() != QMetaType::QString)
        return {{}, QStringLiteral("Invalid data type for ") + Quoted(name)};
    return {value.toString(), {}};
}

SettingsError SettingsStore::writeString(const QString& section, const QString& name,
                                         const QString& value)
{
    return write(section, name, name, value);
}

SettingsError SettingsStore::writeDefault(const QString& section, const QString& value)
{
    return write(section, kDefaultKey, QString(), value);
}

SettingsError SettingsStore::write(const QString& section, const QString& key, const QString& name,
                                   const QString& value)
{
    const auto settings = open();
    const bool sectionExisted = settings->childGroups().contains(section);
    settings->setValue(section + QLatin1Char('/') + key, value);
    settings->sync();
    // A file that did not parse is written back with what could be read, so
    // its format error says nothing of the write. The status keeps only its
    // first error, though, so a failed write then shows as a file that
    // cannot be written.
    const QSettings::Status status = settings->status();
    if (status == QSettings::NoError || (status == QSettings::FormatError && canReplace(m_location)))
        return {};
    if (!sectionExisted)
        return QStringLiteral("Failed to create key ") + section;
    return QStringLiteral("Failed to set data for ") + Quoted(name);
}
