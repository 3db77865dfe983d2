// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QString>

// A failure of the store, as the message shown to the user; empty for none.
using SettingsError = QString;

struct SettingsRead {
    QString value;
    SettingsError error;
};

// Two-level text settings: sections holding named values, and each section
// an unnamed default value.
class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;
    // `fallback` when the section or the value is missing.
    virtual SettingsRead readString(const QString& section, const QString& name,
                                    const QString& fallback) = 0;
    // On disk when it returns without error.
    virtual SettingsError writeString(const QString& section, const QString& name,
                                      const QString& value) = 0;
    virtual SettingsError writeDefault(const QString& section, const QString& value) = 0;
};
