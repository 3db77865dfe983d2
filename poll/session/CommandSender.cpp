#include "CommandSender.h"

#include "CaptureState.h"
#include "CommDrv.h"
#include "CommandListFile.h"
#include "ICommandList.h"
#include "IErrorReporter.h"
#include "PollViews.h"
#include "WholeFile.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kFirstShownItem = 1;

QString fileMessage(const char* what)
{
    return QString::fromLatin1(what) + QLatin1String(kCommandListFileName);
}

} // namespace

CommandSender::CommandSender(CaptureState& capture, TCommPortDriver& driver, const PollViews& views)
    : m_capture(capture)
    , m_driver(driver)
    , m_list(views.commands)
    , m_errors(views.errors)
{
}

void CommandSender::LoadCommandList()
{
    const bool present = QFileInfo(QString::fromLatin1(kCommandListFileName)).isFile();
    if (!(present ? readListFile() : writeListFile()))
        return;
    m_list.selectIndex(kFirstShownItem);
    m_list.setFieldText(m_list.selectedItem());
}

bool CommandSender::readListFile()
{
    QFile file(QString::fromLatin1(kCommandListFileName));
    if (!file.open(QIODevice::ReadOnly)) {
        m_errors.reportError(fileMessage("Cannot open file "));
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        m_errors.reportError(fileMessage("Cannot open file "));
        return false;
    }
    m_list.clearItems();
    for (const QByteArray& item : parseCommandList(bytes))
        m_list.appendItem(item);
    return true;
}

bool CommandSender::writeListFile()
{
    QList<QByteArray> items;
    for (int i = 0; i < m_list.itemCount(); ++i)
        items << m_list.itemAt(i);
    // Written whole or not at all, so a failed start leaves no half list
    // to be loaded next time.
    const QString error = writeWholeFile(QString::fromLatin1(kCommandListFileName), formatCommandList(items));
    if (!error.isEmpty())
        m_errors.reportError(error);
    return error.isEmpty();
}

SentLine CommandSender::SendCurrentCommand()
{
    m_capture.startReply(m_list.fieldText());
    // Nothing is shown here when it fails: with no port open there is
    // nobody to send to. The host decides what a short send means.
    const QByteArray line = m_capture.lastCommand + '\n';
    m_driver.SendText(line);
    return {line.size(), m_driver.lastSentCount()};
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
