// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QString>

// Shows a failure of a file or settings operation to the user; the message
// comes without its closing period.
class IErrorReporter {
public:
    virtual ~IErrorReporter() = default;
    virtual void reportError(const QString& message) = 0;
};
