/*
 * Converts between QDateTime and the crypto service's date texts. Formatting clamps the signing
 * time into the years 2000 to 2127, and parsing accepts year-first or day-first dates with an
 * optional time. Both work on the date and time fields directly and ignore the value's time zone.
 */
#include "CryptoServiceTime.h"

#include <QRegularExpression>

namespace terminal {

QString CryptoServiceTime::SigningTimeText(const QDateTime &time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    int year = d.year(), month = d.month(), day = d.day();
    int hour = t.hour(), minute = t.minute(), second = t.second();
    // Only the year decides the clamp. For example, 1999-06-15 12:34:56 becomes 2000-1-1T0:34:0Z.
    if (year < 2000) {
        year = 2000;
        month = 1;
        day = 1;
        hour = 0;
        second = 0;
    } else if (year >= 2128) {
        year = 2127;
        month = 12;
        day = 31;
        hour = 23;
        second = 59;
    }
    return QStringLiteral("%1-%2-%3T%4:%5:%6Z").arg(year).arg(month).arg(day).arg(hour).arg(minute).arg(second);
}

QDateTime CryptoServiceTime::ParseDateText(const QString &text, DateOrder order)
{
    // The pattern is static, so it is compiled once. The first and last groups each take one to
    // four digits, so the order argument, not the text, decides which one is the year.
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(\d{1,4})-(\d{1,2})-(\d{1,4})(?:[T ]\s*(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*Z?\s*$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    const int first = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const int last = m.captured(3).toInt();
    // QDate rejects impossible dates, so "31-02-2024" in DayFirst order gives an invalid value.
    const QDate date = order == YearFirst ? QDate(first, month, last) : QDate(last, month, first);
    // Missing time groups capture empty strings, which toInt reads as 0, so a date alone gives
    // midnight.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

} // namespace terminal
