// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "ISettingsStore.h"

#include <QString>

// The port number the window keeps in the user's settings: section
// [ComPort], value lastComPort, beside the section's own default value.
// Kept as text, as the field held it.

// The number when none is kept.
inline const QString kDefaultPortText = QStringLiteral("1");

SettingsRead readStoredPort(ISettingsStore& store);
SettingsError writeStoredPort(ISettingsStore& store, const QString& text);
// The section's default value, written beside the number.
SettingsError writeStoredPortSection(ISettingsStore& store);
