// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <string>

namespace sim {

// Sets the line on `fd` as the instrument's RS-232 port is set: raw 8N1,
// nothing translated or echoed, no handshake, receiver on, modem lines
// ignored (a three-wire cable has no carrier to wait for), and `baud` bit/s;
// 0 leaves the speed as it is. Returns an error text, empty on success.
std::string setUpLine(int fd, long baud);

} // namespace sim
