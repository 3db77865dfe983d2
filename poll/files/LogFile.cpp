#include "LogFile.h"

#include "IErrorReporter.h"
#include "ILog.h"
#include "WholeFile.h"

bool saveLog(const ILog& log, const QString& fileName, IErrorReporter& errors)
{
    const QString error = writeWholeFile(fileName, log.logText());
    if (!error.isEmpty())
        errors.reportError(error);
    return error.isEmpty();
}
