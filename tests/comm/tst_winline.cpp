// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "comm/WinLine.h"

#include <QTest>

// Registering the enums lets them be QTest columns and be read back with QFETCH.
Q_DECLARE_METATYPE(TComPortBaudRate)
Q_DECLARE_METATYPE(TComPortDataBits)
Q_DECLARE_METATYPE(TComPortParity)
Q_DECLARE_METATYPE(TComPortStopBits)

// Every field, so that a failed comparison shows which one is off.
char* toString(const WinLineRecord& r)
{
    // QCOMPARE on two WinLineRecords prints them through this overload. The control characters are
    // cast to uchar so that bytes at 0x80 or above print as two hex digits, not as negative
    // numbers.
    const QByteArray text =
        QByteArrayLiteral("baud ") + QByteArray::number(r.baudRate) + " flags 0x"
        + QByteArray::number(r.flags, 16) + " xonLim " + QByteArray::number(r.xonLim)
        + " xoffLim " + QByteArray::number(r.xoffLim) + " byteSize " + QByteArray::number(r.byteSize)
        + " parity " + QByteArray::number(r.parity) + " stopBits " + QByteArray::number(r.stopBits)
        + " chars " + QByteArray::number(uchar(r.xonChar), 16) + "/" + QByteArray::number(uchar(r.xoffChar), 16)
        + "/" + QByteArray::number(uchar(r.errorChar), 16) + "/" + QByteArray::number(uchar(r.eofChar), 16)
        + "/" + QByteArray::number(uchar(r.evtChar), 16) + " queues " + QByteArray::number(r.inQueueSize)
        + "/" + QByteArray::number(r.outQueueSize);
    // QTest frees the string it gets with delete[], so a heap copy made by qstrdup is returned
    // rather than the buffer of the local QByteArray.
    return qstrdup(text.constData());
}

namespace {

// What a fresh driver hands over.
LineSettings driverDefaults()
{
    // These are 9600 baud, 8 data bits, no parity, 1 stop bit, no handshaking and 2048-byte
    // buffers. Each test starts from them and changes only the fields it checks.
    return {.speed = br9600,
            .dataBits = db8BITS,
            .stopBits = sb1BITS,
            .parity = ptNONE,
            .hwHandshaking = hhNONE,
            .swHandshaking = shNONE,
            .inBufSize = 2048,
            .outBufSize = 2048};
}

// The record for those defaults, written out field by field; each case
// below changes only what its setting should change.
WinLineRecord defaultRecord()
{
    WinLineRecord r;
    r.baudRate = 9600;
    // 0x11 is the flag word with no handshaking. The handshakes rows show that RTS/CTS adds
    // 0x2004, XON/XOFF adds 0x300, and both together give their OR, 0x2315.
    r.flags = 0x11;
    // 512 is the 2048-byte input buffer divided by 4. The bufferSizes rows show that xonLim
    // follows inBufSize alone, while xoffLim stays 1.
    r.xonLim = 512;
    r.xoffLim = 1;
    r.byteSize = 8;
    r.parity = 0;
    r.stopBits = 0;
    r.xonChar = 0x11;
    r.xoffChar = 0x13;
    r.errorChar = 0;
    r.eofChar = 0;
    r.evtChar = 0;
    // The queue sizes are the buffer sizes unchanged, widened to 32 bits.
    r.inQueueSize = 2048;
    r.outQueueSize = 2048;
    return r;
}

} // namespace

class TestWinLine : public QObject {
    Q_OBJECT

private slots:
    void deviceName_data();
    void deviceName();
    void handshakes_data();
    void handshakes();
    void frame_data();
    void frame();
    void bufferSizes_data();
    void bufferSizes();
    void speeds_data();
    void speeds();
    void openTroubles_data();
    void openTroubles();
};

void TestWinLine::deviceName_data()
{
    // The name is "COM" followed by the single byte '1' plus the index, with no decimal carry.
    // Index 9 gives ':', the byte after '9'. Index 206 gives 0x31 + 206 = 0xFF, and 207 wraps to
    // 0. Index 254 wraps to 0x2F, '/', and 255 wraps to 0x30, '0'.
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("first") << 0 << QByteArray("COM1");
    QTest::newRow("second") << 1 << QByteArray("COM2");
    QTest::newRow("ninth") << 8 << QByteArray("COM9");
    QTest::newRow("tenth names no port") << 9 << QByteArray("COM:");
    QTest::newRow("eleventh") << 10 << QByteArray("COM;");
    QTest::newRow("last before the zero") << 206 << QByteArray("COM\xFF");
    // fromStdString keeps embedded zeros, so this row holds only if the returned string stops
    // after the three letters when the computed byte is 0.
    QTest::newRow("zero character ends the name") << 207 << QByteArray("COM");
    QTest::newRow("after the zero") << 208 << QByteArray("COM\x01");
    QTest::newRow("slash") << 254 << QByteArray("COM/");
    QTest::newRow("wraps to zero digit") << 255 << QByteArray("COM0");
}

