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

QString amountSql(const QString &units, const QString &decimals)
{
    // Portable: no power function in SQLite's default build.
    return QStringLiteral("(%1 * 1.0 / CASE %2 WHEN 0 THEN 1 WHEN 1 THEN 10 WHEN 2 THEN 100 WHEN 3 THEN 1000 "
                          "WHEN 4 THEN 10000 ELSE 1000000 END)")
        .arg(units, decimals);
}

} // namespace exchange
