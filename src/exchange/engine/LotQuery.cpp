/*
 * Turns the lot page's request fields into a LotListFilter and reads one page of matching lots,
 * then the sort slots of chosen rows. parse makes each typed text a case-insensitive GLOB pattern
 * and each typed number a double. It clamps paging, sort and choice fields rather than refusing
 * them, and refuses only a bad lot number, volume or price. fetch builds a WHERE clause from fixed
 * fragments with bound values and runs one statement. That statement picks the page's ids in the
 * chosen order and returns their columns, the match count and the session's price step. loadSorts
 * then fills the slots of the rows it is given, in batches.
 */
#include "LotQuery.h"

#include "Principal.h"
#include "store/Database.h"

#include "WireText.h"

#include <QHash>

namespace exchange {

namespace {

// A sort order's ORDER BY text, and any join that text reads from, used both where the page is
// picked and where it is returned.
struct Order
{
    const char *by;
    const char *join; // what the order needs besides the lot
};

// Rows of a sort order tie on the lot number, so pages never overlap.
const Order kOrders[LotQuery::kSortCount] = {
    {"l.num_lot", ""},
    {"l.name_good, l.num_lot", ""},
    {"l.sort, l.num_lot", ""},
    {"l.lot_value, l.num_lot", ""},
    {"l.wood, l.num_lot", ""},
    // Diameters and lengths are texts such as "14-18", "6-24", "2,5-4,0": by their
    // leading number first, as a trader reads them.
    {"CAST(REPLACE(l.diameter, ',', '.') AS REAL), l.diameter, l.num_lot", ""},
    {"CAST(REPLACE(l.size_good, ',', '.') AS REAL), l.size_good, l.num_lot", ""},
    // Unit prices of lots in different currencies compare in the national currency.
    {"l.cur_cost / l.lot_value * COALESCE(kn.count_out / kn.count_in, 1), l.num_lot",
     " LEFT JOIN cross_courses kn ON kn.session_id = l.session_id AND kn.val_in = l.currency_code"
     " AND kn.val_out = (SELECT MIN(n.code) FROM currencies n WHERE n.is_national = 1)"},
};

// Same order as the text keys in parse and as LotListFilter::text, so text[i] filters this column.
const char *const kTextColumns[6] = {"name_good", "wood", "diameter", "size_good", "sort", "location"};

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
  (SELECT COUNT(*) FROM lot_sorts s WHERE s.lot_id = l.id))";

// The sort slots of up to kSlotBatch lots; unused marks are bound to NULL, which
// matches nothing, so the text stays one.
const int kSlotBatch = 60;

// Built once, with exactly kSlotBatch marks, so every batch reuses the same statement text.
const QString &slotsSql()
{
    static const QString sql = [] {
        QStringList marks;
        for (int i = 0; i < kSlotBatch; ++i)
            marks << QStringLiteral("?");
        return QStringLiteral("SELECT lot_id, quantity, cur_price FROM lot_sorts WHERE lot_id IN (%1)")
            .arg(marks.join(QLatin1Char(',')));
    }();
    return sql;
}

// Any positive value turns a filter on; a missing key, 0 or a negative value leaves it off.
bool flag(const wire::ResponseRecord &args, const char *key)
{
    return args.intValue(QLatin1String(key), 0) > 0;
}

QString codePoint(uint cp)
{
    const char32_t c = cp;
    return QString::fromUcs4(&c, 1);
}

// Example: a typed "*" becomes "[*]", so it matches a literal star and not any text.
void appendGlobLiteral(QString &out, uint cp)
{
    // GLOB's own wildcards match themselves only inside a class.
    if (cp == '*' || cp == '?' || cp == '[')
        out += u'[' + codePoint(cp) + u']';
    else
        out += codePoint(cp);
}

} // namespace

// Every role other than 5 and 6 counts as staff. Staff see counter demands of any lot, the others
// only those of their own lots or firm.
bool LotQuery::isStaff(const Principal &who)
{
    return who.role != 5 && who.role != 6;
}

