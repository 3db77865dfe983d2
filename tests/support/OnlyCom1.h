// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "comm/SerialDevices.h"

// A driver's resolver for tests below the program's own numbering: COM1
// leads to `device`, no other index to anything.
inline PortResolver onlyCom1(const QString& device)
{
    return [device](std::uint8_t index) { return index == 0 ? device : QString(); };
}
