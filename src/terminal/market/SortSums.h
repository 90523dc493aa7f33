#pragma once
// SumBySorts: the totals the lot panels show over the six sort slots, from the
// volumes and prices each panel hands over.

#include <QString>

#include <array>

struct ReferenceLists;
class DemandPrices;

namespace terminal {

using SortFigures = std::array<double, 6>;

// One sort slot of a panel: its volume and its price (display currency, without VAT).
struct SortLine
{
    double value = 0;
    double price = 0;
};
using SortLines = std::array<SortLine, 6>;

// What a panel shows for its sort slots: each slot's VAT and cost with VAT as the
// panels round them, and their totals.
struct SortAmounts
{
    SortFigures acts{};
    SortFigures costs{};
    bool actShown = false; // the rate is a number; else the VAT total shows "-"
    double actSum = 0;
    double cost = 0;
};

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

// The volumes and prices of a panel's price model.
SortLines sortLines(const DemandPrices &demand);
// The slots' VAT and cost at `rateText` (a VAT rate, or no number: none) and their totals.
SortAmounts sortAmounts(const ReferenceLists &lists, const SortLines &lines, const QString &currency,
                        const QString &rateText);

} // namespace terminal
