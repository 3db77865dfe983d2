// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "FormRig.h"
#include "format/LogForms.h"
#include "poll/files/SettingsStore.h"
#include "tests/support/FileAccess.h"
#include "tests/support/PollRig.h"
#include "ui/CaptionLabel.h"
#include "ui/CommandCombo.h"
#include "ui/ShapeIndicator.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <cmath>
#include <functional>

namespace {

// Every line of the log ends in CR LF, so each expected text below is built with this rather than
// a bare line feed.
const QByteArray kCrLf = "\r\n";
// The block that opens a fresh log: a line of 28 '=', the stamp line, and another 28 '=' line.
// wholeSession expects the saved file to start with exactly this after its reconnect.
const QByteArray kHeader = QByteArray(28, '=') + kCrLf + kFormStamp + kCrLf + QByteArray(28, '=') + kCrLf;

// The block put before each logged reply: a longer rule of 51 '=', then the stamp, then a rule of
// 28 '='. A file holding one reply therefore starts with this, as in everyByteValueIsSaved.
QByteArray replyHead()
{
    return QByteArray(51, '=') + kCrLf + kFormStamp + kCrLf + QByteArray(28, '=') + kCrLf;
}

// Picks the text a user would read off the widget by trying each widget class in turn. It returns
// an empty string for any other kind, which is what the Shape1 row of controls_data expects. A
// caption or log is read as Latin-1 bytes, one character per byte.
QString shownText(const QWidget* widget)
{
    if (auto* label = qobject_cast<const CaptionLabel*>(widget))
        return QString::fromLatin1(label->caption());
    if (auto* button = qobject_cast<const QPushButton*>(widget))
        return button->text();
    if (auto* combo = qobject_cast<const CommandCombo*>(widget))
        return combo->currentText();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    if (auto* memo = qobject_cast<const LogMemo*>(widget))
        return QString::fromLatin1(memo->logText());
    return QString();
}

// Runs `check` on the modal box the window is about to show, then closes it.
void answerNextBox(std::function<void(QMessageBox*)> check)
{
    // The timer is parented to the application rather than to the window, and fires every 10 ms.
    // The box's exec() runs its own event loop, so this timeout still fires while the click that
    // opened the box has not returned.
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, check] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopping before `check` runs matters because a QTRY inside `check` spins the event loop.
        // Without it, the next timeout would find the same box and run `check` again, nested
        // inside itself.
        poll->stop();
        poll->deleteLater();
        check(box);
        // Pressing Ok ends the box's modal loop, so the mouse click that raised the box returns to
        // the test.
        box->button(QMessageBox::Ok)->click();
    });
    poll->start();
}

} // namespace

// Each slot builds its own FormRig, so no window, port or settings carry over from one test to the
// next.
class TestForm : public QObject {
    Q_OBJECT

private slots:
    void window();
    void controls_data();
    void controls();
    void tabOrder();
    void startupState();
    void storedPortAgainstTheDesignText_data();
    void storedPortAgainstTheDesignText();
    void stepSendsAndAdvances();
    void leavingTheListSends();
    void doubleClickSends();
    void openingTheListRestoresTheItem();
    void failedListLoadSelectsNothing();
    void longItemIsShownAndSentWhole();
    void typingAnItemsTextSelectsNothing();
    void saveTwiceOverwrites();
    void saveRightAfterStartWithoutAPort();
    void saveOntoAFolderFails();
    void saveOverAWritableFileInAReadOnlyFolder();
    void everyByteValueIsSaved();
    void errorBoxWhileCaptureGoesOn();
    void memoSize_data();
    void memoSize();
    void wholeSession();
    void quietLineRepaintsNothing();
    void closingClosesThePort();
};

