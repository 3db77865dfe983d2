#pragma once

#include <QString>

class IErrorReporter;
class ILog;

inline constexpr char kLogFileName[] = "scope.csv";

// Writes the log's bytes, exactly, to `fileName`. The file is replaced
// whole or not at all: a failed save reports and leaves an earlier file as
// it was. True when saved.
bool SaveLog(const ILog& log, const QString& fileName, IErrorReporter& errors);
