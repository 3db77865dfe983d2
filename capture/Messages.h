// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "IErrorReporter.h"

#include <QByteArray>
#include <QString>

// The one place velmorit-capture's messages go out: a line each on standard
// error, under the program's name.
void sayOnStandardError(const QByteArray& message);
void sayOnStandardError(const QString& message);

// Failures the session reports, said the same way.
class StandardErrorReporter : public IErrorReporter {
public:
    void reportError(const QString& message) override { sayOnStandardError(message); }
};
