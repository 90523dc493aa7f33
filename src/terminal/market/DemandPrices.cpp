/*
 * Keeps two parallel price sets per sort slot. Figures holds them in the lot currency, as received
 * or as changed by corrections and bids; Shown is rebuilt from Figures in the display currency by
 * Commit, together with the totals. Every change builds a candidate Figures and passes it to
 * Commit, which takes it whole or leaves the model untouched. CommitAnswer adds that an answer
 * which does not fit empties all prices. FMinCost, the lot-currency cost at the last received
 * prices, is set by the constructor and UpdatePrices and bounds bid stepping.
 */
#include "DemandPrices.h"

#include "LotTexts.h"
#include "common/Misc.h"

#include "WireText.h"

namespace {

// E.g. LOT_VALUE and 2 give LOT_VALUE2, the answer's field for slot 2.
QString slotKey(const char *name, int index)
{
    return QLatin1String(name) + QString::number(index);
}

} // namespace

DemandPrices::DemandPrices(const ReferenceLists &lists, const wire::ResponseRecord &AResponse, const QString &ACurrencyOut)
    : FLists(lists), FCurrencyOut(ACurrencyOut)
{
    FDemandId = 1;
    FDemandAct = AResponse.value(QStringLiteral("ACT"));
    FCurrencyIn = AResponse.value(QStringLiteral("VALUTA"));
    FBaseDeliveryBasis = AResponse.value(QStringLiteral("BASE_DELIVERY_CONDITIONS"));
    if (FCurrencyOut.isEmpty())
        FCurrencyOut = FCurrencyIn;
    // The shown VAT rate must be set before CommitAnswer, because Commit adds it into the
    // comparison cost.
    UpdateShownAct();
    Figures next = ReadFigures(AResponse, "PRICE");
    // Quantities and comparison prices are read only here and in UpdateByCrossDemand (quantities);
    // later answers through ReadFigures keep them from FFigures.
    for (int i = 0; i < kGoodsCount; ++i) {
        next.values[size_t(i)] = AResponse.doubleValue(slotKey("LOT_VALUE", i), 0);
        next.compare[size_t(i)] = ReadMoney(FLists, FCurrencyIn, AResponse.value(slotKey("COMPARE_PRICE", i)));
    }
    CommitAnswer(next);
    // The floor is the lot-currency cost of the received prices; after a refused answer it is
    // zero.
    FMinCost = FTotals.cost;
}

DemandPrices::Figures DemandPrices::ReadFigures(const wire::ResponseRecord &AResponse, const char *priceField) const
{
    // Starting from the current figures keeps the quantities and comparison prices; original
    // records the received price for UpdateByOriginalDemand.
    Figures next = FFigures;
    for (int i = 0; i < kGoodsCount; ++i) {
        const auto read = [&](const char *name) {
            return ReadMoney(FLists, FCurrencyIn, AResponse.value(slotKey(name, i)));
        };
        next.start[size_t(i)] = read("START_PRICE");
        next.price[size_t(i)] = read(priceField);
        next.step[size_t(i)] = read("PRICE_STEP");
        next.original[size_t(i)] = next.price[size_t(i)];
    }
    return next;
}

void DemandPrices::CommitAnswer(const Figures &next)
{
    // On refusal, every price becomes zero in the lot currency's decimals, and the quantities are
    // zero too, since `none` starts from defaults; the second Commit's result is not checked.
    FRefused = !Commit(next);
    if (FRefused) {
        Figures none;
        const Money zero = Money::zero(CurrencyDecimals(FLists, FCurrencyIn));
        for (Slots *s : {&none.start, &none.price, &none.step, &none.compare, &none.original})
            s->fill(zero);
        Commit(none);
    }
}

std::optional<wire::Money> DemandPrices::CostOf(const Slots &prices, const std::array<double, kGoodsCount> &values) const
{
    // Each line is price times quantity; once a line or the running sum fails, the loop stops and
    // the whole cost is empty. E.g. 10.00 × 3 and 5.50 × 2 give 30.00 + 11.00 = 41.00.
    std::optional<Money> sum = Money::zero(prices[0].decimals());
    for (int i = 0; i < kGoodsCount && sum; ++i) {
        const auto line = prices[size_t(i)].times(values[size_t(i)]);
        sum = line ? sum->plus(*line) : std::nullopt;
    }
    return sum;
}

