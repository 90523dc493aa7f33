/*
 * Reads and writes the data behind a lot's correction, a bid's removal and a counter demand's
 * withdrawal on the current database connection. LotVersion is a lot's correctable terms: lockLot
 * fills it from the lot's rows, normalise makes two versions comparable, and text/read turn it
 * into and out of the KEY=value text that recordCorrection stores as the before and after texts. A
 * correction typically locks the lot with lockLot, compares and writes the new version with write,
 * then records both texts. A removal reads bids with bid and previousBid and resets the lot with
 * markRemoved, markLeading, setLotPrices and setLeader.
 */
#include "CorrectionStore.h"

#include <algorithm>

#include "Database.h"
#include "LotWriter.h"
#include "MoneyUnits.h"
#include "SqlDialect.h"

#include "Money.h"

#include <QHash>
#include <QRegularExpression>

namespace exchange {

namespace {

// The nine payment terms in the same order as kPaymentKeys and LotVersion::payment. Index 0 is
// deliveries, 1 to 4 the prepayment group (share first, day last) and 5 to 8 the deferred group,
// which normalise relies on.
const char *const kPaymentColumns[9] = {"deliveries_cur",      "prepayment_cur",     "prepayment_term_cur",
                                        "prepayment_moment_cur", "prepayment_day_cur", "deferred_1_cur",
                                        "deferred_term_1_cur", "deferred_moment_cur", "deferred_day_cur"};
const char *const kPaymentKeys[9] = {"DELIVERIES_CUR",      "PREPAYMENT_CUR",     "PREPAYMENT_TERM_CUR",
                                     "PREPAYMENT_MOMENT_CUR", "PREPAYMENT_DAY_CUR", "DEFERRED_1_CUR",
                                     "DEFERRED_TERM_1_CUR", "DEFERRED_MOMENT_CUR", "DEFERRED_DAY_CUR"};

// A NULL column gives nullopt, so an unset term stays distinct from 0.
std::optional<int> intOrNone(const QVariant &v)
{
    return v.isNull() ? std::nullopt : std::optional<int>(v.toInt());
}

QVariant noneOrInt(const std::optional<int> &v)
{
    return v ? QVariant(*v) : QVariant();
}

QVariant dateOrNull(const QDate &d)
{
    // An invalid date is stored as NULL, not as empty text.
    return d.isValid() ? QVariant(d.toString(Qt::ISODate)) : QVariant();
}

QString unitsText(qint64 units, int scale)
{
    // Gives the empty text when the units cannot be represented at that scale.
    const auto d = wire::Decimal::fromUnits(units, scale);
    return d ? d->toText(scale) : QString();
}

double unitsValue(qint64 units, int scale)
{
    // Falls back to 0 when the units cannot be represented, for columns stored as floating point.
    const auto d = wire::Decimal::fromUnits(units, scale);
    return d ? d->toDouble() : 0;
}

// Units of round(price × quantity) with the quantity in 1/10000.
std::optional<qint64> lineUnits(qint64 priceUnits, qint64 quantityUnits, int decimals)
{
    // Example: price 12.50 at 2 decimals is 1250 units and quantity 3 is 30000 units, so the line
    // is 37.50, returned as 3750. Either value out of range, or a product not representable at
    // `decimals`, gives nullopt.
    const auto p = wire::Decimal::fromUnits(priceUnits, decimals);
    const auto q = wire::Decimal::fromUnits(quantityUnits, 4);
    if (!p || !q)
        return std::nullopt;
    const auto line = p->multiplyMoney(*q, decimals);
    qint64 u = 0;
    if (!line || !line->toUnits(decimals, &u))
        return std::nullopt;
    return u;
}

// A NULL slot price becomes nullopt rather than 0.
std::optional<qint64> BidFactsRow(const QVariant &v)
{
    return v.isNull() ? std::nullopt : std::optional<qint64>(v.toLongLong());
}

} // namespace

bool LotVersion::operator==(const LotVersion &o) const
{
    // Shippers are compared as a list, so both sides must be normalised (sorted) for the order not
    // to matter.
    return numLot == o.numLot && clientId == o.clientId && goodId == o.goodId && quantity == o.quantity
           && price == o.price && statTerm == o.statTerm && deliveryMethod == o.deliveryMethod
           && deliveryBegin == o.deliveryBegin && deliveryEnd == o.deliveryEnd && payment == o.payment
           && uslOpl == o.uslOpl && addInformation == o.addInformation && pcc == o.pcc && shippers == o.shippers;
}

void LotVersion::normalise()
{
    // If a group's share (payment[1] or payment[5]) is unset or not positive, the whole group is
    // cleared. For example, a prepayment share of 0 resets payment[1] to payment[4].
    auto group = [this](size_t share, size_t last) {
        if (!payment[share] || *payment[share] <= 0)
            for (size_t i = share; i <= last; ++i)
                payment[i].reset();
    };
    group(1, 4);
    group(5, 8);
    // The day terms (indices 4 and 8) alone are also cleared when not positive, even if their
    // group's share is set.
    for (size_t day : {size_t(4), size_t(8)})
        if (payment[day] && *payment[day] <= 0)
            payment[day].reset();
    if (statTerm && *statTerm <= 0)
        statTerm.reset();
    if (deliveryMethod && *deliveryMethod <= 0)
        deliveryMethod.reset();
    // Sorting by shipper id and then volume makes operator== independent of the order rows were
    // read in.
    std::sort(shippers.begin(), shippers.end());
}

QString LotVersion::text(int decimals) const
{
    QStringList lines;
    auto line = [&lines](const QString &name, const QString &value) { lines << name + u'=' + value; };
    qint64 value = 0;
    // The total LOT_VALUE sums the quantity of every slot, including those skipped below.
    for (qint64 q : quantity)
        value += q;
    line(QStringLiteral("NUM_LOT"), QString::number(numLot));
    line(QStringLiteral("ID_CLIENT"), QString::number(clientId));
    line(QStringLiteral("LOT_VALUE"), unitsText(value, 4));
    for (int i = 0; i < kLotSlots; ++i) {
        // Slots without a sort id are left out, so their LOT_VALUEn and PRICEn keys are absent.
        if (goodId[size_t(i)] == 0)
            continue;
        line(QStringLiteral("LOT_VALUE") + QString::number(i), unitsText(quantity[size_t(i)], 4));
        line(QStringLiteral("PRICE") + QString::number(i), price[size_t(i)].toText(decimals));
    }
    // An unset optional term is written as an empty value, which read turns back into nullopt
    // because toInt fails on empty text.
    line(QStringLiteral("STAT_TERM"), statTerm ? QString::number(*statTerm) : QString());
    line(QStringLiteral("DELIVERY_METHOD"), deliveryMethod ? QString::number(*deliveryMethod) : QString());
    line(QStringLiteral("DELIVERY_DATE_BEGIN"), deliveryBegin.isValid() ? deliveryBegin.toString(QStringLiteral("dd.MM.yyyy")) : QString());
    line(QStringLiteral("DELIVERY_DATE_END"), deliveryEnd.isValid() ? deliveryEnd.toString(QStringLiteral("dd.MM.yyyy")) : QString());
    for (size_t i = 0; i < payment.size(); ++i)
        line(QLatin1String(kPaymentKeys[i]), payment[i] ? QString::number(*payment[i]) : QString());
    line(QStringLiteral("USL_OPL"), uslOpl);
    line(QStringLiteral("ADD_INFORMATION"), addInformation);
    line(QStringLiteral("PCC"), QString::number(pcc));
    // Shipper keys are numbered from 1 in list order.
    for (int k = 0; k < shippers.size(); ++k) {
        line(QStringLiteral("ID_FIRM_CARGO%1").arg(k + 1), QString::number(shippers.at(k).first));
        line(QStringLiteral("CARGO_VALUE%1").arg(k + 1), unitsText(shippers.at(k).second, 4));
    }
    return lines.join(u'\n');
}

bool LotVersion::read(const QString &text, int decimals)
{
    *this = LotVersion{};
    QHash<QString, QString> values;
    QString last;
    for (const QString &line : text.split(u'\n')) {
        const int eq = line.indexOf(u'=');
        // Only an '=' after at least one character starts a key. A line such as "=x" or one with
        // no '=' continues the previous value.
        const QString key = eq > 0 ? line.left(eq) : QString();
        // Keys are upper-case words; anything else continues the value before it.
        static const QRegularExpression keyShape(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
        if (!key.isEmpty() && keyShape.match(key).hasMatch()) {
            last = key;
            // A repeated key replaces the earlier value.
            values.insert(key, line.mid(eq + 1));
        } else if (!last.isEmpty()) {
            // Text before the first valid key is dropped, because `last` is still empty.
            values[last] += u'\n' + line;
        }
    }
    auto units = [&values](const QString &key, int scale, qint64 *out) {
        const auto d = wire::Decimal::parse(values.value(key));
        return d && d->toUnits(scale, out);
    };
    auto number = [&values](const QString &key) -> std::optional<int> {
        bool ok = false;
        const int v = values.value(key).toInt(&ok);
        return ok ? std::optional<int>(v) : std::nullopt;
    };
    numLot = values.value(QStringLiteral("NUM_LOT")).toInt();
    clientId = values.value(QStringLiteral("ID_CLIENT")).toLongLong();
    bool any = false;
    for (int i = 0; i < kLotSlots; ++i) {
        const QString n = QString::number(i);
        // A slot counts only if its LOT_VALUEn key is present. Its quantity and PRICEn must then
        // both parse, or the whole read fails.
        if (!values.contains(QStringLiteral("LOT_VALUE") + n))
            continue;
        const auto p = wire::Money::parse(values.value(QStringLiteral("PRICE") + n), decimals);
        if (!units(QStringLiteral("LOT_VALUE") + n, 4, &quantity[size_t(i)]) || !p)
            return false;
        price[size_t(i)] = *p;
        // -1 marks a slot as offered in this version. It differs from the lot_sorts ids that
        // lockLot puts there.
        goodId[size_t(i)] = -1; // offered; the lot's own sort ids are not kept with a version
        any = true;
    }
    statTerm = number(QStringLiteral("STAT_TERM"));
    deliveryMethod = number(QStringLiteral("DELIVERY_METHOD"));
    deliveryBegin = QDate::fromString(values.value(QStringLiteral("DELIVERY_DATE_BEGIN")), QStringLiteral("dd.MM.yyyy"));
    deliveryEnd = QDate::fromString(values.value(QStringLiteral("DELIVERY_DATE_END")), QStringLiteral("dd.MM.yyyy"));
    for (size_t i = 0; i < payment.size(); ++i)
        payment[i] = number(QLatin1String(kPaymentKeys[i]));
    uslOpl = values.value(QStringLiteral("USL_OPL"));
    addInformation = values.value(QStringLiteral("ADD_INFORMATION"));
    pcc = values.value(QStringLiteral("PCC")).toInt();
    // False when no slot was found, so a text without any LOT_VALUEn is rejected.
    return any;
}

// Looks up the display names for a version's client, delivery period and delivery method. A term
// that is unset, or a method row that is missing or fails to load, leaves the matching fields at
// their defaults.
VersionNames CorrectionStore::names(qint64 clientId, const std::optional<int> &statTerm,
                                    const std::optional<int> &deliveryMethod)
{
    VersionNames n;
    n.client = m_db.exec(QStringLiteral("SELECT name FROM clients WHERE id = ?"), {clientId}).scalar().toString();
    if (statTerm)
        n.periodTerm =
            m_db.exec(QStringLiteral("SELECT term FROM delivery_periods WHERE id = ?"), {*statTerm}).scalar().toString();
    if (deliveryMethod) {
        const SqlResult m =
            m_db.exec(QStringLiteral("SELECT id, name FROM delivery_methods WHERE id = ?"), {*deliveryMethod});
        if (m.ok && !m.isEmpty()) {
            n.methodId = m.value(0, 0).toInt();
            n.methodName = m.value(0, 1).toString();
        }
    }
    return n;
}

// Three outcomes: nullopt when the lock or any query fails; an empty inner optional when no lot
// has that id in that session, or when it is an address lot; otherwise the lot's facts and
// version.
std::optional<std::optional<LotFacts>> CorrectionStore::lockLot(int sessionId, qint64 lotId)
{
    // The lot's row is locked before any of its data is read.
    if (!m_db.lockRow("lots", lotId))
        return std::nullopt;
    QStringList payment;
    for (const char *c : kPaymentColumns)
        payment << QStringLiteral("l.") + QLatin1String(c);
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT l.id, l.session_id, l.status, l.seller_firm_id, c.decimals, l.may_correct, "
                       "l.leader_bid_id, l.bid_count, l.num_lot, l.seller_client_id, l.stat_term, "
                       "l.delivery_method, l.delivery_date_begin, l.delivery_date_end, l.usl_opl, "
                       "l.add_information, l.pcc, %1 FROM lots l JOIN currencies c ON c.code = l.currency_code "
                       // The terms of an address lot are agreed with its buyer.
                       "WHERE l.id = ? AND l.session_id = ? AND l.is_address = 0")
                .arg(payment.join(QStringLiteral(", "))),
        {lotId, sessionId});
    if (!q.ok)
        return std::nullopt;
    if (q.isEmpty())
        return std::optional<LotFacts>();
    // Columns 0 to 16 are fixed by the select list. Columns 17 to 25 are the payment columns in
    // kPaymentColumns order.
    const QVariantList &r = q.rows.constFirst();
    LotFacts l;
    l.id = r.value(0).toLongLong();
    l.sessionId = r.value(1).toInt();
    l.status = r.value(2).toInt();
    l.sellerFirmId = r.value(3).toLongLong();
    l.decimals = r.value(4).toInt();
    l.mayCorrect = r.value(5).toInt() != 0;
    // A lot without a leader bid gets 0.
    l.leaderBid = r.value(6).isNull() ? 0 : r.value(6).toLongLong();
    l.bidCount = r.value(7).toInt();
    LotVersion &v = l.version;
    v.numLot = r.value(8).toInt();
    v.clientId = r.value(9).toLongLong();
    v.statTerm = intOrNone(r.value(10));
    v.deliveryMethod = intOrNone(r.value(11));
    v.deliveryBegin = QDate::fromString(r.value(12).toString(), Qt::ISODate);
    v.deliveryEnd = QDate::fromString(r.value(13).toString(), Qt::ISODate);
    v.uslOpl = r.value(14).toString();
    v.addInformation = r.value(15).toString();
    v.pcc = r.value(16).toInt();
    for (int i = 0; i < 9; ++i)
        v.payment[size_t(i)] = intOrNone(r.value(17 + i));

