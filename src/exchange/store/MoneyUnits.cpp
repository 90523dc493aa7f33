/*
 * Converts between the integer smallest-unit values stored in money columns and wire::Money, binds
 * amounts back, and builds SQL that scales units to a floating amount.
 */
#include "MoneyUnits.h"

namespace exchange {

wire::Money moneyOf(const QVariant &units, int decimals)
{
    // Decimals outside 0..kMaxScale are clamped, so a bad currency scale cannot reach the Money
    // constructors.
    const int dec = qBound(0, decimals, wire::Decimal::kMaxScale);
    if (units.isNull())
        return wire::Money::zero(dec);
    // Units that Money cannot hold at that scale read as zero rather than failing the row.
    return wire::Money::fromUnits(units.toLongLong(), dec).value_or(wire::Money::zero(dec));
}

QVariant moneyValue(const wire::Money &amount, int decimals)
{
    const auto m = amount.at(decimals);
    return m ? QVariant(m->units()) : QVariant();
}

bool moneyUnits(double amount, int decimals, qint64 *units)
{
    return wire::toMoneyUnits(amount, decimals, units);
}

// The CASE maps decimals 0–4 to their power of ten and any other value to a million; e.g. 18540
// with 2 gives 185.4.
QString amountSql(const QString &units, const QString &decimals)
{
    // Portable: no power function in SQLite's default build.
    return QStringLiteral("(%1 * 1.0 / CASE %2 WHEN 0 THEN 1 WHEN 1 THEN 10 WHEN 2 THEN 100 WHEN 3 THEN 1000 "
                          "WHEN 4 THEN 10000 ELSE 1000000 END)")
        .arg(units, decimals);
}

} // namespace exchange
