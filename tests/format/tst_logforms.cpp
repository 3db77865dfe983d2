// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "format/LogForms.h"
#include "format/ReplyRecord.h"
#include "format/WaveformBlock.h"
#include "poll/session/TimeStamper.h"

#include <QTest>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <cstring>
#include <random>
#include <string>

namespace {

// The interval text by another road: the exact decimal expansion that the
// standard library prints for the widened value, rounded half up by digit
// arithmetic on that string.
QByteArray referenceIntervalText(std::uint32_t bits)
{
    // bit_cast takes the 32 raw bits as they are, so any pattern, NaN payloads included, can be
    // fed to both sides.
    const float single = std::bit_cast<float>(bits);
    const bool negative = std::signbit(single);
    // NaN and the infinities produce no digits and are padded on the left to the same width as a
    // number: 20 + 3 and 19 + 4 characters.
    if (std::isnan(single))
        return QByteArray(20, ' ') + "Nan";
    if (std::isinf(single))
        return QByteArray(19, ' ') + (negative ? "-Inf" : "+Inf");

    char text[256];
    // 120 digits hold every single's expansion exactly.
    const auto result = std::to_chars(text, text + sizeof text, std::fabs(double(single)),
                                      std::chars_format::scientific, 120);
    const std::string printed(text, result.ptr);
    const std::size_t e = printed.find('e');
    // Dropping the point leaves the significant digits, and the exponent is read after the 'e'.
    // For 0.001f this gives the digits 1000000047497451… and exponent -3.
    std::string digits = printed.substr(0, 1) + printed.substr(2, e - 2);
    int exponent = std::stoi(printed.substr(e + 1));

    // Keep 15 digits and add one in the 15th place when the 16th is 5 or more.
    const bool up = digits[15] >= '5';
    digits.resize(15);
    if (up) {
        std::string sum;
        int carry = 1;
        for (int i = 14; i >= 0; --i) {
            const int d = digits[i] - '0' + carry;
            sum.insert(sum.begin(), char('0' + d % 10));
            carry = d / 10;
        }
        // A carry out of the first digit means all 15 digits were 9 and the sum is 15 zeros. A
        // leading 1 is put in front and the last zero dropped to keep 15 digits, and the exponent
        // goes up by one: 9.99…9 becomes 1.00…0 times ten to the next power.
        if (carry) {
            sum.insert(sum.begin(), '1');
            sum.pop_back();
            ++exponent;
        }
        digits = sum;
    }
    // Either sign of zero is printed with exponent 0, as the zero rows expect.
    if (single == 0.0f)
        exponent = 0;
    // The result is a sign column ('-' for negatives, negative zero included, else a space), 15
    // significant digits with a point after the first, and 'E' with an explicit sign and a
    // four-digit exponent: 23 characters.
    QByteArray expected(negative ? "-" : " ");
    expected += digits[0];
    expected += '.';
    expected += QByteArray::fromStdString(digits.substr(1));
    expected += exponent < 0 ? "E-" : "E+";
    expected += QByteArray::number(std::abs(exponent)).rightJustified(4, '0');
    return expected;
}

} // namespace

class TestLogForms : public QObject {
    Q_OBJECT

private slots:
    void banners();
    void timeStamp_data();
    void timeStamp();
    void separatorsFromLocaleFormats_data();
    void separatorsFromLocaleFormats();
    void stamperUsesItsClock();
    void intervalExamples_data();
    void intervalExamples();
    void intervalSweep();
    void intervalTextGivesBackTheSingle();
    void intervalWords_data();
    void intervalWords();
    void blockHeaderLine_data();
    void blockHeaderLine();
    void sampleLines_data();
    void sampleLines();
    void headerBytesRoundTrip_data();
    void headerBytesRoundTrip();
};

void TestLogForms::banners()
{
    // The long banner is 51 '=' signs and the short one 28, with nothing else.
    QCOMPARE(longBanner(), QByteArray(51, '='));
    QCOMPARE(shortBanner(), QByteArray(28, '='));
}