void TestWinLine::deviceName()
{
    QFETCH(int, index);
    QFETCH(QByteArray, name);
    QCOMPARE(QByteArray::fromStdString(winComDeviceName(std::uint8_t(index))), name);
}

void TestWinLine::handshakes_data()
{
    QTest::addColumn<bool>("rtsCts");
    QTest::addColumn<bool>("xonXoff");
    QTest::addColumn<uint>("flags");
    // The flag word for each pair of handshakes is compared whole. The four rows hold the sum
    // worked out at defaultRecord.
    QTest::newRow("none") << false << false << 0x11u;
    QTest::newRow("RTS/CTS") << true << false << 0x2015u;
    QTest::newRow("XON/XOFF") << false << true << 0x311u;
    QTest::newRow("both") << true << true << 0x2315u;
}

// Binary mode and DTR on always; parity checking, DSR flow control and
// sensitivity, continue-on-XOFF, error replacement, null stripping and
// abort-on-error never, whatever the handshakes.
void TestWinLine::handshakes()
{
    QFETCH(bool, rtsCts);
    QFETCH(bool, xonXoff);
    QFETCH(uint, flags);
    LineSettings line = driverDefaults();
    // Only the handshake fields change. byteSize, the limits, the characters and the queues must
    // still equal the defaults.
    line.hwHandshaking = rtsCts ? hhRTSCTS : hhNONE;
    line.swHandshaking = xonXoff ? shXONXOFF : shNONE;
    WinLineRecord expected = defaultRecord();
    expected.flags = flags;
    QCOMPARE(winLineRecordFor(line), expected);
}

void TestWinLine::frame_data()
{
    // byteSize is the count of data bits. The parity codes run 0 to 4 for none, odd, even, mark
    // and space. The stop codes are 0, 1 and 2 for 1, 1.5 and 2 stop bits.
    QTest::addColumn<TComPortDataBits>("dataBits");
    QTest::addColumn<TComPortParity>("parity");
    QTest::addColumn<TComPortStopBits>("stopBits");
    QTest::addColumn<int>("byteSize");
    QTest::addColumn<int>("parityCode");
    QTest::addColumn<int>("stopCode");
    QTest::newRow("5 data bits") << db5BITS << ptNONE << sb1BITS << 5 << 0 << 0;
    QTest::newRow("6 data bits") << db6BITS << ptNONE << sb1BITS << 6 << 0 << 0;
    QTest::newRow("7 data bits") << db7BITS << ptNONE << sb1BITS << 7 << 0 << 0;
    QTest::newRow("8 data bits") << db8BITS << ptNONE << sb1BITS << 8 << 0 << 0;
    QTest::newRow("odd parity") << db8BITS << ptODD << sb1BITS << 8 << 1 << 0;
    QTest::newRow("even parity") << db8BITS << ptEVEN << sb1BITS << 8 << 2 << 0;
    QTest::newRow("mark parity") << db8BITS << ptMARK << sb1BITS << 8 << 3 << 0;
    QTest::newRow("space parity") << db8BITS << ptSPACE << sb1BITS << 8 << 4 << 0;
    // 1.5 stop bits is checked together with 5 data bits.
    QTest::newRow("1.5 stop bits") << db5BITS << ptNONE << sb1HALFBITS << 5 << 0 << 1;
    QTest::newRow("2 stop bits") << db8BITS << ptNONE << sb2BITS << 8 << 0 << 2;
    QTest::newRow("7 even 2") << db7BITS << ptEVEN << sb2BITS << 7 << 2 << 2;
}

