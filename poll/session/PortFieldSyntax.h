// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QStringView>

#include <cstdint>
#include <optional>

// What the port field's text means: the number syntax it takes, and the
// port numbers it may name.

inline constexpr int kFirstPortNumber = 1;
inline constexpr int kLastPortNumber = 256;

// A whole number as the port field takes it: leading spaces, then an
// optional sign and decimal digits, or "$" and hexadecimal digits (up to
// FFFFFFFF, read as signed 32-bit), and nothing after. Empty when the text
// is not such a number or does not fit 32 bits.
std::optional<std::int32_t> parseInteger(QStringView text);

// A port number from 1 to 256, or empty.
std::optional<int> parsePortNumber(QStringView text);
