/*
 * Handles the set action and the port field, keeping the chosen port number in a settings store
 * under one section. A set opens a fresh store, recalls the number into the field, probes the
 * first ports, writes the number back and connects, logging banners and a timestamp on success.
 * Writing the field runs Edit1Change synchronously, which also writes to the store. The
 * m_changeFailed flag carries that failure back to SetEditText, so the store must exist before the
 * first SetEditText.
 */
#include "PortSetup.h"

#include "CommDrv.h"
#include "IErrorReporter.h"
#include "ILog.h"
#include "IPortEdit.h"
#include "IStatusTexts.h"
#include "LogForms.h"
#include "PortNumber.h"
#include "ReplyRenderer.h"
#include "TimeStamper.h"

namespace {

const QString kSection = QStringLiteral("ComPort");
const QString kPortValue = QStringLiteral("lastComPort");
const QString kDefaultPort = QStringLiteral("1");
const QString kSectionDefault = QStringLiteral("wemb");

} // namespace

PortSetup::PortSetup(TCommPortDriver& driver, IPortEdit& edit, ILog& log, IStatusTexts& status,
                     ReplyRenderer& renderer, const TimeStamper& stamper, IErrorReporter& errors,
                     SettingsStoreFactory openStore, PortResolverFactory makeResolver)
    : m_driver(driver)
    , m_edit(edit)
    , m_log(log)
    , m_status(status)
    , m_renderer(renderer)
    , m_stamper(stamper)
    , m_errors(errors)
    , m_openStore(std::move(openStore))
    , m_makeResolver(std::move(makeResolver))
{
}

bool PortSetup::Report(const SettingsError& error)
{
    if (error.isEmpty())
        return false;
    m_errors.ReportError(error);
    return true;
}

bool PortSetup::SetEditText(const QString& text)
{
    // Cleared first because SetText runs Edit1Change before returning, and only that nested run
    // may set the flag.
    m_changeFailed = false;
    m_edit.SetText(text);
    return !m_changeFailed;
}

bool PortSetup::Button1Click()
{
    // Opening a new store releases the previous one.
    m_store = m_openStore();

    // The store is already open here, so the change handler run by the next SetEditText can write
    // the recalled value back.
    const SettingsRead stored = m_store->ReadString(kSection, kPortValue, kDefaultPort);
    if (Report(stored.error) || !SetEditText(stored.value))
        return false;

    m_log.Clear();
    ProbePorts();

    // A field text that does not parse, including one left empty, is replaced by the default text
    // before the number is stored.
    int number = ParsePortNumber(m_edit.Text()).value_or(-1);
    if (number < 0) {
        if (!SetEditText(kDefaultPort))
            return false;
        number = kFirstPortNumber;
    }
    // The number is written in its parsed decimal form, so a parsed text such as "07" is stored as
    // "7".
    if (Report(m_store->WriteString(kSection, kPortValue, QString::number(number))))
        return false;

    // The driver counts ports from zero, so field number 3 opens driver port 2; the probe below
    // shows port 2 as "3".
    m_driver.setComPort(TComPortNumber(number - 1));
    m_driver.OpenPort();
    if (!m_driver.IsOpen()) {
        m_status.SetLabel2("failed to connect");
        // A failed connection is not a store failure, so the action still counts as completed.
        return true;
    }
    m_status.SetLabel2("connected");
    // A new connection starts without any settings text left over from an earlier reply.
    m_renderer.ClearLrnRemainder();
    m_log.Clear();
    m_log.AppendLine(ShortBanner());
    m_log.AppendLine(m_stamper.Line());
    m_log.AppendLine(ShortBanner());
    return true;
}

void PortSetup::ProbePorts()
{
    // One look at the pins and the devices present serves the whole action.
    m_driver.setPortResolver(m_makeResolver());
    QByteArray ports = "ports: ";
    // The first 21 driver ports, 0 to 20, are tried in turn, and whatever port is open is closed
    // before the next one is tried.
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
    // With ports 0 and 2 opening and port 1 failing, the label begins "ports: 1,_,3,".
    m_status.SetLabel3(ports);
    if (m_driver.IsOpen())
        m_driver.ClosePort();
}

void PortSetup::Edit1Change()
{
    // Before the first "set" there is no store to keep the number in.
    if (!m_store)
        return;
    const QString text = m_edit.Text();
    // An empty text is left as it is and stored empty; only non-empty text that fails to parse is
    // reset to the default.
    if (!text.isEmpty() && !ParsePortNumber(text)) {
        // Runs this handler again, nested, for the new text.
        if (!SetEditText(kDefaultPort)) {
            // Passes the nested run's failure up to the outer SetEditText that started this
            // handler.
            m_changeFailed = true;
            return;
        }
    }
    if (Report(m_store->WriteString(kSection, kPortValue, m_edit.Text()))
        || Report(m_store->WriteDefault(kSection, kSectionDefault)))
        m_changeFailed = true;
}