// A parity setting never turns on parity checking: the flag word stays.
void TestWinLine::frame()
{
    QFETCH(TComPortDataBits, dataBits);
    QFETCH(TComPortParity, parity);
    QFETCH(TComPortStopBits, stopBits);
    QFETCH(int, byteSize);
    QFETCH(int, parityCode);
    QFETCH(int, stopCode);
    LineSettings line = driverDefaults();
    line.dataBits = dataBits;
    line.parity = parity;
    line.stopBits = stopBits;
    WinLineRecord expected = defaultRecord();
    expected.byteSize = std::uint8_t(byteSize);
    expected.parity = std::uint8_t(parityCode);
    expected.stopBits = std::uint8_t(stopCode);
    QCOMPARE(winLineRecordFor(line), expected);
}

void TestWinLine::bufferSizes_data()
{
    QTest::addColumn<int>("inBufSize");
    QTest::addColumn<int>("outBufSize");
    QTest::addColumn<int>("xonLim");
    // xonLim is inBufSize / 4 rounded down. 3 gives 0, 4095 gives 1023 and 65535 gives 16383. A
    // large output buffer alone leaves it at 512.
    QTest::newRow("none") << 0 << 0 << 0;
    QTest::newRow("below four") << 3 << 2048 << 0;
    QTest::newRow("rounded down") << 4095 << 2048 << 1023;
    QTest::newRow("out only") << 2048 << 65535 << 512;
    QTest::newRow("largest") << 65535 << 65535 << 16383;
}

void TestWinLine::bufferSizes()
{
    QFETCH(int, inBufSize);
    QFETCH(int, outBufSize);
    QFETCH(int, xonLim);
    LineSettings line = driverDefaults();
    // Both sizes are 16-bit fields, so 65535 is the largest size that can be set.
    line.inBufSize = std::uint16_t(inBufSize);
    line.outBufSize = std::uint16_t(outBufSize);
    WinLineRecord expected = defaultRecord();
    expected.xonLim = std::uint16_t(xonLim);
    expected.inQueueSize = std::uint32_t(inBufSize);
    expected.outQueueSize = std::uint32_t(outBufSize);
    QCOMPARE(winLineRecordFor(line), expected);
}

void TestWinLine::speeds_data()
{
    QTest::addColumn<TComPortBaudRate>("speed");
    QTest::addColumn<uint>("baudRate");
    // The enum value is the position in this table: TComPortBaudRate(0) is 110 and
    // TComPortBaudRate(6) is 9600. addRow names each row after its rate.
    const uint table[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200};
    for (int i = 0; i < int(std::size(table)); ++i)
        QTest::addRow("%u", table[i]) << TComPortBaudRate(i) << table[i];
    // The setter takes any byte; QSerialPort is then given the fastest speed.
    QTest::newRow("past the table") << TComPortBaudRate(13) << 115200u;
    // The top byte maps to 115200 as well, like every value past 12 that is tested.
    QTest::newRow("last byte") << TComPortBaudRate(255) << 115200u;
}

void TestWinLine::speeds()
{
    QFETCH(TComPortBaudRate, speed);
    QFETCH(uint, baudRate);
    LineSettings line = driverDefaults();
    line.speed = speed;
    WinLineRecord expected = defaultRecord();
    expected.baudRate = baudRate;
    QCOMPARE(winLineRecordFor(line), expected);
}

// Wine never refuses a second exclusive open, so what Windows says of a
// port another program holds is checked here, by its code.
void TestWinLine::openTroubles_data()
{
    QTest::addColumn<quint32>("error");
    QTest::addColumn<int>("trouble");
    // The inputs are Windows error codes. 2 and 3 mean not found, 5 and 32 mean held by another
    // program, and the other codes tested, 123 and 21, fall under Other.
    QTest::newRow("no such port") << quint32(2) << int(WinOpenTrouble::NotFound);
    QTest::newRow("no such path") << quint32(3) << int(WinOpenTrouble::NotFound);
    QTest::newRow("held: access denied") << quint32(5) << int(WinOpenTrouble::InUse);
    QTest::newRow("held: sharing violation") << quint32(32) << int(WinOpenTrouble::InUse);
    QTest::newRow("bad name") << quint32(123) << int(WinOpenTrouble::Other);
    QTest::newRow("device not ready") << quint32(21) << int(WinOpenTrouble::Other);
}

void TestWinLine::openTroubles()
{
    QFETCH(quint32, error);
    QFETCH(int, trouble);
    // Both sides are compared as ints, so a failing row prints the two numbers.
    QCOMPARE(int(winOpenTrouble(error)), trouble);
}

QTEST_GUILESS_MAIN(TestWinLine)
#include "tst_winline.moc"
