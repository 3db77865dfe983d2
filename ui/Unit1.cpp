// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "Unit1.h"

#include "AppIcon.h"
#include "CaptionLabel.h"
#include "CommandCombo.h"
#include "LogMemo.h"
#include "MessageBoxReporter.h"
#include "PortEdit.h"
#include "ShapeIndicator.h"
#include "StandardError.h"
#include "poll/files/CommandListFile.h"
#include "poll/files/LogFile.h"
#include "poll/files/PortPins.h"
#include "poll/files/SettingsStore.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace {

constexpr int kLeft = 795;
constexpr int kTop = 120;
constexpr int kDesignWidth = 465;
constexpr int kDesignHeight = 392;
constexpr int kTallHeight = 843;
constexpr int kMemoDesignHeight = 153;
constexpr int kMemoTallHeight = 593;
constexpr int kTallThreshold = 400;

double screenDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : FormScale::kDesignDpi;
}

// The fonts the window was drawn with are rarely installed outside
// Windows; these have close metrics, so the labels keep their widths.
// Naming an installed family straight away also spares the font system a
// search for fallbacks.
QString installedFamily(const QString& wanted, const QStringList& alikes)
{
    // The plain list: asking for a family by name makes the font system
    // resolve aliases, which costs more than the whole lookup.
    const QStringList installed = QFontDatabase::families();
    if (installed.contains(wanted))
        return wanted;
    for (const QString& alike : alikes) {
        if (installed.contains(alike))
            return alike;
    }
    return wanted;
}

QString windowFontFamily()
{
    return installedFamily(QStringLiteral("MS Sans Serif"),
                           {QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                            QStringLiteral("Helvetica")});
}

QString logFontFamily()
{
    return installedFamily(QStringLiteral("Lucida Console"),
                           {QStringLiteral("Liberation Mono"), QStringLiteral("Courier New"),
                            QStringLiteral("DejaVu Sans Mono")});
}

// The pins as the user left them; a line that cannot be used is said on
// standard error, as the window has no place for it.
PortLookup userPortLookup()
{
    return PortLookup::numbered(portPinsFilePath(), &sayOnStandardError);
}

QFont pixelFont(const QString& family, int pixelSize, QFont::StyleHint hint)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setStyleHint(hint);
    return font;
}

} // namespace

