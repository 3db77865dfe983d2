// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "StoredPort.h"

namespace {

const QString kSection = QStringLiteral("ComPort");
const QString kPortValue = QStringLiteral("lastComPort");
// Written by writeStoredPortSection as the default value of the same section that holds
// lastComPort.
const QString kSectionDefault = QStringLiteral("wemb");

} // namespace

SettingsRead readStoredPort(ISettingsStore& store)
{
    // A value the store does not hold reads as kDefaultPortText, and the store's error comes back
    // in the result.
    return store.readString(kSection, kPortValue, kDefaultPortText);
}

SettingsError writeStoredPort(ISettingsStore& store, const QString& text)
{
    return store.writeString(kSection, kPortValue, text);
}

SettingsError writeStoredPortSection(ISettingsStore& store)
{
    return store.writeDefault(kSection, kSectionDefault);
}
