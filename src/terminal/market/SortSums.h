#pragma once
// The amounts the lot panels and cards show over the six sort slots: each slot's VAT
// and cost with VAT, and their totals, in exact money.

#include "Money.h"

#include <QString>

#include <array>

struct ReferenceLists;
class DemandPrices;

namespace terminal {

// Volumes (or other quantities) of the six slots.
using SortFigures = std::array<double, 6>;
using SortMoney = std::array<wire::Money, 6>;

// One sort slot of a panel: its volume and its price (display currency, without VAT).
struct SortLine
{
    double value = 0;
    wire::Money price;
};
using SortLines = std::array<SortLine, 6>;

// One line's figures in a currency of `decimals`: the amount Round(price × value), its
// VAT Round(amount × rate / 100) (empty when the rate is no number) and the cost
// amount + VAT (the amount alone then). Each is rounded once from exact digits.
struct LineAmount
{
    wire::Money amount;
    std::optional<wire::Money> vat;
    wire::Money cost;
};
LineAmount lineAmount(const wire::Money &price, double value, const QString &rateText, int decimals);

// What a panel shows for its sort slots, and their totals.
struct SortAmounts
{
    SortMoney acts{};
    SortMoney costs{};
    bool actShown = false; // the rate is a number; else the VAT total shows "-"
    wire::Money actSum;
    wire::Money cost;
};

// The volumes and prices of a panel's price model.
SortLines sortLines(const DemandPrices &demand);
// The slots' VAT and cost at `rateText` (a VAT rate, or no number: none) and their
// totals, in `currency`.
SortAmounts sortAmounts(const ReferenceLists &lists, const SortLines &lines, const QString &currency,
                        const QString &rateText);

} // namespace terminal
