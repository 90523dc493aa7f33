/*
 * Keeps address lots in the address_deals table, one row per lot naming the offered buyer, whether
 * that buyer accepted, the decision status and the resulting deal. offer adds the row and flags
 * the lot; party and pending read it. insertDeal builds a deal straight from the lot and that row,
 * copies the lot's sorts and shippers and marks the lot sold. decide records the auctioneer's
 * verdict with the deal id, and reopen clears it back to undecided. Each method answers false or
 * nullopt when one of its statements fails.
 */
#include "AddressStore.h"

#include "Database.h"
#include "MoneyUnits.h"

namespace exchange {

namespace {
// Ids of zero or below are written as SQL NULL, so "no branch", "no trader" and "no deal" are all
// stored as NULL.
QVariant orNull(qint64 id)
{
    return id > 0 ? QVariant(id) : QVariant();
}

const char kPartyColumns[] =
    "ad.lot_id, ad.buyer_firm_id, ad.buyer_client_id, ad.buyer_branch_id, f.name_sh, c.name, b.name_short, "
    "ad.buyer_accepted, ad.status, ad.deal_id";
const char kPartyJoins[] = " JOIN firms f ON f.id = ad.buyer_firm_id JOIN clients c ON c.id = ad.buyer_client_id "
                           "LEFT JOIN branches b ON b.id = ad.buyer_branch_id";

// Reads the ten kPartyColumns in their order, starting at `at`. NULL branch and deal ids become 0,
// and a branch name missing from the LEFT JOIN reads as an empty string.
AddressParty partyOf(const QVariantList &r, int at)
{
    AddressParty p;
    p.lotId = r.value(at).toLongLong();
    p.buyerFirmId = r.value(at + 1).toLongLong();
    p.buyerClientId = r.value(at + 2).toLongLong();
    p.buyerBranchId = r.value(at + 3).isNull() ? 0 : r.value(at + 3).toLongLong();
    p.buyer = r.value(at + 4).toString();
    p.buyerClient = r.value(at + 5).toString();
    p.buyerBranch = r.value(at + 6).toString();
    p.accepted = r.value(at + 7).toInt() != 0;
    p.status = r.value(at + 8).toInt();
    p.dealId = r.value(at + 9).isNull() ? 0 : r.value(at + 9).toLongLong();
    return p;
}
} // namespace

// The lot is flagged is_address only after the address row is written; if the insert fails, the
// update is not run.
bool AddressStore::offer(qint64 lotId, qint64 buyerFirmId, qint64 buyerClientId, qint64 buyerBranchId, bool accepted)
{
    return m_db
               .exec(QStringLiteral("INSERT INTO address_deals (lot_id, buyer_firm_id, buyer_client_id, "
                                    "buyer_branch_id, buyer_accepted, status) VALUES (?, ?, ?, ?, ?, 0)"),
                     {lotId, buyerFirmId, buyerClientId, orNull(buyerBranchId), accepted ? 1 : 0})
               .ok
           && m_db.exec(QStringLiteral("UPDATE lots SET is_address = 1 WHERE id = ?"), {lotId}).ok;
}

std::optional<AddressParty> AddressStore::party(qint64 lotId)
{
    const SqlResult q = m_db.exec(QStringLiteral("SELECT %1 FROM address_deals ad%2 WHERE ad.lot_id = ?")
                                      .arg(QLatin1String(kPartyColumns), QLatin1String(kPartyJoins)),
                                  {lotId});
    if (!q.ok)
        return std::nullopt;
    // A lot without an address row answers a default party with lotId 0; nullopt is kept for
    // storage errors.
    return q.isEmpty() ? AddressParty{} : partyOf(q.rows.constFirst(), 0);
}

std::optional<QVector<qint64>> AddressStore::pending(int sessionId)
{
    // Status 0 is address::NotConsidered, so only the session's undecided address lots come back.
    const SqlResult q = m_db.exec(QStringLiteral("SELECT l.id FROM lots l JOIN address_deals ad ON ad.lot_id = l.id "
                                                 "WHERE l.session_id = ? AND l.is_address = 1 AND ad.status = 0 "
                                                 "ORDER BY l.num_lot"),
                                  {sessionId});
    if (!q.ok)
        return std::nullopt;
    QVector<qint64> ids;
    for (const QVariantList &r : q.rows)
        ids << r.value(0).toLongLong();
    return ids;
}

std::optional<QVector<DealLine>> AddressStore::lines(qint64 lotId, int decimals)
{
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT cur_price, quantity FROM lot_sorts WHERE lot_id = ? ORDER BY slot"), {lotId});
    if (!q.ok)
        return std::nullopt;
    QVector<DealLine> all;
    for (const QVariantList &r : q.rows)
        all.append({moneyOf(r.value(0), decimals), r.value(1).toDouble()});
    return all;
}

std::optional<qint64> AddressStore::insertDeal(qint64 lotId, int sectionId, const QString &tradeDate, int seq,
                                               const QString &regNumber, qint64 periodId, int decimals,
                                               const wire::Money &cost, const wire::Money &vatSum,
                                               const wire::Money &sum, qint64 nowMs)
{
    // The INSERT … SELECT joins the lot with its address row, so a lot with no address row inserts
    // nothing and the empty RETURNING gives nullopt. The deal has no bid and no buyer trader and
    // takes its buyer from the address row. It takes the basis name from the lot's basic basis, or
    // '' when there is none, and is written with is_address 1 and status 0. A periodId of zero or
    // below stores NULL.
    const SqlResult deal = m_db.exec(
        QStringLiteral(
            "INSERT INTO deals (section_id, session_id, lot_id, bid_id, period_id, trade_date, seq, reg_number, "
            "seller_firm_id, seller_client_id, seller_branch_id, seller_trader_id, buyer_firm_id, "
            "buyer_client_id, buyer_branch_id, buyer_trader_id, currency_code, vat_rate, pcc, basis_name, "
            "lot_value, cost, vat_sum, sum_deal, stat_term, delivery_method, delivery_date_begin, "
            "delivery_date_end, deliveries_cur, prepayment_cur, prepayment_term_cur, prepayment_moment_cur, "
            "prepayment_day_cur, deferred_1_cur, deferred_term_1_cur, deferred_moment_cur, deferred_day_cur, "
            "usl_opl, add_information, is_address, status, created_ms) "
            "SELECT ?, l.session_id, l.id, NULL, ?, ?, ?, ?, l.seller_firm_id, l.seller_client_id, "
            "l.seller_branch_id, l.seller_trader_id, ad.buyer_firm_id, ad.buyer_client_id, ad.buyer_branch_id, NULL, "
            "l.currency_code, l.vat_rate, l.pcc, "
            "COALESCE((SELECT lb.name FROM lot_bases lb WHERE lb.lot_id = l.id AND lb.is_basic = 1), ''), "
            "l.lot_value, ?, ?, ?, l.stat_term, l.delivery_method, l.delivery_date_begin, l.delivery_date_end, "
            "l.deliveries_cur, l.prepayment_cur, l.prepayment_term_cur, l.prepayment_moment_cur, "
            "l.prepayment_day_cur, l.deferred_1_cur, l.deferred_term_1_cur, l.deferred_moment_cur, "
            "l.deferred_day_cur, l.usl_opl, l.add_information, 1, 0, ? "
            "FROM lots l JOIN address_deals ad ON ad.lot_id = l.id WHERE l.id = ? RETURNING id"),
        {sectionId, periodId > 0 ? QVariant(periodId) : QVariant(), tradeDate, seq, regNumber,
         moneyValue(cost, decimals), moneyValue(vatSum, decimals), moneyValue(sum, decimals), nowMs, lotId});
    if (!deal.ok || deal.isEmpty())
        return std::nullopt;
    // The sorts, the shippers and the lot's sold status (status 1) follow as three statements,
    // each run only if the one before succeeded.
    const qint64 dealId = deal.scalar().toLongLong();
    // Prices are whole units of the lot's currency on both sides.
    if (!m_db.exec(QStringLiteral("INSERT INTO deal_sorts (deal_id, slot, good_id, price, quantity) "
                                  "SELECT ?, slot, id, cur_price, quantity FROM lot_sorts WHERE lot_id = ?"),
                   {dealId, lotId})
             .ok
        || !m_db.exec(QStringLiteral("INSERT INTO deal_shippers (deal_id, shipper_id, volume) "
                                     "SELECT ?, id, volume FROM lot_shippers WHERE lot_id = ?"),
                      {dealId, lotId})
                .ok
        || !m_db.exec(QStringLiteral("UPDATE lots SET status = 1, updated_ms = ? WHERE id = ?"), {nowMs, lotId}).ok)
        return std::nullopt;
    return dealId;
}

bool AddressStore::decide(qint64 lotId, int status, qint64 traderId, qint64 nowMs, qint64 dealId)
{
    // Through orNull, a traderId or dealId of zero or below is stored as NULL.
    return m_db
        .exec(QStringLiteral("UPDATE address_deals SET status = ?, decided_by = ?, decided_ms = ?, deal_id = ? "
                             "WHERE lot_id = ?"),
              {status, orNull(traderId), nowMs, orNull(dealId), lotId})
        .ok;
}

bool AddressStore::reopen(qint64 lotId)
{
    // Returns the row to status 0 with no decider, time or deal, so pending lists the lot again.
    return m_db
        .exec(QStringLiteral("UPDATE address_deals SET status = 0, decided_by = NULL, decided_ms = NULL, "
                             "deal_id = NULL WHERE lot_id = ?"),
              {lotId})
        .ok;
}

} // namespace exchange
