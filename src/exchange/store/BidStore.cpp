/*
 * Runs the SQL behind a buyer's bid on a lot through the shared Database. The lot is locked and
 * read with its sorts. The client's deposit is read, then moved from free to locked. The bid and
 * its sorts are inserted, and the lot's sort prices and leader are rewritten. An outbid or
 * released bid gives its held units back. Counter demands go into their own tables with their
 * sorts and shippers. Bids and counter demands share one set of term columns, filled by
 * termValues. Several reads return nullopt on a storage error and an empty inner result when no
 * row matches.
 */
#include "BidStore.h"

#include "Database.h"
#include "MoneyUnits.h"

namespace exchange {

namespace {

// Seventeen term columns shared by bids and alter_demands. termValues must yield exactly one value
// per name, in this order, and kTermMarks must hold one mark per name.
const char kTermColumns[] = "stat_term, delivery_method, delivery_date_begin, delivery_date_end, deliveries_cur, "
                            "prepayment_cur, prepayment_term_cur, prepayment_moment_cur, prepayment_day_cur, "
                            "deferred_1_cur, deferred_term_1_cur, deferred_moment_cur, deferred_day_cur, usl_opl, "
                            "add_information, pcc, basis_name";
// Adding a term column means adding a mark here and a value in termValues, or the INSERTs bind the
// wrong number of parameters.
const char kTermMarks[] = "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?";

// An id of 0 or below means "not given" and is bound as SQL NULL, so branchId 0 stores NULL rather
// than 0.
QVariant idOrNull(qint64 id)
{
    return id > 0 ? QVariant(id) : QVariant();
}

// A default (invalid) QDate becomes NULL; a valid one is stored as ISO yyyy-MM-dd text.
QVariant dateOrNull(const QDate &d)
{
    return d.isValid() ? QVariant(d.toString(Qt::ISODate)) : QVariant();
}

// Builds the 17 values in kTermColumns order: two ids and two dates, then the nine payment fields
// with any negative value as NULL, then the four text and number fields as they are.
QVariantList termValues(const DemandTerms &t)
{
    QVariantList v{idOrNull(t.statTerm), idOrNull(t.deliveryMethod), dateOrNull(t.deliveryBegin),
                   dateOrNull(t.deliveryEnd)};
    for (int p : t.payment)
        v << (p >= 0 ? QVariant(p) : QVariant());
    v << t.uslOpl << t.addInformation << t.pcc << t.basisName;
    return v;
}

// True when the lookup yields at least one row; the id is the only bound value.
bool exists(Database &db, const char *sql, qint64 id)
{
    return !db.exec(QLatin1String(sql), {id}).isEmpty();
}

} // namespace

// Locks the lot row first, then reads the lot joined with its currency and its sorts. The result
// has one row per sort, or a single row with null sort columns when the lot has none. The outer
// nullopt reports a failed lock or query. An empty inner result means no row matched: the lot is
// not in this session, is an address lot, or has no currency row.
std::optional<std::optional<LotState>> BidStore::lockLot(int sessionId, qint64 lotId)
{
    // A failed lock is reported as a storage error, not as a missing lot.
    if (!m_db.lockRow("lots", lotId))
        return std::nullopt;
    // The lot once per sort, read under its lock.
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT l.id, l.num_lot, l.status, c.decimals, l.currency_code, l.cur_cost, l.leader_firm_id, "
                       "l.leader_bid_id, l.time_life_end_ms, s.id, s.slot, s.quantity, s.start_price, s.cur_price "
                       "FROM lots l JOIN currencies c ON c.code = l.currency_code "
                       "LEFT JOIN lot_sorts s ON s.lot_id = l.id "
                       // Address lots go to their named buyer without bidding.
                       "WHERE l.id = ? AND l.session_id = ? AND l.is_address = 0"),
        {lotId, sessionId});
    if (!q.ok)
        return std::nullopt;
    if (q.isEmpty())
        return std::optional<LotState>();
    const QVariantList &r = q.rows.constFirst();
    LotState l;
    l.id = r.value(0).toLongLong();
    l.num = r.value(1).toInt();
    l.status = r.value(2).toInt();
    l.decimals = r.value(3).toInt();
    l.currency = r.value(4).toInt();
    // cur_cost is scaled by the currency's decimals, which is why decimals is read before it.
    l.curCost = moneyOf(r.value(5), l.decimals);
    // NULL leader columns become 0, the "no leader" value of LotState.
    l.leaderFirm = r.value(6).isNull() ? 0 : r.value(6).toLongLong();
    l.leaderBid = r.value(7).isNull() ? 0 : r.value(7).toLongLong();
    // lifeEndMs stays empty when the lot has no countdown end stored.
    if (!r.value(8).isNull())
        l.lifeEndMs = r.value(8).toLongLong();
    for (const QVariantList &row : q.rows) {
        const int slot = row.at(10).toInt();
        // A null sort id is the LEFT JOIN row of a lot with no sorts. Slots outside 0..kLotSlots-1
        // are skipped to keep the array index in range. Slots named by no row keep offered =
        // false.
        if (row.at(9).isNull() || slot < 0 || slot >= kLotSlots)
            continue;
        LotSlotState &x = l.sorts[size_t(slot)];
        // This holds lot_sorts.id; insertBidSorts later matches its goodId against the same
        // column.
        x.goodId = row.at(9).toLongLong();
        x.quantity = row.at(11).toDouble();
        x.startPrice = moneyOf(row.at(12), l.decimals);
        x.curPrice = moneyOf(row.at(13), l.decimals);
        x.offered = true;
    }
    return std::optional<LotState>(l);
}

