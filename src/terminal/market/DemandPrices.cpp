#include "DemandPrices.h"

#include "common/Misc.h"

#include "WireText.h"

namespace {

QString slotKey(const char *name, int index)
{
    return QLatin1String(name) + QString::number(index);
}

double readSlot(const wire::ResponseRecord &response, const char *name, int index)
{
    return response.doubleValue(slotKey(name, index), 0);
}

// A stepped price is kept as it is written to the service (15 significant digits):
// a step up and back then lands exactly on the received price, not on a binary
// neighbour of it that would look like a changed price.
double steppedPrice(double price, int direction, double step)
{
    return wire::parseDecimal(wire::formatDecimal(price + direction * step));
}

double readAmount(const QString &text)
{
    return wire::parseDecimal(text); // "-" (no rate) reads as 0
}

} // namespace

DemandPrices::DemandPrices(const ReferenceLists &lists, const wire::ResponseRecord &AResponse, const QString &ACurrencyOut)
    : FLists(lists), FCurrencyOut(ACurrencyOut)
{
    LoadFromResponse(AResponse);
    CalcShownPrices();
    FMinCost = Cost();
}

void DemandPrices::LoadFromResponse(const wire::ResponseRecord &AResponse)
{
    FDemandId = 1;
    FDemandAct = AResponse.value(QStringLiteral("ACT"));
    FCurrencyIn = AResponse.value(QStringLiteral("VALUTA"));
    FBaseDeliveryBasis = AResponse.value(QStringLiteral("BASE_DELIVERY_CONDITIONS"));
    if (FCurrencyOut.isEmpty())
        FCurrencyOut = FCurrencyIn;
    UpdateShownAct();
    for (int i = 0; i < FGoodsCount; ++i) {
        FArrDemandStartPrice[i] = readSlot(AResponse, "START_PRICE", i);
        FArrDemandPrice[i] = readSlot(AResponse, "PRICE", i);
        FArrValue[i] = readSlot(AResponse, "LOT_VALUE", i);
        FArrDemandPriceStep[i] = readSlot(AResponse, "PRICE_STEP", i);
        FArrDemandComparePrice[i] = readSlot(AResponse, "COMPARE_PRICE", i);
        FArrDemandOriginalPrice[i] = FArrDemandPrice[i];
    }
}

void DemandPrices::UpdateShownAct()
{
    FShownAct = IsNationalCurrency(FLists, FCurrencyOut) ? FDemandAct : QStringLiteral("0");
}

// The display arrays are only ever derived from the lot-currency ones, never
// converted back, so repeated currency switches cannot drift.
void DemandPrices::CalcShownPrices()
{
    for (int i = 0; i < FGoodsCount; ++i) {
        FArrShownStartPrice[i] = ConvertCurrency(FLists, FCurrencyIn, FCurrencyOut, FArrDemandStartPrice[i]);
        FArrShownPrice[i] = ConvertCurrency(FLists, FCurrencyIn, FCurrencyOut, FArrDemandPrice[i]);
        FArrShownPriceStep[i] = ConvertCurrency(FLists, FCurrencyIn, FCurrencyOut, FArrDemandPriceStep[i]);
        FArrShownComparePrice[i] = ConvertCurrency(FLists, FCurrencyIn, FCurrencyOut, FArrDemandComparePrice[i]);
    }
}

void DemandPrices::ChangeCurrency(const QString &ACurrencyOut)
{
    FCurrencyOut = ACurrencyOut.isEmpty() ? FCurrencyIn : ACurrencyOut;
    UpdateShownAct();
    CalcShownPrices();
}

void DemandPrices::UpdatePrices(const wire::ResponseRecord &AResponse)
{
    for (int i = 0; i < FGoodsCount; ++i) {
        FArrDemandStartPrice[i] = readSlot(AResponse, "START_PRICE", i);
        FArrDemandPrice[i] = readSlot(AResponse, "CUR_PRICE", i);
        FArrDemandPriceStep[i] = readSlot(AResponse, "PRICE_STEP", i);
        FArrDemandOriginalPrice[i] = FArrDemandPrice[i];
    }
    FMinCost = Cost();
    CalcShownPrices();
}

void DemandPrices::UpdateByCrossDemand(const wire::ResponseRecord &AResponse)
{
    for (int i = 0; i < FGoodsCount; ++i) {
        FArrValue[i] = readSlot(AResponse, "LOT_VALUE", i);
        FArrDemandPrice[i] = readSlot(AResponse, "PRICE", i);
    }
    CalcShownPrices();
}

void DemandPrices::UpdateByOriginalDemand(int AIndex)
{
    if (!validIndex(AIndex))
        return;
    FArrDemandPrice[AIndex] = FArrDemandOriginalPrice[AIndex];
    CalcShownPrices();
}

