// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArrayView>
#include <QString>

class IErrorReporter;

inline constexpr char kLogFileName[] = "scope.csv";

// Writes the log's bytes, exactly, to `fileName` (see writeWholeFile); a
// failure is reported. True when saved.
bool saveLog(QByteArrayView log, const QString& fileName, IErrorReporter& errors);
