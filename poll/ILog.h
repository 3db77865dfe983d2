#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The on-screen log: one 8-bit text of lines ended by CR LF.
class ILog {
public:
    virtual ~ILog() = default;
    virtual void Clear() = 0;
    // Adds one line by the log's append rule (see AppendLogLine).
    virtual void AppendLine(QByteArrayView line) = 0;
    // Bracket a bulk append so the log redraws once, not once a line.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual QByteArray Text() const = 0;
};
