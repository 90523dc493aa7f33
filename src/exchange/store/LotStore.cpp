/*
 * Reads one lot and the data around it through the Database with bound parameters, turning result
 * rows into the header's structs, and adds or removes a trader's observed lots. head and currency
 * return nullopt both on a storage error and when no row comes back, while displayCourses, bases
 * and basisPrices return nullopt only on a storage error and otherwise an empty or filled vector
 * or table. card runs a fixed sequence of statements: the lot row joined to its names, then its
 * sorts, its bases through bases(), its shippers and the caller's latest live bid. It returns
 * nullopt as soon as any of them fails. Money columns are turned into wire::Money with the
 * decimals of the lot's currency, which the same query reads.
 */
#include "LotStore.h"

#include "Database.h"
#include "MoneyUnits.h"

namespace exchange {

namespace {

// SQL NULL becomes nullopt; anything else becomes its int value, so a stored 0 stays a set 0 and
// does not become none.
std::optional<int> intOrNone(const QVariant &v)
{
    return v.isNull() ? std::nullopt : std::optional<int>(v.toInt());
}

// The same rule as intOrNone for 64-bit ids and millisecond times.
std::optional<qint64> idOrNone(const QVariant &v)
{
    return v.isNull() ? std::nullopt : std::optional<qint64>(v.toLongLong());
}

// Column names in PaymentTerm order: card fills payment[i] from kPaymentColumns[i], so the enum
// and this array must change together.
const char *const kPaymentColumns[kPaymentTerms] = {
    "deliveries_cur",      "prepayment_cur",      "prepayment_term_cur", "prepayment_moment_cur", "prepayment_day_cur",
    "deferred_1_cur",      "deferred_term_1_cur", "deferred_moment_cur", "deferred_day_cur"};

} // namespace

// The inner joins to currencies and sessions mean a lot whose currency or session row is missing
// comes back as nullopt, the same as a lot that does not exist.
std::optional<LotHead> LotStore::head(qint64 lotId)
{
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT l.id, l.session_id, l.seller_firm_id, c.code, c.name_eng, c.decimals, c.is_national, "
                       "l.vat_rate, s.price_step_pct, l.is_address, ad.buyer_firm_id FROM lots l "
                       "JOIN currencies c ON c.code = l.currency_code JOIN sessions s ON s.id = l.session_id "
                       "LEFT JOIN address_deals ad ON ad.lot_id = l.id WHERE l.id = ?"),
        {lotId});
    // The caller cannot tell a storage error from a missing lot here.
    if (!q.ok || q.isEmpty())
        return std::nullopt;
    LotHead h;
    h.id = q.value(0, 0).toLongLong();
    h.sessionId = q.value(0, 1).toInt();
    h.sellerFirmId = q.value(0, 2).toLongLong();
    h.currency.code = q.value(0, 3).toInt();
    h.currency.name = q.value(0, 4).toString();
    h.currency.decimals = q.value(0, 5).toInt();
    h.currency.national = q.value(0, 6).toInt() != 0;
    h.vatRate = q.value(0, 7).toString();
    h.stepPercent = q.value(0, 8).toDouble();
    h.isAddress = q.value(0, 9).toInt() != 0;
    // A lot without an address deal gets NULL from the left join, read here as 0. With several
    // deals only the first row is read.
    h.addressBuyerFirmId = q.value(0, 10).toLongLong();
    return h;
}

std::optional<CurrencyInfo> LotStore::currency(int code)
{
    const SqlResult q =
        m_db.exec(QStringLiteral("SELECT code, name_eng, decimals, is_national FROM currencies WHERE code = ?"), {code});
    if (!q.ok || q.isEmpty())
        return std::nullopt;
    CurrencyInfo c;
    c.code = q.value(0, 0).toInt();
    c.name = q.value(0, 1).toString();
    c.decimals = q.value(0, 2).toInt();
    c.national = q.value(0, 3).toInt() != 0;
    return c;
}

// Same currency on both sides returns the default Course without a query.
Course LotStore::course(int sessionId, int from, int to)
{
    Course k;
    if (from == to)
        return k;
    const SqlResult q = m_db.exec(QStringLiteral("SELECT count_in, count_out FROM cross_courses "
                                                 "WHERE session_id = ? AND val_in = ? AND val_out = ?"),
                                  {sessionId, from, to});
    // A stored count_in of 0 is treated like a missing row, and so is a storage error; in both
    // cases the Course stays as constructed.
    if (q.ok && !q.isEmpty() && q.value(0, 0).toDouble() != 0) {
        k.known = true;
        k.countIn = q.value(0, 0).toDouble();
        k.countOut = q.value(0, 1).toDouble();
    }
    return k;
}