void TestForm::window()
{
    FormRig rig;
    QVERIFY(rig.show());
    QCOMPARE(rig.form->objectName(), "Form1");
    QCOMPARE(rig.form->windowTitle(), "Velmorit - sends commands and captures output");
    // QTRY because the window system may apply the size after show() returns. The window's
    // position is then checked against the design corner.
    QTRY_COMPARE(rig.form->frameGeometry().size(), QSize(465, 392));
    QCOMPARE(rig.form->frameGeometry().topLeft(), QPoint(795, 120));
    QVERIFY(!rig.form->windowIcon().isNull());
    // The fonts drawn, not the ones asked for: the named fonts or fonts
    // close to their metrics, not whatever the font system falls back to.
    const QString drawn = QFontInfo(rig.form->font()).family();
    QVERIFY2(QStringList({"MS Sans Serif", "Tahoma", "Arial", "Liberation Sans"}).contains(drawn), qPrintable(drawn));
    QCOMPARE(QFontInfo(rig.form->font()).pixelSize(), 11);
    const QFontInfo log(rig.child<LogMemo>("Memo1")->font());
    QVERIFY2(QStringList({"Lucida Console", "Courier New", "Liberation Mono"}).contains(log.family()),
             qPrintable(log.family()));
    QVERIFY(log.fixedPitch());
    QCOMPARE(log.pixelSize(), 11);
    QCOMPARE(rig.form->backgroundRole(), QPalette::Button);
}

// One row per control: its object name, a class it must inherit, its design geometry and the text
// it shows. The Label2 and Label3 texts are those of a window started without a port; startupState
// shows the texts once a port is connected.
void TestForm::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    // Labels size themselves, so only their corner is fixed.
    QTest::newRow("Label1") << "Label1" << "QLabel" << QRect(8, 8, -1, -1) << "Com Port";
    QTest::newRow("Edit1") << "Edit1" << "QLineEdit" << QRect(56, 8, 33, 21) << "1";
    QTest::newRow("Button1") << "Button1" << "QPushButton" << QRect(96, 8, 41, 25) << "set";
    QTest::newRow("Label6") << "Label6" << "QLabel" << QRect(144, 8, -1, -1) << "Single step through the scope commands";
    QTest::newRow("Shape1") << "Shape1" << "ShapeIndicator" << QRect(400, 0, 25, 25) << "";
    QTest::newRow("Label7") << "Label7" << "QLabel" << QRect(8, 48, -1, -1) << "loaded from: 'scopeCmdLst.txt'";
    QTest::newRow("ComboBox1") << "ComboBox1" << "QComboBox" << QRect(8, 64, 177, 21) << "*lrn?";
    QTest::newRow("Button2") << "Button2" << "QPushButton" << QRect(192, 64, 41, 25) << "step..";
    QTest::newRow("save") << "save" << "QPushButton" << QRect(240, 64, 137, 25) << "save to 'scope.csv'";
    QTest::newRow("Label2") << "Label2" << "QLabel" << QRect(8, 96, -1, -1) << "failed to connect";
    QTest::newRow("Label3") << "Label3" << "QLabel" << QRect(8, 112, -1, -1)
                            << "ports: " + QString("_,").repeated(21);
    QTest::newRow("Label4") << "Label4" << "QLabel" << QRect(8, 128, -1, -1) << "Label4";
    QTest::newRow("Button3") << "Button3" << "QPushButton" << QRect(320, 160, 75, 25) << "memoSize";
    QTest::newRow("Label5") << "Label5" << "QLabel" << QRect(8, 168, -1, -1)
                            << "connects to CommPort, polls device, appends to memo to log.txt.  ";
    QTest::newRow("Memo1") << "Memo1" << "QPlainTextEdit" << QRect(16, 192, 425, 153) << "";
}

void TestForm::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    FormRig rig(false);
    QVERIFY(rig.show());
    QWidget* widget = rig.child(name.toLatin1().constData());
    QVERIFY(widget);
    // inherits() also accepts subclasses, so a row's kind may name a base class of the actual
    // widget.
    QVERIFY2(widget->inherits(kind.toLatin1().constData()), widget->metaObject()->className());
    QVERIFY(widget->isVisible());
    QCOMPARE(widget->pos(), geometry.topLeft());
    // A row built as QRect(x, y, -1, -1) has a width of -1, which means only the corner is fixed
    // and the size must equal the label's own size hint.
    if (geometry.width() < 0)
        QCOMPARE(widget->size(), widget->sizeHint());
    else
        QCOMPARE(widget->size(), geometry.size());
    QCOMPARE(shownText(widget), text);
}

