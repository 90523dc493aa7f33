/*
 * Reads counter demands, with their sorts and shippers, and records what happens to them: a demand
 * being met and its bid taking the lead. `read` serves both `waiting` and `byId`. It runs one
 * statement for the demands and their lot-style terms, then one for the sorts of every matched
 * demand, matched by the same filter. Each method returns nullopt or false on a storage error.
 * Callers supply the transaction.
 */
#include "CounterStore.h"

#include "Database.h"
#include "MoneyUnits.h"

#include "Money.h"

#include <QVariant>

namespace exchange {

namespace {

// Order matters: these columns come right after a.trader_id in `read`'s SELECT, so `payment[i]` is
// column 22 + i.
const char *const kPaymentColumns[9] = {"deliveries_cur",      "prepayment_cur",     "prepayment_term_cur",
                                        "prepayment_moment_cur", "prepayment_day_cur", "deferred_1_cur",
                                        "deferred_term_1_cur", "deferred_moment_cur", "deferred_day_cur"};

// SQL NULL becomes nullopt, so an unset term compares equal to a LotVersion's unset term.
std::optional<int> intOrNone(const QVariant &v)
{
    return v.isNull() ? std::nullopt : std::optional<int>(v.toInt());
}

// Quantities are kept as decimals of at most four places: their 1/10000 exactly.
qint64 quantityUnits(const QVariant &v)
{
    // A value that does not convert to exactly four decimal places yields 0 rather than a rounded
    // count. For example, 1.25 gives 12500.
    const auto d = wire::Decimal::fromDouble(v.toDouble());
    qint64 u = 0;
    return d && d->toUnits(4, &u) ? u : 0;
}

} // namespace

// `where` and `params` are spliced into both statements, so a filter may name only alter_demands
// columns through alias `a`.
std::optional<QVector<CounterRow>> CounterStore::read(const QString &where, const QList<QVariant> &params)
{
    QStringList payment;
    for (const char *c : kPaymentColumns)
        payment << QStringLiteral("a.") + QLatin1String(c);
    // Result layout: columns 0–21 are fixed, the nine payment columns are 22–30, and the currency
    // decimals subquery is column 31.
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT a.id, a.lot_id, a.session_id, a.firm_id, a.client_id, a.branch_id, a.status, a.cost, "
                       "a.created_ms, a.basis_name, a.stat_term, a.delivery_method, a.delivery_date_begin, "
                       "a.delivery_date_end, a.usl_opl, a.add_information, a.pcc, dp.term, dm.id, dm.name, l.num_lot, "
                       "a.trader_id, %1, (SELECT c.decimals FROM currencies c WHERE c.code = l.currency_code) "
                       "FROM alter_demands a JOIN lots l ON l.id = a.lot_id "
                       "LEFT JOIN delivery_periods dp ON dp.id = a.stat_term "
                       "LEFT JOIN delivery_methods dm ON dm.id = a.delivery_method WHERE %2 ORDER BY a.id")
            .arg(payment.join(QStringLiteral(", ")), where),
        params);
    if (!q.ok)
        return std::nullopt;
    QVector<CounterRow> rows;
    QVariantList ids;
    for (const QVariantList &r : q.rows) {
        CounterRow c;
        c.id = r.value(0).toLongLong();
        c.lotId = r.value(1).toLongLong();
        c.sessionId = r.value(2).toInt();
        c.firmId = r.value(3).toLongLong();
        c.clientId = r.value(4).toLongLong();
        // A NULL branch becomes 0, meaning "none".
        c.branchId = r.value(5).isNull() ? 0 : r.value(5).toLongLong();
        c.status = r.value(6).toInt();
        c.costUnits = r.value(7).toLongLong();
        c.createdMs = r.value(8).toLongLong();
        c.basisName = r.value(9).toString();
        LotVersion &t = c.terms;
        t.statTerm = intOrNone(r.value(10));
        t.deliveryMethod = intOrNone(r.value(11));
        t.deliveryBegin = QDate::fromString(r.value(12).toString(), Qt::ISODate);
        t.deliveryEnd = QDate::fromString(r.value(13).toString(), Qt::ISODate);
        t.uslOpl = r.value(14).toString();
        t.addInformation = r.value(15).toString();
        t.pcc = r.value(16).toInt();
        c.periodTerm = r.value(17).toString();
        // The LEFT JOIN gives a NULL name when no delivery method row matches. In that case
        // methodId stays nullopt.
        if (!r.value(19).isNull())
            c.methodId = r.value(18).toInt();
        c.methodName = r.value(19).toString();
        t.numLot = r.value(20).toInt();
        c.traderId = r.value(21).toLongLong();
        for (int i = 0; i < 9; ++i)
            t.payment[size_t(i)] = intOrNone(r.value(22 + i));
        // Decimals are read before the sorts are filled, because `moneyOf` below needs the row's
        // currency scale.
        c.decimals = r.value(31).toInt();
        t.normalise();
        rows.append(c);
    }
    // With no demands, the sorts query is skipped.
    if (rows.isEmpty())
        return rows;
    // Sorts of all of them at once: a queue is read in two statements whatever its length.
    const SqlResult s = m_db.exec(
        QStringLiteral("SELECT s.alter_id, s.slot, s.good_id, s.price, s.quantity FROM alter_demand_sorts s "
                       "JOIN alter_demands a ON a.id = s.alter_id WHERE %1")
            .arg(where),
        params);
    if (!s.ok)
        return std::nullopt;
    for (const QVariantList &r : s.rows) {
        const qint64 id = r.value(0).toLongLong();
        const int slot = r.value(1).toInt();
        // A slot outside the lot's slot range is dropped rather than indexing past the arrays.
        if (slot < 0 || slot >= kLotSlots)
            continue;
        // Each sort is matched to its demand by a linear scan. A sort whose demand is absent from
        // `rows` is ignored.
        for (CounterRow &c : rows)
            if (c.id == id) {
                c.terms.goodId[size_t(slot)] = r.value(2).toLongLong();
                c.terms.price[size_t(slot)] = moneyOf(r.value(3), c.decimals);
                c.terms.quantity[size_t(slot)] = quantityUnits(r.value(4));
            }
    }
    return rows;
}

