/*
 * Turns demand answers into DemandData records, compares them, validates what the panel holds and
 * writes the correction request. fromResponse builds the before record, and applyBasis overwrites
 * its delivery condition and prices when a basis is chosen. check tests a CorrectionInput in a
 * fixed order, with the before/after comparison as one step, and reports the sort count that
 * operation maps to a request name. text runs check and writer together. The functions are static
 * and share no state.
 */
#include "CorrectionRequest.h"

#include "common/Misc.h"

#include "WireText.h"

#include <cmath>

namespace terminal {

namespace {

// dateOf trims the value and parses it as day.month.year; a missing or malformed value gives an
// invalid QDate.
const QString kDateFormat = QStringLiteral("dd.MM.yyyy");

QDate dateOf(const wire::ResponseRecord &info, const char *key)
{
    return QDate::fromString(info.value(QLatin1String(key)).trimmed(), kDateFormat);
}

// Volumes and prices are compared to the fourth decimal: no currency has more.
qint64 tenThousandths(double v)
{
    return qint64(std::llround(v * 10000));
}

// An absent or unparsable value gives a default-constructed Decimal instead of failing.
wire::Decimal decimalOf(const wire::ResponseRecord &info, const QString &key)
{
    return wire::Decimal::parse(info.value(key)).value_or(wire::Decimal());
}

} // namespace

// NUM_LOT defaults to 0, and the term, method and PCC codes default to -1, so a missing code does
// not match a real code 0. Per-sort keys add the slot digit to the base name: LOT_VALUE3 and
// PRICE3 belong to slot 3, while plain LOT_VALUE is the total.
DemandData CorrectionRequest::fromResponse(const wire::ResponseRecord &info)
{
    DemandData d;
    d.NumLot = info.intValue(QStringLiteral("NUM_LOT"), 0);
    d.LotValue = info.doubleValue(QStringLiteral("LOT_VALUE"), 0);
    d.Price = decimalOf(info, QStringLiteral("CUR_PRICE"));
    d.DeliveryCondition = info.value(QStringLiteral("DELIVERY_CONDITION"));
    d.DeliveryPeriod = info.intValue(QStringLiteral("STAT_TERM"), -1);
    d.DeliveryMethod = info.intValue(QStringLiteral("DELIVERY_METHOD"), -1);
    d.DeliveryDateFrom = dateOf(info, "DELIVERY_DATE_BEGIN");
    d.DeliveryDateTo = dateOf(info, "DELIVERY_DATE_END");
    d.SaleCondition = info.intValue(QStringLiteral("PCC"), -1);
    d.PayCondition = info.value(QStringLiteral("USL_OPL"));
    for (int i = 0; i < 6; ++i) {
        const QString n = QString::number(i);
        d.Values[size_t(i)] = info.doubleValue(QStringLiteral("LOT_VALUE") + n, 0);
        d.Prices[size_t(i)] = decimalOf(info, QStringLiteral("PRICE") + n);
    }
    return d;
}

// The condition is read from DELIVERY_CONDITIONS and the prices from CUR_PRICE0 to CUR_PRICE5.
// Volumes and every other field keep their values.
void CorrectionRequest::applyBasis(DemandData &before, const wire::ResponseRecord &basisInfo)
{
    before.DeliveryCondition = basisInfo.value(QStringLiteral("DELIVERY_CONDITIONS"));
    for (int i = 0; i < 6; ++i)
        before.Prices[size_t(i)] = decimalOf(basisInfo, QStringLiteral("CUR_PRICE") + QString::number(i));
}

// Texts, codes and dates must match exactly; the total volume and each slot's volume and price
// must match to four decimals. The total Price field is not compared.
bool CorrectionRequest::IsDemandUnchanged(const DemandData &b, const DemandData &a)
{
    if (b.NumLot != a.NumLot || tenThousandths(b.LotValue) != tenThousandths(a.LotValue)
        || b.DeliveryCondition != a.DeliveryCondition || b.DeliveryPeriod != a.DeliveryPeriod
        || b.DeliveryMethod != a.DeliveryMethod || b.DeliveryDateFrom != a.DeliveryDateFrom
        || b.DeliveryDateTo != a.DeliveryDateTo || b.SaleCondition != a.SaleCondition
        || b.PayCondition != a.PayCondition)
        return false;
    for (size_t i = 0; i < 6; ++i)
        if (tenThousandths(b.Values[i]) != tenThousandths(a.Values[i]) || b.Prices[i].round(4) != a.Prices[i].round(4))
            return false;
    return true;
}

// ok may be null. Text that is not a number, or that parses to infinity or NaN, returns 0 with ok
// false.
double CorrectionRequest::totalVolume(const QString &text, bool *ok)
{
    bool good = false;
    const double v = ParseUserNumber(text, &good);
    if (ok)
        *ok = good && std::isfinite(v);
    return good && std::isfinite(v) ? v : 0;
}

// The limit is written out before the comparison, so the caller gets it even when the value is
// within it. The comparison is in ten-thousandths: with limit "10", the value 10.00004 gives
// 100000 and passes, while 10.0001 gives 100001 and fails.
QString CorrectionRequest::overLimit(const QString &limitText, const QString &sortCaption, double value, double *limit)
{
    const double l = totalVolume(limitText);
    if (limit)
        *limit = l;
    if (std::llround(value * 10000) <= std::llround(l * 10000))
        return {};
    return QStringLiteral("Количество \"%1\" больше допустимого!").arg(sortCaption);
}

// Limits are trimmed first, so " 0 " also counts as "0" on the own-demands page. On the lot page
// any non-blank limit lists the sort.
bool CorrectionRequest::sortListed(const CorrectionInput &in, int i)
{
    const QString limit = in.limitTexts[size_t(i)].trimmed();
    if (in.ownDemandsPage)
        return !limit.isEmpty() && limit != QLatin1String("0");
    return !limit.isEmpty();
}

// Returns the first failing message, so the order of the checks decides which message the user
// sees. Zero volume is refused only when some slot has a limit, so a lot without sorts passes step
// 1. sortCount is written only when every check passes.
QString CorrectionRequest::check(const CorrectionInput &in, int *sortCount)
{
    // 1. Some volume, when the lot has sorts at all.
    double volumes = 0;
    bool anyLimit = false;
    for (int i = 0; i < 6; ++i) {
        volumes += in.volumes[size_t(i)];
        anyLimit = anyLimit || !in.limitTexts[size_t(i)].trimmed().isEmpty();
    }
    if (volumes <= 0 && anyLimit)
        return QStringLiteral("Объём лота должен быть больше 0!");
    // 2.-3. Delivery terms.
    if (in.termText.isEmpty() || in.methodText.isEmpty())
        return QStringLiteral("Необходимо указать срок поставки!");
    if (in.datesVisible && in.dateTo < in.dateFrom)
        return QStringLiteral("Дата окончания поставки должна быть больше даты начала поставки!");
    // 4. The demand.
    bool ok = false;
    const int id = in.demandIdText.trimmed().toInt(&ok);
    if (!ok || id < 0)
        return QStringLiteral("Повторите, пожалуйста, корректировку заявки!");
    // 5. Something changed.
    if (IsDemandUnchanged(in.before, in.after))
        return QStringLiteral("В заявку не внесены изменения, корректировка невозможна");
    // 6. The total volume.
    const double total = totalVolume(in.lotValueText);
    if (total <= 0)
        return in.ownDemandsPage ? QStringLiteral("Неверно введен объём лота!")
                                 : QStringLiteral("Объём товара должен быть больше 0!");
    // 7. Prices of the sorts sent.
    int counted = 0;
    for (int i = 0; i < 6; ++i) {
        if (!sortListed(in, i))
            continue;
        ++counted;
        // On the own-demands page a listed sort with zero volume needs no price; on the lot page
        // every listed sort needs a positive one.
        const bool needsPrice = in.ownDemandsPage ? in.volumes[size_t(i)] > 0 : true;
        if (needsPrice && !in.priceEdits[size_t(i)].isPositive())
            return QStringLiteral("Цена \"%1\" должна быть больше 0!").arg(in.sortCaptions[size_t(i)]);
    }
    // The lot page counts its listed sorts, while the own-demands page uses the card's count.
    if (sortCount)
        *sortCount = in.ownDemandsPage ? in.cardSortCount : counted;
    return {};
}

// A count of 0 or 1 gives EditEngDemand; a count from 2 to 6 gives EditEngCombinedDemand.
QString CorrectionRequest::operation(int sortCount)
{
    return sortCount < 2 ? QStringLiteral("EditEngDemand") : QStringLiteral("EditEngCombinedDemand");
}

// Writes the fields in a fixed order; ID_NAPRAV is always 2. The delivery and pay-condition
// fragments are added as ready-made text.
wire::RequestWriter CorrectionRequest::writer(const CorrectionInput &in)
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_PERIOD"), in.periodId)
        .add(QStringLiteral("ID_DEMAND"), in.demandIdText.trimmed())
        .add(QStringLiteral("ID_SECTION"), in.sectionId)
        .add(QStringLiteral("ID_SESSION"), in.sessionId)
        .add(QStringLiteral("LOT_VALUE"), totalVolume(in.lotValueText))
        .add(QStringLiteral("PRICE"), in.cost)
        .add(QStringLiteral("ID_NAPRAV"), 2)
        .add(QStringLiteral("DELIVERY_CONDITION"), wire::sanitizeUserValue(in.deliveryCondition.trimmed()))
        .addFragment(in.deliveryRequest)
        .addFragment(BuildPayConditionRequest(in.payCondition));
    // CRLF is replaced first, so a Windows line break becomes one space, not two.
    QString info = in.addInformation;
    info.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    info.replace(u'\n', u' ');
    info.replace(u'\r', u' ');
    w.add(QStringLiteral("ADD_INFORMATION"), wire::sanitizeUserValue(info.trimmed()));
    // PCC is sent only while the sale condition is visible.
    if (in.saleConditionVisible)
        w.add(QStringLiteral("PCC"), in.saleCondition);
    // Per-sort keys are written only for listed sorts. They take the model's values and prices,
    // not the raw edit contents.
    for (int i = 0; i < 6; ++i) {
        if (!sortListed(in, i))
            continue;
        const QString n = QString::number(i);
        w.add(QStringLiteral("LOT_VALUE") + n, in.values[size_t(i)])
            .add(QStringLiteral("PRICE") + n, in.prices[size_t(i)]);
    }
    // Entry 0 is skipped, and only entries with State 0 are sent, numbered from 1 without gaps.
    // For example, if entries 1 and 3 qualify, they become ID_FIRM_CARGO1 and ID_FIRM_CARGO2.
    if (in.shippersVisible) {
        int k = 0;
        for (int s = 1; s < in.shippers.size(); ++s) {
            const ShipperInfo &shipper = in.shippers.at(s);
            if (shipper.State != 0)
                continue;
            ++k;
            w.add(QStringLiteral("ID_FIRM_CARGO") + QString::number(k), shipper.ID)
                .add(QStringLiteral("CARGO_VALUE") + QString::number(k), shipper.Volume);
        }
    }
    w.add(QStringLiteral("ID_CLIENT"), in.clientId);
    return w;
}

// check runs here only for the sort count, and its message is dropped. If a check fails, sortCount
// stays 0 and the operation is EditEngDemand, so callers must run check themselves first.
QString CorrectionRequest::text(const CorrectionInput &in)
{
    int sortCount = 0;
    check(in, &sortCount);
    return wire::requestText(operation(sortCount), writer(in));
}

} // namespace terminal
