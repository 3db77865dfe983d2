// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "LiveFeed.h"
#include "LiveModel.h"
#include "LiveScreen.h"
#include "LiveWindow.h"
#include "LogFollower.h"
#include "PollRig.h"
#include "TestEnv.h"
#include "format/WaveformLog.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>

#include <unistd.h>

namespace {

const std::uint32_t k2_5us = 0x3627C5ACu;

std::vector<std::int16_t> wave(int period, int amplitude)
{
    std::vector<std::int16_t> samples(4000);
    for (int i = 0; i < 4000; ++i)
        samples[std::size_t(i)] = std::int16_t((i / period) % 2 ? -amplitude : amplitude);
    return samples;
}

// A log of `count` waveform replies as the program writes them, taking turns
// between channel 1 and channel 2; the n-th block's amplitude is 100 + n.
QByteArray alternatingLog(int count, int first = 1)
{
    PollRig rig;
    for (int n = first; n < first + count; ++n) {
        const int channel = 2 - n % 2;
        rig.exchange(channel == 1 ? ":acq1:mem" : ":acq2:mem",
                     waveformBlock(k2_5us, std::uint8_t(channel), {0, 0, 0}, wave(100 + n, 100 + n)));
    }
    return rig.log.text;
}

std::vector<LoggedWaveform> blocksOf(const QByteArray& log)
{
    return readWaveformLog(log).waveforms;
}

int amplitudeOf(const LoggedWaveform& block)
{
    return block.samples.empty() ? 0 : block.samples.front();
}

// The amplitudes of the shown blocks, the one the view stands on first.
QList<int> shownAmplitudes(LiveModel& model)
{
    QList<int> amplitudes;
    for (const auto& block : model.shown())
        amplitudes << amplitudeOf(*block);
    return amplitudes;
}

QByteArray arrivedText(const QSignalSpy& spy)
{
    QByteArray text;
    for (const QList<QVariant>& call : spy)
        text += call.at(0).toByteArray();
    return text;
}

bool hasColour(const QImage& image, const QRect& area, const QColor& colour)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixelColor(x, y) == colour)
                return true;
        }
    }
    return false;
}

// Where a test writes the log a follower reads: a file that grows, or a pipe.
class LogWriter {
public:
    LogWriter(bool file, const QString& path)
        : m_path(path)
    {
        if (file) {
            m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            m_follower = std::make_unique<FileFollower>(path);
        } else {
            int fds[2] = {-1, -1};
            if (::pipe(fds) == 0) {
                m_readEnd = fds[0];
                m_fd = fds[1];
            }
            m_follower = std::make_unique<StreamFollower>(m_readEnd);
        }
    }
    ~LogWriter()
    {
        m_follower.reset();
        close();
        if (m_readEnd >= 0)
            ::close(m_readEnd);
    }

    LogFollower& follower() { return *m_follower; }
    bool write(QByteArrayView bytes)
    {
        return m_fd >= 0 && ::write(m_fd, bytes.data(), std::size_t(bytes.size())) == bytes.size();
    }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    QString m_path;
    int m_fd = -1;
    int m_readEnd = -1;
    std::unique_ptr<LogFollower> m_follower;
};

} // namespace

class TestLiveView : public QObject {
    Q_OBJECT

private slots:
    void modelKeepsABoundedNumber_data();
    void modelKeepsABoundedNumber();
    void modelStepsAndFollows();
    void modelKeepsItsPlaceOnRestart();
    void fileFollowerGrowsReplacesAndWaits();
    void streamFollowerReadsAsItComes();
    void screenShowsBothChannels();
    void feedSplitAnywhere_data();
    void feedSplitAnywhere();
    void feedReloadsAReplacedFile();
    void windowCountsStepsAndFollows();
    void windowSavesWhatIsShown();
    void commandLineWithoutADisplay_data();
    void commandLineWithoutADisplay();
};

void TestLiveView::modelKeepsABoundedNumber_data()
{
    QTest::addColumn<bool>("file");
    QTest::newRow("file: older ones read again") << true;
    QTest::newRow("stream: older ones dropped") << false;
}

