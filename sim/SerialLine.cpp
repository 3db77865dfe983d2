// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// termios2 because cfsetspeed() takes only the rates that have a B constant
// and a line may run at any rate its adapter offers (14400, 56000); the
// kernel header that declares it clashes with the C library's <termios.h>,
// so the whole line set-up is done with it, alone in this file.
#include "SerialLine.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

namespace sim {

namespace {

// The rates with a constant of their own. A program that reads the line
// with cfgetospeed() sees only those; BOTHER is for the rest.
struct NamedRate {
    long baud;
    tcflag_t constant;
};
constexpr NamedRate kNamedRates[] = {
    {50, B50},         {75, B75},          {110, B110},         {134, B134},         {150, B150},
    {200, B200},       {300, B300},        {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},     {4800, B4800},      {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},   {115200, B115200},  {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000}, {921600, B921600},  {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

tcflag_t speedBits(long baud)
{
    for (const NamedRate& rate : kNamedRates) {
        if (rate.baud == baud)
            return rate.constant;
    }
    return BOTHER;
}

} // namespace

std::string setUpLine(int fd, long baud)
{
    struct termios2 tio {};
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return std::strerror(errno);
    tio.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    tio.c_oflag &= ~tcflag_t(OPOST);
    tio.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (baud > 0) {
        tio.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
        tio.c_cflag |= speedBits(baud) | (speedBits(baud) << IBSHIFT);
        tio.c_ispeed = tio.c_ospeed = speed_t(baud);
    }
    if (::ioctl(fd, TCSETS2, &tio) != 0)
        return std::strerror(errno);
    // A driver may round a rate it cannot make; say so rather than run a
    // line that does not match the other end.
    struct termios2 kept {};
    if (baud > 0 && ::ioctl(fd, TCGETS2, &kept) == 0 && long(kept.c_ospeed) != baud)
        return "the line runs at " + std::to_string(kept.c_ospeed) + " bit/s, not " + std::to_string(baud);
    return {};
}

} // namespace sim
