// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "format/LogForms.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr int kSignificantDigits = 15;
constexpr char kStampLabel[] = "Polled At:";
constexpr QByteArrayView kPlusInf = "+Inf";
constexpr QByteArrayView kMinusInf = "-Inf";
constexpr QByteArrayView kNan = "Nan";

bool isBanner(QByteArrayView line, int width)
{
    return line.size() == width && std::all_of(line.begin(), line.end(), [](char c) { return c == '='; });
}

QByteArray rightAligned(QByteArrayView word)
{
    return QByteArray(kIntervalTextWidth - word.size(), ' ').append(word);
}

// An unsigned integer of any size, in base 10^9 limbs, least significant
// first: enough to hold a single's exact value scaled to an integer.
class Decimal {
public:
    explicit Decimal(std::uint32_t value)
    {
        do {
            m_limbs.push_back(value % kBase);
            value /= kBase;
        } while (value != 0);
    }

    void multiplyBy(std::uint32_t factor)
    {
        std::uint64_t carry = 0;
        for (std::uint32_t& limb : m_limbs) {
            const std::uint64_t product = std::uint64_t(limb) * factor + carry;
            limb = std::uint32_t(product % kBase);
            carry = product / kBase;
        }
        while (carry != 0) {
            m_limbs.push_back(std::uint32_t(carry % kBase));
            carry /= kBase;
        }
    }

    std::string digits() const
    {
        std::string digits = std::to_string(m_limbs.back());
        char limb[16];
        for (auto it = m_limbs.rbegin() + 1; it != m_limbs.rend(); ++it) {
            std::snprintf(limb, sizeof limb, "%09u", *it);
            digits += limb;
        }
        return digits;
    }

private:
    static constexpr std::uint32_t kBase = 1000000000;
    std::vector<std::uint32_t> m_limbs;
};

} // namespace

QByteArray longBanner()
{
    return QByteArray(kLongBannerWidth, '=');
}

QByteArray shortBanner()
{
    return QByteArray(kShortBannerWidth, '=');
}

bool isLongBanner(QByteArrayView line)
{
    return isBanner(line, kLongBannerWidth);
}

bool isShortBanner(QByteArrayView line)
{
    return isBanner(line, kShortBannerWidth);
}

QByteArray timeStampLine(QDate date, QTime time, DateTimeSeparators separators)
{
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%s %02d%c%02d%c%04d %02d%c%02d ", kStampLabel, date.day(),
                  separators.date, date.month(), separators.date, date.year(), time.hour(),
                  separators.time, time.minute());
    return QByteArray(stamp);
}

bool isTimeStampLine(QByteArrayView line)
{
    return line.startsWith(kStampLabel);
}

QByteArray intervalText(std::uint32_t singleBits)
{
    const bool negative = (singleBits >> 31) != 0;
    const int biasedExponent = int((singleBits >> 23) & 0xFF);
    const std::uint32_t fraction = singleBits & 0x7FFFFF;

    if (biasedExponent == 0xFF) {
        if (fraction != 0)
            return rightAligned(kNan);
        return rightAligned(negative ? kMinusInf : kPlusInf);
    }

    std::string digits(kSignificantDigits, '0');
    int exponent = 0;
    if (biasedExponent != 0 || fraction != 0) {
        // value = mantissa * 2^binaryExponent exactly; scale to an integer
        // times a power of ten and read its digits.
        const std::uint32_t mantissa = biasedExponent == 0 ? fraction : fraction | 0x800000;
        const int binaryExponent = (biasedExponent == 0 ? 1 : biasedExponent) - 150;
        Decimal scaled(mantissa);
        int decimalShift = 0;
        for (int i = 0; i < binaryExponent; ++i)
            scaled.multiplyBy(2);
        for (int i = 0; i < -binaryExponent; ++i) {
            scaled.multiplyBy(5);
            --decimalShift;
        }
        std::string exact = scaled.digits();
        exponent = int(exact.size()) - 1 + decimalShift;
        const bool roundUp = exact.size() > std::size_t(kSignificantDigits)
            && exact[kSignificantDigits] >= '5';
        exact.resize(kSignificantDigits, '0');
        if (roundUp) {
            int at = kSignificantDigits - 1;
            while (at >= 0 && exact[at] == '9')
                exact[at--] = '0';
            if (at >= 0) {
                ++exact[at];
            } else {
                exact.insert(exact.begin(), '1');
                exact.resize(kSignificantDigits);
                ++exponent;
            }
        }
        digits = exact;
    }

    char text[32];
    std::snprintf(text, sizeof text, "%c%c.%sE%c%04d", negative ? '-' : ' ', digits[0],
                  digits.c_str() + 1, exponent < 0 ? '-' : '+', std::abs(exponent));
    return QByteArray(text);
}

