/*
 * Saves the log text to a file; a non-empty message from the writer is reported and means failure.
 */
#include "LogFile.h"

#include "IErrorReporter.h"
#include "ILog.h"
#include "WholeFile.h"

bool SaveLog(const ILog& log, const QString& fileName, IErrorReporter& errors)
{
    const QString error = WriteWholeFile(fileName, log.Text());
    if (!error.isEmpty())
        errors.ReportError(error);
    return error.isEmpty();
}
