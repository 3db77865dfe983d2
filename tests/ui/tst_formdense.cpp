// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "FormRig.h"

#include <QGuiApplication>
#include <QScreen>

// The window at 144 dpi with Qt's own scaling off, as the program starts
// it: the text is 20 pixels high instead of 13, so every size grows by
// 20/13 while the place on the screen stays.
class TestFormDense : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void placeAndSize();
    void memoSize_data();
    void memoSize();
};

void TestFormDense::initTestCase()
{
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.0);
    QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInchY(), 144.0);
}

void TestFormDense::placeAndSize()
{
    FormRig rig(false);
    QVERIFY(rig.show());
    QTRY_COMPARE(rig.form->frameGeometry().size(), QSize(715, 603));
    QCOMPARE(rig.form->frameGeometry().topLeft(), QPoint(795, 120));
    QCOMPARE(rig.child("Memo1")->geometry(), QRect(25, 295, 654, 235));
    QCOMPARE(rig.form->font().pixelSize(), 17);
}

void TestFormDense::memoSize_data()
{
    QTest::addColumn<int>("startHeight");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("memoHeight");
    QTest::newRow("design size") << 603 << 1297 << 912;
    QTest::newRow("resized to 614") << 614 << 1297 << 912;
    QTest::newRow("resized to 615") << 615 << 603 << 235;
    QTest::newRow("tall") << 1297 << 603 << 235;
}

void TestFormDense::memoSize()
{
    QFETCH(int, startHeight);
    QFETCH(int, height);
    QFETCH(int, memoHeight);
    FormRig rig(false);
    QVERIFY(rig.show());
    QTRY_COMPARE(rig.form->frameGeometry().height(), 603);
    const int frame = rig.form->frameGeometry().height() - rig.form->height();
    rig.form->resize(rig.form->width(), startHeight - frame);
    QTRY_COMPARE(rig.form->frameGeometry().height(), startHeight);

    QTest::mouseClick(rig.child("Button3"), Qt::LeftButton);
    QTRY_COMPARE(rig.form->frameGeometry().height(), height);
    QCOMPARE(rig.form->frameGeometry().width(), 715);
    QCOMPARE(rig.child("Memo1")->height(), memoHeight);
}

QTEST_MAIN(TestFormDense)
#include "tst_formdense.moc"
