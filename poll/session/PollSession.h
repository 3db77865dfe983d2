#pragma once

#include "CaptureState.h"
#include "CommandSender.h"
#include "PollViews.h"
#include "PortSetup.h"
#include "ReplyCapture.h"
#include "ReplyRenderer.h"
#include "TimeStamper.h"

#include <cstdint>

class TCommPortDriver;

// One polling session over one driver: the capture state and the parts
// that share it, from the chunk the driver delivers to the lines the log
// gets, the command list and the set action. The window and the capture
// tool each hold one and route their events to it.
class PollSession {
public:
    PollSession(TCommPortDriver& driver, Clock clock, PollViews views);
    PollSession(const PollSession&) = delete;
    PollSession& operator=(const PollSession&) = delete;

    // A chunk the driver received.
    void CaptureResponse(const char* DataPtr, std::int32_t DataSize);
    // A tick of the 100 ms quiet-period timer.
    void TickQuietTimer();

    SentLine SendCurrentCommand();
    void StepCommand();
    void ShowSelectedCommand();
    void LoadCommandList();

    // The set action; false when a settings failure was reported and the
    // rest of it skipped.
    bool Button1Click();
    // A change of the port field's text typed by the user.
    bool Edit1Change();
    // Opens port `number` (1-based) without a probe and, when it opens,
    // starts the log with the connection header. True when open.
    bool connectPort(int number);

    // The window's start: the countdown zeroed, the set action, then the
    // command list, unless the set action failed.
    void FormCreate();

    const CaptureState& capture() const { return m_capture; }
    TCommPortDriver& driver() const { return m_driver; }
    // How the log's time stamps are made; replaceable for a fixed clock.
    TimeStamper& stamper() { return m_stamper; }

private:
    TCommPortDriver& m_driver;
    const PollViews m_views;
    CaptureState m_capture;
    TimeStamper m_stamper;
    ReplyRenderer m_renderer;
    ReplyCapture m_receiver;
    CommandSender m_sender;
    PortSetup m_portSetup;
};
