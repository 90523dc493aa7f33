#include "LotCardData.h"

#include "LotTexts.h"
#include "SortSums.h"
#include "DemandPrices.h"
#include "TemplateCaptions.h"
#include "common/DisplayFormat.h"
#include "common/Misc.h"

#include "WireText.h"

namespace terminal {

namespace {

QString slotName(const char *stem, int slot)
{
    return QLatin1String(stem) + QString::number(slot);
}

} // namespace

QString LotCardData::amountText(const ReferenceLists &lists, double value, const QString &currency)
{
    return FormatFloat(GetCurrencyDisplayFormat(lists, currency), AsCurrencyAmount(value)).trimmed();
}

QString LotCardData::quantityText(double value)
{
    return FormatFloat(QStringLiteral("### ### ### ### ### ##0.####"), AsCurrencyAmount(value)).trimmed();
}

QStringList LotCardData::valueNames()
{
    QStringList names{QStringLiteral("lblInfoNumLot"),    QStringLiteral("lblInfoNameGood"),
                      QStringLiteral("lblInfoLotValue"),  QStringLiteral("lblInfoSizeGood"),
                      QStringLiteral("lblInfoSort"),      QStringLiteral("lblInfoPoroda"),
                      QStringLiteral("lblInfoDiameter"),  QStringLiteral("lblInfoValuta"),
                      QStringLiteral("lblInfoAct"),       QStringLiteral("lblInfoStartPrice"),
                      QStringLiteral("lblInfoCurPrice"),  QStringLiteral("lblInfoSumAct"),
                      QStringLiteral("lblInfoCost")};
    for (int i = 0; i < DemandPrices::kGoodsCount; ++i)
        names << slotName("lblInfoValue", i) << slotName("lblInfoPrice", i) << slotName("lblInfoAct", i)
              << slotName("lblInfoCost", i);
    return names;
}

QStringList LotCardData::memoNames()
{
    return {QStringLiteral("meInfoDelivCondition"), QStringLiteral("meInfoDelivPeriod"), QStringLiteral("meInfoUslOpl"),
            QStringLiteral("meInfoAddInfo"), QStringLiteral("meInfoSaler")};
}

LotCardData LotCardData::build(const wire::ResponseRecord &info, const DemandPrices &demand, const LotCardInput &in)
{
    LotCardData d;
    auto field = [&info](const char *name) { return info.value(QLatin1String(name)); };
    QHash<QString, QString> &t = d.texts;

    d.captions = ApplyTemplateCaptions(in.templateCaptions, field("ID_TEMPL"), QStringLiteral("Info"));
    d.shippersVisible = info.intValue(QStringLiteral("IS_FIRMS_CARGO"), 0) != 0;

    const ReferenceLists &lists = demand.Lists();
    const QString currency = demand.Currency();
    const QString rate = demand.ShownAct();
    t.insert(QStringLiteral("lblInfoNumLot"), field("NUM_LOT"));
    t.insert(QStringLiteral("lblInfoNameGood"), field("NAME_GOOD"));
    t.insert(QStringLiteral("lblInfoLotValue"), field("LOT_VALUE") + u' ' + field("ED_IZM"));
    t.insert(QStringLiteral("lblInfoSizeGood"), field("SIZE_GOOD"));
    t.insert(QStringLiteral("lblInfoSort"), field("SORT"));
    t.insert(QStringLiteral("lblInfoPoroda"), field("WOOD"));
    t.insert(QStringLiteral("lblInfoDiameter"), field("DIAMETER"));
    t.insert(QStringLiteral("lblInfoAct"), rate);
    t.insert(QStringLiteral("lblInfoValuta"), currency);
    t.insert(QStringLiteral("lblInfoPriceStep"), in.priceStepText);
    t.insert(QStringLiteral("meInfoDelivCondition"), field("DELIVERY_CONDITION"));
    t.insert(QStringLiteral("meInfoDelivPeriod"), field("DELIVERY_PERIOD"));
    t.insert(QStringLiteral("meInfoUslOpl"), field("USL_OPL"));
    t.insert(QStringLiteral("meInfoAddInfo"), field("ADD_INFORMATION"));

    d.sellerVisible = !in.hideSeller;
    t.insert(QStringLiteral("meInfoSaler"),
             in.hideSeller ? QString()
                           : field("NAME_SALER") + lottext::sellerSeparator() + field("NAME_CLIENT_SALER")
                                 + lottext::sellerSeparator() + field("NAME_FIRM_BRANCH_SALER"));

    // The totals add up the slot texts as shown, so they agree with them to the cent.
    SortFigures acts{};
    SortFigures costs{};
    for (int i = 0; i < DemandPrices::kGoodsCount; ++i) {
        const double price = demand.GetPrice(i);
        const double value = demand.GetValue(i);
        const QString act = FormatActSumD(lists, rate, currency, true, value, price);
        const QString cost = FormatCostWithActD(lists, rate, currency, true, value, price);
        t.insert(slotName("lblInfoPrice", i), amountText(lists, price, currency));
        t.insert(slotName("lblInfoValue", i), quantityText(value));
        t.insert(slotName("lblInfoAct", i), act);
        t.insert(slotName("lblInfoCost", i), cost);
        acts[size_t(i)] = readSortText(act);
        costs[size_t(i)] = readSortText(cost);
    }
    t.insert(QStringLiteral("lblInfoStartPrice"), amountText(lists, demand.StartPrice(), currency));
    t.insert(QStringLiteral("lblInfoCurPrice"), amountText(lists, demand.CurPrice(), currency));

    bool rateIsNumber = false;
    wire::parseDecimal(rate, &rateIsNumber);
    const SortFigures none{};
    t.insert(QStringLiteral("lblInfoSumAct"),
             rateIsNumber ? amountText(lists, SumBySorts(lists, 0, acts, none, currency, rate), currency)
                          : lottext::noRate());
    QString cost = amountText(lists, SumBySorts(lists, 0, costs, none, currency, rate), currency);
    if (field("PCC").trimmed() == QLatin1String("1"))
        cost += lottext::costWithPcc();
    t.insert(QStringLiteral("lblInfoCost"), cost);
    return d;
}

} // namespace terminal
