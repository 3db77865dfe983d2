#include "LogFile.h"

#include "IErrorReporter.h"
#include "ILog.h"
#include "WholeFile.h"

bool SaveLog(const ILog& log, const QString& fileName, IErrorReporter& errors)
{
    const QString error = WriteWholeFile(fileName, log.logText());
    if (!error.isEmpty())
        errors.reportError(error);
    return error.isEmpty();
}