// Walks the focus chain once around, starting and ending at Memo1, and keeps only named, visible,
// tab-focusable widgets of the form. Unnamed inner widgets, such as a combo's line edit, drop out
// of the list.
void TestForm::tabOrder()
{
    FormRig rig;
    QVERIFY(rig.show());
    QStringList order;
    QWidget* start = rig.child("Memo1");
    QWidget* at = start;
    do {
        if (at->focusPolicy() & Qt::TabFocus && at->isVisible() && at->window() == rig.form.get()
            && !at->objectName().isEmpty())
            order << at->objectName();
        at = at->nextInFocusChain();
    } while (at != start);
    QCOMPARE(order, (QStringList{"Memo1", "Edit1", "Button1", "Button2", "ComboBox1", "save", "Button3"}));
    // Focus must also start on Memo1, the first entry of the tab order.
    QTRY_COMPARE(QApplication::focusWidget(), start);
}

void TestForm::startupState()
{
    FormRig rig;
    QVERIFY(rig.show());
    // The probe's line feed, and the settings kept.
    QCOMPARE(rig.com1.readAvailable(), QByteArray("\n"));
    QCOMPARE(rig.child<CaptionLabel>("Label2")->caption(), QByteArray("connected"));
    QCOMPARE(rig.child<CaptionLabel>("Label3")->caption(), "ports: 1," + QByteArray("_,").repeated(20));
    QVERIFY(rig.form->log().logText().startsWith(QByteArray(28, '=') + kCrLf + "Polled At: "));
    QCOMPARE(rig.form->session().captureForTests().quietTicks, 0);
    QVERIFY(rig.form->session().driverForTests().IsOpen());
    // The line is opened at 300 baud and polled every 10 ms.
    QCOMPARE(rig.form->session().driverForTests().ComPortSpeed(), br300);
    QCOMPARE(rig.form->session().driverForTests().ComPortPollingDelay(), 10);
    QCOMPARE(rig.child<ShapeIndicator>("Shape1")->look(), IIndicator::Look::Idle);
    QVERIFY(QFile::exists("scopeCmdLst.txt"));
    QCOMPARE(rig.errors.messages, QStringList());
}

// Two rows show whether the change handler ran: when it runs it adds a ComPort/Default key, so the
// key is present only for a stored value that differs from the design text.
void TestForm::storedPortAgainstTheDesignText_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("sectionDefaultWritten");
    // The field's design text is "255": recalling the same text is no
    // change, so the change handler, which also writes the section's
    // default value, does not run.
    QTest::newRow("the design text") << "255" << false;
    QTest::newRow("another number") << "254" << true;
}

void TestForm::storedPortAgainstTheDesignText()
{
    QFETCH(QString, stored);
    QFETCH(bool, sectionDefaultWritten);
    FormStart start;
    // The setting is written before the window is built, so the window reads it back while
    // starting. An empty result from writeString means the write succeeded.
    start.prepare = [&stored] { QVERIFY(SettingsStore().writeString("ComPort", "lastComPort", stored).isEmpty()); };
    FormRig rig(start);
    const QSettings settings(rig.env.settingsFile(), QSettings::IniFormat);
    QCOMPARE(settings.value("ComPort/lastComPort").toString(), stored);
    QCOMPARE(settings.contains("ComPort/Default"), sectionDefaultWritten);
    QCOMPARE(rig.errors.messages, QStringList());
}

void TestForm::stepSendsAndAdvances()
{
    FormRig rig;
    QVERIFY(rig.show());
    rig.com1.readAvailable();
    // A step sends the selected item plus a line feed (6 bytes for "*lrn?"), then selects the next
    // item.
    QTest::mouseClick(rig.child("Button2"), Qt::LeftButton);
    QCOMPARE(rig.com1.readExactly(6), QByteArray("*lrn?\n"));
    QCOMPARE(rig.child<CommandCombo>("ComboBox1")->currentText(), ":acq1:mem");

    // A reply on the line is captured and logged by the window's own timers.
    QVERIFY(rig.com1.write("a;b\n"));
    // A reply "a;b\n" is logged as "a;" CRLF "b" CRLF: each ';' ends a logged line but stays in
    // it.
    QTRY_VERIFY(rig.form->log().logText().endsWith("a;" + kCrLf + "b" + kCrLf));
}

