/*
 * Reads a trading session's protocol: a header row for the session and, page by page, one row per
 * lot with its figures, its chosen deal and how a cancelled deal's lot came back. page makes up to
 * three reads. The first reads the lots, with per-lot counts and sums as correlated subqueries.
 * The second reads the deals in the page's lot-number range. The third, made only when some chosen
 * deal is cancelled, reads the session's deal.cancel audit entries. Hashes from ids to row indexes
 * tie the later reads back to the lot rows, and any failed read makes the whole page nullopt.
 */
#include "ProtocolStore.h"

#include "Database.h"
#include "MoneyUnits.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace exchange {

std::optional<ProtocolSessionRow> ProtocolStore::session(int sessionId)
{
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT s.id, s.name, s.trading_date, (SELECT COUNT(*) FROM lots l WHERE l.session_id = s.id) "
                       "FROM sessions s WHERE s.id = ?"),
        {sessionId});
    // Only a failed statement gives nullopt; a session that is simply absent still yields the
    // default row below, with id 0.
    if (!q.ok)
        return std::nullopt;
    ProtocolSessionRow s;
    if (q.isEmpty())
        return s;
    s.id = q.value(0, 0).toInt();
    s.name = q.value(0, 1).toString();
    s.tradingDate = q.value(0, 2).toString();
    s.lotCount = q.value(0, 3).toInt();
    return s;
}

