#pragma once

class ICommandList;
class IErrorReporter;
class PollSession;

// The command list and what sends from it: the list loaded from its file,
// the current command sent as one line, stepping through the list.
class CommandSender {
public:
    CommandSender(PollSession& session, ICommandList& list, IErrorReporter& errors);

    // Loads the list from the file in the working directory, or writes the
    // current items there when it is missing, then selects the second item.
    void LoadCommandList();
    // Sends the field's text and a line feed; the reply is captured afresh.
    void SendCurrentCommand();
    // Sends, then moves to the next item (none after the last).
    void StepCommand();
    // Puts the selected item back in the field, dropping what was typed.
    void ShowSelectedCommand();

private:
    bool readListFile();
    bool writeListFile();

    PollSession& m_session;
    ICommandList& m_list;
    IErrorReporter& m_errors;
};