void TestForm::leavingTheListSends()
{
    FormRig rig;
    QVERIFY(rig.show());
    rig.com1.readAvailable();
    auto* combo = rig.child<CommandCombo>("ComboBox1");
    combo->setFocus();
    QTRY_VERIFY(combo->hasFocus());
    combo->setEditText("typed?");
    QTest::keyClick(combo, Qt::Key_Tab);
    // Tab moves focus out of the combo, and that alone sends the edited text: 7 bytes, "typed?"
    // plus a line feed.
    QCOMPARE(rig.com1.readExactly(7), QByteArray("typed?\n"));

    // Clicking "step.." from the list sends on leaving and again on the click.
    combo->setFocus();
    QTRY_VERIFY(combo->hasFocus());
    QTest::mouseClick(rig.child("Button2"), Qt::LeftButton);
    // 14 bytes, the same command twice: once when focus leaves the combo for the button, and once
    // for the click itself.
    QCOMPARE(rig.com1.readExactly(14), QByteArray("typed?\ntyped?\n"));
}

void TestForm::doubleClickSends()
{
    FormRig rig;
    QVERIFY(rig.show());
    rig.com1.readAvailable();
    auto* combo = rig.child<CommandCombo>("ComboBox1");
    QTest::mouseDClick(combo->lineEdit(), Qt::LeftButton);
    QCOMPARE(rig.com1.readExactly(6), QByteArray("*lrn?\n"));
}

void TestForm::openingTheListRestoresTheItem()
{
    FormRig rig;
    QVERIFY(rig.show());
    auto* combo = rig.child<CommandCombo>("ComboBox1");
    combo->setEditText("typed");
    combo->showPopup();
    // Opening the list puts the selected item's text back over whatever was typed into the field.
    QCOMPARE(combo->currentText(), "*lrn?");
    combo->hidePopup();
}

void TestForm::failedListLoadSelectsNothing()
{
    // A folder where the list file should be: the list stays built in,
    // with nothing selected and the design text in the field.
    FormRig rig(FormStart{.prepare = [] { QDir().mkdir("scopeCmdLst.txt"); }});
    QVERIFY(rig.show());
    QCOMPARE(rig.errors.messages, QStringList{"Cannot create file scopeCmdLst.txt"});
    auto* combo = rig.child<CommandCombo>("ComboBox1");
    QCOMPARE(combo->selectedIndex(), -1);
    QCOMPARE(combo->currentText(), "*idn?");

    rig.com1.readAvailable();
    QTest::mouseClick(rig.child("Button2"), Qt::LeftButton);
    // With nothing selected, a step sends the field's text and then selects index 0. In the
    // built-in list that item is "*idn?" too, so the field does not change.
    QCOMPARE(rig.com1.readExactly(6), QByteArray("*idn?\n"));
    QCOMPARE(combo->selectedIndex(), 0);
    QCOMPARE(combo->currentText(), "*idn?");
    // Opening the list from no selection empties the field.
    combo->selectIndex(-1);
    combo->setFieldText("*idn?");
    combo->showPopup();
    QCOMPARE(combo->currentText(), "");
    combo->hidePopup();
}

void TestForm::longItemIsShownAndSentWhole()
{
    // 13 characters of prefix plus 287 'x' make a 300-byte item. The step must send all of it with
    // its line feed, 301 bytes.
    const QByteArray longItem = ":MEAS:SOUR 1;" + QByteArray(287, 'x');
    FormRig rig(FormStart{.prepare = [&] { writeFileBytes("scopeCmdLst.txt", "*idn?\r\n" + longItem + "\r\n:acq1:mem\r\n"); }});
    QVERIFY(rig.show());
    auto* combo = rig.child<CommandCombo>("ComboBox1");
    // The list file's second line is the one selected at start, matching the built-in list, where
    // index 1 is selected.
    QCOMPARE(combo->fieldText(), longItem);

    rig.com1.readAvailable();
    QTest::mouseClick(rig.child("Button2"), Qt::LeftButton);
    QCOMPARE(rig.com1.readExactly(longItem.size() + 1), longItem + '\n');
    combo->selectIndex(1);
    combo->showPopup();
    QCOMPARE(combo->fieldText(), longItem);
    combo->hidePopup();
}