// Example: "ель" becomes "*[еЕёЁ][лЛ][ьЬ]*", which matches the text anywhere, in any letter case,
// with е and ё taken as the same letter. Digits and signs stay literal, as in "*14*".
QString LotQuery::containsPattern(const QString &typed)
{
    if (typed.isEmpty())
        return {};
    static const QString yo = QString::fromUtf8("[еЕёЁ]");
    QString p = QStringLiteral("*");
    const auto points = typed.toUcs4();
    for (const uint cp : points) {
        // Both cases of е and ё map to one class, so a search typed with either letter finds the
        // other.
        if (cp == 0x435 || cp == 0x415 || cp == 0x451 || cp == 0x401) { // е Е ё Ё
            p += yo;
            continue;
        }
        const uint lower = QChar::toLower(cp);
        const uint upper = QChar::toUpper(cp);
        // A code point without case forms, such as a digit or a comma, goes in as itself.
        if (lower == upper && lower == cp) {
            appendGlobLiteral(p, cp);
            continue;
        }
        // A class of the letter's forms: letters are never ']', '^' or '-'.
        QVector<uint> forms{cp};
        // Title case is added for letters whose title form differs from their upper form;
        // duplicates are dropped, so the class stays minimal.
        for (const uint f : {lower, upper, uint(QChar::toTitleCase(cp))})
            if (!forms.contains(f))
                forms << f;
        p += u'[';
        for (const uint f : forms)
            p += codePoint(f);
        p += u']';
    }
    p += u'*';
    return p;
}

// Example: "1 234,5" becomes "1234.5". Spaces and no-break spaces are removed as thousands
// separators, and a comma is taken as the decimal point.
bool LotQuery::parseNumber(const QString &typed, double *value)
{
    QString t;
    for (const QChar c : typed) {
        if (c.isSpace() || c == QChar(0xA0))
            continue;
        t += c == u',' ? QChar(u'.') : c;
    }
    bool ok = false;
    const double v = wire::parseDecimal(t, &ok);
    // No exponents: "1e3" is not how a trader writes a volume.
    if (!ok || t.contains(u'e', Qt::CaseInsensitive))
        return false;
    *value = v;
    return true;
}

LotQuery::Refusal LotQuery::parse(const wire::ResponseRecord &args, LotListFilter *f, QString *field)
{
    // A missing session id becomes -1, which the page query matches against no session.
    f->sessionId = args.intValue(QStringLiteral("ID_SESSION"), -1);

    const char *const textKeys[6] = {"NAME_GOOD", "WOOD", "DIAMETER", "SIZE_GOOD", "SORT", "LOCATION"};
    // An empty or blank field yields an empty pattern, which fetch skips as no filter.
    for (int i = 0; i < 6; ++i)
        f->text[i] = containsPattern(args.value(QLatin1String(textKeys[i])).trimmed());

    const QString num = args.value(QStringLiteral("NUM_LOT")).trimmed();
    if (!num.isEmpty()) {
        double v = 0;
        // A lot number must be whole and at most 1e9 in size: "12,5" or "2e3" is refused, and the
        // refused field's key is reported back.
        if (!parseNumber(num, &v) || v != double(qint64(v)) || qAbs(v) > 1e9) {
            *field = QStringLiteral("NUM_LOT");
            return Refusal::BadLotNumber;
        }
        f->hasNumLot = true;
        f->numLot = int(v);
    }
    const QString value = args.value(QStringLiteral("LOT_VALUE")).trimmed();
    if (!value.isEmpty()) {
        if (!parseNumber(value, &f->value)) {
            *field = QStringLiteral("LOT_VALUE");
            return Refusal::BadNumber;
        }
        f->hasValue = true;
    }
    const QString price = args.value(QStringLiteral("PRICE")).trimmed();
    if (!price.isEmpty()) {
        if (!parseNumber(price, &f->price)) {
            *field = QStringLiteral("PRICE");
            return Refusal::BadNumber;
        }
        f->hasPrice = true;
    }

    f->certificate = args.intValue(QStringLiteral("CERTIFICATE"), 0);
    // An out-of-range certificate choice means no filter rather than an error.
    if (f->certificate < 0 || f->certificate > 2)
        f->certificate = 0;
    f->marketType = args.value(QStringLiteral("ID_MARKET_TYPE")).trimmed();
    f->traded = flag(args, "ALL_BUY_DEMANDS");
    f->counterDemands = flag(args, "ALL_ALTER_DEMANDS");
    f->ownForSale = flag(args, "SELF_DEMAND");
    f->ownBids = flag(args, "SELF_BUY_DEMAND");
    f->observed = flag(args, "OBSERVED_DEMANDS");
    f->multiBasis = flag(args, "MULTIPLE_BASIS_DEMANDS");
    f->priceCorrection = flag(args, "PCC");

    f->sortBy = args.intValue(QStringLiteral("SORTBY"), 0);
    // An unknown sort falls back to the lot-number order.
    if (f->sortBy < 0 || f->sortBy >= kSortCount)
        f->sortBy = 0;
    // Paging is clamped: the first row is at least 1, the page holds 1 to kMaxPage rows (30 by
    // default), and a negative display currency means the lot's own.
    f->first = qMax(1, args.intValue(QStringLiteral("CUR_DEMAND"), 1));
    f->count = qBound(1, args.intValue(QStringLiteral("COUNT_DEMANDS"), 30), kMaxPage);
    f->displayCurrency = qMax(0, args.intValue(QStringLiteral("CODE_VAL_OUT"), 0));
    return Refusal::None;
}

