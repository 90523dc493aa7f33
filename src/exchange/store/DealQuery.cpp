#include "DealQuery.h"

#include "Database.h"
#include "MoneyUnits.h"

namespace exchange {

namespace {

std::optional<qint64> idOrNone(const QVariant &v)
{
    if (v.isNull())
        return std::nullopt;
    return v.toLongLong();
}

// Conditions and binds every list statement shares: the session, deals in force, what
// the viewer may see and the filter.
struct Where
{
    QString sql;
    QVariantList binds;
};

Where listWhere(Database &db, int sessionId, qint64 viewerFirm, int show, const DealListFilter *f)
{
    Where w;
    w.sql = QStringLiteral(" WHERE d.session_id = ? AND d.status = 0");
    w.binds << sessionId;
    if (viewerFirm > 0 || show == DealListFilter::Own) {
        // Staff asking for their own deals have none.
        w.sql += QStringLiteral(" AND (d.seller_firm_id = ? OR d.buyer_firm_id = ?)");
        w.binds << viewerFirm << viewerFirm;
    }
    if (show == DealListFilter::Unreliable)
        w.sql += QStringLiteral(" AND (fs.unreliable = 1 OR fb.unreliable = 1)");
    if (!f)
        return w;
    if (f->numLot) {
        w.sql += QStringLiteral(" AND l.num_lot = ?");
        w.binds << *f->numLot;
    }
    if (!f->regNumber.isEmpty()) {
        w.sql += QStringLiteral(" AND ") + SqlDialect::containsCondition(db.driver(), QStringLiteral("d.reg_number"));
        w.binds << SqlDialect::containsPattern(db.driver(), f->regNumber);
    }
    if (!f->marketType.isEmpty()) {
        w.sql += QStringLiteral(" AND l.market_type = ?");
        w.binds << f->marketType;
    }
    return w;
}

const char kListFrom[] = " FROM deals d JOIN lots l ON l.id = d.lot_id JOIN currencies c ON c.code = d.currency_code "
                         "JOIN firms fs ON fs.id = d.seller_firm_id JOIN firms fb ON fb.id = d.buyer_firm_id";

QString orderBy(int order)
{
    switch (order) {
    case 1: return QStringLiteral("d.reg_number");
    case 2: return QStringLiteral("l.name_good");
    case 3: return QStringLiteral("l.wood");
    case 4: return QStringLiteral("l.diameter");
    case 5: return QStringLiteral("l.size_good");
    case 6: return QStringLiteral("l.sort");
    case 7: return QStringLiteral("l.location");
    case 8: return QStringLiteral("d.lot_value");
    case 9:
        return QStringLiteral("CASE WHEN d.lot_value > 0 THEN %1 / d.lot_value ELSE 0 END")
            .arg(amountSql(QStringLiteral("d.cost"), QStringLiteral("c.decimals")));
    case 10: return QStringLiteral("d.trade_date, d.seq");
    default: return QStringLiteral("l.num_lot");
    }
}

} // namespace

std::optional<DealHead> DealQuery::head(qint64 dealId)
{
    const SqlResult q = m_db.exec(QStringLiteral("SELECT id, session_id, lot_id, bid_id, seller_firm_id, "
                                                 "buyer_firm_id, status FROM deals WHERE id = ? AND status = 0"),
                                  {dealId});
    if (!q.ok)
        return std::nullopt;
    DealHead h;
    if (q.isEmpty())
        return h;
    const QVariantList &r = q.rows.constFirst();
    h.id = r.value(0).toLongLong();
    h.sessionId = r.value(1).toInt();
    h.lotId = r.value(2).toLongLong();
    h.bidId = r.value(3).toLongLong();
    h.sellerFirmId = r.value(4).toLongLong();
    h.buyerFirmId = r.value(5).toLongLong();
    h.status = r.value(6).toInt();
    return h;
}

std::optional<DealListPage> DealQuery::page(int sessionId, qint64 viewerFirm, const DealListFilter &f)
{
    const Where w = listWhere(m_db, sessionId, viewerFirm, f.show, &f);
    DealListPage page;
    // Totals over every matching deal: the sum in one currency (whole units add up
    // exactly), the volume in one unit.
    QVariantList totalBinds{f.sumCurrency, f.volumeUnit};
    totalBinds += w.binds;
    const SqlResult totals = m_db.exec(
        QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN d.currency_code = ? THEN d.sum_deal ELSE 0 END), "
                       "SUM(CASE WHEN l.unit_code = ? THEN d.lot_value ELSE 0 END)")
            + QLatin1String(kListFrom) + w.sql,
        totalBinds);
    const SqlResult dec =
        m_db.exec(QStringLiteral("SELECT decimals FROM currencies WHERE code = ?"), {f.sumCurrency});
    if (!totals.ok || !dec.ok)
        return std::nullopt;
    page.found = totals.value(0, 0).toInt();
    page.sumDeals = moneyOf(totals.value(0, 1), dec.isEmpty() ? 2 : dec.scalar().toInt());
    page.volumeDeals = totals.value(0, 2).toDouble();
    if (page.found == 0)
        return page;

    QVariantList binds{viewerFirm, viewerFirm};
    binds += w.binds;
    binds << f.count << qMax(0, f.first - 1);
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT d.id, d.reg_number, l.num_lot, l.name_good, l.wood, l.size_good, l.diameter, l.sort, "
                       "l.location, d.lot_value, d.cost, d.sum_deal, d.pcc, c.name_eng, c.decimals, "
                       "CASE WHEN d.seller_firm_id = ? OR d.buyer_firm_id = ? THEN 1 ELSE 0 END, d.currency_code")
            + QLatin1String(kListFrom) + w.sql + QStringLiteral(" ORDER BY ") + orderBy(f.order)
            + QStringLiteral(", d.id LIMIT ? OFFSET ?"),
        binds);
    if (!q.ok)
        return std::nullopt;
    for (const QVariantList &r : q.rows) {
        DealListRow row;
        row.id = r.value(0).toLongLong();
        row.regNumber = r.value(1).toString();
        row.numLot = r.value(2).toInt();
        row.nameGood = r.value(3).toString();
        row.wood = r.value(4).toString();
        row.sizeGood = r.value(5).toString();
        row.diameter = r.value(6).toString();
        row.sort = r.value(7).toString();
        row.location = r.value(8).toString();
        row.lotValue = r.value(9).toDouble();
        row.decimals = r.value(14).toInt();
        row.cost = moneyOf(r.value(10), row.decimals);
        row.sum = moneyOf(r.value(11), row.decimals);
        row.pcc = r.value(12).toInt();
        row.currency = r.value(13).toString();
        row.own = viewerFirm > 0 && r.value(15).toInt() != 0;
        row.currencyCode = r.value(16).toInt();
        page.rows.append(row);
    }
    return page;
}

