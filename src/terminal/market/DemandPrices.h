#pragma once
// Price model of one demand: six sort slots, every price held in the lot's own
// currency (the source of truth) and in the display currency (always derived from
// it), the bid and correction price arithmetic and the totals the panels show.
// Nothing here talks to the service.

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

    // Reads a demand-information answer (NAME=VALUE fields); an empty display
    // currency means the lot's own currency. The currencies and cross courses are
    // read from `lists`, which must outlive the demand.
    DemandPrices(const ReferenceLists &lists, const wire::ResponseRecord &AResponse, const QString &ACurrencyOut);

    void ChangeCurrency(const QString &ACurrencyOut);
    // Start price, current price and step of a basis-price answer; moves the cost floor.
    void UpdatePrices(const wire::ResponseRecord &AResponse);
    // Quantities and prices of a counter demand; the cost floor stays.
    void UpdateByCrossDemand(const wire::ResponseRecord &AResponse);
    // Restores one slot's working price to the price last received.
    void UpdateByOriginalDemand(int AIndex);
    // Corrections: every priced slot one step up (+1) or down (-1), refused as a
    // whole when a priced slot would drop to zero or below.
    void ChangePriceByStep(int ADirection);
    // ANewPrice is in the display currency; it is stored rounded to the lot currency.
    void ChangePriceBySort(int AIndex, double ANewPrice);
    void ChangeValueBySort(int AIndex, double ANewValue);
    // Bids: as ChangePriceByStep; with AControlMinPrice the step is also refused when
    // the lot's cost would fall below the cost at the prices last received.
    void ChangeBuyPriceByStep(int ADirection, bool AControlMinPrice);

    // VAT of one line in the display currency; 0 when the shown rate is no number.
    double GetVat(double APrice, double AValue) const;
    // Display currency, except GetDemandPrice (lot currency) and GetValue.
    // Indexes outside 0..5 read as 0.
    double GetPrice(int AIndex) const;
    double GetValue(int AIndex) const;
    double GetStartPrice(int AIndex) const;
    double GetPriceStep(int AIndex) const;
    double GetComparePrice(int AIndex) const;
    double GetDemandPrice(int AIndex) const;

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
    double MinCost() const { return FMinCost; }
    // The reference lists the figures are computed with.
    const ReferenceLists &Lists() const { return FLists; }

    // Totals; each slot's amount is rounded on its own before summing.
    double StartPrice() const;
    double CurPrice() const;
    double ComparePrice() const;
    // Lot-currency cost without VAT: the amount a bid sends.
    double Cost() const;
    // Comparison cost with VAT in the display currency.
    double CompareCost() const;
    double LotValue() const;

private:
    using Slots = std::array<double, kGoodsCount>;

    void LoadFromResponse(const wire::ResponseRecord &AResponse);
    void CalcShownPrices();
    void UpdateShownAct();
    // Candidate prices of one step and whether every priced slot stays above zero.
    bool StepCandidates(int ADirection, Slots &candidates) const;
    void ApplyCandidates(const Slots &candidates);
    bool validIndex(int index) const { return index >= 0 && index < FGoodsCount; }

    const ReferenceLists &FLists;
    int FGoodsCount = kGoodsCount;
    QString FBaseDeliveryBasis;
    int FDemandId = 0;
    QString FCurrencyIn;
    QString FCurrencyOut;
    double FMinCost = 0;
    Slots FArrValue{};
    QString FDemandAct;
    Slots FArrDemandStartPrice{};
    Slots FArrDemandPrice{};
    Slots FArrDemandPriceStep{};
    Slots FArrDemandComparePrice{};
    Slots FArrDemandOriginalPrice{};
    QString FShownAct;
    Slots FArrShownStartPrice{};
    Slots FArrShownPrice{};
    Slots FArrShownPriceStep{};
    Slots FArrShownComparePrice{};
};