// The left join keeps every currency, including those without a course row in the session. The
// display currency itself has a course only if the session stores one from it to itself.
std::optional<DisplayCourses> LotStore::displayCourses(int sessionId, int display)
{
    const SqlResult q = m_db.exec(QStringLiteral("SELECT c.code, c.name_eng, c.decimals, c.is_national, k.count_in, "
                                                 "k.count_out FROM currencies c LEFT JOIN cross_courses k "
                                                 "ON k.session_id = ? AND k.val_in = c.code AND k.val_out = ?"),
                                  {sessionId, display});
    if (!q.ok)
        return std::nullopt;
    DisplayCourses all;
    // If several course rows match one currency, the later row replaces the earlier one in both
    // tables.
    for (const QVariantList &r : q.rows) {
        CurrencyInfo c;
        c.code = r.at(0).toInt();
        c.name = r.at(1).toString();
        c.decimals = r.at(2).toInt();
        c.national = r.at(3).toInt() != 0;
        all.info.insert(c.code, c);
        Course k;
        // Known only when both counts are present and count_in is non-zero, which is the same rule
        // course() applies.
        k.known = !r.at(4).isNull() && !r.at(5).isNull() && r.at(4).toDouble() != 0;
        if (k.known) {
            k.countIn = r.at(4).toDouble();
            k.countOut = r.at(5).toDouble();
        }
        all.toDisplay.insert(c.code, k);
    }
    return all;
}

std::optional<QVector<LotBasis>> LotStore::bases(qint64 lotId)
{
    // The basic basis comes first, then sort_order, with id breaking ties so the order is stable.
    const SqlResult q = m_db.exec(QStringLiteral("SELECT id, name, is_basic FROM lot_bases WHERE lot_id = ? "
                                                 "ORDER BY is_basic DESC, sort_order, id"),
                                  {lotId});
    if (!q.ok)
        return std::nullopt;
    QVector<LotBasis> all;
    all.reserve(q.size());
    for (const QVariantList &r : q.rows)
        all.append({r.value(0).toLongLong(), r.value(1).toString(), r.value(2).toInt() != 0});
    return all;
}

// The bound values go basisId first and lotId second, because the first placeholder is in the
// join's ON clause and the second is in WHERE.
std::optional<QVector<BasisSlotPrice>> LotStore::basisPrices(qint64 lotId, qint64 basisId)
{
    // The left join with COALESCE gives a slot that has no price row for this basis a difference
    // and a limit of 0. A lot with no sorts, or no such lot, gives an empty vector.
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT s.slot, s.quantity, s.start_price, s.cur_price, COALESCE(p.price_diff, 0), "
                       "COALESCE(p.limit_price, 0), c.decimals FROM lot_sorts s JOIN lots l ON l.id = s.lot_id "
                       "JOIN currencies c ON c.code = l.currency_code LEFT JOIN lot_basis_prices p "
                       "ON p.basis_id = ? AND p.slot = s.slot WHERE s.lot_id = ? ORDER BY s.slot"),
        {basisId, lotId});
    if (!q.ok)
        return std::nullopt;
    QVector<BasisSlotPrice> all;
    all.reserve(q.size());
    for (const QVariantList &r : q.rows) {
        const int dec = r.value(6).toInt();
        all.append({r.value(0).toInt(), r.value(1).toDouble(), moneyOf(r.value(2), dec),
                    moneyOf(r.value(3), dec), moneyOf(r.value(4), dec), moneyOf(r.value(5), dec)});
    }
    return all;
}

