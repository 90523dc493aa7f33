#include "DealStore.h"

#include "Database.h"
#include "MoneyUnits.h"

namespace exchange {

namespace {

const char kCopyTerms[] =
    "COALESCE(b.stat_term, l.stat_term), COALESCE(b.delivery_method, l.delivery_method), "
    "COALESCE(b.delivery_date_begin, l.delivery_date_begin), COALESCE(b.delivery_date_end, l.delivery_date_end), "
    "COALESCE(b.deliveries_cur, l.deliveries_cur), COALESCE(b.prepayment_cur, l.prepayment_cur), "
    "COALESCE(b.prepayment_term_cur, l.prepayment_term_cur), "
    "COALESCE(b.prepayment_moment_cur, l.prepayment_moment_cur), COALESCE(b.prepayment_day_cur, l.prepayment_day_cur), "
    "COALESCE(b.deferred_1_cur, l.deferred_1_cur), COALESCE(b.deferred_term_1_cur, l.deferred_term_1_cur), "
    "COALESCE(b.deferred_moment_cur, l.deferred_moment_cur), COALESCE(b.deferred_day_cur, l.deferred_day_cur), "
    "CASE WHEN b.usl_opl <> '' THEN b.usl_opl ELSE l.usl_opl END";

} // namespace

std::optional<DealSource> DealStore::lockLot(qint64 lotId)
{
    if (!m_db.lockRow("lots", lotId))
        return std::nullopt;
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT l.id, l.status, l.leader_bid_id, l.vat_rate, c.decimals, s.section_id, s.trading_date, "
                       "sec.code, EXISTS (SELECT 1 FROM deals d WHERE d.lot_id = l.id AND d.status = 0), l.session_id "
                       "FROM lots l JOIN sessions s ON s.id = l.session_id "
                       "JOIN sections sec ON sec.id = s.section_id "
                       "JOIN currencies c ON c.code = l.currency_code WHERE l.id = ?"),
        {lotId});
    if (!q.ok)
        return std::nullopt;
    DealSource d;
    if (q.isEmpty())
        return d; // lotId 0: no such lot
    const QVariantList &r = q.rows.constFirst();
    d.lotId = r.value(0).toLongLong();
    d.status = r.value(1).toInt();
    d.leaderBidId = r.value(2).isNull() ? 0 : r.value(2).toLongLong();
    d.vatRate = r.value(3).toString();
    d.decimals = r.value(4).toInt();
    d.sectionId = r.value(5).toInt();
    d.tradeDate = r.value(6).toString();
    d.sectionCode = r.value(7).toString();
    d.hasLiveDeal = r.value(8).toInt() != 0;
    d.sessionId = r.value(9).toInt();
    return d;
}

std::optional<QVector<DealLine>> DealStore::bidLines(qint64 bidId, int decimals)
{
    const SqlResult q =
        m_db.exec(QStringLiteral("SELECT price, quantity FROM bid_sorts WHERE bid_id = ? ORDER BY slot"), {bidId});
    if (!q.ok)
        return std::nullopt;
    QVector<DealLine> lines;
    for (const QVariantList &r : q.rows)
        lines.append({moneyOf(r.value(0), decimals), r.value(1).toDouble()});
    return lines;
}

std::optional<int> DealStore::nextSeq(int sectionId, const QString &tradeDate)
{
    const SqlResult q = m_db.exec(
        QStringLiteral("INSERT INTO deal_counters (section_id, trade_date, last_seq) VALUES (?, ?, 1) "
                       "ON CONFLICT (section_id, trade_date) DO UPDATE SET last_seq = deal_counters.last_seq + 1 "
                       "RETURNING last_seq"),
        {sectionId, tradeDate});
    if (!q.ok || q.isEmpty())
        return std::nullopt;
    return q.scalar().toInt();
}

