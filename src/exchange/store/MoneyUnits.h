#pragma once
// Money columns hold whole smallest units of their currency (BIGINT): 185.40 BYN is
// 18540. Rows carry them as wire::Money; these turn a column into an amount and back.

#include "Money.h"

#include <QString>
#include <QVariant>

namespace exchange {

// A units column as an amount at the currency's decimals (NULL reads as 0).
wire::Money moneyOf(const QVariant &units, int decimals);
// A value to bind for a money column at the currency's decimals: its units, or an
// invalid QVariant (never stored: the column is NOT NULL) when it does not fit.
QVariant moneyValue(const wire::Money &amount, int decimals);

// The units of an amount at the currency's decimals, rounded by the currency rule;
// false when it is not finite or does not fit 64-bit units (the migration of
// floating columns).
bool moneyUnits(double amount, int decimals, qint64 *units);

// SQL for a units column as an amount (a floating value, for ordering only) given the
// SQL of its currency's decimals.
QString amountSql(const QString &units, const QString &decimals);

} // namespace exchange