    const SqlResult s = m_db.exec(
        QStringLiteral("SELECT id, slot, quantity, cur_price FROM lot_sorts WHERE lot_id = ?"), {l.id});
    if (!s.ok)
        return std::nullopt;
    for (const QVariantList &row : s.rows) {
        const int slot = row.at(1).toInt();
        // Rows with a slot outside 0 to kLotSlots-1 are ignored.
        if (slot < 0 || slot >= kLotSlots)
            continue;
        qint64 quantity = 0;
        // Quantities are stored as floating point and converted to 1/10000 units. One that cannot
        // be converted fails the whole call.
        if (!wire::toMoneyUnits(row.at(2).toDouble(), 4, &quantity))
            return std::nullopt;
        // goodId here holds the lot_sorts row id, which write uses to update that row.
        v.goodId[size_t(slot)] = row.at(0).toLongLong();
        v.quantity[size_t(slot)] = quantity;
        v.price[size_t(slot)] = moneyOf(row.at(3), l.decimals);
    }
    const SqlResult sh = m_db.exec(
        QStringLiteral("SELECT id, volume FROM lot_shippers WHERE lot_id = ? AND excluded_ms IS NULL"), {l.id});
    if (!sh.ok)
        return std::nullopt;
    for (const QVariantList &row : sh.rows) {
        qint64 volume = 0;
        if (!wire::toMoneyUnits(row.at(1).toDouble(), 4, &volume))
            return std::nullopt;
        v.shippers.append({row.at(0).toLongLong(), volume});
    }
    l.baseBasisId = m_db.exec(QStringLiteral("SELECT id FROM lot_bases WHERE lot_id = ? AND is_basic = 1"), {l.id})
                        .scalar()
                        .toLongLong();
    // Normalised here so the result compares with a normalised correction on meaning, not on
    // representation.
    v.normalise();
    return std::optional<LotFacts>(l);
}

