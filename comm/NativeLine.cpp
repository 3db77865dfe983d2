#include "NativeLine.h"

#include <QSerialPort>

#if defined(Q_OS_WIN)
#include <qt_windows.h>
#elif defined(Q_OS_UNIX)
#include <termios.h>
#endif

namespace {
constexpr unsigned char kXon = 0x11;
constexpr unsigned char kXoff = 0x13;
} // namespace

#if defined(Q_OS_WIN)

void ApplyNativeLineExtras(QSerialPort& port, const NativeLineExtras& extras)
{
    const HANDLE handle = reinterpret_cast<HANDLE>(port.handle());
    DCB dcb;
    ZeroMemory(&dcb, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    if (GetCommState(handle, &dcb)) {
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fOutxCtsFlow = extras.rtsCts ? TRUE : FALSE;
        dcb.fRtsControl = extras.rtsCts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_DISABLE;
        dcb.fOutX = extras.xonXoff ? TRUE : FALSE;
        dcb.fInX = extras.xonXoff ? TRUE : FALSE;
        dcb.XonLim = WORD(extras.inBufSize / 4);
        dcb.XoffLim = 1;
        dcb.XonChar = char(kXon);
        dcb.XoffChar = char(kXoff);
        SetCommState(handle, &dcb);
    }
    SetupComm(handle, extras.inBufSize, extras.outBufSize);
}

#elif defined(Q_OS_UNIX)

void ApplyNativeLineExtras(QSerialPort& port, const NativeLineExtras& extras)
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
    if (extras.xonXoff)
        tio.c_iflag |= IXON | IXOFF;
    ::tcsetattr(fd, TCSANOW, &tio);
}

#else

void ApplyNativeLineExtras(QSerialPort&, const NativeLineExtras&) {}

#endif