void TestForm::typingAnItemsTextSelectsNothing()
{
    FormRig rig;
    QVERIFY(rig.show());
    auto* combo = rig.child<CommandCombo>("ComboBox1");
    QCOMPARE(combo->selectedIndex(), 1);
    combo->setFocus();
    QTRY_VERIFY(combo->hasFocus());
    combo->lineEdit()->clear();
    QTest::keyClicks(combo->lineEdit(), ":acq2:mem");
    QTest::keyClick(combo, Qt::Key_Tab);
    // This discards what the Tab sent on leaving the combo, so the next read sees only what the
    // step sends.
    rig.com1.readAvailable();

    // The step sends what was typed, then goes on from the item that was
    // selected, not from the one whose text was typed.
    QTest::mouseClick(rig.child("Button2"), Qt::LeftButton);
    QCOMPARE(rig.com1.readExactly(10), QByteArray(":acq2:mem\n"));
    // The selection goes from 1 to 2, not from 3, the index of ":acq2:mem".
    QCOMPARE(combo->selectedIndex(), 2);
    QCOMPARE(combo->currentText(), ":acq1:mem");
}

void TestForm::saveTwiceOverwrites()
{
    FormRig rig;
    QVERIFY(rig.show());
    QTest::mouseClick(rig.child("save"), Qt::LeftButton);
    QTest::mouseClick(rig.child("save"), Qt::LeftButton);
    // The second save replaces the file rather than appending to it, so the file equals the log
    // once.
    QCOMPARE(readFileBytes("scope.csv"), rig.form->log().logText());
    QVERIFY(readFileBytes("scope.csv").startsWith(QByteArray(28, '=')));
    QCOMPARE(rig.errors.messages, QStringList());
}

void TestForm::saveRightAfterStartWithoutAPort()
{
    FormRig rig(false);
    QVERIFY(rig.show());
    QTest::mouseClick(rig.child("save"), Qt::LeftButton);
    // Without a port the log is empty, yet the save still writes a file, with no bytes in it.
    QCOMPARE(readFileBytes("scope.csv"), QByteArray());
}

