// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "tests/plot/PlotFixtures.h"

class TestWaveformTable : public QObject {
    Q_OBJECT

private slots:
    void tableReadsBack();
    void tableTimes_data();
    void tableTimes();
    void csvFields_data();
    void csvFields();
};

void TestWaveformTable::tableReadsBack()
{
    // A full block whose command was edited to hold a comma and quotes and
    // one of whose sample lines was deleted by hand, a text reply, a block
    // with no usable interval, and a capture cut short.
    PollRig rig;
    // The first exchange is a whole block of channel 1 with the 2.5 us interval. It becomes block
    // 1, whose command line is edited below.
    rig.exchange(":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, squareWave()));
    rig.exchange("*idn?", "Maker,GDS-1062,1,2\n");
    // Block 2 has an infinite interval. Its time column is empty on every row, but its values are
    // still written.
    rig.exchange(":acq2:mem", waveformBlock(kInfinity, 2, {0, 0, 0}, rampWave()));
    rig.sent(":acq1:mem");
    // Only the first 1015 bytes of a third block arrive. The rows below expect its samples from
    // 500 on to be empty.
    rig.chunk(waveformBlock(k2_5us, 1, {0, 0, 0}, squareWave()).left(1015));
    rig.ticksToCompletion();
    constexpr int kDeleted = 1234;
    // The comma and quotes in the edited command reach the column headers, so the writer must
    // quote those fields for parseCsv to read them back whole.
    QByteArray log = replacedFirst(rig.log.text, ":acq1:mem\r\n", ":acq1:mem, \"probe A\"\r\n");
    // A sample line as the log holds it: a space, the index, a comma and the value. Deleting it
    // leaves block 1 without sample 1234.
    const QByteArray sampleLine = " " + QByteArray::number(kDeleted) + ',' + QByteArray::number(squareWave()[kDeleted]);
    QVERIFY(log.contains("\r\n" + sampleLine + "\r\n"));
    log = replacedFirst(log, "\r\n" + sampleLine + "\r\n", "\r\n");
    const WaveformLogRead read = readWaveformLog(log);
    // The text reply between the blocks yields no waveform, so four replies give three tables of
    // columns.
    QCOMPARE(read.waveforms.size(), std::size_t(3));

    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(writeWaveformTable(read.waveforms, buffer));
    const QList<QStringList> rows = parseCsv(buffer.data());
    // One header row plus 4000 sample rows. The table is as long as its longest block, and shorter
    // blocks leave their trailing fields empty.
    QCOMPARE(rows.size(), 4001);
    const QString stamp = QStringLiteral(" 15/12/2026 09:41 ");
    // An index column comes first, then a time and a value column for each block in log order.
    // Each column is named by block number, command, channel and the log's time stamp.
    QCOMPARE(rows[0], (QStringList{"index",
                                   "block 1 :acq1:mem, \"probe A\" channel 1" + stamp + "time (s)",
                                   "block 1 :acq1:mem, \"probe A\" channel 1" + stamp + "value (counts)",
                                   "block 2 :acq2:mem channel 2" + stamp + "time (s)",
                                   "block 2 :acq2:mem channel 2" + stamp + "value (counts)",
                                   "block 3 :acq1:mem channel 1" + stamp + "time (s)",
                                   "block 3 :acq1:mem channel 1" + stamp + "value (counts)"}));
    const auto square = squareWave();
    const auto ramp = rampWave();
    for (int i = 0; i < 4000; ++i) {
        const QStringList& row = rows[i + 1];
        QCOMPARE(row.size(), 7);
        QCOMPARE(row[0], QString::number(i));
        // Times read back to the very double the reader made, and the rows
        // after the deleted line keep their own.
        if (i == kDeleted) {
            QCOMPARE(row[1], QString());
            QCOMPARE(row[2], QString());
        } else {
            // Times are compared as parsed doubles against the index times the logged interval, so
            // the text only has to round-trip.
            QCOMPARE(parseDouble(row[1]), i * kLogged2_5us);
            QCOMPARE(row[2], QString::number(square[std::size_t(i)]));
        }
        QCOMPARE(row[3], QString());
        QCOMPARE(row[4], QString::number(ramp[std::size_t(i)]));
        if (i < 500) {
            QCOMPARE(parseDouble(row[5]), i * kLogged2_5us);
            QCOMPARE(row[6], QString::number(square[std::size_t(i)]));
        } else {
            QCOMPARE(row[5], QString());
            QCOMPARE(row[6], QString());
        }
    }
}

void TestWaveformTable::tableTimes_data()
{
    // The interval as the block's bits, and the time of sample 2 in the
    // table: empty wherever the picture has no time axis.
    QTest::addColumn<quint32>("interval");
    QTest::addColumn<QString>("time");
    // Seventeen significant digits in 'g' form carry any double exactly, so this text parses back
    // to 2 * kLogged2_5us.
    QTest::newRow("2.5 us") << quint32(k2_5us) << QString::number(2 * kLogged2_5us, 'g', 17);
    QTest::newRow("zero") << 0u << QString();
    // The interval is the raw bit pattern of a float. Zero of either sign, a negative value,
    // infinity and NaN all leave the time column empty.
    QTest::newRow("negative zero") << 0x80000000u << QString();
    QTest::newRow("negative") << 0xB627C5ACu << QString();
    QTest::newRow("+Inf") << kInfinity << QString();
    QTest::newRow("Nan") << 0x7FC00000u << QString();
}

void TestWaveformTable::tableTimes()
{
    QFETCH(quint32, interval);
    QFETCH(QString, time);
    const WaveformLogRead read = readWaveformLog(logOf({{":acq1:mem", waveformBlock(interval, 1, {0, 0, 0}, squareWave())}}));
    QCOMPARE(read.waveforms.size(), std::size_t(1));
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(writeWaveformTable(read.waveforms, buffer));
    const QList<QStringList> rows = parseCsv(buffer.data());
    QCOMPARE(rows.size(), 4001);
    for (int i = 1; i <= 4000; ++i) {
        // Each row has three columns (index, time and value), and when the interval gives no time
        // axis every time field is empty.
        QCOMPARE(rows[i].size(), 3);
        if (time.isEmpty())
            QCOMPARE(rows[i][1], QString());
    }
    if (!time.isEmpty())
        QCOMPARE(parseDouble(rows[3][1]), parseDouble(time));
    // rows[3] is sample 2, whose value is written whatever the interval.
    QCOMPARE(rows[3][2], QStringLiteral("1000"));
}

void TestWaveformTable::csvFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << "block 1 :acq1:mem time (s)" << "block 1 :acq1:mem time (s)";
    // A field with a comma, a quote or a line break is wrapped in quotes, and each quote inside it
    // is doubled. Any other text, including empty text, goes out unchanged.
    QTest::newRow("comma") << "a,b" << "\"a,b\"";
    QTest::newRow("quotes") << "say \"hi\"" << "\"say \"\"hi\"\"\"";
    QTest::newRow("line break") << "a\r\nb" << "\"a\r\nb\"";
    QTest::newRow("empty") << "" << "";
}

void TestWaveformTable::csvFields()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QCOMPARE(csvField(text), field);
}

QTEST_MAIN(TestWaveformTable)
#include "tst_waveformtable.moc"