void TestLogForms::timeStamp_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<char>("dateSeparator");
    QTest::addColumn<char>("timeSeparator");
    QTest::addColumn<QByteArray>("line");

    // Seconds and milliseconds are dropped, not rounded, so 05:06:59.999 prints as 05:06. The day
    // comes before the month, and the line ends with a space.
    QTest::newRow("defaults, padded") << QDateTime(QDate(2026, 3, 4), QTime(5, 6, 59, 999)) << '/' << ':'
                                      << QByteArray("Polled At: 04/03/2026 05:06 ");
    QTest::newRow("late evening") << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 0)) << '/' << ':'
                                  << QByteArray("Polled At: 31/12/1999 23:59 ");
    QTest::newRow("midnight, locale separators") << QDateTime(QDate(2026, 12, 15), QTime(0, 0)) << '.' << '.'
                                                 << QByteArray("Polled At: 15.12.2026 00.00 ");
}

void TestLogForms::timeStamp()
{
    QFETCH(QDateTime, when);
    QFETCH(char, dateSeparator);
    QFETCH(char, timeSeparator);
    QFETCH(QByteArray, line);
    QCOMPARE(timeStampLine(when.date(), when.time(), {dateSeparator, timeSeparator}), line);
    // After the label come 18 characters: a space, a 10-character date, a space, a 5-character
    // time and the trailing space.
    QCOMPARE(line.size() - qsizetype(strlen("Polled At:")), 18);
}

void TestLogForms::separatorsFromLocaleFormats_data()
{
    QTest::addColumn<QString>("dateFormat");
    QTest::addColumn<QString>("timeFormat");
    QTest::addColumn<char>("date");
    QTest::addColumn<char>("time");
    // A single separator between numeric fields is taken as found, and an AM/PM marker before or
    // after the time does not hide it. The rows with a two-character, quoted, missing, non-Latin-1
    // or empty separator, and the row with a month name, all fall back to '/' and ':'.
    QTest::newRow("English (UK)") << "dd/MM/yyyy" << "HH:mm" << '/' << ':';
    QTest::newRow("German") << "dd.MM.yy" << "HH:mm" << '.' << ':';
    QTest::newRow("ISO") << "yyyy-MM-dd" << "HH:mm" << '-' << ':';
    QTest::newRow("Finnish time") << "d.M.yyyy" << "H.mm" << '.' << '.';
    QTest::newRow("US, marker after") << "M/d/yy" << "h:mm AP" << '/' << ':';
    QTest::newRow("marker before") << "yy/M/d" << "APh:mm" << '/' << ':';
    QTest::newRow("two-character separator") << "d. M. yyyy" << "HH:mm" << '/' << ':';
    QTest::newRow("month name") << "d MMM yyyy" << "HH:mm:ss" << '/' << ':';
    QTest::newRow("no separator") << "yyyyMMdd" << "HHmm" << '/' << ':';
    QTest::newRow("quoted separator") << "d'.'M" << "H'h'mm" << '/' << ':';
    QTest::newRow("separator beyond 8 bits") << QString::fromUtf8("d\u2215M") << "HH:mm" << '/' << ':';
    QTest::newRow("empty formats") << "" << "" << '/' << ':';
}

void TestLogForms::separatorsFromLocaleFormats()
{
    QFETCH(QString, dateFormat);
    QFETCH(QString, timeFormat);
    QFETCH(char, date);
    QFETCH(char, time);
    const DateTimeSeparators got = separatorsFromFormats(dateFormat, timeFormat);
    QCOMPARE(got.date, date);
    QCOMPARE(got.time, time);
}

void TestLogForms::stamperUsesItsClock()
{
    // The clock is passed in, so the stamp is fixed. Separators set after construction are used by
    // line().
    TimeStamper stamper([] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4)); });
    stamper.setSeparators({'-', '.'});
    QCOMPARE(stamper.line(), QByteArray("Polled At: 02-01-2026 03.04 "));
}

