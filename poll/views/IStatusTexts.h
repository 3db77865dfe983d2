// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArrayView>
#include <QString>

// The three status texts of a session; 8-bit.
class IStatusTexts {
public:
    virtual ~IStatusTexts() = default;
    // Whether the chosen port opened.
    virtual void showConnection(QByteArrayView text) = 0;
    // Why it did not, in a line for the user; empty once it has.
    virtual void explainConnection(const QString& why) = 0;
    // The ports the probe found, then the running byte count of a reply.
    virtual void showPortsOrCount(QByteArrayView text) = 0;
    // A waveform's sample interval, once its reply is complete.
    virtual void showSampleInterval(QByteArrayView text) = 0;
    // The countdown of the quiet period, then the reply it ended.
    virtual void showReply(QByteArrayView text) = 0;
};