std::optional<QVector<CounterRow>> CounterStore::waiting(qint64 lotId, qint64 onlyFirm)
{
    // Status 0 means "waiting". Ordering by a.id in `read` gives arrival order.
    if (onlyFirm > 0)
        return read(QStringLiteral("a.lot_id = ? AND a.status = 0 AND a.firm_id = ?"), {lotId, onlyFirm});
    return read(QStringLiteral("a.lot_id = ? AND a.status = 0"), {lotId});
}

std::optional<std::optional<CounterRow>> CounterStore::byId(qint64 id)
{
    // The outer nullopt means the read failed. The inner empty value means no demand has that id.
    const auto rows = read(QStringLiteral("a.id = ?"), {id});
    if (!rows)
        return std::nullopt;
    if (rows->isEmpty())
        return std::optional<CounterRow>();
    return rows->constFirst();
}

std::optional<QVector<CounterShipper>> CounterStore::shippers(qint64 id)
{
    // Volumes are returned as stored, without conversion to 1/10000 units.
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT shipper_id, volume FROM alter_demand_shippers WHERE alter_id = ? ORDER BY shipper_id"),
        {id});
    if (!q.ok)
        return std::nullopt;
    QVector<CounterShipper> all;
    for (const QVariantList &r : q.rows)
        all.append({r.value(0).toLongLong(), r.value(1).toDouble()});
    return all;
}

bool CounterStore::markMet(qint64 id, qint64 bidId, qint64 nowMs)
{
    // Status 1 marks the demand as met by a correction, recording the bid and the time.
    return m_db.exec(QStringLiteral("UPDATE alter_demands SET status = 1, met_bid_id = ?, met_ms = ? WHERE id = ?"),
                     {bidId, nowMs, id})
        .ok;
}

bool CounterStore::leadWithoutCountdown(qint64 lotId, qint64 firmId, qint64 clientId, qint64 bidId, qint64 nowMs)
{
    // Besides taking the lead, this counts one more bid on the lot and clears time_life_end_ms, so
    // no countdown runs.
    return m_db
        .exec(QStringLiteral("UPDATE lots SET leader_firm_id = ?, leader_client_id = ?, leader_bid_id = ?, "
                             "bid_count = bid_count + 1, time_life_end_ms = NULL, updated_ms = ? WHERE id = ?"),
              {firmId, clientId, bidId, nowMs, lotId})
        .ok;
}

} // namespace exchange