qint64 BidStore::clientOfBranch(qint64 branchId)
{
    return m_db.exec(QStringLiteral("SELECT client_id FROM branches WHERE id = ?"), {branchId}).scalar().toLongLong();
}

bool BidStore::deliveryPeriodExists(qint64 id)
{
    return exists(m_db, "SELECT 1 FROM delivery_periods WHERE id = ?", id);
}

bool BidStore::deliveryMethodExists(qint64 id)
{
    return exists(m_db, "SELECT 1 FROM delivery_methods WHERE id = ?", id);
}

bool BidStore::financeSourceExists(qint64 id)
{
    return exists(m_db, "SELECT 1 FROM finance_sources WHERE id = ?", id);
}

// With evenExcluded the test "? = 1" is true, so a shipper whose excluded_ms is set still matches.
// Otherwise only shippers with excluded_ms NULL do.
qint64 BidStore::lotOfShipper(qint64 shipperId, bool evenExcluded)
{
    return m_db
        .exec(QStringLiteral("SELECT lot_id FROM lot_shippers WHERE id = ? AND (? = 1 OR excluded_ms IS NULL)"),
              {shipperId, evenExcluded ? 1 : 0})
        .scalar()
        .toLongLong();
}

// basisId is bound twice because the condition uses it twice. With basisId > 0 only that basis of
// this lot matches. With 0 or below, the lot's basic basis matches. Each row carries one slot's
// price difference, or a null slot when the basis has no price rows; every row carries the same
// b.id.
qint64 BidStore::basisOf(qint64 lotId, qint64 basisId, int decimals, std::array<wire::Money, kLotSlots> *diffs)
{
    // A lot has one basic basis at most (a unique index); its prices come along.
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT b.id, p.slot, p.price_diff FROM lot_bases b "
                       "LEFT JOIN lot_basis_prices p ON p.basis_id = b.id "
                       "WHERE b.lot_id = ? AND (b.id = ? OR (? <= 0 AND b.is_basic = 1))"),
        {lotId, basisId, basisId});
    // Every slot starts at zero at the given decimals. Slots without a price row, and a lot with
    // no matching basis, therefore have no difference.
    diffs->fill(wire::Money::zero(decimals));
    for (const QVariantList &row : q.rows) {
        const int slot = row.at(1).toInt();
        // A null slot comes from the LEFT JOIN when the basis has no price rows; out-of-range
        // slots are skipped.
        if (!row.at(1).isNull() && slot >= 0 && slot < kLotSlots)
            (*diffs)[size_t(slot)] = moneyOf(row.at(2), decimals);
    }
    return q.scalar().toLongLong();
}

