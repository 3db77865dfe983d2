// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "poll/views/ILog.h"

#include <QByteArray>

#include <functional>

// The log as a stream: what the session appends is held until it is
// written out, so that only whole replies reach the output, and nothing
// of a reply once written is kept.
class StreamLog : public ILog {
public:
    // Takes the bytes of one writing out whole; false when it could not.
    using Sink = std::function<bool(QByteArrayView bytes)>;

    explicit StreamLog(Sink sink);

    // What was written stays written; the log goes on from a fresh line.
    void clearLog() override;
    void appendLine(QByteArrayView line) override;
    void appendLines(QByteArrayView joined) override;
    void beginBulkAppend() override {}
    void endBulkAppend() override {}

    // Hands what was appended since the last call to the sink; false when
    // the sink could not take it.
    bool writeOut();

private:
    Sink m_sink;
    QByteArray m_pending;
    bool m_atLineStart = true;
};