qint64 CorrectionStore::basisNamed(qint64 lotId, const QString &name)
{
    // The name is matched case-insensitively. With several matches, the lot's basic basis wins,
    // then the lowest sort_order, then the lowest id.
    return m_db
        .exec(QStringLiteral("SELECT id FROM lot_bases WHERE lot_id = ? AND UPPER(name) = UPPER(?) "
                             "ORDER BY is_basic DESC, sort_order, id LIMIT 1"),
              {lotId, name})
        .scalar()
        .toLongLong();
}

QString CorrectionStore::basisName(qint64 basisId)
{
    return m_db.exec(QStringLiteral("SELECT name FROM lot_bases WHERE id = ?"), {basisId}).scalar().toString();
}

std::array<qint64, kLotSlots> CorrectionStore::basisDiffUnits(qint64 basisId)
{
    // Slots with no row for this basis keep a difference of 0. Rows with an out-of-range slot are
    // ignored.
    std::array<qint64, kLotSlots> diff{};
    const SqlResult d =
        m_db.exec(QStringLiteral("SELECT slot, price_diff FROM lot_basis_prices WHERE basis_id = ?"), {basisId});
    for (const QVariantList &row : d.rows)
        if (row.at(0).toInt() >= 0 && row.at(0).toInt() < kLotSlots)
            diff[size_t(row.at(0).toInt())] = row.at(1).toLongLong();
    return diff;
}