bool LotQuery::fetch(const LotListFilter &f, const Principal &who, int limit, int offset, LotListPage *page,
                     QString *error)
{
    // Reads the caller's staff status and firm once; the firm is bound into the flags, the own-lot
    // filters and the counter-demand test.
    const bool staff = isStaff(who);
    const qint64 firm = who.firmId;
    // Fixed fragments, one per filter in use, each with its values.
    QString where = QStringLiteral("l.session_id = ? AND l.status = 0 AND l.is_address = 0");
    // Only active, non-address lots of the session; `values` grows in step with the '?' marks
    // added to `where`.
    QVariantList values{f.sessionId};
    auto add = [&](const char *fragment, std::initializer_list<QVariant> params) {
        where += QLatin1String(" AND ") + QLatin1String(fragment);
        for (const QVariant &p : params)
            values << p;
    };
    if (f.hasNumLot)
        add("l.num_lot = ?", {f.numLot});
    // Column names come from the fixed table and the patterns are bound, so typed text never
    // enters the SQL text.
    for (int i = 0; i < 6; ++i) {
        if (!f.text[i].isEmpty()) {
            where += QStringLiteral(" AND l.%1 GLOB ?").arg(QLatin1String(kTextColumns[i]));
            values << f.text[i];
        }
    }
    // Volumes are kept to four decimals: a typed volume matches within half of that.
    if (f.hasValue)
        add("l.lot_value >= ? AND l.lot_value < ?", {f.value - 0.00005, f.value + 0.00005});
    // 1 keeps lots with a certificate and 2 keeps those without; parse has already turned any
    // other value into 0.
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
        add("EXISTS (SELECT 1 FROM observed_lots o WHERE o.trader_id = ? AND o.lot_id = l.id)", {qint64(who.traderId)});
    if (f.multiBasis)
        add("EXISTS (SELECT 1 FROM lot_bases lb WHERE lb.lot_id = l.id AND lb.is_basic = 0)", {});
    // The same visibility test as flag 32 of the page columns, so the filter and the row flag
    // agree.
    if (f.counterDemands)
        add("EXISTS (SELECT 1 FROM alter_demands a WHERE a.lot_id = l.id AND a.status = 0 "
            "AND (? = 1 OR l.seller_firm_id = ? OR a.firm_id = ?))",
            {staff ? 1 : 0, firm, firm});

    // Guards a filter not built by parse as well.
    const Order &order = kOrders[f.sortBy >= 0 && f.sortBy < kSortCount ? f.sortBy : 0];
    // The page's lots, each row also carrying the number of all that match and the
    // session's price step (both computed once).
    const QString sql = QLatin1String(kPageColumns) + QLatin1String(", (SELECT COUNT(*) FROM lots l WHERE ") + where
                        + QLatin1String("), (SELECT price_step_pct FROM sessions WHERE id = ?) FROM lots l "
                                        "JOIN units u ON u.code = l.unit_code")
                        + QLatin1String(order.join) + QLatin1String(" WHERE l.id IN (SELECT l.id FROM lots l")
                        + QLatin1String(order.join) + QLatin1String(" WHERE ") + where + QLatin1String(" ORDER BY ")
                        + QLatin1String(order.by) + QLatin1String(" LIMIT ? OFFSET ?) ORDER BY ")
                        + QLatin1String(order.by);
    // In the order of the '?' marks: the flags, the count, the session, the page.
    QVariantList params{firm, firm, qint64(who.traderId), staff ? 1 : 0, firm, firm};
    // `values` is bound twice, once for the count subquery and once for the page subquery, because
    // `where` appears in both.
    params << values << f.sessionId << values << limit << offset;
    const SqlResult q = m_db.exec(sql, params);
    if (!q.ok) {
        if (error)
            *error = q.error;
        return false;
    }
    page->rows.clear();
    // An empty result gives no count or step, so the session is read on its own. That tells a
    // missing session apart from an empty page.
    if (q.isEmpty()) {
        // Nothing matches or the page lies past the end; the session may not exist.
        const SqlResult session = m_db.exec(QStringLiteral("SELECT price_step_pct FROM sessions WHERE id = ?"),
                                            {f.sessionId});
        if (!session.ok) {
            if (error)
                *error = session.error;
            return false;
        }
        page->found = 0;
        // With no session row, scalar() gives an invalid value and the step reads as 0.
        page->sessionKnown = !session.isEmpty();
        page->stepPercent = session.scalar().toDouble();
        return true;
    }
    // Columns 0 to 16 are the page columns, 17 is the match count and 18 the price step. All rows
    // carry the same count and step, so the first row suffices.
    page->found = q.value(0, 17).toInt();
    page->sessionKnown = true;
    page->stepPercent = q.value(0, 18).toDouble();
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
        row.lotValue = r.at(8).toDouble();
        row.curCost = r.at(9).toDouble();
        row.vatRate = r.at(10).toString();
        row.bidCount = r.at(11).toInt();
        row.timeLifeEndMs = r.at(12);
        row.currencyCode = r.at(13).toInt();
        row.unit = r.at(14).toString();
        // The sum of the CASE values: 1 marks the caller's lot, 2 a leader and 6 the caller's firm
        // leading, then 8 corrected, 16 observed, 32 an open counter demand visible to the caller
        // and 64 pcc.
        row.flags = r.at(15).toInt();
        row.sortCount = r.at(16).toInt();
        page->rows.append(row);
    }
    return true;
}

