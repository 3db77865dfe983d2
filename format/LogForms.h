// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QTime>

#include <cstdint>
#include <optional>

// The fixed texts the log is built from, and how its readers know them.

inline constexpr int kLongBannerWidth = 51;
inline constexpr int kShortBannerWidth = 28;
inline constexpr int kIntervalTextWidth = 23;

// A reply begins with a long banner, its time stamp and a short banner; a
// connection with a short banner, a time stamp and a short banner.
QByteArray longBanner();
QByteArray shortBanner();
bool isLongBanner(QByteArrayView line);
bool isShortBanner(QByteArrayView line);

// The one-character separators of the date and of the time of day.
struct DateTimeSeparators {
    char date = '/';
    char time = ':';
};

// "Polled At: dd/mm/yyyy hh:mm " with the given separators.
QByteArray timeStampLine(QDate date, QTime time, DateTimeSeparators separators);
// Whether a line is a time stamp: it starts with "Polled At:".
bool isTimeStampLine(QByteArrayView line);

// A single-precision number, widened, in the fixed 23-character form:
// a sign position, "d.dddddddddddddd", "E", the exponent's sign and four
// digits, rounded half up to 15 significant digits; "+Inf", "-Inf" and
// "Nan" right-aligned.
QByteArray intervalText(std::uint32_t singleBits);
// The number an interval's text gives, as written (spaces around it
// allowed): not finite for "+Inf", "-Inf" and "Nan"; nothing when it is
// unreadable.
std::optional<double> intervalValue(QByteArrayView text);
// The single an interval's text was written from. Its 15 significant
// digits give back every finite single exactly; "Nan" keeps neither the
// sign nor the payload, and gives the quiet NaN 7FC00000.
std::optional<std::uint32_t> intervalBits(QByteArrayView text);

// A sample's line in a block, " index,value", written at `at` (room for
// kSampleLineMaxSize characters); returns its end.
inline constexpr int kSampleLineMaxSize = 16;
char* writeSampleLine(char* at, int index, int value);
struct LoggedSample {
    int index = 0;
    int value = 0;
};
// A line of exactly that form, with a value that fits 16 bits.
std::optional<LoggedSample> readSampleLine(QByteArrayView line);
