#include "SettingsStore.h"

#include "SettingsFile.h"

#include <QFile>
#include <QTemporaryFile>

namespace {

// The key that stands for a section's unnamed value: a plain key in an INI
// file, the key's default value in the registry.
const QString kDefaultKey = QStringLiteral("Default");

// Whether the INI file at `path` reads without a format error. Qt keeps one
// parse of a file for the whole process and tells a format error only to the
// first reader, so a copy under a fresh name is read instead.
bool ParsesCleanly(const QString& path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return true;
    QTemporaryFile copy;
    if (!copy.open() || copy.write(file.readAll()) < 0 || !copy.flush())
        return true;
    return QSettings(copy.fileName(), QSettings::IniFormat).status() != QSettings::FormatError;
}

QString Quoted(const QString& name)
{
    return QLatin1Char('\'') + name + QLatin1Char('\'');
}

} // namespace

SettingsStore::SettingsStore()
#ifdef Q_OS_WIN
    : m_location(QStringLiteral("HKEY_CURRENT_USER\\ketrandil.ini"))
    , m_format(QSettings::NativeFormat)
#else
    : m_location(SettingsFilePath())
    , m_format(QSettings::IniFormat)
#endif
{
}

SettingsStore::SettingsStore(const QString& iniFile)
    : m_location(iniFile)
    , m_format(QSettings::IniFormat)
{
}

std::unique_ptr<QSettings> SettingsStore::Open() const
{
    // A fresh view each time picks up what another program wrote meanwhile.
    return std::make_unique<QSettings>(m_location, m_format);
}

SettingsRead SettingsStore::ReadString(const QString& section, const QString& name,
                                       const QString& fallback)
{
    const auto settings = Open();
    if (settings->status() == QSettings::AccessError)
        return {{}, QStringLiteral("Failed to get data for ") + Quoted(name)};
    const QVariant value = settings->value(section + QLatin1Char('/') + name);
    if (!value.isValid())
        return {fallback, {}};
    if (value.typeId() != QMetaType::QString)
        return {{}, QStringLiteral("Invalid data type for ") + Quoted(name)};
    return {value.toString(), {}};
}

SettingsError SettingsStore::WriteString(const QString& section, const QString& name,
                                         const QString& value)
{
    return Write(section, name, name, value);
}

SettingsError SettingsStore::WriteDefault(const QString& section, const QString& value)
{
    return Write(section, kDefaultKey, QString(), value);
}

SettingsError SettingsStore::Write(const QString& section, const QString& key, const QString& name,
                                   const QString& value)
{
    // A file that does not parse would be written back without what could
    // not be read, the port pins among it: leave it for the user to mend.
    if (m_format == QSettings::IniFormat && !ParsesCleanly(m_location))
        return QStringLiteral("Failed to set data for ") + Quoted(name);
    const auto settings = Open();
    const bool sectionExisted = settings->childGroups().contains(section);
    settings->setValue(section + QLatin1Char('/') + key, value);
    settings->sync();
    if (settings->status() == QSettings::NoError)
        return {};
    if (!sectionExisted)
        return QStringLiteral("Failed to create key ") + section;
    return QStringLiteral("Failed to set data for ") + Quoted(name);
}