void TestLogForms::intervalExamples_data()
{
    QTest::addColumn<quint32>("bits");
    QTest::addColumn<QByteArray>("text");
    // Every row is 23 characters wide. The sign column is blank for positive numbers.
    QTest::newRow("zero") << 0x00000000u << QByteArray(" 0.00000000000000E+0000");
    QTest::newRow("negative zero") << 0x80000000u << QByteArray("-0.00000000000000E+0000");
    // 0.001 has no exact single, so the text shows the digits of the single that is stored.
    QTest::newRow("0.001") << 0x3A83126Fu << QByteArray(" 1.00000004749745E-0003");
    QTest::newRow("one") << 0x3F800000u << QByteArray(" 1.00000000000000E+0000");
    QTest::newRow("minus 2.5") << 0xC0200000u << QByteArray("-2.50000000000000E+0000");
    QTest::newRow("largest") << 0x7F7FFFFFu << QByteArray(" 3.40282346638529E+0038");
    QTest::newRow("smallest subnormal") << 0x00000001u << QByteArray(" 1.40129846432482E-0045");
    QTest::newRow("largest subnormal") << 0x007FFFFFu << QByteArray(" 1.17549421069244E-0038");
    QTest::newRow("plus infinity") << 0x7F800000u << QByteArray(19, ' ') + "+Inf";
    QTest::newRow("minus infinity") << 0xFF800000u << QByteArray(19, ' ') + "-Inf";
    QTest::newRow("quiet NaN") << 0x7FC00000u << QByteArray(20, ' ') + "Nan";
    // Every NaN prints the same, whatever its sign, payload or quiet bit.
    QTest::newRow("negative NaN") << 0xFFC00001u << QByteArray(20, ' ') + "Nan";
    QTest::newRow("signalling NaN") << 0x7F800001u << QByteArray(20, ' ') + "Nan";
}

void TestLogForms::intervalExamples()
{
    QFETCH(quint32, bits);
    QFETCH(QByteArray, text);
    QCOMPARE(intervalText(bits), text);
    // The width constant must match the length of every example, finite or not.
    QCOMPARE(text.size(), kIntervalTextWidth);
}

void TestLogForms::intervalSweep()
{
    // Every exponent with an even spread of fractions, plus random patterns.
    std::mt19937 random(20261215);
    std::uniform_int_distribution<std::uint32_t> any;
    for (std::uint64_t n = 0; n < 300000; ++n) {
        const std::uint32_t bits = n < 200000 ? std::uint32_t(n * 21475u) : any(random);
        const QByteArray got = intervalText(bits);
        const QByteArray expected = referenceIntervalText(bits);
        // The first mismatch stops the test and reports its bits as 8 hex digits along with both
        // texts.
        if (got != expected)
            QFAIL(qPrintable(QStringLiteral("bits %1: got \"%2\", expected \"%3\"")
                                 .arg(bits, 8, 16, QLatin1Char('0'))
                                 .arg(QString::fromLatin1(got), QString::fromLatin1(expected))));
    }
}

void TestLogForms::intervalTextGivesBackTheSingle()
{
    // A replayed block is rebuilt from its interval's text: its 15
    // significant digits must lead back to the very single, for every
    // exponent, subnormals and the largest finite value included.
    std::mt19937 random(20260331);
    std::uniform_int_distribution<std::uint32_t> any;
    int checked = 0;
    for (std::uint64_t n = 0; n < 300000 + 4; ++n) {
        // This is the same sweep as above, with four fixed patterns added as the last four values
        // of n: the smallest and largest subnormals, the smallest normal and the largest finite
        // value.
        std::uint32_t bits = n < 200000 ? std::uint32_t(n * 21475u) : any(random);
        if (n >= 300000)
            bits = std::array<std::uint32_t, 4>{0x00000001u, 0x007FFFFFu, 0x00800000u, 0x7F7FFFFFu}[n - 300000];
        for (const std::uint32_t sign : {0u, 0x80000000u}) {
            // The sign bit is replaced, not ORed, so each magnitude is checked both positive and
            // negative.
            const std::uint32_t single = (bits & 0x7FFFFFFFu) | sign;
            // NaN and the infinities are left out, because their text carries no digits to read
            // back and a NaN loses its payload.
            if (std::isnan(std::bit_cast<float>(single)) || std::isinf(std::bit_cast<float>(single)))
                continue;
            const QByteArray text = intervalText(single);
            const std::optional<std::uint32_t> back = intervalBits(text);
            if (back != single)
                QFAIL(qPrintable(QStringLiteral("bits %1 (\"%2\") read back as %3")
                                     .arg(single, 8, 16, QLatin1Char('0'))
                                     .arg(QString::fromLatin1(text))
                                     .arg(back ? QStringLiteral("%1").arg(*back, 8, 16, QLatin1Char('0'))
                                               : QStringLiteral("nothing"))));
            ++checked;
        }
    }
    // There are 300004 patterns with two signs each. Requiring more than 500000 checks catches a
    // loop that skipped most of them.
    QVERIFY(checked > 500000);
}

