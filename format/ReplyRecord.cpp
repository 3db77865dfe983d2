// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "format/ReplyRecord.h"

bool isRecordHead(QByteArrayView first, QByteArrayView second, QByteArrayView third)
{
    return (isLongBanner(first) || isShortBanner(first)) && isTimeStampLine(second) && isShortBanner(third);
}

QByteArray headerBytesAsNumbers(const ExtraHeaderBytes& bytes)
{
    QByteArray numbers;
    for (const unsigned char byte : bytes)
        numbers += QByteArray::number(byte);
    return numbers;
}

QByteArray headerBytesAsCharacters(const ExtraHeaderBytes& bytes)
{
    QByteArray characters;
    for (const unsigned char byte : bytes)
        characters += char(byte);
    return characters;
}

std::vector<ExtraHeaderBytes> readHeaderBytesAsNumbers(QByteArrayView digits)
{
    std::vector<ExtraHeaderBytes> splits;
    ExtraHeaderBytes numbers{};
    constexpr int kBytes = int(numbers.size());
    auto split = [&](auto&& self, qsizetype at, int count) -> void {
        if (count == kBytes) {
            if (at == digits.size())
                splits.push_back(numbers);
            return;
        }
        int value = 0;
        for (qsizetype length = 1; length <= 3 && at + length <= digits.size(); ++length) {
            const char c = digits[at + length - 1];
            if (c < '0' || c > '9')
                return;
            value = value * 10 + (c - '0');
            if (value > 255 || (length > 1 && digits[at] == '0'))
                return;
            numbers[std::size_t(count)] = static_cast<unsigned char>(value);
            self(self, at + length, count + 1);
        }
    };
    split(split, 0, 0);
    return splits;
}