// Adds the held units back to free_amount and subtracts them from locked_amount, floored at 0 by
// the dialect's greatest(). The binding order is held for the first mark and held for the one
// inside greatest(). Example: held 500 with locked 300 leaves locked 0 and raises free by 500. The
// bid's deposit_locked is cleared only after the first update succeeds. A later release then reads
// held 0 and returns true without touching either table.
bool BidStore::returnDeposit(int sessionId, qint64 bidId, qint64 clientId, qint64 held)
{
    // Whole units of the deposit's currency move back as they are.
    if (held <= 0)
        return true;
    return m_db
               .exec(QStringLiteral("UPDATE deposits SET free_amount = free_amount + ?, locked_amount = %1 "
                                    "WHERE session_id = ? AND client_id = ?")
                         .arg(SqlDialect::greatest(m_db.driver(), QStringLiteral("0"),
                                                   QStringLiteral("locked_amount - ?"))),
                     {held, held, sessionId, clientId})
               .ok
           && m_db.exec(QStringLiteral("UPDATE bids SET deposit_locked = 0 WHERE id = ?"), {bidId}).ok;
}

// Reads the bid's client and the units it still holds, then hands them to returnDeposit. A failed
// read returns false before anything moves.
bool BidStore::releaseDeposit(int sessionId, qint64 bidId)
{
    const SqlResult b = m_db.exec(QStringLiteral("SELECT client_id, deposit_locked FROM bids WHERE id = ?"), {bidId});
    return b.ok && returnDeposit(sessionId, bidId, b.value(0, 0).toLongLong(), b.value(0, 1).toLongLong());
}

// Sets status 1 and takes the client and held units from the same statement via RETURNING. The
// figures therefore come from the row as it was updated, then go back as in releaseDeposit.
bool BidStore::outbid(int sessionId, qint64 bidId)
{
    const SqlResult b = m_db.exec(
        QStringLiteral("UPDATE bids SET status = 1 WHERE id = ? RETURNING client_id, deposit_locked"), {bidId});
    return b.ok && returnDeposit(sessionId, bidId, b.value(0, 0).toLongLong(), b.value(0, 1).toLongLong());
}

// Reads the client's deposit with its currency's decimals. Through the LEFT JOIN it also reads the
// session's cross course from the lot's currency to the deposit's. With no course row, count_in is
// NULL and countIn stays empty, while count_out reads as 0.
std::optional<std::optional<DepositState>> BidStore::deposit(int sessionId, qint64 clientId, int lotCurrency)
{
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT d.free_amount, d.excluded, d.currency_code, c.decimals, k.count_in, "
                       "k.count_out FROM deposits d JOIN currencies c ON c.code = d.currency_code "
                       "LEFT JOIN cross_courses k ON k.session_id = d.session_id AND k.val_in = ? "
                       "AND k.val_out = d.currency_code WHERE d.session_id = ? AND d.client_id = ?"),
        {lotCurrency, sessionId, clientId});
    if (!q.ok)
        return std::nullopt;
    if (q.isEmpty())
        return std::optional<DepositState>();
    const QVariantList &r = q.rows.constFirst();
    DepositState d;
    d.excluded = r.value(1).toInt() != 0;
    d.currency = r.value(2).toInt();
    d.decimals = r.value(3).toInt();
    // free is read after decimals because the amount is scaled by them.
    d.free = moneyOf(r.value(0), d.decimals);
    if (!r.value(4).isNull())
        d.countIn = r.value(4).toDouble();
    d.countOut = r.value(5).toDouble();
    return std::optional<DepositState>(d);
}

// Example: with free 1000 units, an amount of 1200 fails the WHERE, changes no row and returns
// false. An amount of 800 leaves free at 200, adds 800 to locked and returns true. nullopt only
// when the statement fails.
std::optional<bool> BidStore::lockDeposit(int sessionId, qint64 clientId, const wire::Money &amount)
{
    const qint64 units = amount.units();
    // The free amount is checked again here: bids on other lots of the same client may
    // have taken it since it was read.
    const SqlResult q = m_db.exec(
        QStringLiteral("UPDATE deposits SET free_amount = free_amount - ?, locked_amount = locked_amount + ? "
                       "WHERE session_id = ? AND client_id = ? AND free_amount >= ?"),
        {units, units, sessionId, clientId, units});
    if (!q.ok)
        return std::nullopt;
    return q.rowsAffected == 1;
}

