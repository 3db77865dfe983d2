// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

// The views a capture run gives its session beside its log: it has no
// status texts and no indicator to show.

#include "poll/views/IIndicator.h"
#include "poll/views/IStatusTexts.h"

class NoStatus : public IStatusTexts {
public:
    void showConnection(QByteArrayView) override {}
    // The run says why itself, with its status.
    void explainConnection(const QString&) override {}
    void showPortsOrCount(QByteArrayView) override {}
    void showSampleInterval(QByteArrayView) override {}
    void showReply(QByteArrayView) override {}
};

class NoIndicator : public IIndicator {
public:
    void setLook(Look) override {}
};
