// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

class ICommandList;
class PollSession;

// What sends from the command list: the current command sent as one line,
// stepping through the list.
class CommandSender {
public:
    CommandSender(PollSession& session, ICommandList& list);

    // Sends the field's text and a line feed; the reply is captured afresh.
    void SendCurrentCommand();
    // Sends, then moves to the next item (none after the last).
    void StepCommand();
    // Puts the selected item back in the field, dropping what was typed.
    void ShowSelectedCommand();

private:
    PollSession& m_session;
    ICommandList& m_list;
};
