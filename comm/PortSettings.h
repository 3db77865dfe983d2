// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

// The driver's line settings as plain values. Kept free of Qt so that the
// Windows line code, which sees only the system's headers, can take them.

#include <array>
#include <cstdint>

enum TComPortBaudRate : std::uint8_t {
    br110, br300, br600, br1200, br2400, br4800, br9600,
    br14400, br19200, br38400, br56000, br57600, br115200
};

enum TComPortDataBits : std::uint8_t { db5BITS, db6BITS, db7BITS, db8BITS };

enum TComPortStopBits : std::uint8_t { sb1BITS, sb1HALFBITS, sb2BITS };

enum TComPortParity : std::uint8_t { ptNONE, ptODD, ptEVEN, ptMARK, ptSPACE };

enum TComPortHwHandshaking : std::uint8_t { hhNONE, hhRTSCTS };

enum TComPortSwHandshaking : std::uint8_t { shNONE, shXONXOFF };

// Bits per second, indexed by TComPortBaudRate.
inline constexpr std::array<std::uint32_t, 13> kComPortSpeedTable = {
    110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200};

// The table entry for `speed`; a value past the table's end, which the
// setter lets through, means its fastest speed.
constexpr std::uint32_t comPortBitsPerSecond(TComPortBaudRate speed)
{
    return speed < kComPortSpeedTable.size() ? kComPortSpeedTable[speed] : kComPortSpeedTable.back();
}

// Every setting of the line, as the driver keeps it and hands it to the
// system: one value, so nothing is copied field by field. The defaults are
// the driver's own, those of a general serial component (9600 bits per
// second, 8N1); the program's line speed is its own to set
// (PollEngine::kDefaultSpeed).
struct LineSettings {
    TComPortBaudRate speed = br9600;
    TComPortDataBits dataBits = db8BITS;
    TComPortStopBits stopBits = sb1BITS;
    TComPortParity parity = ptNONE;
    TComPortHwHandshaking hwHandshaking = hhNONE;
    TComPortSwHandshaking swHandshaking = shNONE;
    std::uint16_t inBufSize = 2048;
    std::uint16_t outBufSize = 2048;

    bool operator==(const LineSettings&) const = default;
};
