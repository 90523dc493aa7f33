/*
 * Turns a panel's six sort slots into money in the display currency's decimals. sortLines copies
 * each slot's volume and price from the price model. lineAmount prices one slot, and sortAmounts
 * runs it over all six slots and adds up the VAT and cost totals.
 */
#include "SortSums.h"

#include "DemandPrices.h"

#include "common/Misc.h"

namespace terminal {

namespace {

wire::Money orZero(const std::optional<wire::Money> &m, int decimals)
{
    return m.value_or(wire::Money::zero(decimals));
}

} // namespace

LineAmount lineAmount(const wire::Money &price, double value, const QString &rateText, int decimals)
{
    const auto factor = wire::Decimal::fromDouble(value);
    // A volume that gives no exact decimal gives no product, so the amount falls back to zero
    // instead of failing.
    const auto product = factor ? price.toDecimal().multiply(*factor) : std::nullopt;
    LineAmount out;
    out.amount = orZero(product ? wire::Money::rounded(*product, decimals) : std::nullopt, decimals);
    out.vat = wire::vatOf(out.amount, rateText);
    out.cost = orZero(wire::withVat(out.amount, rateText), decimals);
    return out;
}

SortLines sortLines(const DemandPrices &demand)
{
    SortLines lines;
    for (int i = 0; i < 6; ++i)
        lines[size_t(i)] = {demand.GetValue(i), demand.GetPrice(i)};
    return lines;
}

SortAmounts sortAmounts(const ReferenceLists &lists, const SortLines &lines, const QString &currency,
                        const QString &rateText)
{
    const int decimals = CurrencyDecimals(lists, currency);
    SortAmounts out;
    out.actShown = wire::Decimal::parse(rateText).has_value();
    std::optional<wire::Money> actSum = wire::Money::zero(decimals);
    std::optional<wire::Money> cost = wire::Money::zero(decimals);
    for (size_t i = 0; i < lines.size(); ++i) {
        const LineAmount line = lineAmount(lines[i].price, lines[i].value, rateText, decimals);
        // A rate that is no number gives no VAT, and the slot then shows zero.
        out.acts[i] = orZero(line.vat, decimals);
        out.costs[i] = line.cost;
        // Once a running sum is empty it stays empty for the remaining slots, and orZero below
        // then reports the total as zero.
        actSum = actSum ? actSum->plus(out.acts[i]) : std::nullopt;
        cost = cost ? cost->plus(out.costs[i]) : std::nullopt;
    }
    out.actSum = orZero(actSum, decimals);
    out.cost = orZero(cost, decimals);
    return out;
}

} // namespace terminal
