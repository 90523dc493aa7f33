#include "MoneyUnits.h"

#include "Money.h"

namespace exchange {

bool moneyUnits(double amount, int decimals, qint64 *units)
{
    return wire::toMoneyUnits(amount, decimals, units);
}

double moneyAmount(const QVariant &units, int decimals)
{
    if (units.isNull())
        return 0;
    const auto d = wire::Decimal::fromUnits(units.toLongLong(), qBound(0, decimals, wire::Decimal::kMaxScale));
    return d ? d->toDouble() : 0;
}

QVariant moneyValue(double amount, int decimals)
{
    qint64 units = 0;
    return moneyUnits(amount, decimals, &units) ? QVariant(units) : QVariant();
}

} // namespace exchange
