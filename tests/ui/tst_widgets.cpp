// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "ui/AppIcon.h"
#include "ui/CaptionLabel.h"
#include "ui/CommandCombo.h"
#include "ui/FormScale.h"
#include "ui/ShapeIndicator.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// A window holding a command list and a button to move the focus to.
struct ComboWindow {
    QWidget window;
    // The window member is declared first, so it exists when these initializers run; combo and
    // button are its children and go with it.
    CommandCombo* combo = new CommandCombo(&window);
    QPushButton* button = new QPushButton("other", &window);

    ComboWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(combo);
        layout->addWidget(button);
        // Twenty items, more than the eight rows the list shows at once.
        for (int i = 0; i < 20; ++i)
            combo->appendItem(QByteArray("item ") + QByteArray::number(i));
        window.show();
        // Tests that need focus still wait for isActiveWindow, since activation may arrive later.
        QApplication::setActiveWindow(&window);
    }
};

} // namespace

class TestWidgets : public QObject {
    Q_OBJECT

private slots:
    void captions_data();
    void captions();
    void icon();
    void indicator_data();
    void indicator();
    void comboDropDownComesFirst();
    void comboDoubleClickInFieldOnly();
    void comboExit_data();
    void comboExit();
    void comboLimits();
    void comboAddingAndClearingSelectNothing();
    void comboTypingSelectsNothing_data();
    void comboTypingSelectsNothing();
    void scaling_data();
    void scaling();
};

void TestWidgets::captions_data()
{
    QTest::addColumn<QByteArray>("caption");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("underlined");
    // underlined is the index, in the shown text, of the one underlined character, or -1 for none:
    // '&' marks the character after it, "&&" shows one '&', a trailing '&' is dropped, and each
    // kind of line break becomes U+2028.
    QTest::newRow("plain") << QByteArray("Com Port") << "Com Port" << -1;
    QTest::newRow("spaces kept") << QByteArray(" a  b  ") << " a  b  " << -1;
    QTest::newRow("accelerator") << QByteArray("&set") << "set" << 0;
    QTest::newRow("accelerator inside") << QByteArray("ab&cd") << "abcd" << 2;
    QTest::newRow("double ampersand") << QByteArray("a&&b") << "a&b" << -1;
    QTest::newRow("trailing ampersand") << QByteArray("a&") << "a" << -1;
    QTest::newRow("markup is text") << QByteArray("<b>x</b>") << "<b>x</b>" << -1;
    QTest::newRow("line breaks") << QByteArray("a\r\nb\rc\nd") << "a\u2028b\u2028c\u2028d" << -1;
}

void TestWidgets::captions()
{
    QFETCH(QByteArray, caption);
    QFETCH(QString, shown);
    QFETCH(int, underlined);
    QTextDocument doc;
    doc.setHtml(captionMarkup(caption));
    QCOMPARE(doc.toRawText(), shown);
    for (int i = 0; i < shown.size(); ++i) {
        QTextCursor cursor(&doc);
        // A cursor reports the format of the character just before it, so position i + 1 reads
        // character i.
        cursor.setPosition(i + 1);
        QCOMPARE(cursor.charFormat().fontUnderline(), i == underlined);
    }

    CaptionLabel label;
    label.setCaption(caption);
    // setCaption sizes the label to its hint without a layout, so adding a second line must make
    // it taller.
    QCOMPARE(label.size(), label.sizeHint());
    const int oneLine = label.height();
    label.setCaption(caption + "\nsecond line");
    QVERIFY2(label.height() > oneLine, "a line break makes the label taller");
}

void TestWidgets::icon()
{
    const QImage image = appIconImage();
    QCOMPARE(image.size(), QSize(32, 32));
    // An indexed image whose colour table is exactly the sixteen-colour standard palette.
    QCOMPARE(image.format(), QImage::Format_Indexed8);
    QCOMPARE(image.colorTable(), standardPalette16());
    const QList<QRgb> palette = standardPalette16();
    QCOMPARE(palette.size(), 16);
    QSet<QRgb> used;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QRgb pixel = image.pixel(x, y);
            QCOMPARE(qAlpha(pixel), 255);
            used.insert(pixel);
            // A one-pixel red border on all four edges.
            if (x == 0 || y == 0 || x == 31 || y == 31)
                QCOMPARE(pixel, qRgb(0xFF, 0, 0));
        }
    }
    // Bright blue above the diagonal from the upper right corner to the
    // lower left one, navy below, away from the antenna.
    const QRgb blue = qRgb(0, 0, 0xFF);
    const QRgb navy = qRgb(0, 0, 0x80);
    for (const QPoint p : {QPoint(2, 2), QPoint(20, 3), QPoint(28, 1), QPoint(1, 20)})
        QCOMPARE(image.pixel(p), blue);
    for (const QPoint p : {QPoint(29, 29), QPoint(30, 8), QPoint(25, 25), QPoint(18, 30)})
        QCOMPARE(image.pixel(p), navy);
    // White, silver and gray must each appear somewhere in the icon.
    QVERIFY(used.contains(qRgb(0xFF, 0xFF, 0xFF)));
    QVERIFY(used.contains(qRgb(0xC0, 0xC0, 0xC0)));
    QVERIFY(used.contains(qRgb(0x80, 0x80, 0x80)));
}

