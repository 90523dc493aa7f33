/*
 * Reads grid captions, formats the price step, and turns the exchange's refresh periods into the
 * working interval.
 */
#include "TradingState.h"

#include "common/DisplayFormat.h"

namespace terminal {

QString TradingState::gridCaption(const QString &key) const
{
    // The check i + 1 < size pairs each key with the line after it, so a trailing key with no
    // caption never matches.
    for (int i = 0; i + 1 < FGridCaptions.size(); ++i)
        if (FGridCaptions.at(i).compare(key, Qt::CaseInsensitive) == 0)
            return FGridCaptions.at(i + 1);
    return {};
}

QString TradingState::priceStepText() const
{
    return FormatFloat(QStringLiteral("#0.##"), priceStep);
}

int TradingState::refreshFromServer(int seconds)
{
    // For example, 0 gives 15, 20 stays 20, and 500 is capped at 300.
    if (seconds < kMinRefreshSec)
        return kDefaultRefreshSec;
    return qMin(seconds, kMaxRefreshSec);
}

int TradingState::applyRequestFrequency(int periodType)
{
    // Index 0 of the array is never read. A period type outside 1..5 only re-clamps the current
    // interval.
    if (periodType >= 1 && periodType <= 4)
        iRefreshSec = refreshFromServer(arrRequestFrequency[size_t(periodType)]);
    else if (periodType == 5)
        iRefreshSec = kDefaultRefreshSec;
    else
        iRefreshSec = qBound(kMinRefreshSec, iRefreshSec, kMaxRefreshSec);
    return iRefreshSec;
}

} // namespace terminal
