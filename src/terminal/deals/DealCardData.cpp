/*
 * Turns one deal record into the texts of a deal card: a map from widget object names to strings,
 * plus template captions and, when the record flags it, the shippers. valueNames lists every key
 * the map can hold, and build fills them from the record's fields and six numbered sort slots.
 * Prices switch to the display currency only if every slot converts. After that, each slot's
 * amounts and the totals are computed and formatted in the chosen currency.
 */
#include "DealCardData.h"

#include "DealMoney.h"
#include "DealTexts.h"
#include "common/DisplayFormat.h"
#include "common/Misc.h"
#include "market/LotSelection.h"
#include "market/SortSums.h"
#include "market/TemplateCaptions.h"

#include "Money.h"
#include "WireText.h"

namespace terminal {

namespace {

// The sort slots are numbered 0 to 5 both in record fields and in widget names.
constexpr int kSorts = 6;

QString slotName(const char *stem, int slot)
{
    // For example, ("PRICE", 3) gives "PRICE3".
    return QLatin1String(stem) + QString::number(slot);
}

QString amountText(const ReferenceLists &lists, const wire::Money &value, const QString &currency)
{
    return MoneyDisplayText(lists, currency, value);
}

} // namespace

QStringList DealCardData::valueNames()
{
    // Nineteen fixed names plus four per slot make 43 keys. The saler and buyer keys are filled
    // only when parties are shown.
    QStringList names{QStringLiteral("lblNumDeal"),       QStringLiteral("lblDealNumLot"),
                      QStringLiteral("lblDealNameGood"),  QStringLiteral("lblDealLotValue"),
                      QStringLiteral("lblDealSizeGood"),  QStringLiteral("lblDealAct"),
                      QStringLiteral("lblDealSort"),      QStringLiteral("lblDealPoroda"),
                      QStringLiteral("lblDealDiameter"),  QStringLiteral("lblDealValuta"),
                      QStringLiteral("lblDealSumDeal"),   QStringLiteral("lblDealSumAct"),
                      QStringLiteral("lblDealCost"),      QStringLiteral("meDealDeliveryCondition"),
                      QStringLiteral("meDealDeliveryPeriod"), QStringLiteral("meDealPayCondition"),
                      QStringLiteral("meDealAddInfo"),    QStringLiteral("meDealNameSaler"),
                      QStringLiteral("meDealNameBuyer")};
    for (int i = 0; i < kSorts; ++i)
        names << slotName("lblDealValue", i) << slotName("lblDealPrice", i) << slotName("lblDealAct", i)
              << slotName("lblDealCost", i);
    return names;
}

DealCardData DealCardData::build(const ReferenceLists &lists, const wire::ResponseRecord &info, const DealCardInput &in)
{
    DealCardData d;
    auto field = [&info](const char *name) { return info.value(QLatin1String(name)); };
    QHash<QString, QString> &t = d.texts;

    d.captions = ApplyTemplateCaptions(in.templateCaptions, field("ID_TEMPL"), QStringLiteral("Deal"));
    // A missing flag counts as 0, so shippers are read only when the record sets it.
    d.shippersVisible = info.intValue(QStringLiteral("IS_FIRMS_CARGO"), 0) != 0;
    if (d.shippersVisible)
        d.shippers = LotSelection::readShippers(info);

    // Prices go into the display currency only when every one of them converts.
    const QString own = field("VALUTA");
    QString currency = own;
    QStringList prices;
    for (int i = 0; i < kSorts; ++i)
        prices << info.value(slotName("PRICE", i));
    if (!in.displayCurrency.isEmpty() && in.displayCurrency != own) {
        QStringList converted;
        for (const QString &p : prices) {
            // A blank price converts as "0". An empty result means that slot failed, and the loop
            // stops there.
            const QString c = p.trimmed().isEmpty() ? QStringLiteral("0") : dealmoney::convert(lists, own, in.displayCurrency, p);
            if (c.isEmpty())
                break;
            converted << c;
        }
        // If any slot failed, fewer than six prices were converted, so the originals and the
        // deal's own currency stay. For example, a failure at slot 3 leaves three converted prices
        // and none of them are used.
        if (converted.size() == kSorts) {
            prices = converted;
            currency = in.displayCurrency;
        }
    }

    // The rate text is used both per line and for the totals.
    const QString rate = field("ACT");
    t.insert(QStringLiteral("lblNumDeal"), field("REG_NUMBER"));
    t.insert(QStringLiteral("lblDealNumLot"), field("NUM_LOT"));
    t.insert(QStringLiteral("lblDealNameGood"), field("NAME_GOOD"));
    t.insert(QStringLiteral("lblDealLotValue"), field("LOT_VALUE") + u' ' + field("PRICE_ED_IZM"));
    t.insert(QStringLiteral("lblDealSizeGood"), field("SIZE_GOOD"));
    t.insert(QStringLiteral("lblDealAct"), rate);
    t.insert(QStringLiteral("lblDealSort"), field("SORT"));
    t.insert(QStringLiteral("lblDealPoroda"), field("WOOD"));
    t.insert(QStringLiteral("lblDealDiameter"), field("DIAMETER"));
    t.insert(QStringLiteral("lblDealValuta"), currency);
    t.insert(QStringLiteral("meDealDeliveryCondition"), field("DELIVERY_CONDITION"));
    t.insert(QStringLiteral("meDealDeliveryPeriod"), field("DELIVERY_PERIOD"));
    t.insert(QStringLiteral("meDealPayCondition"), field("USL_OPL"));
    t.insert(QStringLiteral("meDealAddInfo"), field("ADD_INFORMATION"));
    // Without showParties the saler and buyer keys stay absent from the map.
    if (in.showParties) {
        t.insert(QStringLiteral("meDealNameSaler"), field("NAME_SALER"));
        t.insert(QStringLiteral("meDealNameBuyer"), field("NAME_BUYER"));
    }

    // Decimals follow the currency finally chosen, so amounts round for the converted currency
    // when conversion succeeded.
    const int decimals = CurrencyDecimals(lists, currency);
    SortLines lines;
    // The deal sum starts at zero; once it becomes empty it stays empty, and its label then shows
    // "-".
    std::optional<wire::Money> sumDeal = wire::Money::zero(decimals);
    for (int i = 0; i < kSorts; ++i) {
        const double value = wire::parseDecimal(info.value(slotName("LOT_VALUE", i)));
        lines[size_t(i)] = {value, ReadMoney(lists, currency, prices.at(i))};
        const LineAmount amounts = lineAmount(lines[size_t(i)].price, value, rate, decimals);
        // Values are grouped with up to four decimals. trimmed removes any padding the grouping
        // pattern leaves.
        t.insert(slotName("lblDealValue", i),
                 FormatFloat(QStringLiteral("### ### ### ### ### ##0.####"), AsCurrencyAmount(value)).trimmed());
        t.insert(slotName("lblDealPrice", i), amountText(lists, lines[size_t(i)].price, currency));
        // A line with no VAT shows "-" instead of an amount.
        t.insert(slotName("lblDealAct", i), amounts.vat ? amountText(lists, *amounts.vat, currency) : QStringLiteral("-"));
        t.insert(slotName("lblDealCost", i), amountText(lists, amounts.cost, currency));
        sumDeal = sumDeal ? sumDeal->plus(amounts.amount) : std::nullopt;
    }
    const SortAmounts totals = sortAmounts(lists, lines, currency, rate);
    t.insert(QStringLiteral("lblDealSumDeal"), sumDeal ? amountText(lists, *sumDeal, currency) : QStringLiteral("-"));
    // The VAT total shows only when sortAmounts marks it as shown; otherwise "-".
    t.insert(QStringLiteral("lblDealSumAct"),
             totals.actShown ? amountText(lists, totals.actSum, currency) : QStringLiteral("-"));
    QString cost = amountText(lists, totals.cost, currency);
    // Only a PCC field equal to "1" after trimming adds the suffix to the cost.
    if (field("PCC").trimmed() == QLatin1String("1"))
        cost += dealtext::costWithPcc();
    t.insert(QStringLiteral("lblDealCost"), cost);
    return d;
}

} // namespace terminal