bool DemandPrices::Commit(const Figures &next)
{
    Shown shown;
    // Converts all six slots from the lot currency to the display currency; one failed conversion
    // fails the whole set.
    const auto convert = [&](const Slots &from, Slots &to) {
        for (int i = 0; i < kGoodsCount; ++i) {
            const auto v = ConvertMoney(FLists, FCurrencyIn, FCurrencyOut, from[size_t(i)]);
            if (!v)
                return false;
            to[size_t(i)] = *v;
        }
        return true;
    };
    // The shown prices are only ever derived from the lot-currency ones, never
    // converted back, so repeated currency switches cannot drift.
    if (!convert(next.start, shown.start) || !convert(next.price, shown.price) || !convert(next.step, shown.step)
        || !convert(next.compare, shown.compare))
        return false;

    const auto start = CostOf(shown.start, next.values);
    const auto current = CostOf(shown.price, next.values);
    const auto compare = CostOf(shown.compare, next.values);
    // Only the cost is summed from the lot-currency prices, so the amount a bid sends never passes
    // through a conversion.
    const auto cost = CostOf(next.price, next.values);
    // VAT at the shown rate is added to each comparison line before summing; any line whose VAT
    // cannot be added empties the sum and fails the commit.
    std::optional<Money> compareCost = Money::zero(shown.compare[0].decimals());
    for (int i = 0; i < kGoodsCount && compareCost; ++i) {
        const auto line = shown.compare[size_t(i)].times(next.values[size_t(i)]);
        const auto withVat = line ? wire::withVat(*line, FShownAct) : std::nullopt;
        compareCost = withVat ? compareCost->plus(*withVat) : std::nullopt;
    }
    if (!start || !current || !compare || !cost || !compareCost)
        return false;
    // Members change only here, after every figure has fitted, so a failed commit leaves the
    // previous state whole.
    FFigures = next;
    FShown = shown;
    FTotals = {*start, *current, *compare, *cost, *compareCost};
    return true;
}

void DemandPrices::UpdateShownAct()
{
    // Outside the national currency, the panels show VAT rate 0.
    FShownAct = IsNationalCurrency(FLists, FCurrencyOut) ? FDemandAct : QStringLiteral("0");
}

void DemandPrices::ChangeCurrency(const QString &ACurrencyOut)
{
    const QString before = FCurrencyOut;
    FCurrencyOut = ACurrencyOut.isEmpty() ? FCurrencyIn : ACurrencyOut;
    UpdateShownAct();
    // The lot-currency figures are reused unchanged, and only the shown prices and totals are
    // derived again. On failure, the old currency and rate are restored, and the shown state,
    // untouched by the failed Commit, still matches them.
    if (!Commit(FFigures)) {
        // Totals that do not fit the other currency: stay in the one shown.
        FCurrencyOut = before;
        UpdateShownAct();
    }
}

void DemandPrices::UpdatePrices(const wire::ResponseRecord &AResponse)
{
    // Start, step and working prices are renewed from CUR_PRICE and the quantities are kept; the
    // floor then follows the new cost.
    CommitAnswer(ReadFigures(AResponse, "CUR_PRICE"));
    FMinCost = FTotals.cost;
}

void DemandPrices::UpdateByCrossDemand(const wire::ResponseRecord &AResponse)
{
    // Only quantities and working prices change; start, step, comparison and original prices stay,
    // and so does FMinCost.
    Figures next = FFigures;
    for (int i = 0; i < kGoodsCount; ++i) {
        next.values[size_t(i)] = AResponse.doubleValue(slotKey("LOT_VALUE", i), 0);
        next.price[size_t(i)] = ReadMoney(FLists, FCurrencyIn, AResponse.value(slotKey("PRICE", i)));
    }
    CommitAnswer(next);
}

void DemandPrices::UpdateByOriginalDemand(int AIndex)
{
    if (!validIndex(AIndex))
        return;
    Figures next = FFigures;
    // A commit that does not fit leaves the slot as it was; the result is not reported.
    next.price[size_t(AIndex)] = next.original[size_t(AIndex)];
    Commit(next);
}

bool DemandPrices::StepCandidates(int ADirection, Slots &candidates) const
{
    for (int i = 0; i < kGoodsCount; ++i) {
        const Money &price = FFigures.price[size_t(i)];
        const Money &step = FFigures.step[size_t(i)];
        // A failing plus or minus on any slot, priced or not, refuses the whole step.
        const auto stepped = ADirection >= 0 ? price.plus(step) : price.minus(step);
        if (!stepped)
            return false;
        // Sorts the lot does not contain stay at price 0.
        if (price.isPositive() && !stepped->isPositive())
            return false;
        candidates[size_t(i)] = price.isPositive() ? *stepped : price;
    }
    return true;
}