std::optional<qint64> DealStore::insert(const NewDeal &d)
{
    const SqlResult deal = m_db.exec(
        QStringLiteral(
            "INSERT INTO deals (section_id, session_id, lot_id, bid_id, period_id, trade_date, seq, reg_number, "
            "seller_firm_id, seller_client_id, seller_branch_id, seller_trader_id, buyer_firm_id, "
            "buyer_client_id, buyer_branch_id, buyer_trader_id, currency_code, vat_rate, pcc, basis_name, "
            "lot_value, cost, vat_sum, sum_deal, stat_term, delivery_method, delivery_date_begin, "
            "delivery_date_end, deliveries_cur, prepayment_cur, prepayment_term_cur, prepayment_moment_cur, "
            "prepayment_day_cur, deferred_1_cur, deferred_term_1_cur, deferred_moment_cur, deferred_day_cur, "
            "usl_opl, add_information, is_address, status, created_ms) "
            "SELECT ?, l.session_id, l.id, b.id, b.period_id, ?, ?, ?, l.seller_firm_id, l.seller_client_id, "
            "l.seller_branch_id, l.seller_trader_id, b.firm_id, b.client_id, b.branch_id, b.trader_id, "
            "l.currency_code, l.vat_rate, b.pcc, b.basis_name, b.lot_value, ?, ?, ?, %1, b.add_information, "
            "l.is_address, 0, ? FROM lots l JOIN bids b ON b.id = ? WHERE l.id = ? RETURNING id")
            .arg(QLatin1String(kCopyTerms)),
        {d.sectionId, d.tradeDate, d.seq, d.regNumber, moneyValue(d.cost, d.decimals), moneyValue(d.vatSum, d.decimals),
         moneyValue(d.sum, d.decimals), d.nowMs, d.bidId, d.lotId});
    if (!deal.ok || deal.isEmpty())
        return std::nullopt;
    const qint64 dealId = deal.scalar().toLongLong();
    if (!m_db.exec(QStringLiteral("INSERT INTO deal_sorts (deal_id, slot, good_id, price, quantity) "
                                  "SELECT ?, slot, good_id, price, quantity FROM bid_sorts WHERE bid_id = ?"),
                   {dealId, d.bidId})
             .ok
        || !m_db.exec(QStringLiteral("INSERT INTO deal_shippers (deal_id, shipper_id, volume) "
                                     "SELECT ?, id, volume FROM lot_shippers WHERE lot_id = ? AND excluded_ms IS NULL"),
                      {dealId, d.lotId})
                .ok
        || !m_db.exec(QStringLiteral("UPDATE lots SET status = 1, updated_ms = ? WHERE id = ?"), {d.nowMs, d.lotId}).ok
        || !m_db.exec(QStringLiteral("UPDATE bids SET status = 3 WHERE id = ?"), {d.bidId}).ok)
        return std::nullopt;
    return dealId;
}

std::optional<QVector<qint64>> DealStore::dueLots(int sessionId, qint64 nowMs, bool all)
{
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT l.id FROM lots l WHERE l.session_id = ? AND l.status = 0 "
                       "AND l.leader_bid_id IS NOT NULL AND (? = 1 OR l.time_life_end_ms <= ?) "
                       "AND NOT EXISTS (SELECT 1 FROM deals d WHERE d.lot_id = l.id AND d.status = 0) ORDER BY l.id"),
        {sessionId, all ? 1 : 0, nowMs});
    if (!q.ok)
        return std::nullopt;
    QVector<qint64> ids;
    for (const QVariantList &r : q.rows)
        ids.append(r.value(0).toLongLong());
    return ids;
}

int DealStore::lotsAwaitingDeal(int sessionId)
{
    return m_db
        .exec(QStringLiteral("SELECT COUNT(*) FROM lots l WHERE l.session_id = ? AND l.status = 0 "
                             "AND l.leader_bid_id IS NOT NULL "
                             "AND NOT EXISTS (SELECT 1 FROM deals d WHERE d.lot_id = l.id AND d.status = 0)"),
              {sessionId})
        .scalar()
        .toInt();
}

bool DealStore::reachable()
{
    return m_db.exec(QStringLiteral("SELECT COUNT(*) FROM deal_counters")).ok;
}

std::optional<bool> DealStore::cancel(qint64 dealId, qint64 nowMs, qint64 traderId)
{
    const SqlResult q = m_db.exec(QStringLiteral("UPDATE deals SET status = 1, cancelled_ms = ?, cancelled_by = ? "
                                                 "WHERE id = ? AND status = 0 RETURNING id"),
                                  {nowMs, traderId > 0 ? QVariant(traderId) : QVariant(), dealId});
    if (!q.ok)
        return std::nullopt;
    return !q.isEmpty();
}

bool DealStore::reopenLot(qint64 lotId, qint64 bidId, bool startPrice, qint64 nowMs)
{
    if (startPrice
        && (!m_db.exec(QStringLiteral("UPDATE lot_sorts SET cur_price = start_price WHERE lot_id = ?"), {lotId}).ok
            || !m_db.exec(QStringLiteral("UPDATE lots SET cur_cost = start_cost WHERE id = ?"), {lotId}).ok))
        return false;
    return m_db
               .exec(QStringLiteral("UPDATE lots SET status = 0, leader_firm_id = NULL, leader_client_id = NULL, "
                                    "leader_bid_id = NULL, time_life_end_ms = NULL, updated_ms = ? WHERE id = ?"),
                     {nowMs, lotId})
               .ok
           && (bidId == 0 || m_db.exec(QStringLiteral("UPDATE bids SET status = 2 WHERE id = ?"), {bidId}).ok);
}

std::optional<QVector<int>> DealStore::activatedSessions()
{
    const SqlResult q = m_db.exec(QStringLiteral("SELECT id FROM sessions WHERE stage = 15 ORDER BY id"));
    if (!q.ok)
        return std::nullopt;
    QVector<int> ids;
    for (const QVariantList &r : q.rows)
        ids.append(r.value(0).toInt());
    return ids;
}

} // namespace exchange
