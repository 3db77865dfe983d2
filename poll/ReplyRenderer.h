#pragma once

#include "CaptureState.h"

#include <QByteArray>

class IIndicator;
class ILog;
class IStatusTexts;
class TimeStamper;

// Turns a finished reply into log lines: a time-stamped banner, then a
// waveform block decoded into its header and samples, "*lrn?" settings one
// per line, or any other reply as text.
class ReplyRenderer {
public:
    static constexpr int kSampleCount = 4000;

    ReplyRenderer(CaptureState& capture, ILog& log, IStatusTexts& status, IIndicator& indicator,
                  const TimeStamper& stamper);

    // The completion sequence, run on the tick that ends the quiet period.
    void RenderResponse();

    // The part of a "*lrn?" reply after its last ";".
    const QByteArray& LrnRemainder() const { return m_lrnRemainder; }
    void ClearLrnRemainder() { m_lrnRemainder.clear(); }

private:
    void RenderWaveform();
    void RenderSettings();

    CaptureState& m_capture;
    ILog& m_log;
    IStatusTexts& m_status;
    IIndicator& m_indicator;
    const TimeStamper& m_stamper;
    QByteArray m_lrnRemainder;
};
