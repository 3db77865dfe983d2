// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "PortSettings.h"

class QSerialPort;

// Applies to the open `port`, through the system's own interface, what
// QSerialPort has no call for: on Linux both handshakes at once and the
// XON/XOFF characters; on Windows the whole line record and the driver
// buffer sizes. Like every other line setting the result is not examined.
void applyNativeLineSettings(QSerialPort& port, const LineSettings& line);

// Whether QSerialPort tells of bytes as they arrive (readyRead) on this
// system; where it does not, a driver asked to read on arrival polls.
bool portTellsOfArrival();
