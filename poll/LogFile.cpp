#include "LogFile.h"

#include "IErrorReporter.h"
#include "ILog.h"

#include <QFileInfo>
#include <QSaveFile>

bool SaveLog(const ILog& log, const QString& fileName, IErrorReporter& errors)
{
    // Written beside the old file and renamed over it once complete.
    QSaveFile file(fileName);
    if (QFileInfo(fileName).isDir() || !file.open(QIODevice::WriteOnly)) {
        errors.ReportError(QStringLiteral("Cannot create file ") + fileName);
        return false;
    }
    const QByteArray bytes = log.Text();
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        errors.ReportError(QStringLiteral("Stream write error"));
        return false;
    }
    return true;
}
