#include "CommandListFile.h"

QList<QByteArray> builtInCommands()
{
    return {"*idn?",
            "*lrn?",
            ":acq1:mem",
            ":acq2:mem",
            ":system:error?",
            ":SYSTem:VERSion?",
            ":MEAS:SOUR 1;:MEAS:VAMP?",
            ":MEAS:SOUR 1;:MEAS:PWID?",
            "",
            ":ref1:display 1",
            ":ref1:loc 0",
            ":ref1:loc 50",
            ":ref1:loc -50",
            "",
            "",
            ":autoset"};
}

QList<QByteArray> parseCommandList(QByteArrayView bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes = bytes.first(zero);
    QList<QByteArray> items;
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype end = at;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        items << bytes.sliced(at, end - at).toByteArray();
        if (end < bytes.size() && bytes[end] == '\r')
            ++end;
        if (end < bytes.size() && bytes[end] == '\n')
            ++end;
        at = end;
    }
    return items;
}

QByteArray formatCommandList(const QList<QByteArray>& items)
{
    QByteArray text;
    for (const QByteArray& item : items)
        text.append(item).append("\r\n");
    return text;
}
