/*
 * Turns one demand-information answer, and the DemandPrices built from it, into the lot card's
 * texts, each keyed by the objectName of the label or memo that shows it. build copies the
 * answer's plain fields, joins the seller's names, formats each sort slot's quantity, price, VAT
 * and cost and the totals, and sets which optional parts show. valueNames and memoNames list the
 * controls build fills, so the view can empty them. Amounts are formatted in the display currency
 * using the demand's reference lists.
 */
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

// Control name of one sort slot: slotName("lblInfoPrice", 2) gives lblInfoPrice2.
QString slotName(const char *stem, int slot)
{
    return QLatin1String(stem) + QString::number(slot);
}

} // namespace

QString LotCardData::amountText(const ReferenceLists &lists, const wire::Money &value, const QString &currency)
{
    return MoneyDisplayText(lists, currency, value);
}

QString LotCardData::quantityText(double value)
{
    // The pattern groups digits by threes and keeps at most four decimals; trimmed drops blanks
    // around the result.
    return FormatFloat(QStringLiteral("### ### ### ### ### ##0.####"), AsCurrencyAmount(value)).trimmed();
}

QStringList LotCardData::valueNames()
{
    // build fills lblInfoPriceStep, but it is not listed here, so clearing the card leaves the
    // session's price step in place.
    QStringList names{QStringLiteral("lblInfoNumLot"),    QStringLiteral("lblInfoNameGood"),
                      QStringLiteral("lblInfoLotValue"),  QStringLiteral("lblInfoSizeGood"),
                      QStringLiteral("lblInfoSort"),      QStringLiteral("lblInfoPoroda"),
                      QStringLiteral("lblInfoDiameter"),  QStringLiteral("lblInfoValuta"),
                      QStringLiteral("lblInfoAct"),       QStringLiteral("lblInfoStartPrice"),
                      QStringLiteral("lblInfoCurPrice"),  QStringLiteral("lblInfoSumAct"),
                      QStringLiteral("lblInfoCost")};
    // Four controls per slot, for slots 0 to kGoodsCount - 1, with the same names build inserts.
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

    // The field label captions depend on the template id carried in the answer.
    d.captions = ApplyTemplateCaptions(in.templateCaptions, field("ID_TEMPL"), QStringLiteral("Info"));
    // A missing or zero IS_FIRMS_CARGO hides the shippers button.
    d.shippersVisible = info.intValue(QStringLiteral("IS_FIRMS_CARGO"), 0) != 0;

    const ReferenceLists &lists = demand.Lists();
    const QString currency = demand.Currency();
    const QString rate = demand.ShownAct();
    t.insert(QStringLiteral("lblInfoNumLot"), field("NUM_LOT"));
    t.insert(QStringLiteral("lblInfoNameGood"), field("NAME_GOOD"));
    // The volume is the answer's own text with its unit after a space; it is not reformatted like
    // the slot quantities.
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
    // The seller names are joined with lottext::sellerSeparator in a fixed order. A hidden seller
    // gets an empty text rather than no entry.
    t.insert(QStringLiteral("meInfoSaler"),
             in.hideSeller ? QString()
                           : field("NAME_SALER") + lottext::sellerSeparator() + field("NAME_CLIENT_SALER")
                                 + lottext::sellerSeparator() + field("NAME_FIRM_BRANCH_SALER"));

    // The display currency's decimals are passed to lineAmount for each slot's VAT and cost.
    const int decimals = CurrencyDecimals(lists, currency);
    const SortLines lines = sortLines(demand);
    for (int i = 0; i < DemandPrices::kGoodsCount; ++i) {
        const SortLine &line = lines[size_t(i)];
        // When lineAmount yields no VAT for this rate, the slot shows the no-rate text instead of
        // an amount.
        const LineAmount amounts = lineAmount(line.price, line.value, rate, decimals);
        t.insert(slotName("lblInfoPrice", i), amountText(lists, line.price, currency));
        t.insert(slotName("lblInfoValue", i), quantityText(line.value));
        t.insert(slotName("lblInfoAct", i), amounts.vat ? amountText(lists, *amounts.vat, currency) : lottext::noRate());
        t.insert(slotName("lblInfoCost", i), amountText(lists, amounts.cost, currency));
    }
    t.insert(QStringLiteral("lblInfoStartPrice"), amountText(lists, demand.StartPrice(), currency));
    t.insert(QStringLiteral("lblInfoCurPrice"), amountText(lists, demand.CurPrice(), currency));

    // The totals come from the same lines the slots show. When actShown is false, the no-rate text
    // replaces the VAT sum.
    const SortAmounts totals = sortAmounts(lists, lines, currency, rate);
    t.insert(QStringLiteral("lblInfoSumAct"),
             totals.actShown ? amountText(lists, totals.actSum, currency) : lottext::noRate());
    QString cost = amountText(lists, totals.cost, currency);
    // Only a PCC of exactly 1, ignoring surrounding spaces, adds the PCC note to the total cost.
    if (field("PCC").trimmed() == QLatin1String("1"))
        cost += lottext::costWithPcc();
    t.insert(QStringLiteral("lblInfoCost"), cost);
    return d;
}

} // namespace terminal
