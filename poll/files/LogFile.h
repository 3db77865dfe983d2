#pragma once

#include <QString>

class IErrorReporter;
class ILog;

inline constexpr char kLogFileName[] = "scope.csv";

// Writes the log's bytes, exactly, to `fileName` (see WriteWholeFile); a
// failure is reported. True when saved.
bool SaveLog(const ILog& log, const QString& fileName, IErrorReporter& errors);
