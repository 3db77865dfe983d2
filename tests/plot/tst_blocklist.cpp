// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "tests/plot/PlotFixtures.h"

class TestBlockList : public QObject {
    Q_OBJECT

private slots:
    void blockLists_data();
    void blockLists();
};

void TestBlockList::blockLists_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QList<int>>("in");
    QTest::addColumn<QList<int>>("out");
    QTest::newRow("one") << "3" << true << QList<int>{3} << QList<int>{1, 2, 4};
    QTest::newRow("list and range") << "2,4-6" << true << QList<int>{2, 4, 5, 6} << QList<int>{1, 3, 7};
    QTest::newRow("spaces") << " 1 , 3 - 4 " << true << QList<int>{1, 3, 4} << QList<int>{2, 5};
    QTest::newRow("one-block range") << "5-5" << true << QList<int>{5} << QList<int>{4, 6};
    // Only the ends and the neighbours of the huge range are probed through contains.
    QTest::newRow("huge range") << "2-2000000000" << true << QList<int>{2, 1999999999} << QList<int>{1};
    // Refused: an empty text, 0, an empty item, a descending range, a letter, an open-ended range,
    // a fraction, a sign, a number above the int range, and a semicolon separator.
    for (const char* bad : {"", "0", "1,,2", "6-4", "x", "3-", "-3", "1.5", "+2", "99999999999", "1;2"})
        QTest::addRow("invalid \"%s\"", bad) << bad << false << QList<int>{} << QList<int>{};
}

void TestBlockList::blockLists()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QList<int>, in);
    QFETCH(QList<int>, out);
    const auto list = BlockList::parse(text);
    QCOMPARE(list.has_value(), valid);
    // In refused rows, in and out are empty, so list is never dereferenced when it holds no value.
    for (int number : in)
        QVERIFY2(list->contains(number), qPrintable(QString::number(number)));
    for (int number : out)
        QVERIFY2(!list->contains(number), qPrintable(QString::number(number)));
}

QTEST_MAIN(TestBlockList)
#include "tst_blocklist.moc"
