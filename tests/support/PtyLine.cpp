// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// The kernel's termios2 carries the real speed of rates that have no B
// constant; its header clashes with the C library's <termios.h>, so it
// lives alone in this file.
#include "Pty.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

PtyLine readPtyLine(int fd)
{
    struct termios2 tio {};
    PtyLine line;
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return line;
    line.cflag = tio.c_cflag;
    line.iflag = tio.c_iflag;
    line.oflag = tio.c_oflag;
    line.lflag = tio.c_lflag;
    line.speed = tio.c_ospeed;
    line.startChar = tio.c_cc[VSTART];
    line.stopChar = tio.c_cc[VSTOP];
    return line;
}