void TestWidgets::indicator_data()
{
    QTest::addColumn<bool>("receiving");
    QTest::addColumn<QRgb>("fill");
    QTest::addColumn<bool>("cornerFilled");
    QTest::newRow("idle: green square") << false << qRgb(0, 0x80, 0) << true;
    QTest::newRow("receiving: red circle") << true << qRgb(0xFF, 0, 0) << false;
}

void TestWidgets::indicator()
{
    QFETCH(bool, receiving);
    QFETCH(QRgb, fill);
    QFETCH(bool, cornerFilled);
    ShapeIndicator shape;
    shape.resize(25, 25);
    shape.setLook(receiving ? IIndicator::Look::Receiving : IIndicator::Look::Idle);
    const QImage image = shape.grab().toImage();
    // At 25 by 25, (12, 12) is the centre and (12, 0) the top edge, which is black in both looks;
    // (2, 2) lies in the square's corner but outside the circle.
    QCOMPARE(image.pixel(12, 12), fill);
    QCOMPARE(image.pixel(12, 0), qRgb(0, 0, 0));
    QCOMPARE(image.pixel(2, 2) == fill, cornerFilled);
}

void TestWidgets::comboDropDownComesFirst()
{
    ComboWindow w;
    bool listWasOpen = true;
    // listWasOpen starts true, so the check below fails unless the handler ran and saw the list
    // still hidden: dropDown must come before the list opens.
    QObject::connect(w.combo, &CommandCombo::dropDown, [&] { listWasOpen = w.combo->view()->isVisible(); });
    QSignalSpy dropped(w.combo, &CommandCombo::dropDown);
    // Alt+Down is the key that opens a combo box's list.
    QTest::keyClick(w.combo, Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(dropped.count(), 1);
    QVERIFY(!listWasOpen);
    QTRY_VERIFY(w.combo->view()->isVisible());
    w.combo->hidePopup();
}

void TestWidgets::comboDoubleClickInFieldOnly()
{
    ComboWindow w;
    QSignalSpy clicked(w.combo, &CommandCombo::editDoubleClicked);
    QTest::mouseDClick(w.combo->lineEdit(), Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    // The arrow, at the right end of the control, is not the field.
    QTest::mouseDClick(w.combo, Qt::LeftButton, {}, QPoint(w.combo->width() - 3, w.combo->height() / 2));
    // The click on the arrow may open the list, so it is closed before counting.
    w.combo->hidePopup();
    QCOMPARE(clicked.count(), 1);
}

void TestWidgets::comboExit_data()
{
    QTest::addColumn<QString>("move");
    QTest::addColumn<int>("exits");
    QTest::newRow("tab to another control") << "tab" << 1;
    QTest::newRow("click on another control") << "click" << 1;
    // Losing focus to another window, or to its own list, does not count as leaving the control.
    QTest::newRow("another window takes the focus") << "window" << 0;
    QTest::newRow("its own list opens") << "popup" << 0;
}

void TestWidgets::comboExit()
{
    QFETCH(QString, move);
    QFETCH(int, exits);
    ComboWindow w;
    QTRY_VERIFY(w.window.isActiveWindow());
    w.combo->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(w.combo->hasFocus());
    QSignalSpy exited(w.combo, &CommandCombo::exited);

    // Declared outside the branches so the other window stays alive until the count is compared.
    QWidget other;
    if (move == "tab") {
        QTest::keyClick(w.combo, Qt::Key_Tab);
        QTRY_VERIFY(w.button->hasFocus());
    } else if (move == "click") {
        QTest::mouseClick(w.button, Qt::LeftButton);
        QTRY_VERIFY(w.button->hasFocus());
    } else if (move == "window") {
        other.show();
        QApplication::setActiveWindow(&other);
        QTRY_VERIFY(other.isActiveWindow());
    } else {
        w.combo->showPopup();
        QTRY_VERIFY(w.combo->view()->isVisible());
        w.combo->hidePopup();
    }
    QCOMPARE(exited.count(), exits);
}

void TestWidgets::comboLimits()
{
    ComboWindow w;
    QCOMPARE(w.combo->maxVisibleItems(), 8);
    w.combo->setFocus();
    const int items = w.combo->count();
    w.combo->lineEdit()->clear();
    // 300 typed characters leave 255 in the field, and Return then adds no item.
    QTest::keyClicks(w.combo->lineEdit(), QString(300, QLatin1Char('x')));
    QCOMPARE(w.combo->fieldText().size(), 255);
    QTest::keyClick(w.combo->lineEdit(), Qt::Key_Return);
    QCOMPARE(w.combo->count(), items);
    QCOMPARE(w.combo->fieldText().size(), 255);

    // A paste keeps as much as fits, ending where it went in.
    QApplication::clipboard()->setText(QString(10, QLatin1Char('p')));
    w.combo->lineEdit()->setText(QString(250, QLatin1Char('x')));
    w.combo->lineEdit()->setCursorPosition(100);
    // The 250 characters leave room for 5 of the 10 pasted ones. They go in at position 100,
    // giving 100 + 5 + 150 = 255, with the cursor after them at 105.
    QTest::keyClick(w.combo->lineEdit(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(w.combo->fieldText(), QByteArray(100, 'x') + QByteArray(5, 'p') + QByteArray(150, 'x'));
    QCOMPARE(w.combo->lineEdit()->cursorPosition(), 105);

    // The limit is on typing: a longer text set by the program stays whole,
    // takes no more typing, and can be shortened.
    const QByteArray longer(300, 'L');
    w.combo->appendItem(longer);
    // items is 20 here, so this selects the long item just appended.
    w.combo->selectIndex(items);
    QCOMPARE(w.combo->fieldText(), longer);
    w.combo->setFieldText(longer + "!");
    QCOMPARE(w.combo->fieldText(), longer + "!");
    // end(false) moves the cursor to the end without selecting, so a typed 'y' would be appended
    // if allowed; the field already holds 301 characters, so it is refused.
    w.combo->lineEdit()->end(false);
    QTest::keyClicks(w.combo->lineEdit(), "y");
    QCOMPARE(w.combo->fieldText().size(), longer.size() + 1);
    QCOMPARE(w.combo->fieldText(), longer + "!");
    QTest::keyClick(w.combo->lineEdit(), Qt::Key_Backspace);
    QCOMPARE(w.combo->fieldText(), longer);
}

void TestWidgets::comboAddingAndClearingSelectNothing()
{
    CommandCombo combo;
    combo.setFieldText("*idn?");
    combo.appendItem("first");
    combo.appendItem("second");
    // Appending leaves nothing selected and the typed field alone; with an item selected,
    // appending keeps that selection.
    QCOMPARE(combo.selectedIndex(), -1);
    QCOMPARE(combo.fieldText(), QByteArray("*idn?"));
    combo.selectIndex(1);
    combo.appendItem("third");
    QCOMPARE(combo.selectedIndex(), 1);
    QCOMPARE(combo.fieldText(), QByteArray("second"));
    combo.clearItems();
    QCOMPARE(combo.itemCount(), 0);
    QCOMPARE(combo.selectedIndex(), -1);
    // Clearing the items drops the selection to -1 but leaves the field text.
    QCOMPARE(combo.fieldText(), QByteArray("second"));
}

void TestWidgets::comboTypingSelectsNothing_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Tab to another control") << int(Qt::Key_Tab);
    QTest::newRow("Enter") << int(Qt::Key_Return);
}

void TestWidgets::comboTypingSelectsNothing()
{
    QFETCH(int, key);
    ComboWindow w;
    QTRY_VERIFY(w.window.isActiveWindow());
    w.combo->selectIndex(1);
    w.combo->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(w.combo->hasFocus());
    w.combo->lineEdit()->clear();
    // The text of another item, typed.
    QTest::keyClicks(w.combo->lineEdit(), "item 4");
    QTest::keyClick(w.combo->lineEdit(), Qt::Key(key));
    // Typing the text of item 4 and leaving with Tab or Enter keeps index 1 selected; only the
    // field text changes.
    QCOMPARE(w.combo->selectedIndex(), 1);
    QCOMPARE(w.combo->fieldText(), QByteArray("item 4"));
}

void TestWidgets::scaling_data()
{
    QTest::addColumn<double>("dpi");
    QTest::addColumn<int>("textHeight");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("font");
    // The rows fit a text height of 13 * dpi / 96 rounded to the nearest, with every size scaled
    // by that height over 13. At 120 dpi, 13 * 1.25 = 16.25 gives 16, and 465 * 16 / 13 = 572.3
    // gives 572, not 465 * 1.25 = 581. At 99 dpi, 13.4 rounds back to 13.
    QTest::newRow("designed at 96") << 96.0 << 13 << 465 << 11;
    QTest::newRow("close to 96 stays") << 99.0 << 13 << 465 << 11;
    QTest::newRow("120") << 120.0 << 16 << 572 << 14;
    QTest::newRow("144") << 144.0 << 20 << 715 << 17;
    QTest::newRow("192") << 192.0 << 26 << 930 << 22;
}

void TestWidgets::scaling()
{
    QFETCH(double, dpi);
    QFETCH(int, textHeight);
    QFETCH(int, width);
    QFETCH(int, font);
    const FormScale scale(dpi);
    QCOMPARE(scale.textHeight(), textHeight);
    QCOMPARE(scale(465), width);
    // 11 * 20 / 13 = 16.9 gives the 17-pixel font at 144 dpi, and 11 * 16 / 13 = 13.5 gives 14 at
    // 120.
    QCOMPARE(scale(11), font);
}

QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