void TestLiveView::modelKeepsABoundedNumber()
{
    QFETCH(bool, file);
    const QByteArray log = alternatingLog(30);
    std::vector<LoggedWaveform> blocks = blocksOf(log);
    QCOMPARE(int(blocks.size()), 30);
    LiveModel model(8);
    int reread = 0;
    if (file) {
        // The offset stands for the block's place in the file; here its index.
        model.setOlderReader([&](qint64 offset) -> std::optional<LoggedWaveform> {
            ++reread;
            return blocksOf(log)[std::size_t(offset)];
        });
    }
    for (std::size_t i = 0; i < blocks.size(); ++i)
        model.add(blocks[i], qint64(i));

    QCOMPARE(model.blocksRead(), 30);
    QCOMPARE(model.decodedCount(), 8);
    QCOMPARE(model.blocksDropped(), file ? 0 : 22);
    // The newest block, then the newest of the other channel.
    QCOMPARE(shownAmplitudes(model), (QList<int>{130, 129}));

    // Back past the kept ones: a file reads them again, a stream stops.
    for (int i = 0; i < 20; ++i)
        model.stepBack();
    QCOMPARE(model.following(), false);
    if (file) {
        QCOMPARE(model.position(), 9);
        QCOMPARE(shownAmplitudes(model), (QList<int>{110, 109}));
        QVERIFY(reread >= 2);
    } else {
        QCOMPARE(model.position(), 22);
        // Block 22's partner of the other channel is gone.
        QCOMPARE(shownAmplitudes(model), (QList<int>{123}));
        QCOMPARE(reread, 0);
    }
}

void TestLiveView::modelStepsAndFollows()
{
    LiveModel model;
    QCOMPARE(model.shown().size(), std::size_t(0));
    const std::vector<LoggedWaveform> blocks = blocksOf(alternatingLog(6));
    for (int i = 0; i < 4; ++i)
        model.add(blocks[std::size_t(i)], i);
    QCOMPARE(shownAmplitudes(model), (QList<int>{104, 103}));

    model.stepBack();
    model.stepBack();
    QCOMPARE(shownAmplitudes(model), (QList<int>{102, 101}));
    model.stepBack();
    model.stepBack();  // stays on the first
    QCOMPARE(shownAmplitudes(model), (QList<int>{101}));
    model.stepForward();
    QCOMPARE(shownAmplitudes(model), (QList<int>{102, 101}));

    // A block that arrives while the view stands back leaves it there.
    model.add(blocks[4], 4);
    QCOMPARE(model.position(), 1);
    model.follow();
    QCOMPARE(shownAmplitudes(model), (QList<int>{105, 104}));
    model.add(blocks[5], 5);
    QCOMPARE(shownAmplitudes(model), (QList<int>{106, 105}));
}

void TestLiveView::modelKeepsItsPlaceOnRestart()
{
    LiveModel model;
    const std::vector<LoggedWaveform> blocks = blocksOf(alternatingLog(5));
    for (int i = 0; i < 5; ++i)
        model.add(blocks[std::size_t(i)], i);
    model.stepBack();
    model.stepBack();
    QCOMPARE(model.shown().front()->number, 3);

    // The same log again, one block longer: the view stays on block 3.
    model.restart();
    QCOMPARE(model.blocksRead(), 0);
    const std::vector<LoggedWaveform> longer = blocksOf(alternatingLog(6));
    for (int i = 0; i < 6; ++i)
        model.add(longer[std::size_t(i)], i);
    QCOMPARE(model.shown().front()->number, 3);
    QCOMPARE(model.following(), false);

    // A log without that block: the newest, still stepped back.
    model.restart();
    model.add(longer[0], 0);
    model.add(longer[1], 1);
    QCOMPARE(model.shown().front()->number, 2);

    // A view that follows goes on following.
    model.follow();
    model.restart();
    for (int i = 0; i < 6; ++i)
        model.add(longer[std::size_t(i)], i);
    QCOMPARE(model.shown().front()->number, 6);
    QVERIFY(model.following());
}