bool DemandPrices::StepCandidates(int ADirection, Slots &candidates) const
{
    bool allPositive = true;
    for (int i = 0; i < FGoodsCount; ++i) {
        candidates[i] = steppedPrice(FArrDemandPrice[i], ADirection, FArrDemandPriceStep[i]);
        if (FArrDemandPrice[i] > 0 && candidates[i] <= 0)
            allPositive = false;
    }
    return allPositive;
}

void DemandPrices::ApplyCandidates(const Slots &candidates)
{
    // Sorts the lot does not contain stay at price 0.
    for (int i = 0; i < FGoodsCount; ++i) {
        if (FArrDemandPrice[i] > 0)
            FArrDemandPrice[i] = candidates[i];
    }
    CalcShownPrices();
}

void DemandPrices::ChangePriceByStep(int ADirection)
{
    Slots candidates{};
    if (StepCandidates(ADirection, candidates))
        ApplyCandidates(candidates);
}

void DemandPrices::ChangeBuyPriceByStep(int ADirection, bool AControlMinPrice)
{
    Slots candidates{};
    if (!StepCandidates(ADirection, candidates))
        return;
    if (AControlMinPrice) {
        // The candidate cost counts all six slots, the unpriced ones included.
        double candidateCost = 0;
        for (int i = 0; i < FGoodsCount; ++i)
            candidateCost += RoundProductByCurrency(FLists, FCurrencyIn, candidates[i], FArrValue[i]);
        if (FMinCost * 100 > candidateCost * 100)
            return;
    }
    ApplyCandidates(candidates);
}

void DemandPrices::ChangePriceBySort(int AIndex, double ANewPrice)
{
    if (!validIndex(AIndex))
        return;
    FArrDemandPrice[AIndex] = ConvertCurrency(FLists, FCurrencyOut, FCurrencyIn, ANewPrice);
    CalcShownPrices();
}

void DemandPrices::ChangeValueBySort(int AIndex, double ANewValue)
{
    if (!validIndex(AIndex))
        return;
    FArrValue[AIndex] = ANewValue;
    CalcShownPrices();
}

double DemandPrices::GetVat(double APrice, double AValue) const
{
    return readAmount(FormatActSumD(FLists, FShownAct, FCurrencyOut, false, AValue, APrice));
}

double DemandPrices::GetPrice(int AIndex) const
{
    return validIndex(AIndex) ? FArrShownPrice[AIndex] : 0;
}

double DemandPrices::GetValue(int AIndex) const
{
    return validIndex(AIndex) ? FArrValue[AIndex] : 0;
}

double DemandPrices::GetStartPrice(int AIndex) const
{
    return validIndex(AIndex) ? FArrShownStartPrice[AIndex] : 0;
}

double DemandPrices::GetPriceStep(int AIndex) const
{
    return validIndex(AIndex) ? FArrShownPriceStep[AIndex] : 0;
}

double DemandPrices::GetComparePrice(int AIndex) const
{
    return validIndex(AIndex) ? FArrShownComparePrice[AIndex] : 0;
}

double DemandPrices::GetDemandPrice(int AIndex) const
{
    return validIndex(AIndex) ? FArrDemandPrice[AIndex] : 0;
}

double DemandPrices::StartPrice() const
{
    double sum = 0;
    for (int i = 0; i < FGoodsCount; ++i)
        sum += RoundProductByCurrency(FLists, FCurrencyOut, FArrShownStartPrice[i], FArrValue[i]);
    return sum;
}

double DemandPrices::CurPrice() const
{
    double sum = 0;
    for (int i = 0; i < FGoodsCount; ++i)
        sum += RoundProductByCurrency(FLists, FCurrencyOut, FArrShownPrice[i], FArrValue[i]);
    return sum;
}

double DemandPrices::ComparePrice() const
{
    double sum = 0;
    for (int i = 0; i < FGoodsCount; ++i)
        sum += RoundProductByCurrency(FLists, FCurrencyOut, FArrShownComparePrice[i], FArrValue[i]);
    return sum;
}

double DemandPrices::Cost() const
{
    double sum = 0;
    for (int i = 0; i < FGoodsCount; ++i)
        sum += RoundProductByCurrency(FLists, FCurrencyIn, FArrDemandPrice[i], FArrValue[i]);
    return sum;
}

double DemandPrices::CompareCost() const
{
    double sum = 0;
    for (int i = 0; i < FGoodsCount; ++i)
        sum += readAmount(FormatCostWithActD(FLists, FShownAct, FCurrencyOut, false, FArrValue[i],
                                             FArrShownComparePrice[i]));
    return sum;
}

double DemandPrices::LotValue() const
{
    double sum = 0;
    for (const double v : FArrValue)
        sum += v;
    return sum;
}
