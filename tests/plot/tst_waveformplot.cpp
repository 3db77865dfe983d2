// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "tests/plot/PlotFixtures.h"

class TestWaveformPlot : public QObject {
    Q_OBJECT

private slots:
    void onlyCapturedSamples_data();
    void onlyCapturedSamples();
    void pictureOfASquareWave();
    void figuresHideNoData();
    void emptyAndShortBlocksDraw();
    void svgIsWellFormed();
    void panelMeans_data();
    void panelMeans();
};

void TestWaveformPlot::onlyCapturedSamples_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<int>("samples");
    QTest::addColumn<QString>("statistics");
    // 14 header bytes, then 500 samples; the capture's last byte stands for
    // the line feed.
    QTest::newRow("zeros after") << shortCapture(1015) << 500 << "min -1000   max 1000   mean 200.0";
    QTest::newRow("an older reply after") << shortCapture(1015, waveformBlock(k2_5us, 2, {0, 0, 0}, rampWave())) << 500
                                          << "min -1000   max 1000   mean 200.0";
    QTest::newRow("half a sample") << shortCapture(1016) << 500 << "min -1000   max 1000   mean 200.0";
    QTest::newRow("header only") << shortCapture(15) << 0 << "";
    QTest::newRow("less than a header") << shortCapture(10) << 0 << "";
}

void TestWaveformPlot::onlyCapturedSamples()
{
    QFETCH(QByteArray, log);
    QFETCH(int, samples);
    QFETCH(QString, statistics);
    const WaveformLogRead read = readWaveformLog(log);
    QCOMPARE(read.warnings.size(), std::size_t(0));
    QVERIFY(!read.waveforms.empty());
    // The last block is the short one; the log still has its 4000 lines.
    const LoggedWaveform& w = read.waveforms.back();
    QCOMPARE(log.count("\r\n 3999,"), qsizetype(read.waveforms.size()));
    const auto square = squareWave();
    QCOMPARE(w.samples, std::vector<std::int16_t>(square.begin(), square.begin() + samples));
    QCOMPARE(panelStatistics(w), statistics);
    QVERIFY2(panelTitle(w).endsWith(QStringLiteral("%1 of 4000 samples").arg(samples)), qPrintable(panelTitle(w)));
}

void TestWaveformPlot::pictureOfASquareWave()
{
    TestEnv env;
    const WaveformLogRead read = readWaveformLog(twoBlockLog());
    const QImage image = picture(read.waveforms, "w.png");
    QCOMPARE(image.size(), QSize(WaveformPlot::kWidth, 2 * WaveformPlot::kPanelHeight));

    // The curve's pixels in the first panel's area.
    const QRect area = WaveformPlot(read.waveforms).plotArea(0);
    int top = area.bottom();
    int bottom = area.top();
    for (int y = area.top() + 1; y < area.bottom(); ++y) {
        for (int x = area.left() + 1; x < area.right(); ++x) {
            if (isCurve(image.pixelColor(x, y))) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // +1000 and -1000 sit just inside the top and bottom of the area.
    QVERIFY2(top > area.top() && top < area.top() + area.height() / 10, qPrintable(QString::number(top)));
    QVERIFY2(bottom < area.bottom() && bottom > area.bottom() - area.height() / 10, qPrintable(QString::number(bottom)));
}

void TestWaveformPlot::figuresHideNoData()
{
    // A square wave runs along the top and the bottom of the area, so every
    // column shows it, and nothing but the curve and the grid is inside.
    TestEnv env;
    const WaveformLogRead read = readWaveformLog(oneBlock());
    const QImage image = picture(read.waveforms, "w.png");
    QVERIFY(!image.isNull());
    const QRect inside = WaveformPlot(read.waveforms).plotArea(0).adjusted(2, 2, -2, -2);
    for (int x = inside.left(); x <= inside.right(); ++x) {
        bool curve = false;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            const QColor c = image.pixelColor(x, y);
            curve = curve || isCurve(c);
            QVERIFY2(c.red() > 100 || c.green() > 100 || c.blue() > 100,
                     qPrintable(QStringLiteral("text at %1,%2").arg(x).arg(y)));
        }
        QVERIFY2(curve, qPrintable(QStringLiteral("no curve in column %1").arg(x)));
    }
}

void TestWaveformPlot::emptyAndShortBlocksDraw()
{
    TestEnv env;
    const QByteArray one = oneBlock();
    const WaveformLogRead read = readWaveformLog(one.left(one.indexOf(" 0,")) + one.left(one.indexOf(" 2,")));
    QCOMPARE(int(read.waveforms.size()), 2);
    QCOMPARE(picture(read.waveforms, "short.png").height(), 2 * WaveformPlot::kPanelHeight);
}

void TestWaveformPlot::svgIsWellFormed()
{
    TestEnv env;
    const WaveformLogRead read = readWaveformLog(oneBlock());
    QCOMPARE(WaveformPlot(read.waveforms).save("w.svg"), QString());
    QFile file("w.svg");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString root;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && root.isEmpty())
            root = xml.name().toString();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(root, "svg");
}

