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

namespace {

constexpr DWORD FlagBit(std::uint32_t flags, std::uint32_t bit)
{
    return (flags & bit) != 0 ? 1 : 0;
}

// Each bitfield from its own bits of the flag word, so that the word means
// the same here as in the tests that check it.
constexpr void FillDcb(DCB& dcb, const WinLineRecord& record)
{
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = record.baudRate;
    const std::uint32_t flags = record.flags;
    dcb.fBinary = FlagBit(flags, kDcbBinary);
    dcb.fParity = FlagBit(flags, kDcbParityCheck);
    dcb.fOutxCtsFlow = FlagBit(flags, kDcbOutxCtsFlow);
    dcb.fOutxDsrFlow = FlagBit(flags, kDcbOutxDsrFlow);
    dcb.fDtrControl = (flags & kDcbDtrControlMask) >> kDcbDtrControlShift;
    dcb.fDsrSensitivity = FlagBit(flags, kDcbDsrSensitivity);
    dcb.fTXContinueOnXoff = FlagBit(flags, kDcbTxContinueOnXoff);
    dcb.fOutX = FlagBit(flags, kDcbOutX);
    dcb.fInX = FlagBit(flags, kDcbInX);
    dcb.fErrorChar = FlagBit(flags, kDcbErrorChar);
    dcb.fNull = FlagBit(flags, kDcbNull);
    dcb.fRtsControl = (flags & kDcbRtsControlMask) >> kDcbRtsControlShift;
    dcb.fAbortOnError = FlagBit(flags, kDcbAbortOnError);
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
constexpr bool FlagBitsKeepTheirPlace()
{
    for (int bit = 0; bit < 15; ++bit) {
        WinLineRecord record;
        record.flags = 1u << bit;
        DCB dcb{};
        FillDcb(dcb, record);
        if (std::bit_cast<DcbWords>(dcb).word[2] != record.flags)
            return false;
    }
    return true;
}
static_assert(FlagBitsKeepTheirPlace());

#endif

} // namespace

void ApplyWinLineRecord(void* handle, const WinLineRecord& record)
{
    DCB dcb;
    ZeroMemory(&dcb, sizeof dcb);
    FillDcb(dcb, record);
    SetCommState(handle, &dcb);
    SetupComm(handle, record.inQueueSize, record.outQueueSize);
}
