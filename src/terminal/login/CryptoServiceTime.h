#pragma once
// Time texts of the crypto service: the signing time it is sent and the dates of the
// certificates it describes. Times are taken as they stand, without zone conversion.

#include <QDateTime>
#include <QString>

namespace terminal {

class CryptoServiceTime
{
public:
    // "2024-3-5T9:7:2Z": no leading zeros. Before 2000 the date becomes 2000-1-1 with
    // hour and second 0, from 2128 on 2127-12-31 with hour 23 and second 59; the
    // minute stays.
    static QString SigningTimeText(const QDateTime &time);

    enum DateOrder { YearFirst, DayFirst }; // "yyyy-mm-dd" or "dd-mm-yyyy"
    // A date with "-" between its parts, optionally followed by "T" or a blank and
    // "hh:nn:ss", optionally ending in "Z". Empty or unreadable text: an invalid value.
    static QDateTime ParseDateText(const QString &text, DateOrder order);
};

} // namespace terminal
