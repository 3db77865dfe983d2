#include "PollSession.h"

PollSession::PollSession(TCommPortDriver& driver, Clock clock, PollViews views)
    : m_driver(driver)
    , m_views(std::move(views))
    , m_stamper(std::move(clock))
    , m_renderer(m_capture, m_stamper, m_views)
    , m_receiver(m_capture, m_renderer, m_views)
    , m_sender(m_capture, m_driver, m_views)
    , m_portSetup(m_driver, m_capture, m_stamper, m_views)
{
}

void PollSession::CaptureResponse(const char* DataPtr, std::int32_t DataSize)
{
    m_receiver.CaptureResponse(DataPtr, DataSize);
}

void PollSession::TickQuietTimer()
{
    m_receiver.TickQuietTimer();
}

SentLine PollSession::SendCurrentCommand()
{
    return m_sender.SendCurrentCommand();
}

void PollSession::StepCommand()
{
    m_sender.StepCommand();
}

void PollSession::ShowSelectedCommand()
{
    m_sender.ShowSelectedCommand();
}

void PollSession::LoadCommandList()
{
    m_sender.LoadCommandList();
}

bool PollSession::Button1Click()
{
    return m_portSetup.Button1Click();
}

bool PollSession::Edit1Change()
{
    return m_portSetup.Edit1Change();
}

bool PollSession::connectPort(int number)
{
    return m_portSetup.connectPort(number);
}

void PollSession::FormCreate()
{
    m_capture.quietTicks = 0;
    // The settings store is open before the command list is loaded; a
    // failure shown by the set action ends the start-up there.
    if (!m_portSetup.Button1Click())
        return;
    m_sender.LoadCommandList();
}