void TestLiveView::fileFollowerGrowsReplacesAndWaits()
{
    TestEnv env;
    const QString path = QDir(env.workDir()).filePath("scope.csv");
    FileFollower follower(path);
    QSignalSpy arrived(&follower, &LogFollower::arrived);
    QSignalSpy restarted(&follower, &LogFollower::restarted);
    QSignalSpy state(&follower, &LogFollower::stateChanged);
    QCOMPARE(follower.sourceName(), QStringLiteral("scope.csv"));

    // Not there yet: the follower waits for it.
    follower.start();
    QCOMPARE(state.size(), 1);
    QVERIFY(state.last().at(0).toString().contains("waiting for"));

    // It appears, then grows in pieces: only the new bytes arrive.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    QVERIFY(file.write("first ") == 6);
    QTRY_COMPARE(arrivedText(arrived), QByteArray("first "));
    QCOMPARE(state.last().at(0).toString(), QString());
    QVERIFY(file.write("second\n") == 7);
    QTRY_COMPARE(arrivedText(arrived), QByteArray("first second\n"));
    QCOMPARE(restarted.size(), 0);

    // A new file renamed into place, as a save does: it starts over.
    const QString fresh = path + ".new";
    QVERIFY(writeFileBytes(fresh, "replaced\n"));
    arrived.clear();
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(fresh, path));
    QTRY_COMPARE(arrivedText(arrived), QByteArray("replaced\n"));
    QVERIFY(restarted.size() >= 1);

    // And it still follows the new file's growth.
    QFile again(path);
    QVERIFY(again.open(QIODevice::Append | QIODevice::Unbuffered));
    QVERIFY(again.write("more\n") == 5);
    QTRY_COMPARE(arrivedText(arrived).right(5), QByteArray("more\n"));

    // Gone: said, and waited for.
    QVERIFY(QFile::remove(path));
    QTRY_VERIFY(state.last().at(0).toString().contains("is gone; waiting for it to come back"));
    arrived.clear();
    const int restarts = int(restarted.size());
    QVERIFY(writeFileBytes(path, "back\n"));
    QTRY_COMPARE(arrivedText(arrived), QByteArray("back\n"));
    QVERIFY(int(restarted.size()) > restarts);
    QCOMPARE(state.last().at(0).toString(), QString());

    // Cut in place: it starts over too.
    arrived.clear();
    QVERIFY(writeFileBytes(path, "cut\n"));
    QTRY_COMPARE(arrivedText(arrived), QByteArray("cut\n"));
}

void TestLiveView::streamFollowerReadsAsItComes()
{
    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    {
        StreamFollower follower(fds[0]);
        QCOMPARE(follower.sourceName(), QStringLiteral("standard input"));
        QSignalSpy arrived(&follower, &LogFollower::arrived);
        QSignalSpy ended(&follower, &LogFollower::ended);
        follower.start();
        QCOMPARE(::write(fds[1], "par", 3), 3);
        QTRY_COMPARE(arrivedText(arrived), QByteArray("par"));
        QCOMPARE(::write(fds[1], "tial\n", 5), 5);
        QTRY_COMPARE(arrivedText(arrived), QByteArray("partial\n"));
        QCOMPARE(ended.size(), 0);
        ::close(fds[1]);
        QTRY_COMPARE(ended.size(), 1);
    }
    ::close(fds[0]);
}

void TestLiveView::screenShowsBothChannels()
{
    LiveModel model;
    const std::vector<LoggedWaveform> blocks = blocksOf(alternatingLog(2));
    LiveScreen screen(model);
    screen.resize(800, 500);
    const QRect area = ScopeScreen::plotArea(screen.rect()).adjusted(2, 2, -2, -2);
    QImage image = screen.grab().toImage();
    QVERIFY(!hasColour(image, area, ScopeScreen::channelColour(1)));

    model.add(blocks[0], 0);
    image = screen.grab().toImage();
    QVERIFY(hasColour(image, area, ScopeScreen::channelColour(1)));
    QVERIFY(!hasColour(image, area, ScopeScreen::channelColour(2)));
    model.add(blocks[1], 1);
    image = screen.grab().toImage();
    QVERIFY(hasColour(image, area, ScopeScreen::channelColour(1)));
    QVERIFY(hasColour(image, area, ScopeScreen::channelColour(2)));
}

