// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "CommandSender.h"
#include "PollSession.h"
#include "PortSetup.h"

// The session the window drives: the polling session with the set action,
// the port field and the command list on top. A session built without
// them (the capture tool's) has none of these steps to call.
class WindowSession : public PollSession {
public:
    WindowSession(ILine& line, Clock clock, PollViews views, SetActionViews controls);

    void SendCurrentCommand();
    void StepCommand();
    void ShowSelectedCommand();
    // Loads the list from its file, or writes the current items there when
    // it is missing, then selects the second item.
    void LoadCommandList();

    // The set action: the port number recalled and checked, the first
    // ports probed, and the chosen one opened, which starts a new log.
    // False when a settings failure was reported and the rest of it
    // skipped.
    bool setPort();
    // A change of the port field's text typed by the user.
    bool portFieldEdited();

    // The window's start: the countdown zeroed, the set action, then the
    // command list, unless the set action failed.
    void start();

private:
    const SetActionViews m_controls;
    CommandSender m_sender;
    PortSetup m_portSetup;
};
