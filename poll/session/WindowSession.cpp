// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "WindowSession.h"

#include "poll/files/CommandListFile.h"
#include "poll/views/ICommandList.h"
#include "poll/views/IErrorReporter.h"

namespace {

// Index 1, so the second item is shown; the first item is not selected on load.
constexpr int kFirstShownItem = 1;

} // namespace

WindowSession::WindowSession(ILine& line, Clock clock, PollViews views, SetActionViews controls)
    : PollSession(line, std::move(clock), views)
    , m_controls(std::move(controls))
    , m_sender(*this, m_controls.commands)
    , m_portSetup(line, PollSession::views(), m_controls)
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
    ICommandList& list = m_controls.commands;
    // If the file exists, its items replace the list; if not, the current items are written out to
    // create it.
    if (commandListFilePresent()) {
        const CommandListRead read = readCommandListFile();
        if (!read.error.isEmpty()) {
            // On a read error the list is left unchanged, and neither the selection nor the field
            // is touched.
            views().errors.reportError(read.error);
            return;
        }
        // clearItems() keeps the field's old text; the field is set from the selection at the end.
        list.clearItems();
        for (const QByteArray& item : read.items)
            list.appendItem(item);
    } else {
        QList<QByteArray> items;
        for (int i = 0; i < list.itemCount(); ++i)
            items << list.itemAt(i);
        const QString error = writeCommandListFile(items);
        if (!error.isEmpty()) {
            views().errors.reportError(error);
            return;
        }
    }
    // If the list has fewer than two items, nothing is selected and the field is set to empty
    // text.
    list.selectIndex(kFirstShownItem);
    list.setFieldText(list.selectedItem());
}

bool WindowSession::setPort()
{
    const std::optional<int> number = m_portSetup.choosePort();
    if (!number)
        return false;
    // The port is opened between choosing and explaining, and whether it opened is passed on.
    m_portSetup.explainConnection(*number, connectPort(*number));
    return true;
}

bool WindowSession::portFieldEdited()
{
    return m_portSetup.portFieldChanged();
}

void WindowSession::start()
{
    // Any reply countdown is zeroed before the set action, so no earlier completion can fire
    // during start-up.
    stopCountdown();
    // The settings store is open before the command list is loaded; a
    // failure shown by the set action ends the start-up there.
    if (!setPort())
        return;
    LoadCommandList();
}
