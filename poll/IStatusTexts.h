#pragma once

#include <QByteArrayView>

// The three status lines under the buttons; texts are 8-bit.
class IStatusTexts {
public:
    virtual ~IStatusTexts() = default;
    // The connection result.
    virtual void SetLabel2(QByteArrayView text) = 0;
    // The port list, then the running byte count, then a waveform's interval.
    virtual void SetLabel3(QByteArrayView text) = 0;
    // The countdown and the last reply.
    virtual void SetLabel4(QByteArrayView text) = 0;
};
