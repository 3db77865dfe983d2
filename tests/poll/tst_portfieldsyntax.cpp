// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "poll/session/PortFieldSyntax.h"

#include <QTest>

class TestPortFieldSyntax : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
};

void TestPortFieldSyntax::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("isPort");

    // Decimal text may follow spaces and may have leading zeros and one sign. parsePortNumber
    // further accepts only 1 to 256.
    QTest::newRow("plain") << "3" << true << 3 << true;
    QTest::newRow("leading spaces") << "   3" << true << 3 << true;
    QTest::newRow("leading zeros") << "007" << true << 7 << true;
    QTest::newRow("plus") << "+12" << true << 12 << true;
    QTest::newRow("minus") << "-5" << true << -5 << false;
    QTest::newRow("zero") << "0" << true << 0 << false;
    QTest::newRow("last port") << "256" << true << 256 << true;
    QTest::newRow("past the last port") << "257" << true << 257 << false;
    QTest::newRow("300") << "300" << true << 300 << false;
    // A dollar sign starts unsigned hex of either case. Up to 32 bits are taken as the bit pattern
    // of an int, so $FFFFFFFF gives -1.
    QTest::newRow("hex") << "$3" << true << 3 << true;
    QTest::newRow("hex either case") << "$fF" << true << 255 << true;
    QTest::newRow("hex after spaces") << "  $100" << true << 256 << true;
    QTest::newRow("hex all bits") << "$FFFFFFFF" << true << -1 << false;
    QTest::newRow("hex sign bit") << "$80000000" << true << int(0x80000000u) << false;
    // Values beyond 32 bits of hex, or outside the int range in decimal, are rejected instead of
    // wrapped.
    QTest::newRow("hex past 32 bits") << "$100000000" << false << 0 << false;
    QTest::newRow("hex with many zeros") << "$0000000000001" << true << 1 << true;
    QTest::newRow("largest") << "2147483647" << true << 2147483647 << false;
    QTest::newRow("past the largest") << "2147483648" << false << 0 << false;
    QTest::newRow("smallest") << "-2147483648" << true << int(0x80000000u) << false;
    QTest::newRow("past the smallest") << "-2147483649" << false << 0 << false;
    QTest::newRow("huge") << "99999999999999999999999" << false << 0 << false;
    // Both wrap round 64 bits to 3: the check must come before the wrap.
    QTest::newRow("wraps 64 bits to 3") << "18446744073709551619" << false << 0 << false;
    QTest::newRow("hex wraps 64 bits to 3") << "$10000000000000003" << false << 0 << false;
    // Rejected: empty text, spaces only, any trailing character, a tab, a lone sign or dollar, a
    // sign with hex, "0x", exponents, decimal points and digits of other scripts.
    QTest::newRow("empty") << "" << false << 0 << false;
    QTest::newRow("spaces only") << "   " << false << 0 << false;
    QTest::newRow("trailing space") << "3 " << false << 0 << false;
    QTest::newRow("leading tab") << "\t3" << false << 0 << false;
    QTest::newRow("sign alone") << "-" << false << 0 << false;
    QTest::newRow("dollar alone") << "$" << false << 0 << false;
    QTest::newRow("signed hex") << "-$3" << false << 0 << false;
    QTest::newRow("hex sign inside") << "$-3" << false << 0 << false;
    QTest::newRow("0x prefix") << "0x3" << false << 0 << false;
    QTest::newRow("exponent") << "1e2" << false << 0 << false;
    QTest::newRow("space after sign") << "- 3" << false << 0 << false;
    QTest::newRow("two signs") << "+-3" << false << 0 << false;
    QTest::newRow("decimal point") << "3.0" << false << 0 << false;
    QTest::newRow("letters in decimal") << "3a" << false << 0 << false;
    QTest::newRow("other script digits") << QString::fromUtf8("\u0663") << false << 0 << false;
}

void TestPortFieldSyntax::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(int, value);
    QFETCH(bool, isPort);
    // parseInteger gives a value only for well-formed text. The port check runs on the same text
    // separately, so a number can parse and still be no port.
    const auto parsed = parseInteger(text);
    QCOMPARE(parsed.has_value(), isNumber);
    if (isNumber)
        QCOMPARE(*parsed, value);
    QCOMPARE(parsePortNumber(text).has_value(), isPort);
}

QTEST_GUILESS_MAIN(TestPortFieldSyntax)
#include "tst_portfieldsyntax.moc"
