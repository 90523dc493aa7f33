#pragma once
// Money columns hold whole smallest units of their currency (BIGINT): 185.40 BYN is
// 18540. The store turns them into amounts and back at its boundary.

#include <QString>
#include <QVariant>

namespace exchange {

// The units of an amount at the currency's decimals, rounded by the currency rule;
// false when it is not finite or does not fit 64-bit units.
bool moneyUnits(double amount, int decimals, qint64 *units);
// A units column as an amount (NULL reads as 0).
double moneyAmount(const QVariant &units, int decimals);
// A value to bind for a money column: its units, or an invalid QVariant (never stored:
// the column is NOT NULL) when the amount does not fit.
QVariant moneyValue(double amount, int decimals);

// SQL for a units column as an amount (a floating value, for ordering only) given the
// SQL of its currency's decimals.
QString amountSql(const QString &units, const QString &decimals);

} // namespace exchange