TForm1::TForm1(IErrorReporter* errors, QWidget* parent)
    : QWidget(parent)
    , m_scale(screenDpi())
    , Label1(new CaptionLabel(this))
    , Edit1(new PortEdit(this))
    , Button1(new QPushButton(this))
    , Label6(new CaptionLabel(this))
    , Shape1(new ShapeIndicator(this))
    , Label7(new CaptionLabel(this))
    , ComboBox1(new CommandCombo(this))
    , Button2(new QPushButton(this))
    , save(new QPushButton(this))
    , Label2(new CaptionLabel(this))
    , Label3(new CaptionLabel(this))
    , Label4(new CaptionLabel(this))
    , Button3(new QPushButton(this))
    , Label5(new CaptionLabel(this))
    , Memo1(new LogMemo(this))
    , m_ownReporter(errors ? nullptr : std::make_unique<MessageBoxReporter>(this, kApplicationTitle))
    , m_errors(errors ? *errors : *m_ownReporter)
    , m_status(*Label2, *Label3, *Label4)
    , m_session(CommPortDriver1, {}, {*Memo1, m_status, *Shape1, m_errors},
                {*ComboBox1, *Edit1, [] { return std::make_unique<SettingsStore>(); }, &userPortLookup})
{
    // The driver's port is the set action's to choose, and its speed, its
    // polling and the timer are the engine's: nothing is set on them here.
    buildControls();
    wire();
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::buildControls()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Velmorit - sends commands and captures output"));
    setWindowIcon(appIcon());
    setFont(pixelFont(windowFontFamily(), m_scale(11), QFont::SansSerif));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    move(kLeft, kTop);
    setOuterSize(m_scale(kDesignWidth), m_scale(kDesignHeight));

    struct Place {
        QWidget* widget;
        const char* name;
        int left, top, width, height;
    };
    const Place places[] = {
        {Label1, "Label1", 8, 8, 43, 13},      {Edit1, "Edit1", 56, 8, 33, 21},
        {Button1, "Button1", 96, 8, 41, 25},   {Label6, "Label6", 144, 8, 195, 13},
        {Shape1, "Shape1", 400, 0, 25, 25},    {Label7, "Label7", 8, 48, 143, 13},
        {ComboBox1, "ComboBox1", 8, 64, 177, 21}, {Button2, "Button2", 192, 64, 41, 25},
        {save, "save", 240, 64, 137, 25},      {Label2, "Label2", 8, 96, 249, 17},
        {Label3, "Label3", 8, 112, 361, 17},   {Label4, "Label4", 8, 128, 249, 17},
        {Button3, "Button3", 320, 160, 75, 25}, {Label5, "Label5", 8, 168, 311, 13},
        {Memo1, "Memo1", 16, 192, 425, kMemoDesignHeight},
    };
    for (const Place& place : places) {
        place.widget->setObjectName(QLatin1String(place.name));
        place.widget->setGeometry(m_scale(place.left), m_scale(place.top), m_scale(place.width),
                                  m_scale(place.height));
    }

    // Labels size themselves to their captions from their top-left corner.
    Label1->setCaption("Com Port");
    Label6->setCaption("Single step through the scope commands");
    Label7->setCaption("loaded from: 'scopeCmdLst.txt'");
    Label2->setCaption("Label2");
    Label3->setCaption("Label3");
    Label4->setCaption("Label4");
    Label5->setCaption("connects to CommPort, polls device, appends to memo to log.txt.  ");

    // Replaced at start-up, but it takes effect: the set action changes the
    // field only to a different text, so a stored "255" runs no change
    // handler there.
    Edit1->setText(QStringLiteral("255"));
    Button1->setText(QStringLiteral("set"));
    Button2->setText(QStringLiteral("step.."));
    save->setText(QStringLiteral("save to 'scope.csv'"));
    Button3->setText(QStringLiteral("memoSize"));

    for (const QByteArray& item : builtInCommands())
        ComboBox1->appendItem(item);
    ComboBox1->setFieldText("*idn?");

    Memo1->setFont(pixelFont(logFontFamily(), m_scale(11), QFont::TypeWriter));
    QPalette memoColours = Memo1->palette();
    memoColours.setColor(QPalette::Text, Qt::black);
    Memo1->setPalette(memoColours);

    setTabOrder(Memo1, Edit1);
    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, ComboBox1);
    setTabOrder(ComboBox1, save);
    setTabOrder(save, Button3);
    Memo1->setFocus();
}

void TForm1::wire()
{
    connect(Edit1, &QLineEdit::textChanged, this, &TForm1::Edit1Change);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(save, &QPushButton::clicked, this, &TForm1::saveClick);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(ComboBox1, &CommandCombo::editDoubleClicked, this, &TForm1::ComboBox1DblClick);
    connect(ComboBox1, &CommandCombo::dropDown, this, &TForm1::ComboBox1DropDown);
    connect(ComboBox1, &CommandCombo::exited, this, &TForm1::ComboBox1Exit);
}

void TForm1::FormCreate()
{
    // A failure shown by the set action ends the start-up there; the window
    // still opens, with the built-in commands.
    m_session.start();
}

void TForm1::Button1Click()
{
    m_session.setPort();
}

void TForm1::Edit1Change()
{
    m_session.portFieldEdited();
}

void TForm1::Button2Click()
{
    m_session.StepCommand();
}

void TForm1::ComboBox1DblClick()
{
    m_session.SendCurrentCommand();
}

void TForm1::ComboBox1Exit()
{
    m_session.SendCurrentCommand();
}

void TForm1::ComboBox1DropDown()
{
    m_session.ShowSelectedCommand();
}

void TForm1::saveClick()
{
    saveLog(Memo1->logText(), QString::fromLatin1(kLogFileName), m_errors);
}

void TForm1::Button3Click()
{
    // Tests the height the window has now, so a window the user resized
    // lands on one of the two sizes.
    const bool tall = m_frame.size().height() >= m_scale(kTallThreshold);
    m_frame.setHeight(m_scale(tall ? kDesignHeight : kTallHeight));
    Memo1->resize(Memo1->width(), m_scale(tall ? kMemoDesignHeight : kMemoTallHeight));
}

void TForm1::setOuterSize(int width, int height)
{
    m_frame.setSize(QSize(width, height));
}

void TForm1::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange)
        m_session.readSystemSeparators();
    QWidget::changeEvent(event);
}