std::optional<qint64> BidStore::insertBid(const NewBid &b)
{
    // Twelve bid values in column order. cost and depositLocked are each stored at their own
    // decimals, since one is in the lot's currency and the other in the deposit's.
    QVariantList params{b.lotId,    b.sessionId,           b.periodId,          b.periodType,
                        b.firmId,   b.clientId,            idOrNull(b.branchId), b.traderId,
                        idOrNull(b.basisId), b.lotValue,   moneyValue(b.cost, b.cost.decimals()), idOrNull(b.financeId)};
    params += termValues(b.terms);
    // After the 17 term values come deposit_locked and created_ms; status is fixed at 0 in the SQL
    // text.
    params << moneyValue(b.depositLocked, b.depositLocked.decimals()) << b.nowMs;
    const SqlResult q = m_db.exec(
        QStringLiteral("INSERT INTO bids (lot_id, session_id, period_id, type_period, firm_id, client_id, "
                       "branch_id, trader_id, basis_id, lot_value, cost, finance_id, %1, deposit_locked, "
                       "status, created_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, %2, ?, 0, ?) RETURNING id")
            .arg(QLatin1String(kTermColumns), QLatin1String(kTermMarks)),
        params);
    // The new id comes from RETURNING; a failed insert or an empty result gives nullopt.
    if (!q.ok || q.isEmpty())
        return std::nullopt;
    return q.scalar().toLongLong();
}

// Writes one sort row with its price at the given decimals; unlike insertBidSorts it leaves
// lot_sorts.cur_price unchanged.
bool BidStore::insertBidSort(qint64 bidId, int slot, qint64 goodId, const wire::Money &price, double quantity,
                             int decimals)
{
    return m_db
        .exec(QStringLiteral("INSERT INTO bid_sorts (bid_id, slot, good_id, price, quantity) VALUES (?, ?, ?, ?, ?)"),
              {bidId, slot, goodId, moneyValue(price, decimals), quantity})
        .ok;
}

// An empty list writes nothing and reports success.
bool BidStore::insertBidSorts(qint64 bidId, const QVector<BidSortLine> &lines, int decimals)
{
    if (lines.isEmpty())
        return true;
    // Two statements whatever the number of sorts (at most kLotSlots texts of each).
    QStringList rows, cases, ids;
    QVariantList rowValues, caseValues, idValues;
    // Example with two lines: the insert gets two "(?, ?, ?, ?, ?)" groups. The update becomes
    // CASE id WHEN ? THEN CAST(? AS BIGINT) WHEN ? THEN CAST(? AS BIGINT) END WHERE id IN (?, ?).
    // It is bound with the case pairs first and the ids after, matching the marks' order in the
    // text.
    for (const BidSortLine &l : lines) {
        rows << QStringLiteral("(?, ?, ?, ?, ?)");
        rowValues << bidId << l.slot << l.goodId << moneyValue(l.price, decimals) << l.quantity;
        cases << QStringLiteral("WHEN ? THEN CAST(? AS BIGINT)");
        caseValues << l.goodId << moneyValue(l.basePrice, decimals);
        ids << QStringLiteral("?");
        idValues << l.goodId;
    }
    // The lot_sorts update runs only after the bid_sorts insert succeeded. goodId is compared with
    // lot_sorts.id, and each price is given a BIGINT type by the CAST.
    return m_db
               .exec(QStringLiteral("INSERT INTO bid_sorts (bid_id, slot, good_id, price, quantity) VALUES ")
                         + rows.join(QLatin1String(", ")),
                     rowValues)
               .ok
           && m_db
                  .exec(QStringLiteral("UPDATE lot_sorts SET cur_price = CASE id %1 END WHERE id IN (%2)")
                            .arg(cases.join(u' '), ids.join(QLatin1String(", "))),
                        caseValues + idValues)
                  .ok;
}

