// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// The installed icon files against the drawing the window uses: the 32
// pixel one is that drawing, pixel for pixel, and each larger one repeats
// every pixel as a square, with no smoothing that would add colours.

#include "ui/AppIcon.h"

#include <QImage>
#include <QtTest>

class TestIcons : public QObject {
    Q_OBJECT

private slots:
    void matchesWindowIcon_data();
    void matchesWindowIcon();
};

void TestIcons::matchesWindowIcon_data()
{
    QTest::addColumn<int>("size");
    for (int size : {32, 64, 128, 256})
        QTest::addRow("%dx%d", size, size) << size;
}

void TestIcons::matchesWindowIcon()
{
    QFETCH(int, size);
    const QString path = QStringLiteral(VELMORIT_INSTALL_PREFIX "/share/icons/hicolor/%1x%1/apps/" VELMORIT_APP_ID ".png").arg(size);
    QImage installed;
    QVERIFY2(installed.load(path, "png"), qPrintable(path + QStringLiteral(" does not load as a PNG")));
    QCOMPARE(installed.size(), QSize(size, size));

    const QImage drawn = appIconImage();
    const int scale = size / drawn.width();
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb pixel = installed.pixel(x, y);
            if (pixel != drawn.pixel(x / scale, y / scale)) {
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is #%3, the drawing's %4,%5 is #%6")
                                     .arg(x).arg(y).arg(pixel, 8, 16, QLatin1Char('0'))
                                     .arg(x / scale).arg(y / scale)
                                     .arg(drawn.pixel(x / scale, y / scale), 8, 16, QLatin1Char('0'))));
            }
        }
    }
}

QTEST_GUILESS_MAIN(TestIcons)
#include "tst_icons.moc"
