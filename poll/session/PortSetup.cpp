#include "PortSetup.h"

#include "CommDrv.h"
#include "IErrorReporter.h"
#include "ILog.h"
#include "IPortField.h"
#include "ISettingsStore.h"
#include "IStatusTexts.h"
#include "PollSession.h"
#include "PollViews.h"
#include "PortNumber.h"

namespace {

const QString kSection = QStringLiteral("ComPort");
const QString kPortValue = QStringLiteral("lastComPort");
const QString kDefaultPort = QStringLiteral("1");
const QString kSectionDefault = QStringLiteral("wemb");

} // namespace

PortSetup::PortSetup(TCommPortDriver& driver, PollSession& session, const PollViews& views,
                     const SetActionViews& controls)
    : m_driver(driver)
    , m_session(session)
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
    return Edit1Change();
}

bool PortSetup::Button1Click()
{
    // Opening a new store releases the previous one.
    m_store = m_controls.openStore();

    const SettingsRead stored = m_store->readString(kSection, kPortValue, kDefaultPort);
    if (report(stored.error) || !setPortText(stored.value))
        return false;

    ILog& log = m_views.log;
    log.clearLog();
    probePorts();

    int number = parsePortNumber(m_controls.portField.portText()).value_or(-1);
    if (number < 0) {
        if (!setPortText(kDefaultPort))
            return false;
        number = kFirstPortNumber;
    }
    if (report(m_store->writeString(kSection, kPortValue, QString::number(number))))
        return false;

    // The end of the set action.
    m_session.connectPort(number);
    return true;
}

void PortSetup::probePorts()
{
    // One look at the pins and the devices present serves the whole action.
    m_driver.setPortResolver(m_controls.makeResolver());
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
    const QString text = m_controls.portField.portText();
    // Runs this handler again, nested, for the new text.
    if (!text.isEmpty() && !parsePortNumber(text) && !setPortText(kDefaultPort))
        return false;
    return !report(m_store->writeString(kSection, kPortValue, m_controls.portField.portText()))
        && !report(m_store->writeDefault(kSection, kSectionDefault));
}
