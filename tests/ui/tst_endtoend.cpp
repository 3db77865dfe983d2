// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "FormRig.h"
#include "sim/Instrument.h"
#include "tests/sim/SimProcess.h"
#include "tests/support/PollRig.h"
#include "ui/CommandCombo.h"

#include <QPushButton>

namespace {

// The 4000 samples logged after the last reply to the waveform command
// `command`.
std::vector<std::int16_t> loggedSamples(const QList<QByteArray>& lines, const QByteArray& command)
{
    // Finds the last line equal to the command, skips to the line starting " 0,", then reads
    // "index,value" lines; returns empty when the command was never logged.
    std::vector<std::int16_t> samples;
    const qsizetype at = lines.lastIndexOf(command);
    if (at < 0)
        return samples;
    // After the command's banner and header lines, from sample 0 on.
    qsizetype first = at + 1;
    // When no " 0," line follows, first reaches the end and the loop below adds nothing.
    while (first < lines.size() && !lines[first].startsWith(" 0,"))
        ++first;
    for (qsizetype i = first; i < lines.size() && lines[i].startsWith(' '); ++i) {
        const QList<QByteArray> fields = lines[i].trimmed().split(',');
        // " 5,-12" is accepted only as the sixth sample (five already read); a line with another
        // index, or without exactly one comma, ends the block, so a later block is never mixed in.
        if (fields.size() != 2 || fields[0].toInt() != int(samples.size()))
            break;
        samples.push_back(std::int16_t(fields[1].toInt()));
    }
    return samples;
}

// Unlike FakeLog::lines, a trailing empty piece is kept; only one '\r' per line is removed.
QList<QByteArray> linesOf(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    for (const QByteArray& line : bytes.split('\n'))
        lines << (line.endsWith('\r') ? line.chopped(1) : line);
    return lines;
}

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void sessionAgainstTheSimulator();
    void waveformInTwoBursts();
};

void TestEndToEnd::sessionAgainstTheSimulator()
{
    SimProcess sim;
    QVERIFY(!sim.device().isEmpty());
    FormRig rig(FormStart{.com1 = sim.device()});
    QVERIFY(rig.show());
    TForm1& form = *rig.form;
    const FakeErrors& errors = rig.errors;

    auto* combo = form.findChild<CommandCombo*>("ComboBox1");
    auto* step = form.findChild<QPushButton*>("Button2");
    // The loop checks the current command before each click, so each click of Button2 must both
    // send that command and move the list on to the next.
    combo->setCurrentIndex(0);
    QCOMPARE(combo->currentText(), "*idn?");

    const QList<QByteArray> commands = {"*idn?", "*lrn?", ":acq1:mem", ":acq2:mem"};
    for (const QByteArray& command : commands) {
        // The simulator's own reply length is what the capture's byte count must reach before the
        // exchange counts as complete.
        const qsizetype replySize = qsizetype(sim::replyTo(command.toStdString())->size());
        QCOMPARE(combo->currentText().toLatin1(), command);
        // Log size before the click: only growth past it shows that this reply, not an earlier
        // one, was logged.
        const qsizetype before = form.log().logText().size();
        QTest::mouseClick(step, Qt::LeftButton);
        // Complete: every byte in, the quiet period over, the reply logged.
        QTRY_VERIFY_WITH_TIMEOUT(form.session().captureForTests().rxCount == replySize && form.session().captureForTests().quietTicks == 0
                                     && form.log().logText().size() > before,
                                 10000);
    }
    // Saving writes scope.csv into the rig's scratch working folder, which is why the relative
    // name below finds it and it must match the log byte for byte.
    QTest::mouseClick(form.findChild<QPushButton*>("save"), Qt::LeftButton);
    QCOMPARE(errors.messages, QStringList());

    const QByteArray bytes = readFileBytes("scope.csv");
    QCOMPARE(bytes, form.log().logText());
    const QList<QByteArray> trimmed = linesOf(bytes);

    const qsizetype idn = trimmed.indexOf("*idn?");
    QVERIFY(idn >= 0);
    // The reply is trimmed because linesOf strips only the '\r', not other surrounding whitespace.
    QCOMPARE(trimmed[idn + 1], QByteArray::fromStdString(*sim::replyTo("*idn?")).trimmed());
    QVERIFY(trimmed.contains(":TIMebase:SCALe 1.000E-03;"));
    QCOMPARE(loggedSamples(trimmed, ":acq1:mem"), sim::channelSamples(1));
    QCOMPARE(loggedSamples(trimmed, ":acq2:mem"), sim::channelSamples(2));
    // The header line reads the first and last samples low byte first.
    const std::vector<std::int16_t> channel2 = sim::channelSamples(2);
    // The last sample is index 3999 of the 4000 in the block.
    QVERIFY(trimmed.contains("# 48008 dt:  2.49999993684469E-0006 ch: 2 8015 " + QByteArray::number(lowByteFirst(channel2[0]))
                             + ' ' + QByteArray::number(lowByteFirst(channel2[3999]))));
}

void TestEndToEnd::waveformInTwoBursts()
{
    // The simulator stalls half-way through every reply for longer than
    // the quiet period.
    SimProcess sim({"--reply-gap", "500"});
    QVERIFY(!sim.device().isEmpty());
    FormRig rig(FormStart{.com1 = sim.device()});
    QVERIFY(rig.show());
    TForm1& form = *rig.form;
    const FakeErrors& errors = rig.errors;

    auto* combo = form.findChild<CommandCombo*>("ComboBox1");
    combo->setCurrentIndex(2);
    QCOMPARE(combo->currentText(), ":acq1:mem");
    QTest::mouseClick(form.findChild<QPushButton*>("Button2"), Qt::LeftButton);
    // One "Polled At:" stamp does not count as a completion, so two completions means three stamps
    // in the log.
    auto completions = [&form] { return form.log().logText().count("Polled At:") - 1; };
    QTRY_VERIFY_WITH_TIMEOUT(completions() == 2 && form.session().captureForTests().quietTicks == 0, 10000);

    // The first half logged as a block of its own, then the whole block
    // with every sample as the instrument sent it.
    const QList<QByteArray> lines = linesOf(form.log().logText());
    // The command appears once for each block; loggedSamples reads the later one, the whole block.
    QCOMPARE(lines.count(":acq1:mem"), 2);
    QCOMPARE(loggedSamples(lines, ":acq1:mem"), sim::channelSamples(1));
    // The half block's header takes its last sample as 0, read low byte first.
    QVERIFY(lines.contains("# 48008 dt:  2.49999993684469E-0006 ch: 1 4007 " + QByteArray::number(lowByteFirst(sim::channelSamples(1)[0]))
                           + ' ' + QByteArray::number(lowByteFirst(0))));
    QCOMPARE(errors.messages, QStringList());
}

// QTEST_MAIN makes the application object the window and its widgets need before the tests run.
QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