std::optional<LotCardData> LotStore::card(qint64 lotId, qint64 callerFirmId)
{
    // The bound values go callerFirmId first and then lotId, in placeholder order. The caller's
    // firm is left-joined, so an unknown firm id does not lose the lot. The units, firms,
    // currencies and clients joins are inner, so if one of those rows is missing the result is
    // nullopt.
    const SqlResult q = m_db.exec(
        QStringLiteral(
            "SELECT l.num_lot, l.name_good, l.wood, l.diameter, l.size_good, l.sort, l.location, l.standart, "
            "l.add_information, u.name_sh AS unit, l.has_certificate, l.pcc, l.template_id, l.demand_kind, "
            "l.market_type, l.may_correct, l.corrected, l.term_ids, l.trunc_delivery_method, l.stat_term, "
            "l.delivery_method, l.delivery_date_begin, l.delivery_date_end, l.deliveries_cur, l.prepayment_cur, "
            "l.prepayment_term_cur, l.prepayment_moment_cur, l.prepayment_day_cur, l.deferred_1_cur, "
            "l.deferred_term_1_cur, l.deferred_moment_cur, l.deferred_day_cur, l.usl_opl, l.lot_value, "
            "l.start_cost, l.cur_cost, l.status, l.time_life_end_ms, l.leader_firm_id, l.bid_count, l.updated_ms, "
            "f.name_sh AS seller, cl.name AS seller_client, br.name_short AS seller_branch, dp.term AS period, "
            "dm.id AS method_id, dm.name AS method, lb.basis_id AS leader_basis, me.side AS my_side, "
            "cur.decimals AS decimals, l.seller_client_id, l.seller_branch_id, l.created_ms "
            "FROM lots l JOIN units u ON u.code = l.unit_code JOIN firms f ON f.id = l.seller_firm_id "
            "JOIN currencies cur ON cur.code = l.currency_code "
            "JOIN clients cl ON cl.id = l.seller_client_id LEFT JOIN branches br ON br.id = l.seller_branch_id "
            "LEFT JOIN delivery_periods dp ON dp.id = l.stat_term "
            "LEFT JOIN delivery_methods dm ON dm.id = l.delivery_method "
            "LEFT JOIN bids lb ON lb.id = l.leader_bid_id LEFT JOIN firms me ON me.id = ? WHERE l.id = ?"),
        {callerFirmId, lotId});
    if (!q.ok || q.isEmpty())
        return std::nullopt;
    // Reads the first row by column alias, so an alias renamed in the SELECT must be renamed here
    // too.
    auto v = [&q](const char *column) { return q.value(0, QLatin1String(column)); };
    LotCardData card;
    LotCardRow &c = card.row;
    c.numLot = v("num_lot").toInt();
    c.nameGood = v("name_good").toString();
    c.wood = v("wood").toString();
    c.diameter = v("diameter").toString();
    c.sizeGood = v("size_good").toString();
    c.sort = v("sort").toString();
    c.location = v("location").toString();
    c.standart = v("standart").toString();
    c.addInformation = v("add_information").toString();
    c.unit = v("unit").toString();
    c.hasCertificate = v("has_certificate").toInt();
    c.pcc = v("pcc").toInt();
    c.templateId = v("template_id").toInt();
    c.demandKind = v("demand_kind").toInt();
    c.marketType = v("market_type").toString();
    c.mayCorrect = v("may_correct").toInt();
    c.corrected = v("corrected").toInt();
    c.termIds = v("term_ids").toString();
    c.truncDeliveryMethod = v("trunc_delivery_method").toInt();
    c.statTerm = intOrNone(v("stat_term"));
    c.deliveryMethod = intOrNone(v("delivery_method"));
    // Dates are stored as ISO text. A NULL or unparsable value gives an invalid QDate, which the
    // row treats as not set.
    c.deliveryBegin = QDate::fromString(v("delivery_date_begin").toString(), Qt::ISODate);
    c.deliveryEnd = QDate::fromString(v("delivery_date_end").toString(), Qt::ISODate);
    for (int i = 0; i < kPaymentTerms; ++i)
        c.payment[size_t(i)] = intOrNone(v(kPaymentColumns[i]));
    c.uslOpl = v("usl_opl").toString();
    c.lotValue = v("lot_value").toDouble();
    // These decimals belong to the lot's currency; they are read before any money column and are
    // used again for the sort slots below.
    const int dec = v("decimals").toInt();
    c.startCost = moneyOf(v("start_cost"), dec);
    c.curCost = moneyOf(v("cur_cost"), dec);
    c.timeLifeEndMs = idOrNone(v("time_life_end_ms"));
    c.leaderFirmId = idOrNone(v("leader_firm_id"));
    c.bidCount = v("bid_count").toInt();
    c.updatedMs = v("updated_ms").toLongLong();
    c.createdMs = v("created_ms").toLongLong();
    c.seller = v("seller").toString();
    c.sellerClient = v("seller_client").toString();
    c.sellerClientId = v("seller_client_id").toLongLong();
    c.sellerBranchId = idOrNone(v("seller_branch_id"));
    c.sellerBranch = v("seller_branch").toString();
    c.periodTerm = v("period").toString();
    // The method's name is never NULL: NULL is a method the lot does not have.
    if (!v("method").isNull())
        c.methodId = v("method_id").toInt();
    c.methodName = v("method").toString();
    c.leaderBasisId = idOrNone(v("leader_basis"));
    // NULL when the caller's firm is not found, which reads as 0.
    c.callerSide = v("my_side").toInt();

    // The sorts are read in a separate statement after the lot row. If this statement fails, the
    // whole card is nullopt even though the row was read.
    const SqlResult sorts = m_db.exec(QStringLiteral("SELECT slot, id, quantity, start_price, cur_price FROM lot_sorts "
                                                     "WHERE lot_id = ? ORDER BY slot"),
                                      {lotId});
    if (!sorts.ok)
        return std::nullopt;
    for (const QVariantList &r : sorts.rows)
        card.sorts.append({r.value(0).toInt(), r.value(1).toLongLong(), r.value(2).toDouble(),
                           moneyOf(r.value(3), dec), moneyOf(r.value(4), dec)});

    // Going through bases() gives the card the same basic-first order as a direct call.
    auto bases = this->bases(lotId);
    if (!bases)
        return std::nullopt;
    card.bases = std::move(*bases);

    // Excluded shippers are left out. Ordering by position and then slot keeps each shipper's rows
    // next to each other, which the grouping loop depends on.
    const SqlResult shippers = m_db.exec(
        QStringLiteral("SELECT sh.id, sh.name, sh.location, sh.volume, ss.slot, ss.quantity FROM lot_shippers sh "
                       "LEFT JOIN lot_shipper_sorts ss ON ss.shipper_id = sh.id WHERE sh.lot_id = ? "
                       "AND sh.excluded_ms IS NULL ORDER BY sh.position, ss.slot"),
        {lotId});
    if (!shippers.ok)
        return std::nullopt;
    // One row per shipper and slot it ships; a shipper without slots has one row of NULLs.
    for (const QVariantList &r : shippers.rows) {
        const qint64 id = r.value(0).toLongLong();
        // A new shipper starts when the id differs from the last one appended. For example, rows
        // (7, slot 0), (7, slot 2), (9, NULL) give two shippers: 7 with slots 0 and 2 filled, and
        // 9 with every slot at 0.
        if (card.shippers.isEmpty() || card.shippers.constLast().id != id)
            card.shippers.append({id, r.value(1).toString(), r.value(2).toString(), r.value(3).toDouble(), {}});
        // A shipper with no slot rows has NULL here from the left join, so its quantities stay 0.
        if (!r.value(4).isNull()) {
            const int slot = r.value(4).toInt();
            // A slot number outside 0..kLotSlots-1 is skipped, not written into the array.
            if (slot >= 0 && slot < kLotSlots)
                card.shippers.last().slotQuantity[size_t(slot)] = r.value(5).toDouble();
        }
    }

    // The caller's firm's latest bid on the lot preselects its client, branch and
    // finance source in the bid panel.
    const SqlResult own = m_db.exec(QStringLiteral("SELECT client_id, branch_id, finance_id FROM bids "
                                                   "WHERE lot_id = ? AND firm_id = ? AND status IN (0, 1) "
                                                   "ORDER BY id DESC LIMIT 1"),
                                    {lotId, callerFirmId});
    if (!own.ok)
        return std::nullopt;
    // With no bid in status 0 or 1, ownBid stays none.
    if (!own.isEmpty())
        card.ownBid = OwnBidChoice{own.value(0, 0).toLongLong(), idOrNone(own.value(0, 1)),
                                   intOrNone(own.value(0, 2))};
    return card;
}

// Returns true also when the lot was already observed, so true does not mean a row was added.
bool LotStore::observe(qint64 traderId, qint64 lotId, qint64 nowMs)
{
    return m_db
        .exec(QStringLiteral("INSERT INTO observed_lots (trader_id, lot_id, added_ms) VALUES (?, ?, ?) "
                             "ON CONFLICT (trader_id, lot_id) DO NOTHING"),
              {traderId, lotId, nowMs})
        .ok;
}

// Deleting a lot the trader does not observe also succeeds; true only means the statement ran.
bool LotStore::forget(qint64 traderId, qint64 lotId)
{
    return m_db.exec(QStringLiteral("DELETE FROM observed_lots WHERE trader_id = ? AND lot_id = ?"), {traderId, lotId})
        .ok;
}

} // namespace exchange
