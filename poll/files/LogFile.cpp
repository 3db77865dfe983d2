// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "LogFile.h"

#include "WholeFile.h"
#include "poll/views/IErrorReporter.h"

bool saveLog(QByteArrayView log, const QString& fileName, IErrorReporter& errors)
{
    // Any message is passed to the reporter; the result is true only when the message is empty.
    const QString error = writeWholeFile(fileName, log);
    if (!error.isEmpty())
        errors.reportError(error);
    return error.isEmpty();
}