void TestLogForms::intervalWords_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<quint32>("bits");
    QTest::addColumn<double>("value");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("plus infinity") << QByteArray(19, ' ') + "+Inf" << true << 0x7F800000u << inf;
    QTest::newRow("minus infinity") << QByteArray(19, ' ') + "-Inf" << true << 0xFF800000u << -inf;
    // The log keeps no sign or payload of a NaN.
    QTest::newRow("NaN") << QByteArray(20, ' ') + "Nan" << true << 0x7FC00000u << std::nan("");
    // intervalBits also takes text without padding and with fewer digits, returning the nearest
    // single. intervalValue returns the decimal 2.5e-6 as a double, not the widened single.
    QTest::newRow("trimmed by hand") << QByteArray("2.5E-0006") << true << std::bit_cast<quint32>(2.5e-6f) << 2.5e-6;
    QTest::newRow("letter in the digits") << QByteArray(" 2.4999999368446xE-0006") << false << 0u << 0.0;
    // Blanks alone cannot be read.
    QTest::newRow("empty") << QByteArray(23, ' ') << false << 0u << 0.0;
}

void TestLogForms::intervalWords()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, readable);
    QFETCH(quint32, bits);
    QFETCH(double, value);
    QCOMPARE(intervalBits(text).has_value(), readable);
    QCOMPARE(intervalValue(text).has_value(), readable);
    if (!readable)
        return;
    QCOMPARE(*intervalBits(text), bits);
    // A NaN never equals itself, so isnan is used instead of QCOMPARE.
    if (std::isnan(value))
        QVERIFY(std::isnan(*intervalValue(text)));
    else
        QCOMPARE(*intervalValue(text), value);
}

void TestLogForms::blockHeaderLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QByteArray>("headerText");
    QTest::addColumn<QByteArray>("interval");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QByteArray>("capturedBytes");
    // The line is "# ", the header text, " dt: ", the 23-character interval, " ch: ", the channel,
    // then the captured bytes and further fields. The round trip at the end must reproduce all of
    // them.
    QTest::newRow("whole block") << QByteArray("# 48008 dt:  1.00000004749745E-0003 ch: 1 8015 -24 301") << true
                                 << QByteArray("48008") << QByteArray(" 1.00000004749745E-0003") << 1
                                 << QByteArray("8015");
    // An infinite interval is still readable, and the channel can reach 255.
    QTest::newRow("header cut by a zero, no time axis")
        << "# 4 dt: " + QByteArray(19, ' ') + "+Inf ch: 255 4 0 0" << true << QByteArray("4")
        << QByteArray(19, ' ') + "+Inf" << 255 << QByteArray("4");
    // A line that does not start with '#' is refused, even though the rest has the block's shape.
    QTest::newRow("reply that was no block") << QByteArray("E RR dt:  1.00000004749745E-0003 ch: 1 4 300 1")
                                             << false << QByteArray() << QByteArray() << 0 << QByteArray();
    // Inside a header line the interval must be the full 23 characters, although intervalBits
    // accepts "1.0E-0003" on its own.
    QTest::newRow("interval cut") << QByteArray("# 48008 dt:  1.0E-0003 ch: 1 8015 -24 301") << false << QByteArray()
                                  << QByteArray() << 0 << QByteArray();
    QTest::newRow("channel in words") << QByteArray("# 48008 dt:  1.00000004749745E-0003 ch: one 8015 -24 301")
                                      << false << QByteArray() << QByteArray() << 0 << QByteArray();
}

