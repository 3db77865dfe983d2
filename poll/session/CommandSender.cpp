// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "CommandSender.h"

#include "PollSession.h"
#include "poll/views/ICommandList.h"

CommandSender::CommandSender(PollSession& session, ICommandList& list)
    : m_session(session)
    , m_list(list)
{
}

void CommandSender::SendCurrentCommand()
{
    // Nothing is shown when it fails: with no port open there is nobody to
    // send to.
    m_session.send(m_list.fieldText());
}

void CommandSender::StepCommand()
{
    SendCurrentCommand();
    m_list.selectIndex(m_list.selectedIndex() + 1);
    m_list.setFieldText(m_list.selectedItem());
}

void CommandSender::ShowSelectedCommand()
{
    m_list.setFieldText(m_list.selectedItem());
}
