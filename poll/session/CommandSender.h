#pragma once

#include <cstdint>

struct CaptureState;
class ICommandList;
class IErrorReporter;
struct PollViews;
class TCommPortDriver;

// What went out of one command line, its line feed included.
struct SentLine {
    std::int64_t size = 0;
    std::int64_t sent = 0;
    bool whole() const { return sent == size; }
};

// The command list and what sends from it: the list loaded from its file,
// the current command sent as one line, stepping through the list.
class CommandSender {
public:
    CommandSender(CaptureState& capture, TCommPortDriver& driver, const PollViews& views);

    // Loads the list from the file in the working directory, or writes the
    // current items there when it is missing, then selects the second item.
    void LoadCommandList();
    // Sends the field's text and a line feed; the reply is captured afresh.
    SentLine SendCurrentCommand();
    // Sends, then moves to the next item (none after the last).
    void StepCommand();
    // Puts the selected item back in the field, dropping what was typed.
    void ShowSelectedCommand();

private:
    bool readListFile();
    bool writeListFile();

    CaptureState& m_capture;
    TCommPortDriver& m_driver;
    ICommandList& m_list;
    IErrorReporter& m_errors;
};
