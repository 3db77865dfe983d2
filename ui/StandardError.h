// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QString>

// A line for a window started from a terminal, "velmorit: " and the
// message, where the form has no place for what it says.
void sayOnStandardError(const QString& message);