bool CorrectionStore::clientOfFirm(qint64 clientId, qint64 firmId)
{
    // True only when the client exists and belongs to that firm.
    return !m_db.exec(QStringLiteral("SELECT 1 FROM clients WHERE id = ? AND firm_id = ?"), {clientId, firmId})
                .isEmpty();
}

bool CorrectionStore::write(const LotFacts &lot, const LotVersion &after, double stepPercent, qint64 nowMs)
{
    // Writes a correction: each offered slot's quantity and price, the shippers if they changed,
    // and the lot's terms and totals. A failure returns false at once, leaving the statements
    // already run applied.
    const int dec = lot.decimals;
    qint64 costUnits = 0;
    qint64 valueUnits = 0;
    for (int i = 0; i < kLotSlots; ++i) {
        if (after.goodId[size_t(i)] == 0)
            continue;
        // The price must be representable at the lot's decimals, or the line cannot be computed
        // and the write fails.
        const auto price = after.price[size_t(i)].at(dec);
        const qint64 quantity = after.quantity[size_t(i)];
        const auto line = price ? lineUnits(price->units(), quantity, dec) : std::nullopt;
        // The check is written as a subtraction so that adding the line can never take costUnits
        // past kMaxUnits.
        if (!line || *line > wire::Decimal::kMaxUnits - costUnits)
            return false;
        costUnits += *line;
        valueUnits += quantity;
        const auto step = LotWriter::priceStep(*price, stepPercent);
        if (!step)
            return false;
        // Start and current price are both reset to the corrected price, and the price step is
        // recomputed from it with stepPercent. The WHERE uses goodId as the lot_sorts row id.
        if (!m_db.exec(QStringLiteral("UPDATE lot_sorts SET quantity = ?, start_price = ?, cur_price = ?, "
                                      "price_step = ? WHERE id = ?"),
                       {unitsValue(quantity, 4), price->units(), price->units(), step->units(),
                        after.goodId[size_t(i)]})
                 .ok)
            return false;
    }
    if (after.shippers != lot.version.shippers) {
        // Every shipper of the lot is offered or excluded as the correction says.
        if (!m_db.exec(QStringLiteral("UPDATE lot_shippers SET excluded_ms = ? WHERE lot_id = ?"), {nowMs, lot.id}).ok)
            return false;
        for (const auto &shipper : after.shippers)
            if (!m_db.exec(QStringLiteral("UPDATE lot_shippers SET excluded_ms = NULL, volume = ? WHERE id = ? AND "
                                          "lot_id = ?"),
                           {unitsValue(shipper.second, 4), shipper.first, lot.id})
                     .ok)
                return false;
    }
    // Each SET must line up with a value in params. There are 21 placeholders in SET, and the
    // final parameter, lot.id, fills the WHERE.
    QStringList sets{QStringLiteral("seller_client_id = ?"), QStringLiteral("stat_term = ?"),
                     QStringLiteral("delivery_method = ?"),  QStringLiteral("delivery_date_begin = ?"),
                     QStringLiteral("delivery_date_end = ?"), QStringLiteral("usl_opl = ?"),
                     QStringLiteral("add_information = ?"),  QStringLiteral("pcc = ?")};
    QVariantList params{after.clientId,
                        noneOrInt(after.statTerm),
                        noneOrInt(after.deliveryMethod),
                        dateOrNull(after.deliveryBegin),
                        dateOrNull(after.deliveryEnd),
                        after.uslOpl,
                        after.addInformation,
                        after.pcc};
    for (size_t i = 0; i < 9; ++i) {
        sets << QLatin1String(kPaymentColumns[i]) + QStringLiteral(" = ?");
        params << noneOrInt(after.payment[i]);
    }
    // corrected = 1 takes no parameter. The lot's value and both costs come from the slot totals
    // summed above.
    sets << QStringLiteral("lot_value = ?") << QStringLiteral("start_cost = ?") << QStringLiteral("cur_cost = ?")
         << QStringLiteral("corrected = 1") << QStringLiteral("updated_ms = ?");
    params << unitsValue(valueUnits, 4) << costUnits << costUnits << nowMs << lot.id;
    return m_db.exec(QStringLiteral("UPDATE lots SET %1 WHERE id = ?").arg(sets.join(QStringLiteral(", "))), params).ok;
}

