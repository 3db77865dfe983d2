#include "PollRig.h"
#include "TestEnv.h"
#include "WaveformLog.h"
#include "WaveformPlot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QXmlStreamReader>

#include <cmath>

namespace {

std::vector<std::int16_t> Square(int samples = 4000)
{
    std::vector<std::int16_t> wave(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i)
        wave[std::size_t(i)] = (i / 200) % 2 ? -1000 : 1000;
    return wave;
}

std::vector<std::int16_t> Ramp()
{
    std::vector<std::int16_t> wave(4000);
    for (int i = 0; i < 4000; ++i)
        wave[std::size_t(i)] = std::int16_t(i - 2000);
    return wave;
}

// Logs as the program writes them, from real exchanges.
QByteArray Log(const QList<QPair<QByteArray, QByteArray>>& exchanges)
{
    PollRig rig;
    for (const auto& [command, reply] : exchanges)
        rig.Exchange(command, reply);
    return rig.log.text;
}

const std::uint32_t k2_5us = 0x3627C5ACu;

struct Expected {
    QByteArray command;
    int channel;
    int samples;
    bool timeAxis;
};

} // namespace

Q_DECLARE_METATYPE(Expected)

class TestPlot : public QObject {
    Q_OBJECT

private slots:
    void reader_data();
    void reader();
    void readerErrors_data();
    void readerErrors();
    void samplesAndStamp();
    void secondsWithPrefixes_data();
    void secondsWithPrefixes();
    void pictureOfASquareWave();
    void emptyAndShortBlocksDraw();
    void svgIsWellFormed();
    void commandLine_data();
    void commandLine();
};

void TestPlot::reader_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QList<Expected>>("expected");
    const QByteArray one = Log({{":acq1:mem", WaveformBlock(k2_5us, 1, {0, 0, 0}, Square())}});
    QTest::newRow("one block") << one << QList<Expected>{{":acq1:mem", 1, 4000, true}};

    const QByteArray two = Log({{":acq1:mem", WaveformBlock(k2_5us, 1, {0, 0, 0}, Square())},
                                {"*idn?", "Maker,GDS-1062,1,2\n"},
                                {"*lrn?", ":A 1;:B 2\n"},
                                {":acq2:mem", WaveformBlock(k2_5us, 2, {1, 2, 3}, Ramp())}});
    QTest::newRow("two blocks, text between")
        << two << QList<Expected>{{":acq1:mem", 1, 4000, true}, {":acq2:mem", 2, 4000, true}};

    // Edited by hand: LF line ends, a note typed in, a sample line deleted.
    QByteArray edited = one;
    edited.replace("\r\n", "\n");
    edited.replace(" 10,1000\n", "");
    edited.replace(":acq1:mem\n", ":acq1:mem\nmy note: probe on TP3\n");
    QTest::newRow("edited by hand") << edited << QList<Expected>{{"", 1, 3999, true}};

    QByteArray truncated = one.left(one.indexOf(" 1234,"));
    QTest::newRow("truncated block") << truncated << QList<Expected>{{":acq1:mem", 1, 1234, true}};

    const QByteArray headerOnly = one.left(one.indexOf(" 0,"));
    QTest::newRow("header with no samples") << headerOnly << QList<Expected>{{":acq1:mem", 1, 0, true}};
    QTest::newRow("no block") << Log({{"*idn?", "Maker,GDS-1062,1,2\n"}, {"*lrn?", ":A 1;:B 2\n"}})
                              << QList<Expected>{};
    QTest::newRow("infinite interval")
        << Log({{":acq1:mem", WaveformBlock(0x7F800000u, 1, {0, 0, 0}, Square())}})
        << QList<Expected>{{":acq1:mem", 1, 4000, false}};
    QTest::newRow("not a number") << Log({{":acq2:mem", WaveformBlock(0x7FC00000u, 2, {0, 0, 0}, Square())}})
                                  << QList<Expected>{{":acq2:mem", 2, 4000, false}};
}

void TestPlot::reader()
{
    QFETCH(QByteArray, log);
    QFETCH(QList<Expected>, expected);
    const WaveformLogRead read = ReadWaveformLog(log);
    QCOMPARE(read.error, QString());
    QCOMPARE(int(read.waveforms.size()), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const LoggedWaveform& got = read.waveforms[std::size_t(i)];
        if (!expected[i].command.isEmpty())
            QCOMPARE(got.command, expected[i].command);
        QCOMPARE(got.channel, expected[i].channel);
        QCOMPARE(int(got.samples.size()), expected[i].samples);
        QCOMPARE(got.HasTimeAxis(), expected[i].timeAxis);
    }
}

void TestPlot::readerErrors_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QString>("error");
    const QByteArray one = Log({{":acq1:mem", WaveformBlock(k2_5us, 1, {0, 0, 0}, Square())}});
    const int header = int(one.left(one.indexOf("# 48008")).count('\n')) + 1;
    QByteArray bad = one;
    bad.replace(" 7,1000\r\n", " 7,10x0\r\n");
    QTest::newRow("bad sample") << bad << QStringLiteral("line %1: bad sample \" 7,10x0\"").arg(header + 8);
    QByteArray big = one;
    big.replace(" 3,1000\r\n", " 3,40000\r\n");
    QTest::newRow("sample out of range") << big << QStringLiteral("line %1: sample value 40000 is out of range").arg(header + 4);
    QByteArray interval = one;
    interval.replace(" 2.49999993684469E-0006", " 2.4999999368446xE-0006");
    QTest::newRow("unreadable interval") << interval
                                         << QStringLiteral("line %1: unreadable sample interval \" 2.4999999368446xE-0006\"").arg(header);
}

