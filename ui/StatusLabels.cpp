// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "StatusLabels.h"

#include "CaptionLabel.h"
#include "StandardError.h"

// The labels are held by reference, so they must outlive this object.
StatusLabels::StatusLabels(CaptionLabel& label2, CaptionLabel& label3, CaptionLabel& label4)
    : m_label2(label2)
    , m_label3(label3)
    , m_label4(label4)
{
}

void StatusLabels::showConnection(QByteArrayView text)
{
    m_label2.setCaption(text);
}

void StatusLabels::explainConnection(const QString& why)
{
    // An empty reason clears the tooltip and writes nothing to standard error.
    m_label2.setToolTip(why);
    if (!why.isEmpty())
        sayOnStandardError(why);
}

void StatusLabels::showPortsOrCount(QByteArrayView text)
{
    m_label3.setCaption(text);
}

// showPortsOrCount and showSampleInterval share Label3; the later call's text replaces the earlier
// one.
void StatusLabels::showSampleInterval(QByteArrayView text)
{
    m_label3.setCaption(text);
}

void StatusLabels::showReply(QByteArrayView text)
{
    m_label4.setCaption(text);
}