bool CorrectionStore::recordCorrection(qint64 lotId, qint64 traderId, int typePeriod, qint64 nowMs,
                                       const QString &before, const QString &after)
{
    // A traderId of 0 or less is stored as NULL.
    return m_db
        .exec(QStringLiteral("INSERT INTO lot_corrections (lot_id, trader_id, type_period, created_ms, before_text, "
                             "after_text) VALUES (?, ?, ?, ?, ?, ?)"),
              {lotId, traderId > 0 ? QVariant(traderId) : QVariant(), typePeriod, nowMs, before, after})
        .ok;
}

QString CorrectionStore::originalVersion(qint64 lotId)
{
    // The before text of the lot's first correction (lowest id) is the version the lot had before
    // any correction.
    return m_db
        .exec(QStringLiteral("SELECT before_text FROM lot_corrections WHERE lot_id = ? ORDER BY id LIMIT 1"), {lotId})
        .scalar()
        .toString();
}

std::optional<BidFacts> CorrectionStore::bid(qint64 bidId)
{
    // Gives nullopt when the bid is missing or a query fails. A NULL basis becomes 0, and NULL
    // slot prices stay unset.
    const SqlResult b =
        m_db.exec(QStringLiteral("SELECT id, firm_id, client_id, basis_id, cost FROM bids WHERE id = ?"), {bidId});
    if (!b.ok || b.isEmpty())
        return std::nullopt;
    BidFacts f;
    f.id = b.value(0, 0).toLongLong();
    f.firmId = b.value(0, 1).toLongLong();
    f.clientId = b.value(0, 2).toLongLong();
    f.basisId = b.value(0, 3).isNull() ? 0 : b.value(0, 3).toLongLong();
    f.costUnits = b.value(0, 4).toLongLong();
    const SqlResult s = m_db.exec(QStringLiteral("SELECT slot, price FROM bid_sorts WHERE bid_id = ?"), {bidId});
    if (!s.ok)
        return std::nullopt;
    for (const QVariantList &row : s.rows)
        if (row.at(0).toInt() >= 0 && row.at(0).toInt() < kLotSlots)
            f.price[size_t(row.at(0).toInt())] = BidFactsRow(row.at(1));
    return f;
}

