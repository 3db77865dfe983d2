#pragma once

#include <cstdint>

class QSerialPort;

// The line settings that QSerialPort has no call for: both handshakes at
// once, the XON/XOFF characters and thresholds, and the driver buffer sizes.
struct NativeLineExtras {
    bool rtsCts = false;
    bool xonXoff = false;
    std::uint16_t inBufSize = 0;
    std::uint16_t outBufSize = 0;
};

// Applies `extras` to the open `port` through the system's own interface.
// Like every other line setting the result is not examined.
void ApplyNativeLineExtras(QSerialPort& port, const NativeLineExtras& extras);
