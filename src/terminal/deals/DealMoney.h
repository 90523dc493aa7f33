#pragma once
// Amounts of the deals page in another currency than the deal's own: the exchange
// answers in the deal's currency, the page shows the display currency. Converted on
// decimal digits by the session's cross course, never through a binary product.

#include <QString>

struct ReferenceLists;

namespace terminal::dealmoney {

// `amount` (plain decimal text) from `from` into `to` by the cross course
// (amount × COUNT_OUT / COUNT_IN), rounded half away from zero to `to`'s
// precision. Empty when there is no course, the course or amount is no number,
// or the figures are too long to convert exactly. Same currency: the amount
// rounded to its precision.
QString convert(const ReferenceLists &lists, const QString &from, const QString &to, const QString &amount);

} // namespace terminal::dealmoney
