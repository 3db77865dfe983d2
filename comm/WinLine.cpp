// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "WinLine.h"

namespace {

// The usual XON and XOFF control characters, used for software flow control.
constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;

} // namespace

std::string winComDeviceName(std::uint8_t index)
{
    std::string name = "COM";
    // 49 is the code of '1', so index 0 gives "COM1" and index 9 gives "COM:". The sum wraps at
    // 256, so index 207 wraps to zero and yields plain "COM".
    const char suffix = char((49 + index) % 256);
    if (suffix != '\0')
        name += suffix;
    return name;
}

WinLineRecord winLineRecordFor(const LineSettings& line)
{
    WinLineRecord record;
    record.baudRate = comPortBitsPerSecond(line.speed);
    record.flags = kDcbBinary | kDcbDtrControlEnable;
    if (line.hwHandshaking == hhRTSCTS)
        record.flags |= kDcbOutxCtsFlow | kDcbRtsControlHandshake;
    if (line.swHandshaking == shXONXOFF)
        record.flags |= kDcbOutX | kDcbInX;
    // The default 2048-byte input buffer gives 512.
    record.xonLim = std::uint16_t(line.inBufSize / 4);
    record.xoffLim = 1;
    // The data-bit enum starts at 5 bits: db8BITS, which is 3, gives 8.
    record.byteSize = std::uint8_t(line.dataBits + 5);
    record.parity = line.parity;
    record.stopBits = line.stopBits;
    record.xonChar = kXon;
    record.xoffChar = kXoff;
    record.inQueueSize = line.inBufSize;
    record.outQueueSize = line.outBufSize;
    return record;
}

WinOpenTrouble winOpenTrouble(std::uint32_t error)
{
    switch (error) {
    case kWinErrorFileNotFound:
    case kWinErrorPathNotFound:
        return WinOpenTrouble::NotFound;
    case kWinErrorAccessDenied:
    // A sharing violation counts as another program holding the port, just as access denied does.
    case kWinErrorSharingViolation:
        return WinOpenTrouble::InUse;
    default:
        return WinOpenTrouble::Other;
    }
}