std::optional<QVector<DealUnit>> DealQuery::units(int sessionId, qint64 viewerFirm, int show)
{
    const Where w = listWhere(m_db, sessionId, viewerFirm, show, nullptr);
    const SqlResult q = m_db.exec(QStringLiteral("SELECT DISTINCT u.code, u.name_sh") + QLatin1String(kListFrom)
                                      + QStringLiteral(" JOIN units u ON u.code = l.unit_code") + w.sql
                                      + QStringLiteral(" ORDER BY u.code"),
                                  w.binds);
    if (!q.ok)
        return std::nullopt;
    QVector<DealUnit> all;
    for (const QVariantList &r : q.rows)
        all.append({r.value(0).toInt(), r.value(1).toString()});
    return all;
}

std::optional<DealCard> DealQuery::card(qint64 dealId)
{
    const auto h = head(dealId);
    if (!h || h->id == 0)
        return h ? std::optional<DealCard>(DealCard{}) : std::nullopt;
    const SqlResult q = m_db.exec(
        QStringLiteral(
            "SELECT d.reg_number, d.seq, l.num_lot, l.name_good, l.wood, l.diameter, l.size_good, l.sort, l.location, "
            "l.standart, d.add_information, u.name_sh, u.name, c.name_eng, c.decimals, d.vat_rate, d.pcc, "
            "l.template_id, d.basis_name, d.lot_value, d.cost, d.vat_sum, d.sum_deal, dp.term, dm.id, dm.name, "
            "d.delivery_date_begin, d.delivery_date_end, d.usl_opl, "
            "fs.name_full, fs.reg_number, fb.name_full, fb.reg_number, "
            "cs.name_full, cs.name, cs.reg_number, cb.name_full, cb.name, cb.reg_number, "
            "bs.name_full, bs.name_short, bb.name_full, bb.name_short, "
            "ts.full_name, ts.reg_number, tb.full_name, tb.reg_number, d.currency_code "
            "FROM deals d JOIN lots l ON l.id = d.lot_id JOIN units u ON u.code = l.unit_code "
            "JOIN currencies c ON c.code = d.currency_code "
            "JOIN firms fs ON fs.id = d.seller_firm_id JOIN firms fb ON fb.id = d.buyer_firm_id "
            "JOIN clients cs ON cs.id = d.seller_client_id JOIN clients cb ON cb.id = d.buyer_client_id "
            "LEFT JOIN branches bs ON bs.id = d.seller_branch_id LEFT JOIN branches bb ON bb.id = d.buyer_branch_id "
            "LEFT JOIN traders ts ON ts.id = d.seller_trader_id LEFT JOIN traders tb ON tb.id = d.buyer_trader_id "
            "LEFT JOIN delivery_periods dp ON dp.id = d.stat_term "
            "LEFT JOIN delivery_methods dm ON dm.id = d.delivery_method WHERE d.id = ?"),
        {dealId});
    if (!q.ok || q.isEmpty())
        return std::nullopt;
    const QVariantList &r = q.rows.constFirst();
    DealCard c;
    c.head = *h;
    c.regNumber = r.value(0).toString();
    c.seq = r.value(1).toInt();
    c.numLot = r.value(2).toInt();
    c.nameGood = r.value(3).toString();
    c.wood = r.value(4).toString();
    c.diameter = r.value(5).toString();
    c.sizeGood = r.value(6).toString();
    c.sort = r.value(7).toString();
    c.location = r.value(8).toString();
    c.standart = r.value(9).toString();
    c.addInformation = r.value(10).toString();
    c.unitShort = r.value(11).toString();
    c.unitName = r.value(12).toString();
    c.currency = r.value(13).toString();
    c.decimals = r.value(14).toInt();
    c.currencyCode = r.value(47).toInt();
    c.vatRate = r.value(15).toString();
    c.pcc = r.value(16).toInt();
    c.templateId = r.value(17).toInt();
    c.basisName = r.value(18).toString();
    c.lotValue = r.value(19).toDouble();
    c.cost = moneyOf(r.value(20), c.decimals);
    c.vatSum = moneyOf(r.value(21), c.decimals);
    c.sum = moneyOf(r.value(22), c.decimals);
    c.periodTerm = r.value(23).toString();
    if (!r.value(25).isNull())
        c.methodId = r.value(24).toInt();
    c.methodName = r.value(25).toString();
    c.deliveryBegin = QDate::fromString(r.value(26).toString(), Qt::ISODate);
    c.deliveryEnd = QDate::fromString(r.value(27).toString(), Qt::ISODate);
    c.uslOpl = r.value(28).toString();

    const auto fullOr = [&r](int full, int shortName) {
        const QString f = r.value(full).toString();
        return f.isEmpty() ? r.value(shortName).toString() : f;
    };
    c.parties.append({1, r.value(29).toString(), r.value(30).toString()});
    c.parties.append({2, r.value(31).toString(), r.value(32).toString()});
    c.parties.append({4, fullOr(33, 34), r.value(35).toString()});
    c.parties.append({3, fullOr(36, 37), r.value(38).toString()});
    if (!r.value(40).isNull())
        c.parties.append({6, fullOr(39, 40), QString()});
    if (!r.value(42).isNull())
        c.parties.append({5, fullOr(41, 42), QString()});
    c.sellerTrader = r.value(43).toString();
    c.sellerTraderReg = r.value(44).toString();
    c.buyerTrader = r.value(45).toString();
    c.buyerTraderReg = r.value(46).toString();

    const SqlResult sorts = m_db.exec(
        QStringLiteral("SELECT slot, good_id, price, quantity FROM deal_sorts WHERE deal_id = ? ORDER BY slot"), {dealId});
    const SqlResult shippers = m_db.exec(QStringLiteral("SELECT s.id, s.name, s.location, ds.volume FROM deal_shippers ds "
                                                        "JOIN lot_shippers s ON s.id = ds.shipper_id "
                                                        "WHERE ds.deal_id = ? ORDER BY s.position"),
                                         {dealId});
    const SqlResult shipperSorts = m_db.exec(
        QStringLiteral("SELECT ss.shipper_id, ss.slot, ss.quantity FROM lot_shipper_sorts ss "
                       "JOIN deal_shippers ds ON ds.shipper_id = ss.shipper_id WHERE ds.deal_id = ?"),
        {dealId});
    if (!sorts.ok || !shippers.ok || !shipperSorts.ok)
        return std::nullopt;
    for (const QVariantList &s : sorts.rows)
        c.sorts.append({s.value(0).toInt(), idOrNone(s.value(1)).value_or(0), moneyOf(s.value(2), c.decimals),
                        s.value(3).toDouble()});
    for (const QVariantList &s : shippers.rows) {
        LotShipper sh;
        sh.id = s.value(0).toLongLong();
        sh.name = s.value(1).toString();
        sh.location = s.value(2).toString();
        sh.volume = s.value(3).toDouble();
        for (const QVariantList &q2 : shipperSorts.rows) {
            const int slot = q2.value(1).toInt();
            if (q2.value(0).toLongLong() == sh.id && slot >= 0 && slot < 6)
                sh.slotQuantity[size_t(slot)] = q2.value(2).toDouble();
        }
        c.shippers.append(sh);
    }
    return c;
}

} // namespace exchange
