// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArray>
#include <QString>

#include <charconv>
#include <type_traits>

// Appends `value` in the shortest form that reads back as the same number:
// the form of every number in velmorit-plot's tables and in the verdicts.
// Inline, as the tables write one for each sample.
template <typename T>
    requires std::is_arithmetic_v<T>
void appendShortestNumber(QByteArray& text, T value)
{
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, end - digits);
}

// The same, as a string.
QString shortestNumber(double value);