std::optional<double> intervalValue(QByteArrayView text)
{
    const QByteArrayView trimmed = text.trimmed();
    if (trimmed == kPlusInf)
        return std::numeric_limits<double>::infinity();
    if (trimmed == kMinusInf)
        return -std::numeric_limits<double>::infinity();
    if (trimmed == kNan)
        return std::numeric_limits<double>::quiet_NaN();
    bool ok = false;
    const double value = trimmed.toByteArray().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

std::optional<std::uint32_t> intervalBits(QByteArrayView text)
{
    const QByteArrayView trimmed = text.trimmed();
    if (trimmed == kPlusInf)
        return 0x7F800000u;
    if (trimmed == kMinusInf)
        return 0xFF800000u;
    if (trimmed == kNan)
        return 0x7FC00000u;
    // Straight from the decimal to the single: through a double first, a
    // value could be rounded twice. std::from_chars ignores the locale.
    float value = 0;
    const char* const end = trimmed.data() + trimmed.size();
    const auto [stop, error] = std::from_chars(trimmed.data(), end, value, std::chars_format::scientific);
    if (trimmed.isEmpty() || error != std::errc() || stop != end)
        return std::nullopt;
    return std::bit_cast<std::uint32_t>(value);
}

namespace {

// The decimal form of `value` at `at`. Below 100000, which every index and
// sample is, two digits at a time by hand: std::to_chars's general path
// took half the time of a waveform's 4000 lines.
char* writeDecimal(char* at, char* end, int value)
{
    static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                     "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                     "8081828384858687888990919293949596979899";
    if (value < 0)
        *at++ = '-';
    unsigned magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
    if (magnitude >= 100000)
        return std::to_chars(at, end, magnitude).ptr;
    auto pair = [&at](unsigned twoDigits) {
        *at++ = kPairs[2 * twoDigits];
        *at++ = kPairs[2 * twoDigits + 1];
    };
    if (magnitude >= 10000) {
        *at++ = char('0' + magnitude / 10000);
        magnitude %= 10000;
        pair(magnitude / 100);
        pair(magnitude % 100);
    } else if (magnitude >= 1000) {
        pair(magnitude / 100);
        pair(magnitude % 100);
    } else if (magnitude >= 100) {
        *at++ = char('0' + magnitude / 100);
        pair(magnitude % 100);
    } else if (magnitude >= 10) {
        pair(magnitude);
    } else {
        *at++ = char('0' + magnitude);
    }
    return at;
}

} // namespace

char* writeSampleLine(char* at, int index, int value)
{
    char* const end = at + kSampleLineMaxSize;
    *at++ = ' ';
    at = writeDecimal(at, end, index);
    *at++ = ',';
    return writeDecimal(at, end, value);
}

std::optional<LoggedSample> readSampleLine(QByteArrayView line)
{
    if (line.size() < 4 || line[0] != ' ' || line[1] < '0' || line[1] > '9')
        return std::nullopt;
    const char* const end = line.data() + line.size();
    LoggedSample sample;
    const auto [comma, indexError] = std::from_chars(line.data() + 1, end, sample.index);
    if (indexError != std::errc() || comma == end || *comma != ',')
        return std::nullopt;
    const auto [valueEnd, valueError] = std::from_chars(comma + 1, end, sample.value);
    if (valueError != std::errc() || valueEnd != end || sample.value < std::numeric_limits<std::int16_t>::min()
        || sample.value > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return sample;
}