// Writes the new cost, the leader firm, client and bid, and the countdown end in one statement.
// Each call also adds one to bid_count.
bool BidStore::setLeader(qint64 lotId, const wire::Money &curCost, int decimals, qint64 firmId, qint64 clientId, qint64 bidId,
                         qint64 lifeEndMs, qint64 nowMs)
{
    return m_db
        .exec(QStringLiteral("UPDATE lots SET cur_cost = ?, leader_firm_id = ?, leader_client_id = ?, "
                             "leader_bid_id = ?, bid_count = bid_count + 1, time_life_end_ms = ?, "
                             "updated_ms = ? WHERE id = ?"),
              {moneyValue(curCost, decimals), firmId, clientId, bidId, lifeEndMs, nowMs, lotId})
        .ok;
}

// Inserts the demand first to get its id, then each sort and each shipper row under that id. The
// first failing insert returns nullopt; rows already inserted are not removed here.
std::optional<qint64> BidStore::insertCounterDemand(const NewCounterDemand &d)
{
    // Nine demand values, then the 17 term values and created_ms; status is fixed at 0 in the SQL.
    QVariantList params{d.lotId, d.sessionId, d.periodId, d.firmId, d.clientId, idOrNull(d.branchId), d.traderId,
                        d.lotValue, moneyValue(d.cost, d.cost.decimals())};
    params += termValues(d.terms);
    params << d.nowMs;
    const SqlResult ins = m_db.exec(
        QStringLiteral("INSERT INTO alter_demands (lot_id, session_id, period_id, firm_id, client_id, "
                       "branch_id, trader_id, lot_value, cost, %1, status, created_ms) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, %2, 0, ?) RETURNING id")
            .arg(QLatin1String(kTermColumns), QLatin1String(kTermMarks)),
        params);
    if (!ins.ok || ins.isEmpty())
        return std::nullopt;
    const qint64 id = ins.scalar().toLongLong();
    // Sort prices use cost's decimals, since every amount of a counter demand is in the lot's
    // currency.
    for (const NewCounterDemand::Sort &s : d.sorts)
        if (!m_db.exec(QStringLiteral("INSERT INTO alter_demand_sorts (alter_id, slot, good_id, price, quantity) "
                                      "VALUES (?, ?, ?, ?, ?)"),
                       {id, s.slot, s.goodId, moneyValue(s.price, d.cost.decimals()), s.quantity})
                 .ok)
            return std::nullopt;
    // Each shipper pair binds first as the lot shipper id and second as its volume.
    for (const auto &s : d.shippers)
        if (!m_db.exec(QStringLiteral("INSERT INTO alter_demand_shippers (alter_id, shipper_id, volume) "
                                      "VALUES (?, ?, ?)"),
                       {id, s.first, s.second})
                 .ok)
            return std::nullopt;
    return id;
}

std::optional<int> BidStore::liveCounterDemands(qint64 lotId, qint64 firmId)
{
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT COUNT(*) FROM alter_demands WHERE lot_id = ? AND firm_id = ? AND status = 0"),
        {lotId, firmId});
    // COUNT(*) without GROUP BY yields one row on success, so an empty result is treated as a
    // failure.
    if (!q.ok || q.isEmpty())
        return std::nullopt;
    return q.scalar().toInt();
}

std::optional<QString> BidStore::volumeDescription(int volumeId)
{
    const SqlResult q = m_db.exec(QStringLiteral("SELECT description FROM volumes WHERE id = ?"), {volumeId});
    // An unknown volume id yields no row and gives nullopt.
    if (q.isEmpty())
        return std::nullopt;
    return q.scalar().toString();
}

// COALESCE turns a NULL moment column into -1, so a caller passing -1 matches a condition without
// that moment. Example: prepaymentMoment 3 with delayMoment -1 finds the condition whose
// prepayment moment is 3 and whose delay moment is NULL.
std::optional<bool> BidStore::paymentConditionExists(int volumeId, int type, int prepaymentMoment, int delayMoment)
{
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT 1 FROM payment_conditions WHERE volume_id = ? AND payment_type = ? "
                       "AND COALESCE(moment_prepayment_id, -1) = ? AND COALESCE(moment_delay_id, -1) = ?"),
        {volumeId, type, prepaymentMoment, delayMoment});
    if (!q.ok)
        return std::nullopt;
    return !q.isEmpty();
}

QString BidStore::paymentMomentName(int momentId)
{
    return m_db.exec(QStringLiteral("SELECT name FROM payment_moments WHERE id = ?"), {momentId}).scalar().toString();
}

} // namespace exchange
