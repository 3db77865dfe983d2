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

// The system's error codes an open is judged by (winerror.h).
inline constexpr std::uint32_t kWinErrorFileNotFound = 2;
inline constexpr std::uint32_t kWinErrorPathNotFound = 3;
inline constexpr std::uint32_t kWinErrorAccessDenied = 5;
inline constexpr std::uint32_t kWinErrorSharingViolation = 32;

// What a failed open's error code says of the port: there is none by that
// name, another program holds it (the exclusive open is refused), or
// something else, for the system's own words to say.
enum class WinOpenTrouble { NotFound, InUse, Other };
WinOpenTrouble winOpenTrouble(std::uint32_t error);

// The read and write timeouts (COMMTIMEOUTS) of the polled line: a read
// returns within about a millisecond with what has come, possibly nothing.
// A write that the line has not taken after kWinWriteTimeoutMs counts as
// stuck, as on every other system, rather than holding the program.
inline constexpr std::uint32_t kWinWriteTimeoutMs = 2000;
struct WinLineTimeouts {
    std::uint32_t readInterval = 1;
    std::uint32_t readTotalMultiplier = 0;
    std::uint32_t readTotalConstant = 1;
    std::uint32_t writeTotalMultiplier = 0;
    std::uint32_t writeTotalConstant = kWinWriteTimeoutMs;
};

#ifdef _WIN32
// Writes `record` to the open port `handle` (a HANDLE) as a DCB zeroed
// first, then sets the queue sizes. The results are not examined.
void applyWinLineRecord(void* handle, const WinLineRecord& record);

// The port opened by its system name (\\.\COM9), for reading and writing,
// exclusively and synchronously, with `record` and the timeouts above
// applied; or no handle and the system's error code.
struct WinPortOpening {
    void* handle = nullptr;
    std::uint32_t error = 0;
};
WinPortOpening openWinPort(const std::string& systemName, const WinLineRecord& record);
// One synchronous ReadFile, one synchronous WriteFile: false with the
// error code when the call failed; `count` says how many bytes it moved.
bool readWinPort(void* handle, char* buffer, std::uint32_t size, std::uint32_t& count, std::uint32_t& error);
bool writeWinPort(void* handle, const char* data, std::uint32_t size, std::uint32_t& count, std::uint32_t& error);
// Whether the device behind the port is still there: ClearCommError, which
// fails once it has gone, where a read may only find nothing.
bool winPortPresent(void* handle);
void closeWinPort(void* handle);
#endif