void TestLogForms::blockHeaderLine()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, readable);
    QFETCH(QByteArray, headerText);
    QFETCH(QByteArray, interval);
    QFETCH(int, channel);
    QFETCH(QByteArray, capturedBytes);
    // Every '#' row must pass looksLikeBlockHeader, including rows that readBlockHeaderLine then
    // refuses, so it can serve only as a quick first test. front() needs a non-empty line, and
    // every row here has one.
    QVERIFY(looksLikeBlockHeader(line) || line.front() != '#');
    const std::optional<BlockHeaderLine> header = readBlockHeaderLine(line);
    QCOMPARE(header.has_value(), readable);
    if (!header)
        return;
    QCOMPARE(header->headerText, headerText);
    QCOMPARE(header->interval, interval);
    QCOMPARE(header->channel, channel);
    QCOMPARE(header->capturedBytes, capturedBytes);
    // What is read writes the same line again.
    QCOMPARE(::blockHeaderLine(*header), line);
}

void TestLogForms::sampleLines_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("line");
    // The line is a space, the index, a comma and the value, with no padding and no line break.
    QTest::newRow("first") << 0 << 0 << QByteArray(" 0,0");
    QTest::newRow("lowest value") << 3999 << -32768 << QByteArray(" 3999,-32768");
    QTest::newRow("highest value") << 12 << 32767 << QByteArray(" 12,32767");
    // Each length of number, on both sides of its first digit's change.
    QTest::newRow("one and two digits") << 9 << -10 << QByteArray(" 9,-10");
    QTest::newRow("two and three digits") << 99 << -100 << QByteArray(" 99,-100");
    QTest::newRow("three and four digits") << 999 << 1000 << QByteArray(" 999,1000");
    QTest::newRow("four and five digits") << 9999 << -10000 << QByteArray(" 9999,-10000");
}

void TestLogForms::sampleLines()
{
    QFETCH(int, index);
    QFETCH(int, value);
    QFETCH(QByteArray, line);
    char buffer[kSampleLineMaxSize];
    // writeSampleLine returns the end of what it wrote, so no terminator is expected in the
    // buffer.
    const char* const end = writeSampleLine(buffer, index, value);
    QCOMPARE(QByteArray(buffer, end - buffer), line);
}

void TestLogForms::headerBytesRoundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("numbers");
    QTest::addColumn<int>("readings");  // how many ways the numbers split back
    // headerBytesAsNumbers writes each byte in decimal with no separator and no padding, so zero
    // bytes become single '0' digits. headerBytesAsCharacters gives the raw bytes back.
    QTest::newRow("zeros") << QByteArray("\0\0\0\0", 4) << QByteArray("0000") << 1;
    QTest::newRow("three digits each") << QByteArray("\xFF\xC8\x80\x64") << QByteArray("255200128100") << 1;
    // 1, 27, 10, 0 and 12, 7, 10, 0 and 127, 1, 0, 0 (and two more) are all
    // "127100".
    QTest::newRow("ambiguous") << QByteArray("\x01\x1B\x0A\0", 4) << QByteArray("127100") << 5;
}

void TestLogForms::headerBytesRoundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, numbers);
    QFETCH(int, readings);
    // extra is value-initialized, so any byte not copied stays zero. Each row's bytes fit its
    // size.
    ExtraHeaderBytes extra{};
    std::copy(bytes.begin(), bytes.end(), extra.begin());
    QCOMPARE(headerBytesAsNumbers(extra), numbers);
    QCOMPARE(headerBytesAsCharacters(extra), bytes);
    // With no separators, the digits can split into bytes in several ways. Every split that is
    // returned must print back to the same digits, and the original bytes must be among them.
    const std::vector<ExtraHeaderBytes> read = readHeaderBytesAsNumbers(numbers);
    QCOMPARE(int(read.size()), readings);
    QVERIFY(std::find(read.begin(), read.end(), extra) != read.end());
    for (const ExtraHeaderBytes& reading : read)
        QCOMPARE(headerBytesAsNumbers(reading), numbers);
}

QTEST_GUILESS_MAIN(TestLogForms)
#include "tst_logforms.moc"