// first is 1-based and becomes OFFSET first - 1: first = 21 with count = 20 gives OFFSET 20 LIMIT
// 20, which is lots 21..40 in lot-number order.
std::optional<QVector<ProtocolLotRow>> ProtocolStore::page(int sessionId, int first, int count)
{
    // Counts and sums per lot ride on the lot's row: one statement, one view of the page.
    const SqlResult lots = m_db.exec(
        QStringLiteral(
            "SELECT l.id, l.num_lot, f.name_sh, l.currency_code, c.name_eng, c.decimals, l.unit_code, u.name_sh, "
            "l.lot_value, l.start_cost, l.cur_cost, l.status, "
            "(SELECT COUNT(*) FROM bids b WHERE b.lot_id = l.id), "
            "(SELECT COUNT(*) FROM alter_demands a WHERE a.lot_id = l.id AND a.status = 1), "
            "(SELECT COALESCE(SUM(a.cost), 0) FROM alter_demands a WHERE a.lot_id = l.id AND a.status = 1), "
            "(SELECT COUNT(*) FROM address_deals ad WHERE ad.lot_id = l.id AND ad.status = 1), "
            "(SELECT COALESCE(SUM(d.cost), 0) FROM address_deals ad JOIN deals d ON d.id = ad.deal_id "
            "WHERE ad.lot_id = l.id AND ad.status = 1) "
            "FROM lots l JOIN currencies c ON c.code = l.currency_code LEFT JOIN units u ON u.code = l.unit_code "
            "LEFT JOIN firms f ON f.id = l.seller_firm_id WHERE l.session_id = ? ORDER BY l.num_lot LIMIT ? OFFSET ?"),
        {sessionId, count, qint64(first) - 1});
    if (!lots.ok)
        return std::nullopt;
    QVector<ProtocolLotRow> rows;
    // Maps each lot id to its index in rows, so deals read afterwards can be attached to their
    // lot.
    QHash<qint64, int> at;
    for (const QVariantList &v : lots.rows) {
        ProtocolLotRow r;
        r.lotId = v.at(0).toLongLong();
        r.numLot = v.at(1).toInt();
        r.sellerFirm = v.at(2).toString();
        r.currencyCode = v.at(3).toInt();
        r.currencyName = v.at(4).toString();
        r.decimals = v.at(5).toInt();
        r.unitCode = v.at(6).toInt();
        r.unitName = v.at(7).toString();
        r.quantity = v.at(8).toDouble();
        // Money columns become wire::Money at the lot currency's decimals, which were read from
        // the same row.
        r.startCost = moneyOf(v.at(9), r.decimals);
        r.curCost = moneyOf(v.at(10), r.decimals);
        r.lotStatus = v.at(11).toInt();
        r.bidCount = v.at(12).toInt();
        r.counterCount = v.at(13).toInt();
        r.counterCost = moneyOf(v.at(14), r.decimals);
        r.addressCount = v.at(15).toInt();
        r.addressCost = moneyOf(v.at(16), r.decimals);
        // Starts at zero in the lot's decimals, so a lot that never had a deal still carries a
        // money value of the right scale.
        r.dealCost = wire::Money::zero(r.decimals);
        at.insert(r.lotId, rows.size());
        rows << r;
    }
    // An empty page needs no deal read, and rows.first() and rows.last() below need at least one
    // row.
    if (rows.isEmpty())
        return rows;

    // The page's deals in one range read by lot number; a deal is in the lot's currency.
    const SqlResult deals = m_db.exec(
        QStringLiteral("SELECT d.id, d.lot_id, d.status, d.reg_number, d.cost, bf.name_sh, d.cancelled_ms, "
                       "t.full_name FROM deals d JOIN lots l ON l.id = d.lot_id "
                       "LEFT JOIN firms bf ON bf.id = d.buyer_firm_id LEFT JOIN traders t ON t.id = d.cancelled_by "
                       "WHERE l.session_id = ? AND l.num_lot BETWEEN ? AND ? ORDER BY d.id"),
        {sessionId, rows.first().numLot, rows.last().numLot});
    // num_lot is unique within a session and the page is sorted by it, so the BETWEEN range from
    // the first to the last lot number holds just the page's lots. A deal whose lot is not in at
    // is skipped all the same.
    if (!deals.ok)
        return std::nullopt;
    QHash<qint64, int> cancelledDeal; // deal id -> row
    for (const QVariantList &v : deals.rows) {
        const auto it = at.constFind(v.at(1).toLongLong());
        if (it == at.constEnd())
            continue;
        ProtocolLotRow &r = rows[*it];
        const bool cancelled = v.at(2).toInt() == 1;
        // Every cancelled deal is counted, including those not chosen as the row's deal.
        if (cancelled)
            ++r.cancelledDeals;
        // The deal in force wins; among cancelled ones the latest (ids ascend).
        if (r.dealId != 0 && !r.dealCancelled)
            continue;
        // Trace for deals 5 (cancelled), 8 (in force) and 9 (cancelled), read in id order. Deal 5
        // is taken first. Deal 8 replaces it because 5 is cancelled. Deal 9 is skipped because 8
        // is in force. cancelledDeals ends at 2.
        r.dealId = v.at(0).toLongLong();
        r.dealCancelled = cancelled;
        r.regNumber = v.at(3).toString();
        r.dealCost = moneyOf(v.at(4), r.decimals);
        r.buyerFirm = v.at(5).toString();
        r.cancelledMs = cancelled ? v.at(6).toLongLong() : 0;
        r.cancelledBy = cancelled ? v.at(7).toString() : QString();
        // The audit pass below is the only place that sets this, so a newly chosen deal starts as
        // not on record.
        r.reopenedAt = 0;
        if (cancelled)
            cancelledDeal.insert(r.dealId, *it);
    }
    // When no chosen deal is cancelled, nothing from the audit trail is needed.
    if (cancelledDeal.isEmpty())
        return rows;
    // How a cancelled deal's lot came back is on the audit trail of the cancellation.
    const SqlResult trail = m_db.exec(QStringLiteral("SELECT object, after_text FROM audit_log "
                                                     "WHERE session_id = ? AND action = 'deal.cancel' ORDER BY id"),
                                      {sessionId});
    if (!trail.ok)
        return std::nullopt;
    for (const QVariantList &v : trail.rows) {
        const QString object = v.at(0).toString();
        // Audit objects name a deal as deal:<id>. Other objects are ignored, and mid(5) drops the
        // five-character prefix before the id is parsed.
        if (!object.startsWith(QLatin1String("deal:")))
            continue;
        const auto it = cancelledDeal.constFind(object.mid(5).toLongLong());
        if (it == cancelledDeal.constEnd())
            continue;
        // If after_text is not a JSON object, or lacks a string lot_returns_at, this yields an
        // empty string and so reopenedAt 0.
        const QString reopened = QJsonDocument::fromJson(v.at(1).toString().toUtf8())
                               .object()
                               .value(QStringLiteral("lot_returns_at"))
                               .toString();
        // Entries come in id order, so a later cancellation entry for the same deal overwrites an
        // earlier one's value.
        rows[*it].reopenedAt = reopened == QLatin1String("start price")     ? 1
                               : reopened == QLatin1String("reached price") ? 2
                                                                            : 0;
    }
    return rows;
}

} // namespace exchange
