#include "LotListQuery.h"

#include "Database.h"
#include "MoneyUnits.h"

#include <QHash>

#include <functional>

namespace exchange {

namespace {

const char *const kTextColumns[6] = {"l.name_good", "l.wood", "l.diameter", "l.size_good", "l.sort", "l.location"};

// The unit price order compares lots of different currencies in the national one.
const char kNationalCourse[] =
    " JOIN currencies lc ON lc.code = l.currency_code"
    " LEFT JOIN cross_courses kn ON kn.session_id = l.session_id AND kn.val_in = l.currency_code"
    " AND kn.val_out = (SELECT MIN(n.code) FROM currencies n WHERE n.is_national = 1)";

// ORDER BY of a sort order; rows tie on the lot number, so pages never overlap.
QString orderBy(SqlDriver driver, int sortBy)
{
    switch (sortBy) {
    case 1: return QStringLiteral("l.name_good, l.num_lot");
    case 2: return QStringLiteral("l.sort, l.num_lot");
    case 3: return QStringLiteral("l.lot_value, l.num_lot");
    case 4: return QStringLiteral("l.wood, l.num_lot");
    // Diameters and lengths are texts such as "14-18", "6-24", "2,5-4,0": by their
    // leading number first, as a trader reads them.
    case 5: return SqlDialect::numericOf(driver, QStringLiteral("l.diameter")) + QStringLiteral(", l.diameter, l.num_lot");
    case 6: return SqlDialect::numericOf(driver, QStringLiteral("l.size_good")) + QStringLiteral(", l.size_good, l.num_lot");
    // A division by zero is NULL in SQLite and an error in PostgreSQL: NULLIF makes both NULL.
    case 7: return amountSql(QStringLiteral("l.cur_cost"), QStringLiteral("lc.decimals"))
                   + QStringLiteral(" / NULLIF(l.lot_value, 0) * COALESCE(kn.count_out / NULLIF(kn.count_in, 0), 1), "
                                    "l.num_lot");
    default: return QStringLiteral("l.num_lot");
    }
}

// The page's lots are picked by id and order alone; only they are then read, with the
// caller's flags in one number (LotListRow::Flag). Qt's driver costs about as much per
// value as SQLite per row here, so the page carries no more values than it needs.
const char kPageColumns[] = R"(SELECT l.id, l.num_lot, l.name_good, l.size_good, l.wood, l.sort, l.diameter,
  l.location, l.lot_value, l.cur_cost, l.vat_rate, l.bid_count, l.time_life_end_ms, l.currency_code, u.name_sh,
  CASE WHEN l.seller_firm_id = ? THEN 1 ELSE 0 END
  + CASE WHEN l.leader_firm_id IS NULL THEN 0 WHEN l.leader_firm_id = ? THEN 6 ELSE 2 END
  + CASE WHEN l.corrected <> 0 THEN 8 ELSE 0 END
  + CASE WHEN EXISTS (SELECT 1 FROM observed_lots o WHERE o.trader_id = ? AND o.lot_id = l.id) THEN 16 ELSE 0 END
  + CASE WHEN EXISTS (SELECT 1 FROM alter_demands a WHERE a.lot_id = l.id AND a.status = 0
                      AND (? = 1 OR l.seller_firm_id = ? OR a.firm_id = ?)) THEN 32 ELSE 0 END
  + CASE WHEN l.pcc = 1 THEN 64 ELSE 0 END,
  (SELECT COUNT(*) FROM lot_sorts s WHERE s.lot_id = l.id), cu.decimals)";

// The sort slots of up to kSlotBatch lots; unused marks are bound to NULL, which
// matches nothing, so the text stays one.
const int kSlotBatch = 60;

QString batchMarks()
{
    QStringList marks;
    for (int i = 0; i < kSlotBatch; ++i)
        marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

const QString &slotsSql()
{
    static const QString sql
        = QStringLiteral("SELECT lot_id, quantity, cur_price FROM lot_sorts WHERE lot_id IN (%1)").arg(batchMarks());
    return sql;
}

// Runs `sql` (one IN list of kSlotBatch marks, after `lead`) over `ids` a batch at a time.
bool inBatches(Database &db, const QString &sql, const QVariantList &lead, const QVector<qint64> &ids,
               const std::function<void(const QVariantList &)> &row)
{
    for (int from = 0; from < ids.size(); from += kSlotBatch) {
        QVariantList params = lead;
        for (int i = from; i < from + kSlotBatch; ++i)
            params << (i < ids.size() ? QVariant(ids.at(i)) : QVariant());
        const SqlResult r = db.exec(sql, params);
        if (!r.ok)
            return false;
        for (const QVariantList &values : r.rows)
            row(values);
    }
    return true;
}

} // namespace

bool LotListQuery::fetch(int sessionId, const LotListFilter &f, const LotViewer &who, int limit, int offset,
                         LotListPage *page)
{
    const SqlDriver driver = m_db.driver();
    const qint64 firm = who.firmId;
    // Fixed fragments, one per filter in use, each with its values.
    // Address lots stay listed once approved (their lot is then sold).
    QString where = f.address ? QStringLiteral("l.session_id = ? AND l.status IN (0, 1) AND l.is_address = 1")
                              : QStringLiteral("l.session_id = ? AND l.status = 0 AND l.is_address = 0");
    QVariantList values{sessionId};
    auto add = [&](const char *fragment, std::initializer_list<QVariant> params) {
        where += QLatin1String(" AND ") + QLatin1String(fragment);
        for (const QVariant &p : params)
            values << p;
    };
    if (f.address) {
        add("EXISTS (SELECT 1 FROM address_deals ad WHERE ad.lot_id = l.id AND (? = 1 OR l.seller_firm_id = ? "
            "OR ad.buyer_firm_id = ?) AND (? < 0 OR ad.status = ?))",
            {who.allAddressLots ? 1 : 0, firm, firm, f.addressStatus, f.addressStatus});
    }
    if (f.numLot)
        add("l.num_lot = ?", {*f.numLot});
    for (int i = 0; i < 6; ++i) {
        if (!f.text[i].isEmpty()) {
            where += QLatin1String(" AND ") + SqlDialect::containsCondition(driver, QLatin1String(kTextColumns[i]));
            values << SqlDialect::containsPattern(driver, f.text[i]);
        }
    }
    // Volumes are kept to four decimals: a typed volume matches within half of that.
    if (f.value)
        add("l.lot_value >= ? AND l.lot_value < ?", {*f.value - 0.00005, *f.value + 0.00005});
    if (f.certificate == 1 || f.certificate == 2)
        add("l.has_certificate = ?", {f.certificate == 1 ? 1 : 0});
    if (!f.marketType.isEmpty())
        add("l.market_type = ?", {f.marketType});
    if (f.corrected)
        add("l.corrected = 1", {});
    if (f.traded)
        add("l.leader_firm_id IS NOT NULL", {});
    if (f.ownForSale)
        add("l.seller_firm_id = ?", {firm});
    if (f.priceCorrection)
        add("l.pcc = 1", {});
    if (f.ownBids)
        add("EXISTS (SELECT 1 FROM bids b WHERE b.lot_id = l.id AND b.firm_id = ? AND b.status IN (0, 1))", {firm});
    if (f.observed)
        add("EXISTS (SELECT 1 FROM observed_lots o WHERE o.trader_id = ? AND o.lot_id = l.id)", {who.traderId});
    if (f.multiBasis)
        add("EXISTS (SELECT 1 FROM lot_bases lb WHERE lb.lot_id = l.id AND lb.is_basic = 0)", {});
    if (f.counterDemands)
        add("EXISTS (SELECT 1 FROM alter_demands a WHERE a.lot_id = l.id AND a.status = 0 "
            "AND (? = 1 OR l.seller_firm_id = ? OR a.firm_id = ?))",
            {who.staff ? 1 : 0, firm, firm});

    const QString order = orderBy(driver, f.sortBy);
    const QLatin1String join(f.sortBy == 7 ? kNationalCourse : "");
    // The page's lots, each row also carrying the number of all that match and the
    // session's price step (both computed once).
    const QString sql = QLatin1String(kPageColumns) + QLatin1String(", (SELECT COUNT(*) FROM lots l WHERE ") + where
                        + QLatin1String("), (SELECT price_step_pct FROM sessions WHERE id = ?)")
                        + QLatin1String(f.address ? ", (SELECT ad.status FROM address_deals ad WHERE ad.lot_id = l.id)"
                                                  : ", -1")
                        + QLatin1String(", l.seller_firm_id, l.leader_firm_id")
                        + QLatin1String(" FROM lots l "
                                        "JOIN units u ON u.code = l.unit_code "
                                        "JOIN currencies cu ON cu.code = l.currency_code")
                        + join + QLatin1String(" WHERE l.id IN (SELECT l.id FROM lots l") + join
                        + QLatin1String(" WHERE ") + where + QLatin1String(" ORDER BY ") + order
                        + QLatin1String(" LIMIT ? OFFSET ?) ORDER BY ") + order;
    // In the order of the '?' marks: the flags, the count, the session, the page.
    QVariantList params{firm, firm, who.traderId, who.staff ? 1 : 0, firm, firm};
    params << values << sessionId << values << limit << offset;
    const SqlResult q = m_db.exec(sql, params);
    if (!q.ok)
        return false;
    page->rows.clear();
    if (q.isEmpty()) {
        // Nothing matches or the page lies past the end; the session may not exist.
        const SqlResult session =
            m_db.exec(QStringLiteral("SELECT price_step_pct FROM sessions WHERE id = ?"), {sessionId});
        if (!session.ok)
            return false;
        page->found = 0;
        page->sessionKnown = !session.isEmpty();
        page->stepPercent = session.scalar().toDouble();
        return true;
    }
    page->found = q.value(0, 18).toInt();
    page->sessionKnown = true;
    page->stepPercent = q.value(0, 19).toDouble();
    page->rows.reserve(q.size());
    for (const QVariantList &r : q.rows) {
        LotListRow row;
        row.id = r.at(0).toLongLong();
        row.numLot = r.at(1).toInt();
        row.nameGood = r.at(2).toString();
        row.sizeGood = r.at(3).toString();
        row.wood = r.at(4).toString();
        row.sort = r.at(5).toString();
        row.diameter = r.at(6).toString();
        row.location = r.at(7).toString();
        row.decimals = r.at(17).toInt();
        row.lotValue = r.at(8).toDouble();
        row.curCost = moneyOf(r.at(9), row.decimals);
        row.vatRate = r.at(10).toString();
        row.bidCount = r.at(11).toInt();
        if (!r.at(12).isNull())
            row.timeLifeEndMs = r.at(12).toLongLong();
        row.currencyCode = r.at(13).toInt();
        row.unit = r.at(14).toString();
        row.flags = r.at(15).toInt();
        row.sortCount = r.at(16).toInt();
        row.addressStatus = r.at(20).toInt();
        row.sellerFirmId = r.at(21).toLongLong();
        row.leaderFirmId = r.at(22).isNull() ? 0 : r.at(22).toLongLong();
        page->rows.append(row);
    }
    return true;
}

std::optional<qint64> LotListQuery::dataVersion()
{
    const SqlResult q = m_db.exec(QStringLiteral("SELECT SUM(n) FROM data_versions"));
    if (!q.ok || q.isEmpty())
        return std::nullopt;
    return q.scalar().toLongLong();
}

bool LotListQuery::loadSorts(QVector<LotListRow> *rows, const QVector<int> &which)
{
    QHash<qint64, int> byId;
    QVector<qint64> ids;
    for (const int i : which) {
        byId.insert(rows->at(i).id, i);
        ids << rows->at(i).id;
    }
    return inBatches(m_db, slotsSql(), {}, ids, [&](const QVariantList &r) {
        LotListRow &row = (*rows)[byId.value(r.at(0).toLongLong())];
        LotListSlot s;
        s.quantity = r.at(1).toDouble();
        s.curPrice = moneyOf(r.at(2), row.decimals);
        row.sorts.append(s);
    });
}

bool LotListQuery::loadCounterFirms(QVector<LotListRow> *rows)
{
    static const QString sql
        = QStringLiteral("SELECT lot_id, firm_id FROM alter_demands WHERE status = 0 AND lot_id IN (%1)").arg(batchMarks());
    QHash<qint64, int> byId;
    QVector<qint64> ids;
    for (int i = 0; i < rows->size(); ++i) {
        byId.insert(rows->at(i).id, i);
        ids << rows->at(i).id;
    }
    return inBatches(m_db, sql, {}, ids, [&](const QVariantList &r) {
        (*rows)[byId.value(r.at(0).toLongLong())].counterFirms << r.at(1).toLongLong();
    });
}

std::optional<QSet<qint64>> LotListQuery::observedAmong(qint64 traderId, const QVector<qint64> &lots)
{
    static const QString sql
        = QStringLiteral("SELECT lot_id FROM observed_lots WHERE trader_id = ? AND lot_id IN (%1)").arg(batchMarks());
    QSet<qint64> out;
    if (!inBatches(m_db, sql, {traderId}, lots, [&](const QVariantList &r) { out.insert(r.at(0).toLongLong()); }))
        return std::nullopt;
    return out;
}

std::optional<QHash<qint64, QSet<qint64>>> LotListQuery::observersOf(const QVector<qint64> &lots)
{
    static const QString sql
        = QStringLiteral("SELECT trader_id, lot_id FROM observed_lots WHERE lot_id IN (%1)").arg(batchMarks());
    QHash<qint64, QSet<qint64>> out;
    if (!inBatches(m_db, sql, {}, lots,
                   [&](const QVariantList &r) { out[r.at(0).toLongLong()].insert(r.at(1).toLongLong()); }))
        return std::nullopt;
    return out;
}

} // namespace exchange
