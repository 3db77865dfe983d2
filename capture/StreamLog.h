#pragma once

#include "ILog.h"

#include <QByteArray>

class QIODevice;

// The log as a stream: what the session appends is held until it is
// written out, so that only whole replies reach the device, and nothing
// of a reply once written is kept.
class StreamLog : public ILog {
public:
    explicit StreamLog(QIODevice& out);

    // What was written stays written; the log goes on from a fresh line.
    void clearLog() override;
    void appendLine(QByteArrayView line) override;
    void beginBulkAppend() override {}
    void endBulkAppend() override {}

    bool hasPending() const { return !m_pending.isEmpty(); }
    // Writes what was appended since the last call and flushes it; false
    // when the device takes it not all.
    bool writeOut();

private:
    QIODevice& m_out;
    QByteArray m_pending;
    bool m_atLineStart = true;
};
