// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "PortFieldSyntax.h"

#include <limits>

namespace {

int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    // 99 marks a non-digit and is at least as large as either base, so it fails the check below
    // like an out-of-range digit ('a' in base 10 gives 10 and also fails).
    int value = 99;
    if (u >= u'0' && u <= u'9')
        value = u - u'0';
    else if (u >= u'a' && u <= u'f')
        value = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        value = u - u'A' + 10;
    return value < base ? value : -1;
}

} // namespace

std::optional<std::int32_t> parseInteger(QStringView text)
{
    qsizetype at = 0;
    // Only spaces are skipped. An empty or all-space text is no number.
    while (at < text.size() && text[at] == u' ')
        ++at;
    if (at == text.size())
        return std::nullopt;

    int base = 10;
    bool negative = false;
    // '$' takes no sign: "$-1" fails at '-', and "-$1" fails at '$'.
    if (text[at] == u'$') {
        base = 16;
        ++at;
    } else if (text[at] == u'+' || text[at] == u'-') {
        negative = text[at] == u'-';
        ++at;
    }
    // Hexadecimal covers all 32 bits; decimal one more on the negative side.
    const std::uint64_t limit = base == 16 ? std::numeric_limits<std::uint32_t>::max()
        : negative                         ? std::uint64_t(std::numeric_limits<std::int32_t>::max()) + 1
                                           : std::uint64_t(std::numeric_limits<std::int32_t>::max());
    const qsizetype digitsAt = at;
    std::uint64_t value = 0;
    for (; at < text.size(); ++at) {
        const int digit = digitValue(text[at], base);
        if (digit < 0)
            return std::nullopt;
        value = value * std::uint64_t(base) + std::uint64_t(digit);
        // Checking after each digit keeps value below limit times 16 plus 15, far from wrapping 64
        // bits.
        if (value > limit)
            return std::nullopt;
    }
    // A lone sign or '$' with no digits is no number.
    if (at == digitsAt)
        return std::nullopt;
    // Hexadecimal fills all 32 bits, so "$FFFFFFFF" gives -1 and "$80000000" gives -2147483648.
    if (base == 16)
        return std::int32_t(std::uint32_t(value));
    // Negating in 64 bits lets "-2147483648" (value 2147483648) come out without overflowing 32
    // bits.
    return negative ? std::int32_t(-std::int64_t(value)) : std::int32_t(value);
}

std::optional<int> parsePortNumber(QStringView text)
{
    const auto value = parseInteger(text);
    // Hexadecimal passes too: "$10" names port 16, while "$FFFFFFFF" is -1 and is refused.
    if (value && *value >= kFirstPortNumber && *value <= kLastPortNumber)
        return *value;
    return std::nullopt;
}
