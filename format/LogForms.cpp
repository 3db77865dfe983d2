// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "format/LogForms.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kSignificantDigits = 15;

QByteArray rightAligned(const char* text)
{
    const QByteArray word(text);
    return QByteArray(kIntervalTextWidth - word.size(), ' ') + word;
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

QByteArray timeStampLine(QDate date, QTime time, DateTimeSeparators separators)
{
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "Polled At: %02d%c%02d%c%04d %02d%c%02d ", date.day(),
                  separators.date, date.month(), separators.date, date.year(), time.hour(),
                  separators.time, time.minute());
    return QByteArray(stamp);
}

QByteArray intervalText(std::uint32_t singleBits)
{
    const bool negative = (singleBits >> 31) != 0;
    const int biasedExponent = int((singleBits >> 23) & 0xFF);
    const std::uint32_t fraction = singleBits & 0x7FFFFF;

    if (biasedExponent == 0xFF) {
        if (fraction != 0)
            return rightAligned("Nan");
        return rightAligned(negative ? "-Inf" : "+Inf");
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