// Nullopt on failure; an empty inner optional when no earlier bid qualifies.
std::optional<std::optional<BidFacts>> CorrectionStore::previousBid(qint64 lotId, qint64 bidId)
{
    // A won bid, or one whose deal was cancelled (removed without a removal time), ends
    // the history a removal may walk back to.
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT id FROM bids WHERE lot_id = ? AND id < ? AND status = 1 AND id > COALESCE("
                       "(SELECT MAX(id) FROM bids WHERE lot_id = ? AND id < ? AND (status = 3 OR "
                       "(status = 2 AND removed_ms IS NULL))), 0) ORDER BY id DESC LIMIT 1"),
        {lotId, bidId, lotId, bidId});
    if (!q.ok)
        return std::nullopt;
    if (q.isEmpty())
        return std::optional<BidFacts>();
    // If the found bid cannot be read, the whole call fails rather than reporting no bid.
    const auto b = bid(q.scalar().toLongLong());
    if (!b)
        return std::nullopt;
    return std::optional<BidFacts>(*b);
}

bool CorrectionStore::markRemoved(qint64 bidId, qint64 traderId, qint64 nowMs)
{
    // Setting removed_ms keeps the bid from counting as a history boundary in previousBid. A
    // traderId of 0 or less stores a NULL remover.
    return m_db
        .exec(QStringLiteral("UPDATE bids SET status = 2, removed_ms = ?, removed_by = ? WHERE id = ?"),
              {nowMs, traderId > 0 ? QVariant(traderId) : QVariant(), bidId})
        .ok;
}

