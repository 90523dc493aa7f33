#pragma once
// Time arithmetic of a trading period: remaining time is derived from the clock,
// never counted down in storage.

#include "store/PeriodRow.h"

#include <QString>

namespace exchange {

qint64 elapsedMs(const PeriodRow &p, qint64 nowMs);
qint64 remainingMs(const PeriodRow &p, qint64 nowMs);
// An active period whose time is used up.
bool hasRunOut(const PeriodRow &p, qint64 nowMs);

// "hh:mm:ss" (hours may exceed 24 hours' worth of digits: always at least two).
QString formatHms(qint64 seconds);
// "H:mm:ss" or "HH:mm:ss" (an optional date in front is ignored); -1 when malformed.
qint64 parseHms(const QString &text);

} // namespace exchange
