#include "TimeStamper.h"

#include <QLocale>

namespace {

char SeparatorOf(QStringView format, QStringView fieldLetters, char fallback)
{
    qsizetype at = 0;
    while (at < format.size() && !fieldLetters.contains(format[at]))
        ++at;
    while (at < format.size() && fieldLetters.contains(format[at]))
        ++at;
    const qsizetype start = at;
    while (at < format.size() && !fieldLetters.contains(format[at]))
        ++at;
    if (at - start != 1 || at == format.size())
        return fallback;
    const QChar separator = format[start];
    if (separator.unicode() > 0xFF || separator == QLatin1Char('\'') || separator.isSpace())
        return fallback;
    return char(separator.unicode());
}

} // namespace

DateTimeSeparators SeparatorsFromFormats(QStringView dateFormat, QStringView timeFormat)
{
    const DateTimeSeparators defaults;
    return {SeparatorOf(dateFormat, u"dMy", defaults.date),
            SeparatorOf(timeFormat, u"hHmsz", defaults.time)};
}

TimeStamper::TimeStamper(Clock clock)
{
    SetClock(std::move(clock));
    ReadSystemSeparators();
}

void TimeStamper::SetClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); };
}

QByteArray TimeStamper::Line() const
{
    const QDateTime now = m_clock();
    return TimeStampLine(now.date(), now.time(), m_separators);
}

void TimeStamper::ReadSystemSeparators()
{
    const QLocale system = QLocale::system();
    m_separators = SeparatorsFromFormats(system.dateFormat(QLocale::ShortFormat),
                                         system.timeFormat(QLocale::ShortFormat));
}