bool CorrectionStore::markLeading(qint64 bidId, qint64 depositUnits)
{
    // Status 0 together with the deposit locked for the bid.
    return m_db.exec(QStringLiteral("UPDATE bids SET status = 0, deposit_locked = ? WHERE id = ?"), {depositUnits, bidId})
        .ok;
}

bool CorrectionStore::setLotPrices(qint64 lotId, const std::array<std::optional<qint64>, kLotSlots> &prices)
{
    for (int i = 0; i < kLotSlots; ++i) {
        // A slot with no given price falls back to its start price. Every slot index is updated,
        // even those without a lot_sorts row.
        const QString sql = prices[size_t(i)]
                                ? QStringLiteral("UPDATE lot_sorts SET cur_price = ? WHERE lot_id = ? AND slot = ?")
                                : QStringLiteral("UPDATE lot_sorts SET cur_price = start_price WHERE lot_id = ? "
                                                 "AND slot = ?");
        QVariantList params;
        // The price parameter comes first only in the branch that has its placeholder.
        if (prices[size_t(i)])
            params << *prices[size_t(i)];
        params << lotId << i;
        if (!m_db.exec(sql, params).ok)
            return false;
    }
    return true;
}

bool CorrectionStore::setLeader(qint64 lotId, qint64 costUnits, const BidFacts *leader,
                                std::optional<qint64> lifeEndMs, qint64 nowMs)
{
    // Without a leader, the three leader columns and, when lifeEndMs is unset, the life end are
    // set to NULL. bid_count drops by one but never below 0: 3 becomes 2, while 0 stays 0.
    return m_db
        .exec(QStringLiteral("UPDATE lots SET cur_cost = ?, leader_firm_id = ?, leader_client_id = ?, "
                             "leader_bid_id = ?, bid_count = %1, time_life_end_ms = ?, updated_ms = ? WHERE id = ?")
                  .arg(SqlDialect::greatest(m_db.driver(), QStringLiteral("0"), QStringLiteral("bid_count - 1"))),
              {costUnits, leader ? QVariant(leader->firmId) : QVariant(),
               leader ? QVariant(leader->clientId) : QVariant(), leader ? QVariant(leader->id) : QVariant(),
               lifeEndMs ? QVariant(*lifeEndMs) : QVariant(), nowMs, lotId})
        .ok;
}

