/*
 * Reads a lot's bid history for display. start gives the lot's number, start cost, bid count and
 * per-slot start data; page gives numbered bids with their firm, client, trader and basis names
 * plus per-slot prices. Both skip slot numbers outside 0 to kLotSlots-1.
 */
#include "BidHistoryStore.h"

#include "Database.h"
#include "MoneyUnits.h"

namespace exchange {

std::optional<BidHistoryStart> BidHistoryStore::start(qint64 lotId, int decimals)
{
    // The count rides on the lot's row: one statement, one view of the lot.
    const SqlResult lot = m_db.exec(
        QStringLiteral("SELECT l.num_lot, l.start_cost, (SELECT COUNT(*) FROM bids b WHERE b.lot_id = l.id) "
                       "FROM lots l WHERE l.id = ?"),
        {lotId});
    const SqlResult sorts = m_db.exec(
        QStringLiteral("SELECT slot, id, quantity, start_price FROM lot_sorts WHERE lot_id = ? ORDER BY slot"), {lotId});
    // A lot missing from the table, or either read failing, gives nullopt; a lot with no sorts
    // keeps zero start prices.
    if (!lot.ok || lot.isEmpty() || !sorts.ok)
        return std::nullopt;
    BidHistoryStart s;
    s.numLot = lot.value(0, 0).toInt();
    s.startCost = moneyOf(lot.value(0, 1), decimals);
    s.bidCount = lot.value(0, 2).toInt();
    // Start prices begin as zero at the lot's decimals, so a slot with no sort row still holds a
    // zero of the same scale.
    s.startPrices.fill(wire::Money::zero(decimals));
    for (const QVariantList &r : sorts.rows) {
        const int slot = r.at(0).toInt();
        if (slot < 0 || slot >= kLotSlots)
            continue;
        s.goodIds[size_t(slot)] = r.at(1).toLongLong();
        s.quantities[size_t(slot)] = r.at(2).toDouble();
        s.startPrices[size_t(slot)] = moneyOf(r.at(3), decimals);
    }
    return s;
}

std::optional<QVector<BidHistoryRow>> BidHistoryStore::page(qint64 lotId, int decimals, int first, int count)
{
    // `first` is 1-based: first 21 with count 20 gives OFFSET 20 and rows numbered 21 to 40.
    const SqlResult q = m_db.exec(
        // The basis by its id, as the lot names it: the text the buyer sent is his own and
        // is never shown to other firms.
        QStringLiteral("SELECT b.id, b.created_ms, b.cost, b.status, b.firm_id, f.name_sh, c.name, t.full_name, "
                       "lb.name FROM bids b LEFT JOIN firms f ON f.id = b.firm_id "
                       "LEFT JOIN clients c ON c.id = b.client_id LEFT JOIN traders t ON t.id = b.trader_id "
                       "LEFT JOIN lot_bases lb ON lb.id = b.basis_id AND lb.lot_id = b.lot_id "
                       "WHERE b.lot_id = ? ORDER BY b.id LIMIT ? OFFSET ?"),
        {lotId, count, qint64(first) - 1});
    if (!q.ok)
        return std::nullopt;
    QVector<BidHistoryRow> rows;
    QVector<qint64> ids;
    for (const QVariantList &v : q.rows) {
        BidHistoryRow r;
        r.number = first + rows.size();
        ids << v.at(0).toLongLong();
        r.createdMs = v.at(1).toLongLong();
        r.cost = moneyOf(v.at(2), decimals);
        r.status = v.at(3).toInt();
        r.firmId = v.at(4).toLongLong();
        r.firmName = v.at(5).toString();
        r.clientName = v.at(6).toString();
        r.traderName = v.at(7).toString();
        r.basisName = v.at(8).toString();
        r.prices.fill(wire::Money::zero(decimals));
        rows << r;
    }
    // An empty page returns here without the second read.
    if (rows.isEmpty())
        return rows;
    // The page's bids are consecutive ids of the lot: their sorts in one range read.
    const SqlResult sorts = m_db.exec(
        QStringLiteral("SELECT bs.bid_id, bs.slot, bs.price, bs.quantity FROM bid_sorts bs "
                       "JOIN bids b ON b.id = bs.bid_id WHERE b.lot_id = ? AND bs.bid_id BETWEEN ? AND ?"),
        {lotId, ids.first(), ids.last()});
    if (!sorts.ok)
        return std::nullopt;
    // Each sort row finds its bid by id within the page; a bid without sort rows keeps priced
    // false and a zero price in every slot.
    for (const QVariantList &v : sorts.rows) {
        const int at = ids.indexOf(v.at(0).toLongLong());
        const int slot = v.at(1).toInt();
        if (at < 0 || slot < 0 || slot >= kLotSlots)
            continue;
        BidHistoryRow &r = rows[at];
        r.priced[size_t(slot)] = true;
        r.prices[size_t(slot)] = moneyOf(v.at(2), decimals);
        r.quantities[size_t(slot)] = v.at(3).toDouble();
    }
    return rows;
}

} // namespace exchange
