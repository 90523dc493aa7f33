/*
 * Writes a new lot with its sort slots, its delivery bases and their per-slot prices, its shippers
 * and, for an address lot, its buyer's offer, and returns the new lot's id or 0 with a message.
 * insert first checks the request: the slots, the bases and the address buyer. It then reads the
 * session's price step and the currency's decimals, numbers the lot, and turns the start prices
 * into exact amounts of that currency. Next it inserts the lot row and then the child rows, each
 * of which needs the id the first insert returned. It stops at the first failing statement; insert
 * opens no transaction itself and deletes nothing it already wrote.
 */
#include "LotWriter.h"

#include "AddressStore.h"

#include "Database.h"
#include "MoneyUnits.h"
#include "Money.h"

#include <QDateTime>
#include <QStringList>
#include <QVariantList>

#include <cmath>

namespace exchange {

namespace {

// Ids of 0 or below are stored as NULL.
QVariant orNull(qint64 id)
{
    return id > 0 ? QVariant(id) : QVariant();
}

// Only negative ints become NULL; 0 is kept. The overload that applies follows the argument's
// declared type, so an int field holding 0 is stored as 0 while a qint64 field holding 0 is stored
// as NULL.
QVariant orNull(int value)
{
    return value >= 0 ? QVariant(value) : QVariant();
}

QVariant orNull(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Valid dates go in as ISO text, which is the form LotStore::card parses back.
QVariant orNull(const QDate &date)
{
    return date.isValid() ? QVariant(date.toString(Qt::ISODate)) : QVariant();
}

// Sets the message when a pointer is given and returns the 0 that insert hands back on failure.
qint64 fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return 0;
}

} // namespace

// The step is stepPercent of the start price, raised to at least one unit at the price's decimals,
// so a very low price still gets a step above zero. It is nullopt if either computation fails.
std::optional<wire::Money> LotWriter::priceStep(const wire::Money &startPrice, double stepPercent)
{
    const auto step = startPrice.percent(stepPercent);
    const auto smallest = wire::Money::fromUnits(1, startPrice.decimals());
    if (!step || !smallest)
        return std::nullopt;
    return *step < *smallest ? *smallest : *step;
}

qint64 LotWriter::insert(const NewLot &lot, QString *error)
{
    // Each of the six slots needs both a positive quantity and a positive price, or neither.
    // Quantity 5 with price 0 is refused, quantity 0 with price 0 is an unused slot, and any
    // negative value is refused.
    bool anySlot = false;
    for (int i = 0; i < 6; ++i) {
        const bool priced = !lot.startPrice[i].isZero() && !lot.startPrice[i].isNegative();
        if (lot.quantity[i] < 0 || lot.startPrice[i].isNegative())
            return fail(error, QStringLiteral("slot %1: negative quantity or price").arg(i));
        if ((lot.quantity[i] > 0) != priced)
            return fail(error, QStringLiteral("slot %1 needs both a quantity and a price").arg(i));
        anySlot = anySlot || lot.quantity[i] > 0;
    }
    if (!anySlot)
        return fail(error, QStringLiteral("the lot offers no sort"));
    // At least one basis is required, because the first basis becomes the basic one below.
    if (lot.bases.isEmpty())
        return fail(error, QStringLiteral("the lot has no delivery basis"));
    if (lot.isAddress && (lot.addressBuyerFirmId <= 0 || lot.addressBuyerClientId <= 0))
        return fail(error, QStringLiteral("an address lot needs its buyer firm and client"));

    // The message tells a missing session apart from a storage error. The step percent read here
    // is applied to every offered slot.
    const SqlResult session =
        m_db.exec(QStringLiteral("SELECT price_step_pct FROM sessions WHERE id = ?"), {lot.sessionId});
    if (!session.ok || session.isEmpty())
        return fail(error, session.ok ? QStringLiteral("no session %1").arg(lot.sessionId) : session.error);
    const double stepPercent = session.scalar().toDouble();
    const SqlResult currency =
        m_db.exec(QStringLiteral("SELECT decimals FROM currencies WHERE code = ?"), {lot.currencyCode});
    if (!currency.ok || currency.isEmpty())
        return fail(error, currency.ok ? QStringLiteral("no currency %1").arg(lot.currencyCode) : currency.error);
    const int decimals = currency.scalar().toInt();

    // A numLot of 0 or below asks for the next number in the session: 1 for the session's first
    // lot, otherwise the highest number plus 1.
    int numLot = lot.numLot;
    if (numLot <= 0) {
        const SqlResult next = m_db.exec(
            QStringLiteral("SELECT COALESCE(MAX(num_lot), 0) + 1 FROM lots WHERE session_id = ?"), {lot.sessionId});
        if (!next.ok)
            return fail(error, next.error);
        numLot = next.scalar().toInt();
    }

    // Amounts are whole units of the currency: a finer or a too large price is refused,
    // not rounded.
    std::array<wire::Money, 6> prices;
    for (int i = 0; i < 6; ++i) {
        const auto exact = wire::Money::exact(lot.startPrice[i], decimals);
        if (!exact)
            return fail(error, QStringLiteral("slot %1: price %2 needs more than %3 decimals or is too large")
                                   .arg(i)
                                   .arg(lot.startPrice[i].toText())
                                   .arg(decimals));
        prices[size_t(i)] = *exact;
    }
    // lotValue sums the quantities and cost sums price times quantity; unused slots add zero. For
    // example, 2 at 10.00 plus 3 at 5.00 gives lotValue 5 and cost 35.00. A product or sum that
    // does not fit refuses the lot.
    double lotValue = 0;
    wire::Money cost = wire::Money::zero(decimals);
    for (int i = 0; i < 6; ++i) {
        lotValue += lot.quantity[i];
        const auto amount = prices[size_t(i)].times(lot.quantity[i]);
        const auto sum = amount ? cost.plus(*amount) : std::nullopt;
        if (!sum)
            return fail(error, QStringLiteral("the lot's cost does not fit whole units of its currency"));
        cost = *sum;
    }
    // The same amount is written as both the start cost and the current cost.
    const QVariant costUnits = moneyValue(cost, decimals);
    // A createdMs above 0 from the caller wins over the clock. The same value goes into both
    // created_ms and updated_ms.
    const qint64 now = lot.createdMs > 0 ? lot.createdMs : QDateTime::currentMSecsSinceEpoch();

    // The columns and values must stay in the same order. The assert below checks only their
    // counts, and only in debug builds.
    const QStringList columns{
        QStringLiteral("session_id"), QStringLiteral("num_lot"), QStringLiteral("seller_firm_id"),
        QStringLiteral("seller_client_id"), QStringLiteral("seller_branch_id"), QStringLiteral("seller_trader_id"),
        QStringLiteral("name_good"), QStringLiteral("wood"), QStringLiteral("diameter"), QStringLiteral("size_good"),
        QStringLiteral("sort"), QStringLiteral("location"), QStringLiteral("standart"),
        QStringLiteral("add_information"), QStringLiteral("unit_code"), QStringLiteral("has_certificate"),
        QStringLiteral("currency_code"), QStringLiteral("vat_rate"), QStringLiteral("pcc"),
        QStringLiteral("template_id"), QStringLiteral("demand_kind"), QStringLiteral("market_type"),
        QStringLiteral("may_correct"), QStringLiteral("term_ids"), QStringLiteral("stat_term"),
        QStringLiteral("delivery_method"), QStringLiteral("trunc_delivery_method"),
        QStringLiteral("delivery_date_begin"), QStringLiteral("delivery_date_end"),
        QStringLiteral("deliveries_cur"), QStringLiteral("prepayment_cur"), QStringLiteral("prepayment_term_cur"),
        QStringLiteral("prepayment_moment_cur"), QStringLiteral("prepayment_day_cur"),
        QStringLiteral("deferred_1_cur"), QStringLiteral("deferred_term_1_cur"),
        QStringLiteral("deferred_moment_cur"), QStringLiteral("deferred_day_cur"), QStringLiteral("usl_opl"),
        QStringLiteral("lot_value"), QStringLiteral("start_cost"), QStringLiteral("cur_cost"),
        QStringLiteral("is_address"), QStringLiteral("created_ms"), QStringLiteral("updated_ms")};
    const QVariantList values{lot.sessionId,
                              numLot,
                              lot.sellerFirmId,
                              lot.sellerClientId,
                              orNull(lot.sellerBranchId),
                              orNull(lot.sellerTraderId),
                              lot.nameGood,
                              lot.wood,
                              lot.diameter,
                              lot.sizeGood,
                              lot.sort,
                              lot.location,
                              lot.standart,
                              lot.addInformation,
                              lot.unitCode,
                              lot.hasCertificate ? 1 : 0,
                              lot.currencyCode,
                              lot.vatRate,
                              lot.pcc,
                              lot.templateId,
                              lot.demandKind,
                              orNull(lot.marketType),
                              lot.mayCorrect ? 1 : 0,
                              lot.termIds,
                              lot.statTerm > 0 ? QVariant(lot.statTerm) : QVariant(),
                              lot.deliveryMethod > 0 ? QVariant(lot.deliveryMethod) : QVariant(),
                              lot.truncDeliveryMethod,
                              orNull(lot.deliveryDateBegin),
                              orNull(lot.deliveryDateEnd),
                              orNull(lot.deliveriesCur),
                              orNull(lot.prepaymentCur),
                              orNull(lot.prepaymentTermCur),
                              orNull(lot.prepaymentMomentCur),
                              orNull(lot.prepaymentDayCur),
                              orNull(lot.deferred1Cur),
                              orNull(lot.deferredTerm1Cur),
                              orNull(lot.deferredMomentCur),
                              orNull(lot.deferredDayCur),
                              lot.uslOpl,
                              lotValue,
                              costUnits,
                              costUnits,
                              lot.isAddress ? 1 : 0,
                              now,
                              now};
    Q_ASSERT(columns.size() == values.size());
    // One placeholder per column: the column names are fixed strings, and every value from the
    // request is bound.
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    const SqlResult ins = m_db.exec(QStringLiteral("INSERT INTO lots (%1) VALUES (%2) RETURNING id")
                                        .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                                    values);
    if (!ins.ok || ins.isEmpty())
        return fail(error, ins.ok ? QStringLiteral("no lot id returned") : ins.error);
    const qint64 lotId = ins.scalar().toLongLong();

    // Only offered slots get a row. The current price starts equal to the start price, and each
    // slot gets its own step from priceStep.
    for (int i = 0; i < 6; ++i) {
        if (lot.quantity[i] <= 0)
            continue;
        const wire::Money &price = prices[size_t(i)];
        const auto step = priceStep(price, stepPercent);
        if (!step)
            return fail(error, QStringLiteral("slot %1: the price step does not fit").arg(i));
        const SqlResult r = m_db.exec(
            QStringLiteral("INSERT INTO lot_sorts (lot_id, slot, quantity, start_price, cur_price, price_step) "
                           "VALUES (?, ?, ?, ?, ?, ?)"),
            {lotId, i, lot.quantity[i], moneyValue(price, decimals), moneyValue(price, decimals),
             moneyValue(*step, decimals)});
        if (!r.ok)
            return fail(error, r.error);
    }

    // The basis at index 0 is marked basic, and sort_order is the input index, so LotStore::bases
    // returns the bases in the order given here. A conditionId of 0 or below is stored as NULL.
    for (int b = 0; b < lot.bases.size(); ++b) {
        const NewLotBasis &basis = lot.bases.at(b);
        const SqlResult r = m_db.exec(
            QStringLiteral("INSERT INTO lot_bases (lot_id, condition_id, name, is_basic, sort_order) "
                           "VALUES (?, ?, ?, ?, ?) RETURNING id"),
            {lotId, basis.conditionId > 0 ? QVariant(basis.conditionId) : QVariant(), basis.name, b == 0 ? 1 : 0, b});
        if (!r.ok || r.isEmpty())
            return fail(error, r.ok ? QStringLiteral("no basis id returned") : r.error);
        const qint64 basisId = r.scalar().toLongLong();
        for (int i = 0; i < 6; ++i) {
            if (lot.quantity[i] <= 0)
                continue;
            // The basic basis always gets a difference of 0. Other differences and every limit are
            // rounded to the currency's decimals, whereas start prices were refused when they were
            // not exact.
            const auto diff = b == 0 ? wire::Money::zero(decimals) : wire::Money::rounded(basis.priceDiff[i], decimals);
            const auto limit = wire::Money::rounded(basis.limitPrice[i], decimals);
            if (!diff || !limit)
                return fail(error, QStringLiteral("basis %1, slot %2: a price does not fit").arg(b).arg(i));
            const SqlResult p = m_db.exec(
                QStringLiteral("INSERT INTO lot_basis_prices (basis_id, slot, price_diff, limit_price) "
                               "VALUES (?, ?, ?, ?)"),
                {basisId, i, moneyValue(*diff, decimals), moneyValue(*limit, decimals)});
            if (!p.ok)
                return fail(error, p.error);
        }
    }

    // Positions start at 1. The volume sums all of the shipper's quantities as given, while slot
    // rows are written only for positive quantities.
    for (int s = 0; s < lot.shippers.size(); ++s) {
        const NewLotShipper &shipper = lot.shippers.at(s);
        double volume = 0;
        for (double q : shipper.quantities)
            volume += q;
        const SqlResult r = m_db.exec(
            QStringLiteral("INSERT INTO lot_shippers (lot_id, position, name, location, volume) "
                           "VALUES (?, ?, ?, ?, ?) RETURNING id"),
            {lotId, s + 1, shipper.name, shipper.location, volume});
        if (!r.ok || r.isEmpty())
            return fail(error, r.ok ? QStringLiteral("no shipper id returned") : r.error);
        const qint64 shipperId = r.scalar().toLongLong();
        for (int i = 0; i < 6; ++i) {
            if (shipper.quantities[i] <= 0)
                continue;
            const SqlResult q = m_db.exec(
                QStringLiteral("INSERT INTO lot_shipper_sorts (shipper_id, slot, quantity) VALUES (?, ?, ?)"),
                {shipperId, i, shipper.quantities[i]});
            if (!q.ok)
                return fail(error, q.error);
        }
    }
    // The address offer is written last, after every other row. If it fails, insert returns 0
    // while the rows already written remain.
    if (lot.isAddress
        && !AddressStore(m_db).offer(lotId, lot.addressBuyerFirmId, lot.addressBuyerClientId,
                                     lot.addressBuyerBranchId, lot.addressAccepted))
        return fail(error, QStringLiteral("the address lot's buyer could not be written"));
    return lotId;
}

} // namespace exchange