void TestForm::saveOntoAFolderFails()
{
    FormRig rig;
    QVERIFY(rig.show());
    QVERIFY(QDir().mkdir("scope.csv"));
    QTest::mouseClick(rig.child("save"), Qt::LeftButton);
    QCOMPARE(rig.errors.messages, QStringList{"Cannot create file scope.csv"});
    QVERIFY(QFileInfo("scope.csv").isDir());
    // The failed save leaves nothing inside the folder either.
    QCOMPARE(QDir("scope.csv").entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void TestForm::saveOverAWritableFileInAReadOnlyFolder()
{
    FormRig rig;
    QVERIFY(rig.show());
    QVERIFY(writeFileBytes("scope.csv", "earlier session\r\n"));
    QFile::setPermissions(".", QFile::ReadOwner | QFile::ExeOwner);
    {
        // Makes the folder's read-only permission apply to the save even when the test runs as
        // root.
        EnforceFilePermissions enforce;
        QTest::mouseClick(rig.child("save"), Qt::LeftButton);
    }
    // Write permission is given back before any check, because a failing QCOMPARE returns at once
    // and would otherwise leave the folder read-only.
    QFile::setPermissions(".", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // No new file can go beside it, so the file is written in place.
    QCOMPARE(rig.errors.messages, QStringList());
    QCOMPARE(readFileBytes("scope.csv"), rig.form->log().logText());
}

void TestForm::everyByteValueIsSaved()
{
    FormRig rig;
    QVERIFY(rig.show());
    // Clearing the log first leaves exactly one reply block in the file, so the whole file can be
    // compared byte for byte.
    rig.form->log().clearLog();
    QByteArray reply;
    // Byte values 1 to 255; zero is left out. Line feed and carriage return are among them, and
    // the saved file must hold them unchanged.
    for (int b = 1; b < 256; ++b)
        reply.append(char(b));
    auto* combo = rig.child<CommandCombo>("ComboBox1");
    combo->setEditText("*idn?");
    QTest::mouseDClick(combo->lineEdit(), Qt::LeftButton);
    QVERIFY(rig.com1.write(reply + '\n'));
    QTRY_VERIFY(rig.form->log().logText().endsWith(reply + kCrLf));
    QTest::mouseClick(rig.child("save"), Qt::LeftButton);
    QCOMPARE(readFileBytes("scope.csv"), replyHead() + "*idn?" + kCrLf + reply + kCrLf);
}

void TestForm::errorBoxWhileCaptureGoesOn()
{
    // The error is forced by a folder named scope.csv, so the save's error box appears while a
    // reply is still arriving on the line.
    FormRig rig(true, false);
    QVERIFY(rig.show());
    QVERIFY(QDir().mkdir("scope.csv"));
    rig.com1.readAvailable();
    QTest::mouseDClick(rig.child<CommandCombo>("ComboBox1")->lineEdit(), Qt::LeftButton);
    QVERIFY(rig.com1.write("under the box\n"));

    bool checked = false;
    answerNextBox([&](QMessageBox* box) {
        QCOMPARE(box->windowTitle(), "GDS-1062 Velmorit");
        QCOMPARE(box->text(), "Cannot create file scope.csv.");
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->standardButtons(), QMessageBox::Ok);
        QCOMPARE(box->parentWidget(), rig.form.get());
        // The reply completes while the box waits for its answer.
        QTRY_VERIFY(rig.form->log().logText().endsWith("under the box" + kCrLf));
        checked = true;
    });
    // This click only returns once answerNextBox has pressed Ok, which is why `checked` can be
    // tested right after it.
    QTest::mouseClick(rig.child("save"), Qt::LeftButton);
    QVERIFY(checked);
}

// Each click of Button3 switches the frame height between 392 (memo 153) and 843 (memo 593). From
// the rows, a start above 392 (400 or 500) goes to 392 first; a start of 392 or 300 goes to 843
// first.
void TestForm::memoSize_data()
{
    QTest::addColumn<int>("startHeight");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("memoHeight");
    QTest::addColumn<int>("heightAgain");
    QTest::addColumn<int>("memoHeightAgain");
    QTest::newRow("design size") << 392 << 843 << 593 << 392 << 153;
    QTest::newRow("resized to 500") << 500 << 392 << 153 << 843 << 593;
    QTest::newRow("resized to 300") << 300 << 843 << 593 << 392 << 153;
    QTest::newRow("resized to 400") << 400 << 392 << 153 << 843 << 593;
}

void TestForm::memoSize()
{
    QFETCH(int, startHeight);
    QFETCH(int, height);
    QFETCH(int, memoHeight);
    QFETCH(int, heightAgain);
    QFETCH(int, memoHeightAgain);
    FormRig rig(false);
    QVERIFY(rig.show());
    QTRY_COMPARE(rig.form->frameGeometry().height(), 392);
    // resize() sets the client height, so the frame's extra height is subtracted first. For
    // example, with 30 pixels of frame, a startHeight of 500 resizes the client area to 470.
    const int frame = rig.form->frameGeometry().height() - rig.form->height();
    rig.form->resize(rig.form->width(), startHeight - frame);
    QTRY_COMPARE(rig.form->frameGeometry().height(), startHeight);

    auto* memo = rig.child("Memo1");
    QTest::mouseClick(rig.child("Button3"), Qt::LeftButton);
    QTRY_COMPARE(rig.form->frameGeometry().height(), height);
    QCOMPARE(memo->height(), memoHeight);
    QTest::mouseClick(rig.child("Button3"), Qt::LeftButton);
    QTRY_COMPARE(rig.form->frameGeometry().height(), heightAgain);
    QCOMPARE(memo->height(), memoHeightAgain);
}

void TestForm::wholeSession()
{
    FormRig rig;
    QVERIFY(rig.show());
    // Reconnect with the clock pinned, for a header of known text.
    QTest::mouseClick(rig.child("Button1"), Qt::LeftButton);
    rig.com1.readAvailable();
    auto* combo = rig.child<CommandCombo>("ComboBox1");
    auto* step = rig.child("Button2");
    QCOMPARE(combo->currentText(), "*lrn?");

    const QByteArray settings = ":ACQ:MOD SAMP;:CHAN1:DISP ON;:TIM:SCAL 1.000E-03\n";
    QTest::mouseClick(step, Qt::LeftButton);
    QCOMPARE(rig.com1.readExactly(6), QByteArray("*lrn?\n"));
    QVERIFY(rig.com1.write(settings));
    QTRY_VERIFY(rig.form->log().logText().endsWith("1.000E-03" + kCrLf));

    std::vector<std::int16_t> samples(4000);
    // Four thousand points of a sine of amplitude 2000, shifted down by 10. The first sample is
    // therefore lround(0) - 10 = -10.
    for (int i = 0; i < 4000; ++i)
        samples[i] = std::int16_t(std::lround(2000 * std::sin(i * 0.01)) - 10);
    QCOMPARE(combo->currentText(), ":acq1:mem");
    QTest::mouseClick(step, Qt::LeftButton);
    QCOMPARE(rig.com1.readExactly(10), QByteArray(":acq1:mem\n"));
    QVERIFY(rig.com1.write(waveformBlock(0x3A83126F, 1, {0, 0, 0}, samples)));
    // The longer timeout allows for the large waveform block to arrive and be completed before the
    // check gives up.
    QTRY_VERIFY_WITH_TIMEOUT(rig.form->log().logText().endsWith(" 3999," + QByteArray::number(samples[3999]) + kCrLf + kCrLf), 10000);
    QTest::mouseClick(rig.child("save"), Qt::LeftButton);

    QByteArray expected = kHeader;
    // The settings reply is logged split after each ';', each part on its own CRLF line.
    expected += replyHead() + ":ACQ:MOD SAMP;" + kCrLf + ":CHAN1:DISP ON;" + kCrLf + ":TIM:SCAL 1.000E-03" + kCrLf;
    expected += replyHead() + ":acq1:mem" + kCrLf + QByteArray(51, '=') + kCrLf;
    // The high byte of the first sample's 16-bit pattern: -10 is 0xFFF6 as unsigned 16 bits, so
    // the high byte is 255 and the expected line reads "000255".
    const auto high = std::uint8_t(std::uint16_t(samples[0]) >> 8);
    expected += "000" + QByteArray::number(high) + kCrLf;
    // Bytes 11 to 13 are zero: the character line adds nothing.
    expected += "# 48008 dt:  1.00000004749745E-0003 ch: 1 8015 " + QByteArray::number(lowByteFirst(samples[0])) + ' '
        + QByteArray::number(lowByteFirst(samples[3999])) + kCrLf;
    // One line per sample, index and value, each with a leading space. The first is " 0,-10", and
    // a blank line ends the block.
    for (int i = 0; i < 4000; ++i)
        expected += ' ' + QByteArray::number(i) + ',' + QByteArray::number(samples[i]) + kCrLf;
    expected += kCrLf;
    QCOMPARE(readFileBytes("scope.csv"), expected);
    QCOMPARE(rig.errors.messages, QStringList());
}

// Counts the paint events any widget of a window receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

void TestForm::quietLineRepaintsNothing()
{
    // The caret's blinking is not what this is about.
    const int flash = QApplication::cursorFlashTime();
    // A flash time of 0 stops the caret blinking, which would otherwise repaint the focused field
    // during the count.
    QApplication::setCursorFlashTime(0);
    FormRig rig;
    QVERIFY(rig.show());
    QVERIFY(rig.com1.write("OK\n"));
    QTRY_VERIFY(rig.form->log().logText().endsWith("OK\r\n"));
    // Lets the repaints from the logged reply finish before counting starts.
    QTest::qWait(100);

    PaintCounter counter;
    for (QWidget* widget : rig.form->findChildren<QWidget*>())
        widget->installEventFilter(&counter);
    rig.form->installEventFilter(&counter);
    // Some 50 polls and 5 ticks with nothing on the line.
    QTest::qWait(500);
    // The flash time is put back before the comparison, so a failing check does not leave it at 0
    // for later tests.
    QApplication::setCursorFlashTime(flash);
    QCOMPARE(counter.paints, 0);
}

void TestForm::closingClosesThePort()
{
    FormRig rig;
    QVERIFY(rig.show());
    QVERIFY(rig.form->session().driverForTests().IsOpen());
    // Destroying the window must close its driver. A second driver opening the same
    // pseudo-terminal path then shows that the line was released.
    rig.form.reset();
    // The line is free again for another program.
    TCommPortDriver other;
    other.setPortResolver(pinnedPortResolver({{"COM1", rig.com1.devicePath()}}, {}));
    other.setComPort(pnCOM1);
    QVERIFY(other.OpenPort());
}

QTEST_MAIN(TestForm)
#include "tst_form.moc"