void TestLiveView::feedSplitAnywhere_data()
{
    QTest::addColumn<bool>("file");
    QTest::addColumn<QByteArray>("splitAt");  // the text before which the awkward bytes lie
    QTest::addColumn<int>("offsetInto");      // how far into that text the split falls
    for (const bool file : {true, false}) {
        const char* source = file ? "file" : "stream";
        QTest::addRow("%s: inside a sample line", source) << file << QByteArray(" 1234,") << 3;
        QTest::addRow("%s: between the header and the data", source) << file << QByteArray("\r\n 0,") << 1;
        QTest::addRow("%s: inside the header", source) << file << QByteArray(" ch: 2 ") << 2;
        QTest::addRow("%s: inside the last sample line", source) << file << QByteArray(" 3999,") << 4;
    }
}

void TestLiveView::feedSplitAnywhere()
{
    QFETCH(bool, file);
    QFETCH(QByteArray, splitAt);
    QFETCH(int, offsetInto);
    TestEnv env;
    const QByteArray log = alternatingLog(3);
    // The second block's text: the split falls there, byte by byte around it.
    const qsizetype secondHeader = log.indexOf("# ", log.indexOf("# ") + 1);
    const qsizetype split = log.indexOf(splitAt, secondHeader - 2) + offsetInto;
    const qsizetype thirdStart = log.lastIndexOf("Polled At:");
    QVERIFY(split > secondHeader - 4 && split < thirdStart);

    LogWriter writer(file, QDir(env.workDir()).filePath("scope.csv"));
    LiveModel model(2);
    LiveFeed feed(writer.follower(), model);
    QSignalSpy warned(&feed, &LiveFeed::warned);
    QSignalSpy arrived(&writer.follower(), &LogFollower::arrived);
    writer.follower().start();
    qsizetype written = 0;
    auto writeUpTo = [&](qsizetype end, bool byteByByte) {
        while (written < end) {
            // Pieces a pipe takes whole while nobody reads it.
            const qsizetype piece = byteByByte ? 1 : std::min<qsizetype>(end - written, 4096);
            if (!writer.write(QByteArrayView(log).sliced(written, piece)))
                return false;
            written += piece;
            if (!QTest::qWaitFor([&] { return arrivedText(arrived).size() == written; }))
                return false;
        }
        return true;
    };

    QVERIFY(writeUpTo(split - 10, false));
    QCOMPARE(model.blocksRead(), 1);
    QVERIFY(writeUpTo(split + 3, true));
    QCOMPARE(model.blocksRead(), 1);
    // The block is there as soon as its last line is, before the next begins.
    QVERIFY(writeUpTo(thirdStart, false));
    QCOMPARE(model.blocksRead(), 2);
    QCOMPARE(shownAmplitudes(model), (QList<int>{102, 101}));
    QVERIFY(writeUpTo(log.size(), false));
    QCOMPARE(model.blocksRead(), 3);
    // Newest per channel, and no more kept than asked.
    QCOMPARE(shownAmplitudes(model), (QList<int>{103, 102}));
    QCOMPARE(model.decodedCount(), 2);
    QCOMPARE(warned.size(), 0);
}

void TestLiveView::feedReloadsAReplacedFile()
{
    TestEnv env;
    const QString path = QDir(env.workDir()).filePath("scope.csv");
    QVERIFY(writeFileBytes(path, alternatingLog(4)));
    FileFollower follower(path);
    LiveModel model(2);
    LiveFeed feed(follower, model);
    QSignalSpy warned(&feed, &LiveFeed::warned);
    follower.start();
    QCOMPARE(model.blocksRead(), 4);
    // Back to block 1, which is no longer kept decoded: read again from the file.
    for (int i = 0; i < 3; ++i)
        model.stepBack();
    QCOMPARE(shownAmplitudes(model), (QList<int>{101}));
    QCOMPARE(model.shown().front()->number, 1);
    QCOMPARE(model.shown().front()->command, QByteArray(":acq1:mem"));
    model.stepForward();

    // Saved again with more blocks and a damaged one: reloaded, the view
    // stays on block 2, and the damaged block is named.
    QByteArray replaced = alternatingLog(6);
    const qsizetype fifth = replaced.indexOf(" 7,105", replaced.indexOf("# ", replaced.lastIndexOf(":acq1:mem")));
    replaced.replace(fifth, 6, " 7,1x5");
    QVERIFY(writeFileBytes(path + ".new", replaced));
    QVERIFY(::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()) == 0);
    QTRY_COMPARE(model.blocksRead(), 5);
    QCOMPARE(model.shown().front()->number, 2);
    QCOMPARE(warned.size(), 1);
    QVERIFY2(warned.at(0).at(0).toString().startsWith(path + ", line "), qPrintable(warned.at(0).at(0).toString()));
    QVERIFY(warned.at(0).at(0).toString().endsWith("; block 5 skipped"));
    model.follow();
    QCOMPARE(model.shown().front()->number, 6);
}

