#include "TradingState.h"

namespace terminal {

QString TradingState::gridCaption(const QString &key) const
{
    for (int i = 0; i + 1 < FGridCaptions.size(); ++i)
        if (FGridCaptions.at(i).compare(key, Qt::CaseInsensitive) == 0)
            return FGridCaptions.at(i + 1);
    return {};
}

int TradingState::requestFrequency(int periodType, int current) const
{
    if (periodType < 1 || periodType > 4)
        return current;
    return arrRequestFrequency[size_t(periodType)];
}

} // namespace terminal