std::optional<qint64> CorrectionStore::currentCostUnits(qint64 lotId, int decimals)
{
    // cur_price is read as units at `decimals`, as write stores it.
    const SqlResult s = m_db.exec(QStringLiteral("SELECT quantity, cur_price FROM lot_sorts WHERE lot_id = ?"), {lotId});
    if (!s.ok)
        return std::nullopt;
    qint64 sum = 0;
    for (const QVariantList &row : s.rows) {
        qint64 quantity = 0;
        if (!wire::toMoneyUnits(row.at(0).toDouble(), 4, &quantity))
            return std::nullopt;
        const auto line = lineUnits(row.at(1).toLongLong(), quantity, decimals);
        // A failed conversion or a sum that would pass kMaxUnits gives nullopt, the same check as
        // in write.
        if (!line || *line > wire::Decimal::kMaxUnits - sum)
            return std::nullopt;
        sum += *line;
    }
    return sum;
}

std::optional<std::optional<CounterFacts>> CorrectionStore::lockCounter(qint64 counterId)
{
    // The counter demand's row is locked through the dialect's suffix. The join with lots means a
    // demand whose lot is gone reads as absent.
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT a.id, a.lot_id, a.session_id, a.firm_id, a.status, l.num_lot FROM alter_demands a "
                       "JOIN lots l ON l.id = a.lot_id WHERE a.id = ?")
            + SqlDialect::lockRows(m_db.driver(), QStringLiteral("a")),
        {counterId});
    // Nullopt on failure; an empty inner optional when no such demand exists.
    if (!q.ok)
        return std::nullopt;
    if (q.isEmpty())
        return std::optional<CounterFacts>();
    CounterFacts c;
    c.id = q.value(0, 0).toLongLong();
    c.lotId = q.value(0, 1).toLongLong();
    c.sessionId = q.value(0, 2).toInt();
    c.firmId = q.value(0, 3).toLongLong();
    c.status = q.value(0, 4).toInt();
    c.numLot = q.value(0, 5).toInt();
    return std::optional<CounterFacts>(c);
}

bool CorrectionStore::withdrawCounter(qint64 counterId, qint64 nowMs)
{
    // Status 2 together with the time of withdrawal.
    return m_db.exec(QStringLiteral("UPDATE alter_demands SET status = 2, withdrawn_ms = ? WHERE id = ?"),
                     {nowMs, counterId})
        .ok;
}

} // namespace exchange
