// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "TimeStamper.h"

#include <QLocale>

namespace {

char separatorOf(QStringView format, QStringView fieldLetters, char fallback)
{
    qsizetype at = 0;
    // Skips to the first field, steps past it, then measures the run of other characters up to the
    // next field: "dd.MM.yyyy" gives '.', and "HH:mm" gives ':'.
    while (at < format.size() && !fieldLetters.contains(format[at]))
        ++at;
    while (at < format.size() && fieldLetters.contains(format[at]))
        ++at;
    const qsizetype start = at;
    while (at < format.size() && !fieldLetters.contains(format[at]))
        ++at;
    // The fallback is used when the run is longer than one character or when no second field
    // follows, as in "yyyy".
    if (at - start != 1 || at == format.size())
        return fallback;
    const QChar separator = format[start];
    // A quote begins literal text in a Qt format, and a character above 0xFF cannot be returned as
    // a char, so both fall back, as a space does.
    if (separator.unicode() > 0xFF || separator == QLatin1Char('\'') || separator.isSpace())
        return fallback;
    return char(separator.unicode());
}

} // namespace

DateTimeSeparators separatorsFromFormats(QStringView dateFormat, QStringView timeFormat)
{
    const DateTimeSeparators defaults;
    return {separatorOf(dateFormat, u"dMy", defaults.date),
            separatorOf(timeFormat, u"hHmsz", defaults.time)};
}

TimeStamper::TimeStamper(Clock clock)
{
    setClock(std::move(clock));
    readSystemSeparators();
}

void TimeStamper::setClock(Clock clock)
{
    // An empty clock is replaced by the current local time, so line() always has a clock to call.
    m_clock = clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); };
}

QByteArray TimeStamper::line() const
{
    const QDateTime now = m_clock();
    return timeStampLine(now.date(), now.time(), m_separators);
}

void TimeStamper::readSystemSeparators()
{
    const QLocale system = QLocale::system();
    m_separators = separatorsFromFormats(system.dateFormat(QLocale::ShortFormat),
                                         system.timeFormat(QLocale::ShortFormat));
}
