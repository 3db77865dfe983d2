// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "FormScale.h"
#include "OuterFrame.h"
#include "StatusLabels.h"
#include "comm/CommDrv.h"
#include "poll/session/PollEngine.h"
#include "poll/session/WindowSession.h"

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
// timer, wired to one polling session.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    // `errors` shows failures; without one they go to a message box.
    explicit TForm1(IErrorReporter* errors = nullptr, QWidget* parent = nullptr);
    ~TForm1() override;

    LogMemo& log() const { return *Memo1; }
    WindowSession& session() { return m_session; }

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

    void buildControls();
    void wire();
    void setOuterSize(int width, int height);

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
    WindowSession m_session;
    // The driver's chunks and the timer's ticks into the session.
    PollEngine m_engine{CommPortDriver1, Timer1, m_session};
};
