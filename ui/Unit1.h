#pragma once

#include "CaptureState.h"
#include "CommDrv.h"
#include "CommandSender.h"
#include "FormScale.h"
#include "OuterFrame.h"
#include "PortSetup.h"
#include "ReplyCapture.h"
#include "ReplyRenderer.h"
#include "StatusLabels.h"
#include "TimeStamper.h"

#include <QTimer>
#include <QWidget>

#include <memory>

class CaptionLabel;
class CommandCombo;
class IErrorReporter;
class LogMemo;
class PortEdit;
class QPushButton;
class ShapeIndicator;

inline constexpr char kApplicationTitle[] = "GDS-1062 Velmorit";

// The program's one window: its controls, the port driver and the quiet
// timer, wired to the polling logic.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    // `errors` shows failures; without one they go to a message box.
    explicit TForm1(IErrorReporter* errors = nullptr, QWidget* parent = nullptr);
    ~TForm1() override;

    LogMemo& Log() const { return *Memo1; }
    TCommPortDriver& Driver() { return CommPortDriver1; }
    const CaptureState& Capture() const { return m_capture; }
    ReplyCapture& Receiver() { return m_receiver; }
    CommandSender& Sender() { return m_sender; }
    TimeStamper& Stamper() { return m_stamper; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void FormCreate();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void saveClick();
    void ComboBox1DblClick();
    void ComboBox1DropDown();
    void ComboBox1Exit();
    void Edit1Change();
    void Timer1Timer();
    void CommPortDriver1ReceiveData(TCommPortDriver* Sender, const char* DataPtr, std::int32_t DataSize);

    void BuildControls();
    void ConfigureComponents();
    void Wire();
    void SetOuterSize(int width, int height);

    FormScale m_scale;
    OuterFrame m_frame{*this};

    // Children of the window, so deleted after the members below.
    CaptionLabel* Label1;
    PortEdit* Edit1;
    QPushButton* Button1;
    CaptionLabel* Label6;
    ShapeIndicator* Shape1;
    CaptionLabel* Label7;
    CommandCombo* ComboBox1;
    QPushButton* Button2;
    QPushButton* save;
    CaptionLabel* Label2;
    CaptionLabel* Label3;
    CaptionLabel* Label4;
    QPushButton* Button3;
    CaptionLabel* Label5;
    LogMemo* Memo1;

    // Destroyed in reverse: the timer first, then the driver, which closes
    // the port.
    TCommPortDriver CommPortDriver1;
    QTimer Timer1;

    std::unique_ptr<IErrorReporter> m_ownReporter;
    IErrorReporter& m_errors;
    StatusLabels m_status;
    CaptureState m_capture;
    TimeStamper m_stamper;
    ReplyRenderer m_renderer;
    ReplyCapture m_receiver;
    CommandSender m_sender;
    PortSetup m_portSetup;
};
