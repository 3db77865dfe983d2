// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

// How the driver names and sets up a serial port on Windows, as plain
// values. No Qt and no Windows header here: the rules are checked on any
// system, and the one file that talks to Windows includes nothing else.

#include "PortSettings.h"

#include <cstdint>
#include <string>

// The system's device name for a port index: "COM" and one character of
// code (49 + index) mod 256. Only indexes 0 to 8 name real ports; a zero
// character ends the name after "COM". The bytes are in the ANSI code page.
std::string winComDeviceName(std::uint8_t index);

// The bits of the DCB's flag word, lowest first, as the Win32 bitfields lie.
inline constexpr std::uint32_t kDcbBinary = 1u << 0;
inline constexpr std::uint32_t kDcbParityCheck = 1u << 1;
inline constexpr std::uint32_t kDcbOutxCtsFlow = 1u << 2;
inline constexpr std::uint32_t kDcbOutxDsrFlow = 1u << 3;
inline constexpr int kDcbDtrControlShift = 4;
inline constexpr std::uint32_t kDcbDtrControlMask = 3u << kDcbDtrControlShift;
inline constexpr std::uint32_t kDcbDtrControlEnable = 1u << kDcbDtrControlShift;
inline constexpr std::uint32_t kDcbDsrSensitivity = 1u << 6;
inline constexpr std::uint32_t kDcbTxContinueOnXoff = 1u << 7;
inline constexpr std::uint32_t kDcbOutX = 1u << 8;
inline constexpr std::uint32_t kDcbInX = 1u << 9;
inline constexpr std::uint32_t kDcbErrorChar = 1u << 10;
inline constexpr std::uint32_t kDcbNull = 1u << 11;
inline constexpr int kDcbRtsControlShift = 12;
inline constexpr std::uint32_t kDcbRtsControlMask = 3u << kDcbRtsControlShift;
inline constexpr std::uint32_t kDcbRtsControlHandshake = 2u << kDcbRtsControlShift;
inline constexpr std::uint32_t kDcbAbortOnError = 1u << 14;

// The fields of the Win32 line record (DCB) the driver writes, and the
// queue sizes for SetupComm that go with them.
struct WinLineRecord {
    std::uint32_t baudRate = 0;
    std::uint32_t flags = 0;
    std::uint16_t xonLim = 0;
    std::uint16_t xoffLim = 0;
    std::uint8_t byteSize = 0;
    std::uint8_t parity = 0;
    std::uint8_t stopBits = 0;
    char xonChar = 0;
    char xoffChar = 0;
    char errorChar = 0;
    char eofChar = 0;
    char evtChar = 0;
    std::uint32_t inQueueSize = 0;
    std::uint32_t outQueueSize = 0;

    bool operator==(const WinLineRecord&) const = default;
};

// The record for the driver's settings. It depends on nothing but them:
// whatever another program left on the port does not carry over.
WinLineRecord winLineRecordFor(const LineSettings& line);

#ifdef _WIN32
// Writes `record` to the open port `handle` (a HANDLE) as a DCB zeroed
// first, then sets the queue sizes. The results are not examined.
void applyWinLineRecord(void* handle, const WinLineRecord& record);
#endif