// A live view on a pipe the test writes into.
struct WindowRig {
    WindowRig()
    {
        int fds[2] = {-1, -1};
        if (::pipe(fds) == 0) {
            readEnd = fds[0];
            writeEnd = fds[1];
        }
        window = std::make_unique<LiveWindow>(std::make_unique<StreamFollower>(readEnd));
        window->resize(900, 560);
        window->show();
        window->start();
    }
    ~WindowRig()
    {
        window.reset();
        ::close(readEnd);
        if (writeEnd >= 0)
            ::close(writeEnd);
    }
    // Writes all of `bytes`, letting the window read while the pipe is full.
    bool write(const QByteArray& bytes)
    {
        ::fcntl(writeEnd, F_SETFL, ::fcntl(writeEnd, F_GETFL) | O_NONBLOCK);
        qsizetype done = 0;
        return QTest::qWaitFor(
            [&] {
                while (done < bytes.size()) {
                    const ssize_t n = ::write(writeEnd, bytes.data() + done, std::size_t(bytes.size() - done));
                    if (n <= 0)
                        return false;
                    done += n;
                }
                return true;
            },
            20000);
    }

    int readEnd = -1;
    int writeEnd = -1;
    std::unique_ptr<LiveWindow> window;
};

void TestLiveView::windowCountsStepsAndFollows()
{
    TestEnv env;
    WindowRig rig;
    LiveWindow& window = *rig.window;
    QCOMPARE(window.windowTitle(), QStringLiteral("velmorit-plot \u2014 standard input \u2014 0 blocks"));
    const QByteArray log = alternatingLog(3);
    const qsizetype third = log.lastIndexOf("Polled At:");
    QVERIFY(rig.write(log.left(third)));
    QTRY_COMPARE(window.windowTitle(), QStringLiteral("velmorit-plot \u2014 standard input \u2014 2 blocks"));
    QVERIFY(window.statusText().contains("block 2   "));
    QVERIFY(window.statusText().contains("4000 of 4000 samples   2 blocks read   following"));

    const QRect area = ScopeScreen::plotArea(window.screen().rect()).adjusted(2, 2, -2, -2);
    QImage image = window.grab().toImage();
    QVERIFY(hasColour(image, area, ScopeScreen::channelColour(1)));
    QVERIFY(hasColour(image, area, ScopeScreen::channelColour(2)));

    // Left steps back, to block 1 and channel 1 alone; a new block leaves
    // the view there; End follows the newest again.
    QTest::keyClick(&window.screen(), Qt::Key_Left);
    QVERIFY(window.statusText().startsWith("block 1   "));
    QVERIFY(window.statusText().contains("stepped back (End follows)"));
    image = window.grab().toImage();
    QVERIFY(hasColour(image, area, ScopeScreen::channelColour(1)));
    QVERIFY(!hasColour(image, area, ScopeScreen::channelColour(2)));
    QVERIFY(rig.write(log.mid(third)));
    QTRY_COMPARE(window.windowTitle(), QStringLiteral("velmorit-plot \u2014 standard input \u2014 3 blocks"));
    QVERIFY(window.statusText().startsWith("block 1   "));
    QTest::keyClick(&window.screen(), Qt::Key_Right);
    QVERIFY(window.statusText().startsWith("block 2   "));
    QTest::keyClick(&window.screen(), Qt::Key_End);
    QVERIFY(window.statusText().startsWith("block 3   "));
    QVERIFY(window.statusText().contains("following"));
    image = window.grab().toImage();
    QVERIFY(hasColour(image, area, ScopeScreen::channelColour(2)));

    // The end of the stream is said; Ctrl+Q closes.
    ::close(rig.writeEnd);
    rig.writeEnd = -1;
    QTRY_VERIFY(window.statusText().contains("end of standard input"));
    QTest::keyClick(&window.screen(), Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!window.isVisible());
}

