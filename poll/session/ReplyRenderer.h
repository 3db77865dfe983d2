// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "CaptureState.h"
#include "ReplyShape.h"

#include <QByteArray>

class CompletedReply;
struct PollViews;
class TimeStamper;

// Turns a finished reply into log lines: a time-stamped banner, then a
// waveform block decoded into its header and samples, "*lrn?" settings one
// per line, or any other reply as text.
class ReplyRenderer {
public:
    static constexpr int kSampleCount = WaveformBlock::kSampleCount;

    ReplyRenderer(CaptureState& capture, const TimeStamper& stamper, const PollViews& views);

    // The completion sequence, run on the tick that ends the quiet period
    // (which has brought the countdown to 0 by then).
    void RenderResponse();

private:
    void renderWaveform(const CompletedReply& reply);
    void renderSettings(QByteArrayView text);

    CaptureState& m_capture;
    const TimeStamper& m_stamper;
    const PollViews& m_views;
    // The sample lines of the last waveform, kept for the next one's.
    QByteArray m_sampleLines;
};