void TestWaveformPlot::panelMeans_data()
{
    // A panel's mean is given as the others are (counts to a tenth, volts
    // to four significant figures), and a mean that four figures of the
    // block's peak to peak cannot show, below half a unit of its fourth
    // figure, reads 0: never "-0.0" or "-2.22e-19 V".
    QTest::addColumn<std::vector<std::int16_t>>("samples");
    QTest::addColumn<double>("scale");  // volts per division; 0: counts
    std::vector<std::int16_t> oneBelow(4000, 0);
    oneBelow[100] = -1;
    std::vector<std::int16_t> sine(4000);
    for (int i = 0; i < 4000; ++i)
        sine[std::size_t(i)] = std::int16_t(std::lround(1000 * std::sin(2 * std::numbers::pi * i / 40)));
    std::vector<std::int16_t> unequal(4000);
    for (int i = 0; i < 4000; ++i)
        unequal[std::size_t(i)] = i < 2040 ? 1000 : -1000;
    // 8.16 V peak to peak, whose fourth figure is a millivolt, and a mean
    // of -0.0008 V: above half of it, so shown.
    std::vector<std::int16_t> underAUnit(4000, 0);
    underAUnit[10] = 102;
    underAUnit[20] = -102;
    std::fill_n(underAUnit.begin() + 100, 80, std::int16_t(-1));
    QTest::newRow("counts, a mean that rounds to nothing") << oneBelow << 0.0;
    QTest::newRow("counts, a mean of 20") << unequal << 0.0;
    QTest::newRow("volts, a sine whose sum does not cancel") << sine << 0.2;
    QTest::newRow("volts, a mean that shows") << unequal << 0.2;
    QTest::newRow("volts, a mean under a unit of the fourth figure") << underAUnit << 1.0;
}

void TestWaveformPlot::panelMeans()
{
    QFETCH(std::vector<std::int16_t>, samples);
    QFETCH(double, scale);
    const bool volts = scale > 0;
    const QByteArray log = logOf({{"*lrn?", settingsReply(QByteArray::number(scale, 'E', 3).constData(), "1.000E+00")},
                                  {":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, samples)}});
    const WaveformLogRead read = readWaveformLog(log);
    QCOMPARE(read.waveforms.size(), std::size_t(1));
    std::vector<double> x;
    for (const std::int16_t count : samples)
        x.push_back(volts ? count / 25.0 * scale : count);
    const auto [low, high] = std::minmax_element(x.begin(), x.end());
    double sum = 0;
    for (const double v : x)
        sum += v;
    double mean = sum / double(x.size());
    QString expected;
    if (volts) {
        const double fourthFigure = std::pow(10.0, std::floor(std::log10(*high - *low)) - 3);
        if (std::abs(mean) < fourthFigure / 2)
            mean = 0;
        expected = QStringLiteral("min %1 V   max %2 V   mean %3 V")
                       .arg(QString::number(*low, 'g', 4), QString::number(*high, 'g', 4), QString::number(mean, 'g', 4));
    } else {
        expected = QStringLiteral("min %1   max %2   mean %3").arg(*low).arg(*high).arg(QString::number(std::abs(mean) < 0.05 ? 0.0 : mean, 'f', 1));
    }
    QCOMPARE(panelStatistics(read.waveforms[0], volts ? SampleUnit::Volts : SampleUnit::Counts), expected);
}

QTEST_MAIN(TestWaveformPlot)
#include "tst_waveformplot.moc"
