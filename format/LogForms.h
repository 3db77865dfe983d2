// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArray>
#include <QDate>
#include <QTime>

#include <cstdint>

// The fixed texts the log is built from.

inline constexpr int kLongBannerWidth = 51;
inline constexpr int kShortBannerWidth = 28;
inline constexpr int kIntervalTextWidth = 23;

QByteArray longBanner();
QByteArray shortBanner();

// The one-character separators of the date and of the time of day.
struct DateTimeSeparators {
    char date = '/';
    char time = ':';
};

// "Polled At: dd/mm/yyyy hh:mm " with the given separators.
QByteArray timeStampLine(QDate date, QTime time, DateTimeSeparators separators);

// A single-precision number, widened, in the fixed 23-character form:
// a sign position, "d.dddddddddddddd", "E", the exponent's sign and four
// digits, rounded half up to 15 significant digits; "+Inf", "-Inf" and
// "Nan" right-aligned.
QByteArray intervalText(std::uint32_t singleBits);
