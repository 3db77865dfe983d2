// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "poll/views/IStatusTexts.h"

class CaptionLabel;

// The status texts, shown by the window's three status labels: the
// connection in Label2, the ports, the count or the interval in Label3,
// the reply in Label4.
class StatusLabels : public IStatusTexts {
public:
    StatusLabels(CaptionLabel& label2, CaptionLabel& label3, CaptionLabel& label4);

    void showConnection(QByteArrayView text) override;
    // The label's tooltip, and a line on standard error for a window
    // started from a terminal: the form has no room for it.
    void explainConnection(const QString& why) override;
    void showPortsOrCount(QByteArrayView text) override;
    void showSampleInterval(QByteArrayView text) override;
    void showReply(QByteArrayView text) override;

private:
    CaptionLabel& m_label2;
    CaptionLabel& m_label3;
    CaptionLabel& m_label4;
};
