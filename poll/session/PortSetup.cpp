// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "PortSetup.h"

#include "PollViews.h"
#include "PortFieldSyntax.h"
#include "comm/ILine.h"
#include "poll/files/ISettingsStore.h"
#include "poll/files/PortLookup.h"
#include "poll/files/StoredPort.h"
#include "poll/views/IErrorReporter.h"
#include "poll/views/ILog.h"
#include "poll/views/IPortField.h"
#include "poll/views/IStatusTexts.h"

PortSetup::PortSetup(ILine& line, const PollViews& views, const SetActionViews& controls)
    : m_line(line)
    , m_views(views)
    , m_controls(controls)
{
}

PortSetup::~PortSetup() = default;

bool PortSetup::report(const QString& error)
{
    if (error.isEmpty())
        return false;
    m_views.errors.reportError(error);
    return true;
}

bool PortSetup::setPortText(const QString& text)
{
    if (text == m_controls.portField.portText())
        return true;
    m_controls.portField.setPortText(text);
    return portFieldChanged();
}

std::optional<int> PortSetup::choosePort()
{
    // Opening a new store releases the previous one.
    m_store = m_controls.openStore();

    const SettingsRead stored = readStoredPort(*m_store);
    if (report(stored.error) || !setPortText(stored.value))
        return std::nullopt;

    ILog& log = m_views.log;
    log.clearLog();
    probePorts();

    int number = parsePortNumber(m_controls.portField.portText()).value_or(-1);
    if (number < 0) {
        if (!setPortText(kDefaultPortText))
            return std::nullopt;
        number = kFirstPortNumber;
    }
    if (report(writeStoredPort(*m_store, QString::number(number))))
        return std::nullopt;
    return number;
}

void PortSetup::explainConnection(int number, bool opened)
{
    // The lookup that named the port says why it did not open.
    if (opened)
        m_views.status.explainConnection({});
    else
        m_views.status.explainConnection(
            m_lookup->whyNotOpened(std::uint8_t(number - 1), m_line.lastOpenFailure()));
}

void PortSetup::probePorts()
{
    // One look at the pins and the devices present serves the whole action.
    m_lookup = std::make_unique<PortLookup>(m_controls.makePortLookup());
    m_line.setPortResolver(m_lookup->resolver());
    QByteArray ports = "ports: ";
    for (int index = 0; index < kProbedPorts; ++index) {
        if (m_line.opened())
            m_line.close();
        if (m_line.open(std::uint8_t(index))) {
            m_line.send("\n");
            ports += QByteArray::number(index + 1) + ',';
        } else {
            ports += "_,";
        }
    }
    m_views.status.showPortsOrCount(ports);
    if (m_line.opened())
        m_line.close();
}

bool PortSetup::portFieldChanged()
{
    // Before the first "set" there is no store to keep the number in.
    if (!m_store)
        return true;
    const QString text = m_controls.portField.portText();
    // Runs this handler again, nested, for the new text.
    if (!text.isEmpty() && !parsePortNumber(text) && !setPortText(kDefaultPortText))
        return false;
    return !report(writeStoredPort(*m_store, m_controls.portField.portText()))
        && !report(writeStoredPortSection(*m_store));
}
