// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// The only file that sees <windows.h>; it needs no Qt, so it can be checked
// with a cross compiler against the real Win32 headers.

#include "WinLine.h"

#include <windows.h>

#include <bit>
#include <cstdint>

// 28 bytes and no padding, so the zeroed record below has no stray byte.
static_assert(sizeof(DCB) == 28);
static_assert(kDcbDtrControlEnable >> kDcbDtrControlShift == DTR_CONTROL_ENABLE);
static_assert(kDcbRtsControlHandshake >> kDcbRtsControlShift == RTS_CONTROL_HANDSHAKE);
static_assert(kWinErrorFileNotFound == ERROR_FILE_NOT_FOUND);
static_assert(kWinErrorPathNotFound == ERROR_PATH_NOT_FOUND);
static_assert(kWinErrorAccessDenied == ERROR_ACCESS_DENIED);
static_assert(kWinErrorSharingViolation == ERROR_SHARING_VIOLATION);

namespace {

constexpr DWORD flagBit(std::uint32_t flags, std::uint32_t bit)
{
    return (flags & bit) != 0 ? 1 : 0;
}

// Each bitfield from its own bits of the flag word, so that the word means
// the same here as in the tests that check it.
constexpr void fillDcb(DCB& dcb, const WinLineRecord& record)
{
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = record.baudRate;
    const std::uint32_t flags = record.flags;
    dcb.fBinary = flagBit(flags, kDcbBinary);
    dcb.fParity = flagBit(flags, kDcbParityCheck);
    dcb.fOutxCtsFlow = flagBit(flags, kDcbOutxCtsFlow);
    dcb.fOutxDsrFlow = flagBit(flags, kDcbOutxDsrFlow);
    dcb.fDtrControl = (flags & kDcbDtrControlMask) >> kDcbDtrControlShift;
    dcb.fDsrSensitivity = flagBit(flags, kDcbDsrSensitivity);
    dcb.fTXContinueOnXoff = flagBit(flags, kDcbTxContinueOnXoff);
    dcb.fOutX = flagBit(flags, kDcbOutX);
    dcb.fInX = flagBit(flags, kDcbInX);
    dcb.fErrorChar = flagBit(flags, kDcbErrorChar);
    dcb.fNull = flagBit(flags, kDcbNull);
    dcb.fRtsControl = (flags & kDcbRtsControlMask) >> kDcbRtsControlShift;
    dcb.fAbortOnError = flagBit(flags, kDcbAbortOnError);
    dcb.XonLim = record.xonLim;
    dcb.XoffLim = record.xoffLim;
    dcb.ByteSize = record.byteSize;
    dcb.Parity = record.parity;
    dcb.StopBits = record.stopBits;
    dcb.XonChar = record.xonChar;
    dcb.XoffChar = record.xoffChar;
    dcb.ErrorChar = record.errorChar;
    dcb.EofChar = record.eofChar;
    dcb.EvtChar = record.evtChar;
}

// GCC reads bitfields through bit_cast at compile time, clang 14 does not;
// the MinGW check on Linux is where this runs.
#if defined(__GNUC__) && !defined(__clang__)

struct DcbWords {
    std::uint32_t word[7];
};

// True when every one of the fifteen defined flag bits, set alone, lands
// in the DCB at the same place: the constants match the system's layout
// and no field takes another's bit.
constexpr bool flagBitsKeepTheirPlace()
{
    for (int bit = 0; bit < 15; ++bit) {
        WinLineRecord record;
        record.flags = 1u << bit;
        DCB dcb{};
        fillDcb(dcb, record);
        if (std::bit_cast<DcbWords>(dcb).word[2] != record.flags)
            return false;
    }
    return true;
}
static_assert(flagBitsKeepTheirPlace());

#endif

} // namespace

void applyWinLineRecord(void* handle, const WinLineRecord& record)
{
    DCB dcb;
    ZeroMemory(&dcb, sizeof dcb);
    fillDcb(dcb, record);
    SetCommState(handle, &dcb);
    SetupComm(handle, record.inQueueSize, record.outQueueSize);
}

WinPortOpening openWinPort(const std::string& systemName, const WinLineRecord& record)
{
    HANDLE handle = CreateFileA(systemName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {nullptr, GetLastError()};
    applyWinLineRecord(handle, record);
    const WinLineTimeouts timeouts;
    COMMTIMEOUTS commTimeouts{};
    commTimeouts.ReadIntervalTimeout = timeouts.readInterval;
    commTimeouts.ReadTotalTimeoutMultiplier = timeouts.readTotalMultiplier;
    commTimeouts.ReadTotalTimeoutConstant = timeouts.readTotalConstant;
    commTimeouts.WriteTotalTimeoutMultiplier = timeouts.writeTotalMultiplier;
    commTimeouts.WriteTotalTimeoutConstant = timeouts.writeTotalConstant;
    SetCommTimeouts(handle, &commTimeouts);
    return {handle, 0};
}

bool readWinPort(void* handle, char* buffer, std::uint32_t size, std::uint32_t& count, std::uint32_t& error)
{
    DWORD moved = 0;
    const bool ok = ReadFile(handle, buffer, size, &moved, nullptr);
    count = moved;
    error = ok ? 0 : GetLastError();
    return ok;
}

bool writeWinPort(void* handle, const char* data, std::uint32_t size, std::uint32_t& count, std::uint32_t& error)
{
    DWORD moved = 0;
    const bool ok = WriteFile(handle, data, size, &moved, nullptr);
    count = moved;
    error = ok ? 0 : GetLastError();
    return ok;
}

bool winPortPresent(void* handle)
{
    DWORD errors = 0;
    COMSTAT status{};
    return ClearCommError(handle, &errors, &status);
}

void closeWinPort(void* handle)
{
    CloseHandle(handle);
}