DemandPrices::Step DemandPrices::ChangePriceByStep(int ADirection)
{
    Figures next = FFigures;
    // Both overflow and a non-positive price come back as PriceNotPositive; TooLarge means the
    // totals did not fit.
    if (!StepCandidates(ADirection, next.price))
        return Step::PriceNotPositive;
    return Commit(next) ? Step::Taken : Step::TooLarge;
}

DemandPrices::Step DemandPrices::ChangeBuyPriceByStep(int ADirection, bool AControlMinPrice)
{
    Figures next = FFigures;
    if (!StepCandidates(ADirection, next.price))
        return Step::PriceNotPositive;
    if (AControlMinPrice) {
        // Compares lot-currency costs: the candidate prices against FMinCost. E.g. with a floor of
        // 1000.00, a step down to a cost of 990.00 returns BelowFloor and nothing changes.
        const auto candidateCost = CostOf(next.price, next.values);
        if (!candidateCost)
            return Step::TooLarge;
        if (*candidateCost < FMinCost)
            return Step::BelowFloor;
    }
    return Commit(next) ? Step::Taken : Step::TooLarge;
}

bool DemandPrices::ChangePriceBySort(int AIndex, const Money &ANewPrice)
{
    if (!validIndex(AIndex))
        return false;
    // The typed price is converted back to the lot currency, and Commit then derives the shown
    // price from it again.
    const auto price = ConvertMoney(FLists, FCurrencyOut, FCurrencyIn, ANewPrice);
    if (!price)
        return false;
    Figures next = FFigures;
    next.price[size_t(AIndex)] = *price;
    return Commit(next);
}

bool DemandPrices::ChangeValueBySort(int AIndex, double ANewValue)
{
    if (!validIndex(AIndex))
        return false;
    Figures next = FFigures;
    // The quantity is taken as given; only totals that do not fit refuse it.
    next.values[size_t(AIndex)] = ANewValue;
    return Commit(next);
}

QString DemandPrices::StepRefusalText(Step step)
{
    switch (step) {
    case Step::Taken:
        break;
    case Step::PriceNotPositive:
        return terminal::lottext::stepBelowZero();
    case Step::BelowFloor:
        return terminal::lottext::stepBelowFloor();
    case Step::TooLarge:
        return terminal::lottext::stepTooLarge();
    }
    // Taken falls through to the empty text.
    return QString();
}

wire::Money DemandPrices::ShownMoney(double value) const
{
    const int decimals = CurrencyDecimals(FLists, FCurrencyOut);
    // A value that cannot be rounded into an amount becomes zero in the display currency's
    // decimals.
    return Money::rounded(value, decimals).value_or(Money::zero(decimals));
}

wire::Money DemandPrices::GetVat(const Money &APrice, double AValue) const
{
    const auto line = APrice.times(AValue);
    // If the line overflows or its VAT cannot be computed, the result is zero with the price's
    // decimals.
    const auto vat = line ? wire::vatOf(*line, FShownAct) : std::nullopt;
    return vat.value_or(Money::zero(APrice.decimals()));
}

wire::Money DemandPrices::GetPrice(int AIndex) const
{
    // Out-of-range indexes give zero with the display currency's decimals, taken from the current
    // total.
    return validIndex(AIndex) ? FShown.price[size_t(AIndex)] : Money::zero(FTotals.current.decimals());
}

double DemandPrices::GetValue(int AIndex) const
{
    return validIndex(AIndex) ? FFigures.values[size_t(AIndex)] : 0;
}

wire::Money DemandPrices::GetStartPrice(int AIndex) const
{
    return validIndex(AIndex) ? FShown.start[size_t(AIndex)] : Money::zero(FTotals.current.decimals());
}

wire::Money DemandPrices::GetPriceStep(int AIndex) const
{
    return validIndex(AIndex) ? FShown.step[size_t(AIndex)] : Money::zero(FTotals.current.decimals());
}

wire::Money DemandPrices::GetComparePrice(int AIndex) const
{
    return validIndex(AIndex) ? FShown.compare[size_t(AIndex)] : Money::zero(FTotals.current.decimals());
}

wire::Money DemandPrices::GetDemandPrice(int AIndex) const
{
    // The lot-currency price; an out-of-range index gives zero with the decimals of the
    // lot-currency cost.
    return validIndex(AIndex) ? FFigures.price[size_t(AIndex)] : Money::zero(FTotals.cost.decimals());
}

double DemandPrices::LotValue() const
{
    // Sums all six quantities, whether their slot is priced or not.
    double sum = 0;
    for (const double v : FFigures.values)
        sum += v;
    return sum;
}