// `which` holds indexes into `rows`. Each slot read for a lot is appended to that row's sorts, in
// the order SQLite returns them.
bool LotQuery::loadSorts(QVector<LotListRow> *rows, const QVector<int> &which, QString *error)
{
    QHash<qint64, int> byId;
    for (const int i : which)
        byId.insert(rows->at(i).id, i);
    // kSlotBatch lots per statement: 130 chosen rows take three statements, the last with 10 ids
    // and 50 NULL marks.
    for (int from = 0; from < which.size(); from += kSlotBatch) {
        QVariantList ids;
        for (int i = from; i < from + kSlotBatch; ++i)
            ids << (i < which.size() ? QVariant(rows->at(which.at(i)).id) : QVariant());
        const SqlResult sorts = m_db.exec(slotsSql(), ids);
        if (!sorts.ok) {
            if (error)
                *error = sorts.error;
            return false;
        }
        // Each slot finds its row through the lot id, so the order of the returned rows does not
        // matter.
        for (const QVariantList &r : sorts.rows) {
            LotListSlot s;
            s.quantity = r.at(1).toDouble();
            s.curPrice = r.at(2).toDouble();
            (*rows)[byId.value(r.at(0).toLongLong())].sorts.append(s);
        }
    }
    return true;
}

} // namespace exchange