void TestPlot::readerErrors()
{
    QFETCH(QByteArray, log);
    QFETCH(QString, error);
    QCOMPARE(ReadWaveformLog(log).error, error);
}

void TestPlot::samplesAndStamp()
{
    const auto ramp = Ramp();
    const WaveformLogRead read = ReadWaveformLog(Log({{":acq2:mem", WaveformBlock(k2_5us, 2, {0, 0, 0}, ramp)}}));
    QCOMPARE(int(read.waveforms.size()), 1);
    const LoggedWaveform& w = read.waveforms[0];
    QCOMPARE(w.samples, ramp);
    QCOMPARE(w.indices.front(), 0);
    QCOMPARE(w.indices.back(), 3999);
    QCOMPARE(w.stamp, QByteArray("Polled At: 15/12/2026 09:41"));
    QVERIFY(std::abs(w.interval - 2.5e-6) < 1e-12);
}

void TestPlot::secondsWithPrefixes_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("text");
    QTest::newRow("milliseconds") << 0.0025 << 0.01 << "2.5 ms";
    QTest::newRow("microseconds") << 4e-4 << 9e-4 << QString::fromUtf8("400 \u00b5s");
    QTest::newRow("nanoseconds") << 5e-8 << 1e-7 << "50 ns";
    QTest::newRow("seconds") << 2.0 << 40.0 << "2 s";
    QTest::newRow("zero") << 0.0 << 0.01 << "0 ms";
}

void TestPlot::secondsWithPrefixes()
{
    QFETCH(double, seconds);
    QFETCH(double, scale);
    QFETCH(QString, text);
    QCOMPARE(EngineeringSeconds(seconds, scale), text);
}

void TestPlot::pictureOfASquareWave()
{
    TestEnv env;
    const WaveformLogRead read = ReadWaveformLog(Log({{":acq1:mem", WaveformBlock(k2_5us, 1, {0, 0, 0}, Square())},
                                                      {":acq2:mem", WaveformBlock(k2_5us, 2, {0, 0, 0}, Ramp())}}));
    const WaveformPlot plot(read.waveforms);
    QCOMPARE(plot.Save("w.png"), QString());
    const QImage image("w.png");
    QCOMPARE(image.size(), QSize(WaveformPlot::kWidth, 2 * WaveformPlot::kPanelHeight));

    // The curve's pixels, blue and little red, in the first panel's area.
    const QRect area = plot.PlotArea(0);
    int top = area.bottom();
    int bottom = area.top();
    for (int y = area.top() + 1; y < area.bottom(); ++y) {
        for (int x = area.left() + 1; x < area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 150 && c.red() < 100) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // +1000 and -1000 sit just inside the top and bottom of the area.
    QVERIFY2(top > area.top() && top < area.top() + area.height() / 10, qPrintable(QString::number(top)));
    QVERIFY2(bottom < area.bottom() && bottom > area.bottom() - area.height() / 10, qPrintable(QString::number(bottom)));
}

void TestPlot::emptyAndShortBlocksDraw()
{
    TestEnv env;
    const QByteArray one = Log({{":acq1:mem", WaveformBlock(k2_5us, 1, {0, 0, 0}, Square())}});
    const WaveformLogRead read = ReadWaveformLog(one.left(one.indexOf(" 0,")) + one.left(one.indexOf(" 2,")));
    QCOMPARE(int(read.waveforms.size()), 2);
    QCOMPARE(WaveformPlot(read.waveforms).Save("short.png"), QString());
    QCOMPARE(QImage("short.png").height(), 2 * WaveformPlot::kPanelHeight);
}

void TestPlot::svgIsWellFormed()
{
    TestEnv env;
    const WaveformLogRead read = ReadWaveformLog(Log({{":acq1:mem", WaveformBlock(k2_5us, 1, {0, 0, 0}, Square())}}));
    QCOMPARE(WaveformPlot(read.waveforms).Save("w.svg"), QString());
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

void TestPlot::commandLine_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stderrText");
    QTest::addColumn<QString>("picture");
    const QByteArray one = Log({{":acq1:mem", WaveformBlock(k2_5us, 1, {0, 0, 0}, Square())}});
    QTest::newRow("default names") << one << QStringList{} << 0 << "" << "scope.png";
    QTest::newRow("svg out") << one << QStringList{"scope.csv", "-o", "out.svg"} << 0 << "" << "out.svg";
    QTest::newRow("no block") << QByteArray("just text\r\n") << QStringList{} << 1
                              << "velmorit-plot: scope.csv: no waveform block found" << "";
    QTest::newRow("missing file") << QByteArray() << QStringList{"nothere.csv"} << 1
                                  << "velmorit-plot: cannot read nothere.csv" << "";
}

void TestPlot::commandLine()
{
    QFETCH(QByteArray, log);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, stderrText);
    QFETCH(QString, picture);
    TestEnv env;
    if (!log.isEmpty())
        QVERIFY(WriteFileBytes("scope.csv", log));
    QProcess plot;
    plot.setWorkingDirectory(env.workDir());
    plot.start(QStringLiteral(VELMORIT_PLOT_BINARY), arguments);
    QVERIFY(plot.waitForFinished(30000));
    QCOMPARE(plot.exitCode(), exitCode);
    QVERIFY2(QString::fromLocal8Bit(plot.readAllStandardError()).contains(stderrText), qPrintable(stderrText));
    if (picture.isEmpty())
        QCOMPARE(QDir().entryList({"*.png", "*.svg"}), QStringList());
    else
        QVERIFY(QFileInfo(picture).size() > 1000);
}

QTEST_MAIN(TestPlot)
#include "tst_plot.moc"
