#pragma once
// SumBySorts: the totals the lot panels show over the six sort slots, from the
// quantities and prices their controls hold.

#include <QString>

#include <array>

struct ReferenceLists;

namespace terminal {

using SortFigures = std::array<double, 6>;

// A number as a panel's text shows it: blanks removed, ',' taken as '.'; anything
// that is no number reads as 0 (so does "-", an amount without a VAT rate).
double readSortText(const QString &text);

// Per slot i with x = xs[i], y = ys[i]:
//  mode 4, 5: Round(currency, x * y)
//  mode 7:    Round(currency, Round(currency, x * y) * rate / 100)
//  mode 9:    Round(x * y) + Round(Round(x * y) * rate / 100), whole numbers
//  otherwise: x
// The rate text reads as 0 when it is no number; `lists` gives the currency's precision.
double SumBySorts(const ReferenceLists &lists, int mode, const SortFigures &xs, const SortFigures &ys,
                  const QString &currency, const QString &rateText);

} // namespace terminal
