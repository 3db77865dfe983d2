// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Where the session writes its log: one 8-bit text of lines ended by CR
// LF, on screen in the window, streamed to a file by the capture tool.
class ILog {
public:
    virtual ~ILog() = default;
    virtual void clearLog() = 0;
    // Adds one line by the log's append rule (see appendLogLine).
    virtual void appendLine(QByteArrayView line) = 0;
    // Bracket a bulk append so the log redraws once, not once a line.
    virtual void beginBulkAppend() = 0;
    virtual void endBulkAppend() = 0;
};
