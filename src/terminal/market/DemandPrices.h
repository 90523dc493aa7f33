#pragma once
// Price model of one demand: six sort slots, every price held in the lot's own
// currency (the source of truth) and in the display currency (always derived from
// it), the bid and correction price arithmetic and the totals the panels show.
// Amounts are exact (wire::Money); quantities are doubles. Nothing here talks to the
// service.

#include "Money.h"

#include <QString>

#include <array>

struct ReferenceLists;

namespace wire {
class ResponseRecord;
}

class DemandPrices
{
public:
    static constexpr int kGoodsCount = 6;
    using Money = wire::Money;

    // Reads a demand-information answer (NAME=VALUE fields); an empty display
    // currency means the lot's own currency. The currencies and cross courses are
    // read from `lists`, which must outlive the demand. Figures whose totals would not
    // fit an amount are refused: the demand then holds no prices (see Refused()).
    DemandPrices(const ReferenceLists &lists, const wire::ResponseRecord &AResponse, const QString &ACurrencyOut);

    void ChangeCurrency(const QString &ACurrencyOut);
    // Start price, current price and step of a basis-price answer; moves the cost floor.
    void UpdatePrices(const wire::ResponseRecord &AResponse);
    // Quantities and prices of a counter demand; the cost floor stays.
    void UpdateByCrossDemand(const wire::ResponseRecord &AResponse);
    // Restores one slot's working price to the price last received.
    void UpdateByOriginalDemand(int AIndex);
    // Why a step was not taken; the panels say it in the status line.
    enum class Step { Taken, PriceNotPositive, BelowFloor, TooLarge };
    // The status-line text of a step not taken; empty for one taken.
    static QString StepRefusalText(Step step);
    // Corrections: every priced slot one step up (+1) or down (-1), refused as a
    // whole when a priced slot would drop to zero or below.
    Step ChangePriceByStep(int ADirection);
    // ANewPrice is in the display currency; it is stored converted to the lot currency.
    // A change whose totals would not fit is refused (false), as are bad indexes.
    bool ChangePriceBySort(int AIndex, const Money &ANewPrice);
    bool ChangeValueBySort(int AIndex, double ANewValue);
    // Bids: as ChangePriceByStep; with AControlMinPrice the step is also refused when
    // the lot's cost would fall below the cost at the prices last received.
    Step ChangeBuyPriceByStep(int ADirection, bool AControlMinPrice);

    // A price typed in a spin box as an amount of the display currency.
    Money ShownMoney(double value) const;
    // VAT of one line in the display currency; zero when the shown rate is no number.
    Money GetVat(const Money &APrice, double AValue) const;
    // Display currency, except GetDemandPrice (lot currency) and GetValue.
    // Indexes outside 0..5 read as 0.
    Money GetPrice(int AIndex) const;
    double GetValue(int AIndex) const;
    Money GetStartPrice(int AIndex) const;
    Money GetPriceStep(int AIndex) const;
    Money GetComparePrice(int AIndex) const;
    Money GetDemandPrice(int AIndex) const;

    int DemandId() const { return FDemandId; }
    void SetDemandId(int value) { FDemandId = value; }
    QString BaseDeliveryBasis() const { return FBaseDeliveryBasis; }
    // The display currency.
    QString Currency() const { return FCurrencyOut; }
    // The lot's own currency.
    QString CurrencyIn() const { return FCurrencyIn; }
    // VAT rate the panels show: the received rate in the national currency, else "0".
    QString ShownAct() const { return FShownAct; }
    // Lot-currency cost at the prices last received: the floor of bid stepping.
    Money MinCost() const { return FMinCost; }
    // The last answer read held figures too large to total; they were dropped.
    bool Refused() const { return FRefused; }
    // The reference lists the figures are computed with.
    const ReferenceLists &Lists() const { return FLists; }

    // Totals; each slot's amount is rounded on its own before summing.
    Money StartPrice() const { return FTotals.start; }
    Money CurPrice() const { return FTotals.current; }
    Money ComparePrice() const { return FTotals.compare; }
    // Lot-currency cost without VAT: the amount a bid sends.
    Money Cost() const { return FTotals.cost; }
    // Comparison cost with VAT in the display currency.
    Money CompareCost() const { return FTotals.compareCost; }
    double LotValue() const;

private:
    using Slots = std::array<Money, kGoodsCount>;
    // What the model holds in the lot currency: every other figure derives from it.
    struct Figures
    {
        Slots start{}, price{}, step{}, compare{}, original{};
        std::array<double, kGoodsCount> values{};
    };
    struct Shown
    {
        Slots start{}, price{}, step{}, compare{};
    };
    struct Totals
    {
        Money start, current, compare, cost, compareCost;
    };

    Figures ReadFigures(const wire::ResponseRecord &AResponse, const char *priceField) const;
    // Derives the shown prices and the totals of `next` and takes it; false (nothing
    // changed) when a figure does not fit.
    bool Commit(const Figures &next);
    // Takes `next`, or no prices at all when its totals do not fit.
    void CommitAnswer(const Figures &next);
    std::optional<Money> CostOf(const Slots &prices, const std::array<double, kGoodsCount> &values) const;
    void UpdateShownAct();
    // Candidate prices of one step; false when a priced slot would not stay above zero.
    bool StepCandidates(int ADirection, Slots &candidates) const;
    bool validIndex(int index) const { return index >= 0 && index < kGoodsCount; }

    const ReferenceLists &FLists;
    QString FBaseDeliveryBasis;
    int FDemandId = 0;
    QString FCurrencyIn;
    QString FCurrencyOut;
    QString FDemandAct;
    QString FShownAct;
    bool FRefused = false;
    Money FMinCost;
    Figures FFigures;
    Shown FShown;
    Totals FTotals;
};
