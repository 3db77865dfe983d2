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
    // Adds lines, given joined by CR LF, as appendLine would one by one;
    // none is empty or holds a zero byte or a CR LF of its own. For the
    // thousands of lines of a waveform, where a log that streams its text
    // takes them in one copy.
    virtual void appendLines(QByteArrayView joined)
    {
        constexpr QByteArrayView kJoin("\r\n");
        for (qsizetype start = 0; start < joined.size();) {
            qsizetype end = joined.indexOf(kJoin, start);
            if (end < 0)
                end = joined.size();
            appendLine(joined.sliced(start, end - start));
            start = end + kJoin.size();
        }
    }
    // Bracket a bulk append so the log redraws once, not once a line.
    virtual void beginBulkAppend() = 0;
    virtual void endBulkAppend() = 0;
};
