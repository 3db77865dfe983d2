#include "PortSetup.h"

#include "CaptureState.h"
#include "CommDrv.h"
#include "IErrorReporter.h"
#include "ILog.h"
#include "IPortField.h"
#include "ISettingsStore.h"
#include "IStatusTexts.h"
#include "LogForms.h"
#include "PollViews.h"
#include "PortLookup.h"
#include "PortNumber.h"
#include "StoredPort.h"
#include "TimeStamper.h"

PortSetup::PortSetup(TCommPortDriver& driver, CaptureState& capture, const TimeStamper& stamper,
                     const PollViews& views)
    : m_driver(driver)
    , m_capture(capture)
    , m_stamper(stamper)
    , m_views(views)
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
    if (text == m_views.portField.portText())
        return true;
    m_views.portField.setPortText(text);
    return Edit1Change();
}

bool PortSetup::Button1Click()
{
    // Opening a new store releases the previous one.
    m_store = m_views.openStore();

    const SettingsRead stored = readStoredPort(*m_store);
    if (report(stored.error) || !setPortText(stored.value))
        return false;

    ILog& log = m_views.log;
    log.clearLog();
    probePorts();

    int number = parsePortNumber(m_views.portField.portText()).value_or(-1);
    if (number < 0) {
        if (!setPortText(kDefaultPortText))
            return false;
        number = kFirstPortNumber;
    }
    if (report(writeStoredPort(*m_store, QString::number(number))))
        return false;

    connectPort(number);
    return true;
}

bool PortSetup::connectPort(int number)
{
    m_driver.setComPort(TComPortNumber(number - 1));
    m_driver.OpenPort();
    if (!m_driver.IsOpen()) {
        m_views.status.showConnection("failed to connect");
        if (m_lookup)
            m_views.status.explainConnection(m_lookup->whyNotOpened(std::uint8_t(number - 1), m_driver.lastOpenFailure()));
        return false;
    }
    m_views.status.showConnection("connected");
    m_views.status.explainConnection({});
    m_capture.lrnRemainder.clear();
    ILog& log = m_views.log;
    log.clearLog();
    log.appendLine(shortBanner());
    log.appendLine(m_stamper.line());
    log.appendLine(shortBanner());
    return true;
}

void PortSetup::probePorts()
{
    // One look at the pins and the devices present serves the whole action.
    m_lookup = std::make_unique<PortLookup>(m_views.makePortLookup());
    m_driver.setPortResolver(m_lookup->resolver());
    QByteArray ports = "ports: ";
    for (int index = 0; index < kProbedPorts; ++index) {
        if (m_driver.IsOpen())
            m_driver.ClosePort();
        m_driver.setComPort(TComPortNumber(index));
        if (m_driver.OpenPort()) {
            m_driver.SendText("\n");
            ports += QByteArray::number(index + 1) + ',';
        } else {
            ports += "_,";
        }
    }
    m_views.status.showPortsOrCount(ports);
    if (m_driver.IsOpen())
        m_driver.ClosePort();
}

bool PortSetup::Edit1Change()
{
    // Before the first "set" there is no store to keep the number in.
    if (!m_store)
        return true;
    const QString text = m_views.portField.portText();
    // Runs this handler again, nested, for the new text.
    if (!text.isEmpty() && !parsePortNumber(text) && !setPortText(kDefaultPortText))
        return false;
    return !report(writeStoredPort(*m_store, m_views.portField.portText()))
        && !report(writeStoredPortSection(*m_store));
}
