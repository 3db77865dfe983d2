#include "WindowSession.h"

WindowSession::WindowSession(TCommPortDriver& driver, Clock clock, PollViews views, SetActionViews controls)
    : PollSession(driver, std::move(clock), views)
    , m_controls(std::move(controls))
    , m_sender(*this, m_controls.commands, PollSession::views().errors)
    , m_portSetup(driver, *this, PollSession::views(), m_controls)
{
}

void WindowSession::SendCurrentCommand()
{
    m_sender.SendCurrentCommand();
}

void WindowSession::StepCommand()
{
    m_sender.StepCommand();
}

void WindowSession::ShowSelectedCommand()
{
    m_sender.ShowSelectedCommand();
}

void WindowSession::LoadCommandList()
{
    m_sender.LoadCommandList();
}

bool WindowSession::Button1Click()
{
    return m_portSetup.Button1Click();
}

bool WindowSession::Edit1Change()
{
    return m_portSetup.Edit1Change();
}

void WindowSession::FormCreate()
{
    stopCountdown();
    // The settings store is open before the command list is loaded; a
    // failure shown by the set action ends the start-up there.
    if (!m_portSetup.Button1Click())
        return;
    m_sender.LoadCommandList();
}
