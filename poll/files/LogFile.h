#pragma once

#include <QString>

class IErrorReporter;
class ILog;

inline constexpr char kLogFileName[] = "scope.csv";

// Writes the log's bytes, exactly, to `fileName` (see writeWholeFile); a
// failure is reported. True when saved.
bool saveLog(const ILog& log, const QString& fileName, IErrorReporter& errors);
