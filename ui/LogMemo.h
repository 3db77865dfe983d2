// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "poll/views/ILog.h"

#include <QPlainTextEdit>

// The on-screen log. The user may edit it like any text; the program's
// lines go in byte for byte, and logText() gives back the exact bytes.
class LogMemo : public QPlainTextEdit, public ILog {
    Q_OBJECT

public:
    explicit LogMemo(QWidget* parent = nullptr);

    void clearLog() override;
    void appendLine(QByteArrayView line) override;
    // Lines appended in between are inserted in one go at the end: one
    // change of the document and one repaint for a waveform.
    void beginBulkAppend() override;
    void endBulkAppend() override;
    QByteArray logText() const;

private:
    bool atLineStart() const;
    void insertAtEnd(const QString& text);

    int m_suspended = 0;
    QString m_pending;
    int m_pendingBreaks = 0;
};
