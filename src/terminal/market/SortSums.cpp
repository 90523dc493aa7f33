#include "SortSums.h"

#include "DemandPrices.h"

#include "common/Misc.h"

#include "Money.h"
#include "WireText.h"

#include <cmath>

namespace terminal {

double readSortText(const QString &text)
{
    const auto v = wire::parseTypedNumber(text);
    return v ? v->toDouble() : 0;
}

double SumBySorts(const ReferenceLists &lists, int mode, const SortFigures &xs, const SortFigures &ys,
                  const QString &currency, const QString &rateText)
{
    bool rateOk = false;
    double rate = wire::parseDecimal(rateText, &rateOk);
    if (!rateOk)
        rate = 0;
    // Whole-number rounding of mode 9 rounds halves to even.
    auto whole = [](double v) { return std::nearbyint(v); };
    double sum = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
        const double x = xs[i];
        const double y = ys[i];
        switch (mode) {
        case 4:
        case 5:
            sum += RoundProductByCurrency(lists, currency, x, y);
            break;
        case 7:
            sum += RoundByCurrency(lists, currency, RoundProductByCurrency(lists, currency, x, y) * rate / 100);
            break;
        case 9:
            sum += whole(x * y) + whole(whole(x * y) * rate / 100);
            break;
        default:
            sum += x;
            break;
        }
    }
    return sum;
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
    SortAmounts out;
    SortFigures values{};
    for (size_t i = 0; i < lines.size(); ++i) {
        const SortLine &l = lines[i];
        out.acts[i] = readSortText(FormatActSumD(lists, rateText, currency, false, l.value, l.price));
        out.costs[i] = readSortText(FormatCostWithActD(lists, rateText, currency, false, l.value, l.price));
        values[i] = l.value;
    }
    rateText.toDouble(&out.actShown);
    out.actSum = SumBySorts(lists, 6, out.acts, values, currency, rateText);
    out.cost = SumBySorts(lists, 8, out.costs, values, currency, rateText);
    return out;
}

} // namespace terminal
