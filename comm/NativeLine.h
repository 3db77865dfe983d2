#pragma once

#include "PortSettings.h"

#include <cstdint>

class QSerialPort;

// The line settings that go to the system's own interface after QSerialPort
// has set what it can: on Linux what it has no call for (both
// handshakes at once, the XON/XOFF characters); on Windows the whole line
// record and the driver buffer sizes. Free of Qt headers so that the
// Windows code can take it as it is.
struct NativeLineExtras {
    TComPortBaudRate speed = br9600;
    TComPortDataBits dataBits = db8BITS;
    TComPortStopBits stopBits = sb1BITS;
    TComPortParity parity = ptNONE;
    bool rtsCts = false;
    bool xonXoff = false;
    std::uint16_t inBufSize = 0;
    std::uint16_t outBufSize = 0;
};

// Applies `extras` to the open `port` through the system's own interface.
// Like every other line setting the result is not examined.
void applyNativeLineExtras(QSerialPort& port, const NativeLineExtras& extras);