void TestLiveView::windowSavesWhatIsShown()
{
    TestEnv env;
    WindowRig rig;
    LiveWindow& window = *rig.window;
    QVERIFY(rig.write(alternatingLog(3)));
    QTRY_COMPARE(window.model().blocksRead(), 3);
    QStringList asked;
    QString answer;
    window.setSaveChooser([&](const QString&, const QString& proposed, const QString&) {
        asked << proposed;
        return answer;
    });

    // Ctrl+S: the screen as shown, both channels, at the screen's size.
    answer = QDir(env.workDir()).filePath("shown.png");
    QTest::keyClick(&window.screen(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(asked, QStringList{"waveforms.png"});
    const QImage saved(answer);
    QCOMPARE(saved.size(), window.screen().size());
    const QRect area = ScopeScreen::plotArea(saved.rect()).adjusted(2, 2, -2, -2);
    QVERIFY(hasColour(saved, area, ScopeScreen::channelColour(1)));
    QVERIFY(hasColour(saved, area, ScopeScreen::channelColour(2)));
    QVERIFY(window.statusText().contains("saved " + answer));

    // Ctrl+E: the two shown blocks as the batch table writes them.
    answer = QDir(env.workDir()).filePath("shown.csv");
    QTest::keyClick(&window.screen(), Qt::Key_E, Qt::ControlModifier);
    const QByteArray table = readFileBytes(answer);
    const QByteArray header = table.left(table.indexOf("\r\n"));
    QCOMPARE(header.count("block 3 :acq1:mem channel 1"), 2);
    QCOMPARE(header.count("block 2 :acq2:mem channel 2"), 2);
    QCOMPARE(table.count("\r\n"), 4001);

    // Cancelled: nothing written. A folder that is not there: said.
    answer.clear();
    QTest::keyClick(&window.screen(), Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(asked.size(), 3);
    QCOMPARE(window.saveTable(QDir(env.workDir()).filePath("missing/t.csv")).isEmpty(), false);
    QVERIFY(window.statusText().contains("cannot write"));
}

void TestLiveView::commandLineWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");  // on standard output or error
    QTest::newRow("batch picture") << QStringList{"scope.csv", "-o", "w.png"} << 0 << "w.png: 2 waveforms";
    QTest::newRow("help names --show") << QStringList{"--show", "--help"} << 0 << "--show";
    QTest::newRow("--show with -o") << QStringList{"--show", "-o", "w.png"} << 1 << "--show draws on the screen; --output is for files";
    QTest::newRow("--show with --blocks") << QStringList{"--show", "--blocks", "1"} << 1 << "--blocks is for files";
    QTest::newRow("--show with --spectrum") << QStringList{"--show", "--spectrum"} << 1 << "--spectrum is for files";
    QTest::newRow("--show with no display") << QStringList{"--show"} << 1 << "--show needs a display";
}

void TestLiveView::commandLineWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    // No display and no platform chosen: the batch paths and the usage
    // errors must work as they did before the live view.
    TestEnv env;
    QVERIFY(writeFileBytes(QDir(env.workDir()).filePath("scope.csv"), alternatingLog(2)));
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(name);
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    QProcess plot;
    plot.setProcessEnvironment(environment);
    plot.setWorkingDirectory(env.workDir());
    plot.start(QStringLiteral(VELMORIT_PLOT_BINARY), arguments);
    QVERIFY(plot.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(plot.readAllStandardOutput() + plot.readAllStandardError());
    QCOMPARE(plot.exitStatus(), QProcess::NormalExit);
    QVERIFY2(output.contains(said), qPrintable(output));
    QCOMPARE(plot.exitCode(), exitCode);
}

QTEST_MAIN(TestLiveView)
#include "tst_liveview.moc"
