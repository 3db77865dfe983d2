// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "NativeLine.h"

#include <QSerialPort>

#if defined(Q_OS_WIN)
#include "WinLine.h"
#elif defined(Q_OS_UNIX)
#include <termios.h>

namespace {
constexpr unsigned char kXon = 0x11;
constexpr unsigned char kXoff = 0x13;
} // namespace
#endif

#if defined(Q_OS_WIN)

// The whole record is written every time, so that nothing QSerialPort or
// another program left on the port (DSR flow control, say) survives.
// QSerialPort still opens the port and keeps its own timeouts.
void applyNativeLineSettings(QSerialPort& port, const LineSettings& line)
{
    applyWinLineRecord(port.handle(), winLineRecordFor(line));
}

// The line on Windows stays QSerialPort, polled with read(): it opens the
// port exclusively, this file writes the whole line record and the queue
// sizes through its handle, and a read every ComPortPollingDelay ms takes
// what came, as the window has always read. Waiting does not serve: under
// Wine, where the Windows build is tested, QSerialPort never raises
// readyRead on a COM port and waitForReadyRead() always times out, while
// polled reads deliver every byte. A line of our own on the bare Win32
// calls would read the same way and gain nothing a user sees.
bool portTellsOfArrival()
{
    return false;
}

#elif defined(Q_OS_UNIX)

bool portTellsOfArrival()
{
    return true;
}

void applyNativeLineSettings(QSerialPort& port, const LineSettings& line)
{
    // The kernel sizes its own tty buffers, so only the characters and the
    // combined handshake remain to be set.
    const int fd = port.handle();
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return;
    tio.c_cc[VSTART] = kXon;
    tio.c_cc[VSTOP] = kXoff;
    // XON/XOFF in both directions, never "any character restarts output".
    tio.c_iflag &= ~tcflag_t(IXANY);
    if (line.swHandshaking == shXONXOFF)
        tio.c_iflag |= IXON | IXOFF;
    ::tcsetattr(fd, TCSANOW, &tio);
}

#else

void applyNativeLineSettings(QSerialPort&, const LineSettings&) {}

bool portTellsOfArrival()
{
    return true;
}

#endif
