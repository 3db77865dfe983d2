// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "ISettingsStore.h"

#include <QSettings>

#include <memory>

// The settings store in the user's own settings: the registry key
// "ketrandil.ini" on Windows, the file ketrandil.ini in the configuration
// folder elsewhere, which holds the program's own values and nothing else.
class SettingsStore : public ISettingsStore {
public:
    // The user's store.
    SettingsStore();
    // A store in the given file, as plain INI.
    explicit SettingsStore(const QString& iniFile);

    SettingsRead readString(const QString& section, const QString& name,
                            const QString& fallback) override;
    SettingsError writeString(const QString& section, const QString& name,
                              const QString& value) override;
    SettingsError writeDefault(const QString& section, const QString& value) override;

private:
    std::unique_ptr<QSettings> open() const;
    SettingsError write(const QString& section, const QString& key, const QString& name,
                        const QString& value);

    QString m_location;
    QSettings::Format m_format;
};
