/*
 * Adapters for the trading contract's lot operations: lot lists, lot cards, delivery bases,
 * observed lots, finance sources and bid history, each registered by name in addLotOperations. A
 * list request becomes an AskedList with a checked section, a parsed filter and a cache key, and
 * keptList returns the answer kept at the current data version or reads and keeps it. Kept answers
 * are text cut at gaps. served refills the gaps at serving time with countdowns and, for answers
 * shared by every caller, with that caller's flags. sharedPageKey, sharedPage and pageRows give
 * the same shared pages to other callers.
 */
#include "TradingAdapters.h"
#include "TradingEngine.h"
#include "LotCardAnswer.h"
#include "LotPages.h"

#include "engine/LotPricing.h"
#include "engine/PeriodTimer.h"
#include "engine/TradeLimits.h"

#include <QDateTime>

namespace exchange {

namespace {

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QString listJoin(const QStringList &items)
{
    return items.join(QLatin1String(wire::kListSep));
}

QString wireDate(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// Terms the lot does not set: the terminal keeps them as -1.
int termOrNone(const std::optional<int> &v)
{
    return v.value_or(-1);
}

// "hh:mm:ss" left of a countdown; empty without one.
QString timeLife(const std::optional<qint64> &remainingSec)
{
    return remainingSec ? formatHms(*remainingSec) : QString();
}

bool flag(const TradeRequest &r, const char *key)
{
    // Any positive integer turns a flag on; an absent argument reads as 0, off.
    return r.args.intValue(QLatin1String(key), 0) > 0;
}

// A number as traders type it (wire::parseTypedNumber).
bool parseNumber(const QString &typed, double *value)
{
    const auto v = wire::parseTypedNumber(typed);
    // On failure *value is left as it was.
    if (!v)
        return false;
    *value = v->toDouble();
    return true;
}

// The list request as a filter; a refusal names the first value that cannot be a
// number of its kind.
Outcome<LotListFilter> listFilter(const TradeRequest &r, bool correctedOnly)
{
    // Bounded before anything becomes a pattern or a number: a refusal the trader can
    // act on, not a list that fails to read.
    for (const char *key : {"NAME_GOOD", "WOOD", "DIAMETER", "SIZE_GOOD", "SORT", "LOCATION", "NUM_LOT", "LOT_VALUE",
                            "PRICE", "ID_MARKET_TYPE"})
        if (r.args.value(QLatin1String(key)).size() > limits::kSearchText)
            return Refusal{refusal::BadRequest,
                           text("Значение поиска не может быть длиннее %1 символов").arg(limits::kSearchText)};

    // The six text fields go into f.text trimmed and in this order; an empty value stays empty.
    LotListFilter f;
    const char *const textKeys[6] = {"NAME_GOOD", "WOOD", "DIAMETER", "SIZE_GOOD", "SORT", "LOCATION"};
    for (int i = 0; i < 6; ++i)
        f.text[size_t(i)] = r.args.value(QLatin1String(textKeys[i])).trimmed();

    const QString num = r.args.value(QStringLiteral("NUM_LOT")).trimmed();
    if (!num.isEmpty()) {
        double v = 0;
        // The number must be integral and within ±1e9 so int(v) keeps it: "12" gives 12, "12.5" is
        // refused.
        if (!parseNumber(num, &v) || v != double(qint64(v)) || qAbs(v) > 1e9)
            return Refusal::of(refusal::BadRequest, "Номер лота должен быть целым числом");
        f.numLot = int(v);
    }
    const QString value = r.args.value(QStringLiteral("LOT_VALUE")).trimmed();
    if (!value.isEmpty()) {
        double v = 0;
        if (!parseNumber(value, &v))
            return Refusal::of(refusal::BadRequest, "Объём должен быть числом");
        f.value = v;
    }
    const QString price = r.args.value(QStringLiteral("PRICE")).trimmed();
    if (!price.isEmpty()) {
        // The price stays a decimal, not a double, so keyOf can normalize it.
        f.price = wire::parseTypedNumber(price);
        if (!f.price)
            return Refusal::of(refusal::BadRequest, "Цена должна быть числом");
    }

    f.certificate = r.args.intValue(QStringLiteral("CERTIFICATE"), 0);
    // An out-of-range certificate value falls back to 0 instead of refusing the request; sortBy
    // below does the same.
    if (f.certificate < 0 || f.certificate > 2)
        f.certificate = 0;
    f.marketType = r.args.value(QStringLiteral("ID_MARKET_TYPE")).trimmed();
    f.corrected = correctedOnly;
    f.traded = flag(r, "ALL_BUY_DEMANDS");
    f.counterDemands = flag(r, "ALL_ALTER_DEMANDS");
    f.ownForSale = flag(r, "SELF_DEMAND");
    f.ownBids = flag(r, "SELF_BUY_DEMAND");
    f.observed = flag(r, "OBSERVED_DEMANDS");
    f.multiBasis = flag(r, "MULTIPLE_BASIS_DEMANDS");
    f.priceCorrection = flag(r, "PCC");

    f.sortBy = r.args.intValue(QStringLiteral("SORTBY"), 0);
    if (f.sortBy < 0 || f.sortBy >= LotListFilter::kSortCount)
        f.sortBy = 0;
    // Paging is clamped, not refused: CUR_DEMAND 0 becomes 1, and COUNT_DEMANDS defaults to 30 and
    // is held to 1..kMaxPage, so 0 gives 1.
    f.first = qMax(1, r.args.intValue(QStringLiteral("CUR_DEMAND"), 1));
    f.count = qBound(1, r.args.intValue(QStringLiteral("COUNT_DEMANDS"), 30), LotListFilter::kMaxPage);
    // A negative display currency becomes 0.
    f.displayCurrency = qMax(0, r.args.intValue(QStringLiteral("CODE_VAL_OUT"), 0));
    return f;
}

enum class Listing { Open, Corrected, Address };

// Any status other than approved or not approved, -1 included, reads as not yet considered.
QString addressStatusText(int status)
{
    switch (status) {
    case address::Approved: return text("Одобрена");
    case address::NotApproved: return text("Не одобрена");
    default: return text("Не рассмотрена");
    }
}

// A row's gaps: its countdown, and in an answer read for every caller the caller's own
// flags around it, in the order the row writes them.
const QStringList kCountdownGap{QStringLiteral("TIME_LIFE")};
// This order must follow the order in which listAnswer writes the fields, because cutAtGaps
// searches for each mark from where the previous one ended.
const QStringList kCallerGaps{QStringLiteral("SELF_DEMAND"), QStringLiteral("TIME_LIFE"), QStringLiteral("BUY_SELF"),
                              QStringLiteral("ALTER_DEMAND"), QStringLiteral("OBSERVED_DEMAND")};

// A row's flags for `who`, as the list's statement reads them for its caller.
std::array<QString, 4> callerFlags(const CachedListAnswer::RowFacts &row, const Principal &who,
                                   const QSet<qint64> &observed)
{
    const auto bit = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    // A zero firm id on the row never matches, so a row without a seller or a leader is neither
    // the caller's own nor led by the caller.
    const bool own = row.sellerFirmId != 0 && row.sellerFirmId == who.firmId;
    const bool ownLead = row.leaderFirmId != 0 && row.leaderFirmId == who.firmId;
    // Counter demands show only when the row has some, and then only to staff, to the seller and
    // to a firm among the counter firms.
    const bool counters = !row.counterFirms.isEmpty()
        && (who.isStaff() || own || (who.firmId != 0 && row.counterFirms.contains(who.firmId)));
    // Returned as SELF_DEMAND, BUY_SELF, ALTER_DEMAND, OBSERVED_DEMAND; the countdown between the
    // first two is added by the caller.
    return {bit(own), bit(ownLead), bit(counters), bit(observed.contains(row.lotId))};
}

// Row `i` of an answer read for every caller from its first gap to its last filled in
// for `who`: the pieces between them, not the text before its first gap or after its
// last (see cutAtGaps).
void appendGapsOfRow(QString &out, const TradingEngine &e, const CachedListAnswer &kept, int i,
                     const Principal &who, const QSet<qint64> &observed)
{
    // The countdown is worked out now from the kept end time, so an answer kept for minutes still
    // shows the time left at serving.
    const QString countdown = timeLife(e.lots.remainingSec(kept.countdownEnds.at(i)));
    const std::array<QString, 4> f = callerFlags(kept.facts.at(i), who, observed);
    // Piece i × 5 comes before the row's SELF_DEMAND value, so that value goes in first, and
    // pieces i × 5 + 1 to i × 5 + 4 each come before the next gap; for row 1 these are pieces 6 to
    // 9.
    int piece = i * kCallerGaps.size() + 1;
    out += f[0];
    for (const QString &value : {countdown, f[1], f[2], f[3]})
        out += kept.text.value(piece++) + value;
}

// A kept answer with its countdowns as they stand now (and, read for every caller, the
// flags of `who`, who observes `observed`).
TradeAnswer served(const TradingEngine &e, const CachedListAnswer &kept, const Principal *who = nullptr,
                   const QSet<qint64> &observed = {})
{
    TradeAnswer a;
    a.result = kept.result;
    a.errMsg = kept.errMsg;
    a.errCode = kept.errCode;
    a.allCount = kept.allCount;
    a.findCount = kept.findCount;
    int size = 0;
    for (const QString &part : kept.text)
        size += part.size() + 8; // a countdown "hh:mm:ss"
    a.response.reserve(size);
    // A kept failure has no text and no rows, so the response stays empty and only result and the
    // error fields carry it.
    a.response += kept.text.value(0);
    for (int i = 0; i < kept.countdownEnds.size(); ++i) {
        // With one gap per row, piece i + 1 follows row i's countdown; with five, piece (i + 1) ×
        // 5 follows row i's last flag and runs up to the next row's first gap or to the end.
        if (!kept.forEveryone || !who) {
            a.response += timeLife(e.lots.remainingSec(kept.countdownEnds.at(i))) + kept.text.value(i + 1);
            continue;
        }
        appendGapsOfRow(a.response, e, kept, i, *who, observed);
        a.response += kept.text.value((i + 1) * kCallerGaps.size());
    }
    return a;
}

// `text` cut right after each "NAME=" of `gaps`, in order, row after row (the writer
// left their values empty; values never hold the field separator).
QStringList cutAtGaps(const QString &text, const QStringList &gaps, int rows)
{
    QStringList pieces;
    int from = 0;
    for (int r = 0; r < rows; ++r) {
        for (const QString &name : gaps) {
            const QString mark = QChar(wire::kDel) + name + u'=';
            // The mark begins with kDel, so a name matches only where a field starts, not as the
            // tail of a longer field name.
            const int end = text.indexOf(mark, from) + mark.size();
            pieces << text.mid(from, end - from);
            from = end;
        }
    }
    // rows × gaps cuts give rows × gaps + 1 pieces: two rows with one gap each give three.
    pieces << text.mid(from);
    return pieces;
}

// The rows as the terminal reads them, each with gaps for its countdown (and, read for
// every caller, for the caller's flags).
CachedListAnswer listAnswer(const LotListView &view, Listing listing, bool forEveryone)
{
    const QString step = wire::formatDecimal(view.stepPercent);
    // In a shared answer the caller's flags are left empty to become gaps; otherwise they are this
    // caller's 0 or 1.
    const auto flag = [forEveryone](bool on) { return forEveryone ? QString() : QString::number(on ? 1 : 0); };
    wire::AnswerWriter w;
    CachedListAnswer c;
    c.forEveryone = forEveryone;
    for (const LotListItem &s : view.rows) {
        const LotListRow &row = s.lot;
        w.field(QStringLiteral("ID_DEMAND"), row.id)
            .field(QStringLiteral("NUM_LOT"), row.numLot)
            .field(QStringLiteral("SELF_DEMAND"), flag(row.has(LotListRow::Own)))
            .field(QStringLiteral("NAME_GOOD"), row.nameGood)
            .field(QStringLiteral("SIZE_GOOD"), row.sizeGood)
            .field(QStringLiteral("WOOD"), row.wood)
            .field(QStringLiteral("SORT"), row.sort)
            .field(QStringLiteral("LOT_VALUE"), row.lotValue)
            .field(QStringLiteral("LOT_ED_IZM"), row.unit)
            .field(QStringLiteral("PRICE_ED_IZM"), row.unit)
            .field(QStringLiteral("GOOD_PRICE"), LotPricing::money(s.goodPrice, s.decimals))
            .field(QStringLiteral("PRICE"), LotPricing::money(s.cost, s.decimals))
            .field(QStringLiteral("PRICE_STEP"), step)
            .field(QStringLiteral("DIAMETER"), row.diameter)
            .field(QStringLiteral("PCC"), row.has(LotListRow::PriceCorrection) ? 1 : 0)
            .field(QStringLiteral("VALUTA"), s.currency)
            .field(QStringLiteral("ACT"), s.vat)
            .field(QStringLiteral("TIME_LIFE"), QString())
            .field(QStringLiteral("BUYING"), row.has(LotListRow::HasLeader) ? 1 : 0)
            .field(QStringLiteral("BUY_SELF"), flag(row.has(LotListRow::OwnLead)))
            .field(QStringLiteral("ALTER_DEMAND"), flag(row.has(LotListRow::CounterDemands)))
            .field(QStringLiteral("OBSERVED_DEMAND"), flag(row.has(LotListRow::Observed)))
            .field(QStringLiteral("COMBINED_LOT"), row.sortCount > 1 ? 1 : 0)
            .field(QStringLiteral("LOCATION"), row.location)
            .field(QStringLiteral("BUY_COUNT"), row.bidCount)
            .field(QStringLiteral("PR_CORRECT"), row.has(LotListRow::Corrected) ? 1 : 0);
        if (listing == Listing::Address)
            w.field(QStringLiteral("ADDR_STATUS"), addressStatusText(row.addressStatus));
        w.endRecord();
        // One end time per row, kept even when it is empty, so countdownEnds.size() is the row
        // count that served walks.
        c.countdownEnds << row.timeLifeEndMs;
        // Facts are kept only for shared answers, in row order, so fact i belongs to row i's gaps.
        if (forEveryone)
            c.facts << CachedListAnswer::RowFacts{row.id, row.sellerFirmId, row.leaderFirmId, row.counterFirms};
    }
    c.text = cutAtGaps(w.text(), forEveryone ? kCallerGaps : kCountdownGap, view.rows.size());
    // allCount is every matching row, and findCount is the rows on this page.
    c.allCount = view.found;
    c.findCount = view.rows.size();
    return c;
}

// What a list request asks for, checked before anything is read.
struct AskedList
{
    SessionRef ref;
    Listing listing = Listing::Open;
    LotListFilter filter;
    bool forEveryone = false; // its rows do not depend on the caller
    QByteArray key;           // in the answer cache
};

Outcome<AskedList> askedList(Guard &g, const TradeRequest &r, Listing listing)
{
    AskedList a;
    a.ref = sessionRef(r);
    a.listing = listing;
    // A wrong section is refused before anything the request says is read.
    if (auto no = g.section(a.ref))
        return *no;
    // Only the corrected list sets the corrected-only filter.
    auto filter = listFilter(r, listing == Listing::Corrected);
    if (!filter)
        return filter.refusal();
    a.filter = *filter;
    if (listing == Listing::Address) {
        // The terminal's "Отображать": approved, not approved, not yet considered.
        a.filter.addressStatus = flag(r, "APPROVED")        ? address::Approved
                                 : flag(r, "NOTAPPROVED")   ? address::NotApproved
                                 : flag(r, "NOTCONSIDERED") ? address::NotConsidered
                                                            : -1;
    }
    // Rows that do not depend on the caller are read once for everybody at a version;
    // each caller's flags are filled in from what they are made of.
    a.forEveryone = listing != Listing::Address && !a.filter.ownForSale && !a.filter.ownBids && !a.filter.observed
        && !a.filter.counterDemands;
    // Shared answers are keyed with a default Principal, so every caller asking for the same list
    // and page hits one entry.
    a.key = ListAnswerCache::keyOf(int(listing), a.ref.session, a.filter, a.forEveryone ? Principal() : g.who());
    return a;
}

// The list at `version`: kept, or read now and kept. A list that cannot be read just now
// is refused (kListUnavailable), not kept.
Outcome<CachedListAnswer> keptList(TradingEngine &e, Guard &g, const AskedList &a, qint64 version)
{
    if (std::optional<CachedListAnswer> kept = e.lists.find(a.key, version))
        return std::move(*kept);
    const auto view = a.listing == Listing::Address ? e.address.list(g, a.ref, a.filter)
                                                    : e.lots.list(g, a.ref, a.filter, a.forEveryone);
    CachedListAnswer fresh;
    if (view) {
        fresh = listAnswer(*view, a.listing, a.forEveryone);
    } else {
        // kListUnavailable is the only refusal that is not kept; any other is stored as a failed
        // answer, so the same request at the same version repeats the refusal without reading
        // again.
        if (view.refusal().code == LotMarket::kListUnavailable)
            return view.refusal();
        fresh.result = false;
        fresh.errMsg = view.refusal().text;
        fresh.errCode = view.refusal().code;
    }
    // Kept under the version passed in; lotList takes it before reading, so a change committed
    // during the read raises the version and the next request misses instead of reusing this
    // answer.
    e.lists.store(a.key, version, fresh);
    return fresh;
}

TradeAnswer lotList(TradingEngine &e, const TradeRequest &r, Listing listing)
{
    Guard g = guardOf(r, e.clock);
    const auto asked = askedList(g, r, listing);
    if (!asked)
        return refusedBy(asked.refusal());
    // The data version is taken before keptList reads anything (see keptList).
    const auto version = e.lots.dataVersion(g);
    if (!version)
        return refusedBy(version.refusal());
    const auto kept = keptList(e, g, *asked, *version);
    if (!kept)
        return refusedBy(kept.refusal());
    // Rows that depend on the caller already carry their flags; only the countdowns are refilled.
    if (!kept->forEveryone)
        return served(e, *kept);
    QVector<qint64> lots;
    for (const CachedListAnswer::RowFacts &row : std::as_const(kept->facts))
        lots << row.lotId;
    // One lookup of the caller's observed lots among this page's lots gives every row's
    // OBSERVED_DEMAND.
    const auto observed = e.lots.observedAmong(g, lots);
    if (!observed)
        return refusedBy(observed.refusal());
    return served(e, *kept, &g.who(), *observed);
}

TradeAnswer getSaleDemands(TradingEngine &e, const TradeRequest &r)
{
    return lotList(e, r, Listing::Open);
}

TradeAnswer getCorrectedDemands(TradingEngine &e, const TradeRequest &r)
{
    return lotList(e, r, Listing::Corrected);
}

TradeAnswer getSaleDemandsAddr(TradingEngine &e, const TradeRequest &r)
{
    return lotList(e, r, Listing::Address);
}

} // namespace

Outcome<QByteArray> sharedPageKey(TradingEngine &e, const TradeRequest &r, bool corrected)
{
    Guard g = guardOf(r, e.clock);
    const auto asked = askedList(g, r, corrected ? Listing::Corrected : Listing::Open);
    if (!asked)
        return asked.refusal();
    // An empty key tells the caller that the page depends on who reads it and has no shared entry.
    return asked->forEveryone ? asked->key : QByteArray();
}

Outcome<CachedListAnswer> sharedPage(TradingEngine &e, const TradeRequest &r, bool corrected, qint64 version)
{
    Guard g = guardOf(r, e.clock);
    const auto asked = askedList(g, r, corrected ? Listing::Corrected : Listing::Open);
    if (!asked)
        return asked.refusal();
    // A page whose rows depend on the reader is refused as a bad request rather than read.
    if (!asked->forEveryone)
        return Refusal::of(refusal::BadRequest, "Строки списка зависят от того, кто его читает");
    return keptList(e, g, *asked, version);
}

std::optional<QString> pageRows(const TradingEngine &e, const CachedListAnswer &page, const QVector<qint64> &lots,
                                const Principal &who, const QSet<qint64> &observed)
{
    // Only a successful shared page can give rows; anything else gives nullopt.
    if (!page.result || !page.forEveryone)
        return std::nullopt;
    QString out;
    const int perRow = kCallerGaps.size();
    for (const qint64 lot : lots) {
        int i = 0;
        // Each lot is found by a linear search; a lot not on the page fails the whole call with
        // nullopt, and a lot asked for twice is written twice.
        while (i < page.facts.size() && page.facts.at(i).lotId != lot)
            ++i;
        if (i == page.facts.size())
            return std::nullopt;
        // The row starts after the record before it ends and ends with its own record.
        const QString &first = page.text.at(i * perRow);
        // Piece i × 5 also holds the end of the row before, so only what follows its last record
        // separator is kept; for row 0 there is none, and lastIndexOf's -1 keeps the whole piece.
        out += first.mid(first.lastIndexOf(wire::kRecordSep) + 1);
        appendGapsOfRow(out, e, page, i, who, observed);
        const QString &last = page.text.at((i + 1) * perRow);
        // Piece (i + 1) × 5 runs on into the next row, so it is cut just after its first record
        // separator, which is kept.
        out += last.left(last.indexOf(wire::kRecordSep) + 1);
    }
    return out;
}

void writeLotCard(wire::AnswerWriter &w, const Principal &who, const LotCard &c, qint64 demandId,
                  const QString &deliveryCondition)
{
    const LotCard *card = &c;
    const LotHead &head = card->head;
    const LotCardRow &lot = card->lot;
    const CurrencyInfo &cur = head.currency;
    const int dec = cur.decimals;
    w.field(QStringLiteral("ID_DEMAND"), demandId)
        .field(QStringLiteral("ID_SESSION"), head.sessionId)
        .field(QStringLiteral("NUM_LOT"), lot.numLot)
        .field(QStringLiteral("NAME_GOOD"), lot.nameGood)
        .field(QStringLiteral("WOOD"), lot.wood)
        .field(QStringLiteral("DIAMETER"), lot.diameter)
        .field(QStringLiteral("SIZE_GOOD"), lot.sizeGood)
        .field(QStringLiteral("SORT"), lot.sort)
        .field(QStringLiteral("LOCATION"), lot.location)
        .field(QStringLiteral("STANDART"), lot.standart)
        .field(QStringLiteral("ADD_INFORMATION"), lot.addInformation)
        .field(QStringLiteral("LOT_VALUE"), lot.lotValue)
        .field(QStringLiteral("ED_IZM"), lot.unit)
        .field(QStringLiteral("CERTIFICATE"), lot.hasCertificate)
        .field(QStringLiteral("VALUTA"), cur.name)
        .field(QStringLiteral("CODE_VAL"), cur.code)
        .field(QStringLiteral("ACT"), head.vatRate)
        .field(QStringLiteral("PCC"), lot.pcc)
        .field(QStringLiteral("ID_TEMPL"), lot.templateId)
        .field(QStringLiteral("ID_ZAJAV"), lot.demandKind)
        .field(QStringLiteral("ID_MARKET_TYPE"), lot.marketType)
        .field(QStringLiteral("SIGN_CORRECT"), lot.mayCorrect)
        .field(QStringLiteral("PR_CORRECT"), lot.corrected)
        .field(QStringLiteral("START_PRICE"), LotPricing::money(lot.startCost, dec))
        .field(QStringLiteral("CUR_PRICE"), LotPricing::money(lot.curCost, dec))
        .field(QStringLiteral("BUY_COUNT"), lot.bidCount)
        .field(QStringLiteral("BUYING"), card->hasLeader ? 1 : 0)
        .field(QStringLiteral("BUY_SELF"), card->ownLead ? 1 : 0)
        .field(QStringLiteral("TIME_LIFE"), timeLife(card->remainingSec))
        .field(QStringLiteral("D_ON"), QDateTime::fromMSecsSinceEpoch(lot.updatedMs)
                                           .toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));

    // One group of fields per slot; PRICE and CUR_PRICE both carry the slot's current price.
    for (int slot = 0; slot < kLotSlots; ++slot) {
        const LotCardSlot &s = card->slots[size_t(slot)];
        w.field(slotKey("ID_GOOD", slot), s.goodId)
            .field(slotKey("LOT_VALUE", slot), s.quantity)
            .field(slotKey("START_PRICE", slot), LotPricing::money(s.startPrice, dec))
            .field(slotKey("PRICE", slot), LotPricing::money(s.curPrice, dec))
            .field(slotKey("CUR_PRICE", slot), LotPricing::money(s.curPrice, dec))
            .field(slotKey("PRICE_STEP", slot), LotPricing::money(s.step, dec))
            // What the comparison with the first version sets against its prices: the
            // seller's offer, not the bidding.
            .field(slotKey("COMPARE_PRICE", slot), LotPricing::money(s.startPrice, dec));
    }

    // ID_GOOD_BASIS alternates id and name: bases 3 "A" and 5 "B" give 3, A, 5, B joined by the
    // list separator, while DELIVERY_CONDITIONS gets A, B.
    QStringList idsAndNames, names;
    for (const LotBasis &b : card->bases) {
        idsAndNames << QString::number(b.id) << b.name;
        names << b.name;
    }
    w.field(QStringLiteral("DELIVERY_CONDITION"), deliveryCondition)
        .field(QStringLiteral("BASE_DELIVERY_CONDITIONS"), card->baseBasisName)
        .field(QStringLiteral("DELIVERY_CONDITIONS"), listJoin(names))
        .field(QStringLiteral("ID_GOOD_BASIS"), listJoin(idsAndNames))
        .field(QStringLiteral("ID_GOOD_BASIS_BUY"), card->leaderBasisId);

    // Delivery period as a sentence, and its parts for the panels' combos. Method 99
    // is "none".
    QString period = lot.periodTerm;
    // An invalid date gives an empty string.
    const QString begin = wireDate(lot.deliveryBegin);
    const QString end = wireDate(lot.deliveryEnd);
    // With both dates the period is the term plus the date range; otherwise the method name is
    // added unless there is no method or it is 99, and trimmed drops the leading space when the
    // term is empty.
    if (!begin.isEmpty() && !end.isEmpty())
        period += text(": с %1 по %2").arg(begin, end);
    else if (lot.methodId && *lot.methodId != 99)
        period += u' ' + lot.methodName;
    w.field(QStringLiteral("DELIVERY_PERIOD"), period.trimmed())
        .field(QStringLiteral("TERM_ID"), lot.termIds)
        .field(QStringLiteral("STAT_TERM"), termOrNone(lot.statTerm))
        .field(QStringLiteral("DELIVERY_METHOD"), termOrNone(lot.deliveryMethod))
        .field(QStringLiteral("TRUNC_DELIVERY_METHOD"), lot.truncDeliveryMethod);
    // Each date field is written only when its date is valid.
    if (!begin.isEmpty())
        w.field(QStringLiteral("DELIVERY_DATE_BEGIN"), begin);
    if (!end.isEmpty())
        w.field(QStringLiteral("DELIVERY_DATE_END"), end);

    const char *const payment[kPaymentTerms] = {
        "DELIVERIES_CUR", "PREPAYMENT_CUR",      "PREPAYMENT_TERM_CUR", "PREPAYMENT_MOMENT_CUR", "PREPAYMENT_DAY_CUR",
        "DEFERRED_1_CUR", "DEFERRED_TERM_1_CUR", "DEFERRED_MOMENT_CUR", "DEFERRED_DAY_CUR"};
    // Unset payment terms go out as -1.
    for (int i = 0; i < kPaymentTerms; ++i)
        w.field(QLatin1String(payment[i]), termOrNone(lot.payment[size_t(i)]));
    w.field(QStringLiteral("USL_OPL"), lot.uslOpl);

    // Both branch name fields carry sellerBranch.
    w.field(QStringLiteral("NAME_SALER"), lot.seller)
        .field(QStringLiteral("NAME_CLIENT_SALER"), lot.sellerClient)
        .field(QStringLiteral("NAME_FIRM_BRANCH_SALER"), lot.sellerBranch)
        .field(QStringLiteral("NAME_BRANCH_SALER"), lot.sellerBranch);

    // The seller's own client and branch, for his correction panel.
    if (who.firmId > 0 && who.firmId == head.sellerFirmId) {
        // firmId above 0 keeps a default Principal from ever matching a seller.
        w.field(QStringLiteral("ID_CLIENT"), lot.sellerClientId);
        if (lot.sellerBranchId)
            w.field(QStringLiteral("ID_FIRM_BRANCH_SALER"), *lot.sellerBranchId);
    }
    if (card->ownBid) {
        // The terminal looks NAME_CLIENT up among its clients by id.
        w.field(QStringLiteral("NAME_CLIENT"), card->ownBid->clientId);
        if (card->ownBid->branchId)
            w.field(QStringLiteral("ID_FIRM_BRANCH_BUYER"), *card->ownBid->branchId);
        if (card->ownBid->financeId)
            w.field(QStringLiteral("ID_FINANCE"), *card->ownBid->financeId);
    }

    writeShippers(w, card->shippers);
}

namespace {

TradeAnswer getDemandInfo(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    const auto card = e.lots.card(g, sessionRef(r), idOf(r, "ID_DEMAND"));
    if (!card)
        return refusedBy(card.refusal());
    wire::AnswerWriter w;
    // The card's own id and base basis name fill ID_DEMAND and DELIVERY_CONDITION.
    writeLotCard(w, g.who(), *card, card->head.id, card->baseBasisName);
    return TradeAnswer::ok(w.text());
}

TradeAnswer getOriginalDemandInfo(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    const auto card = e.lots.original(g, sessionRef(r), idOf(r, "ID_DEMAND"));
    if (!card)
        return refusedBy(card.refusal());
    wire::AnswerWriter w;
    writeLotCard(w, g.who(), *card, card->head.id, card->baseBasisName);
    return TradeAnswer::ok(w.text());
}

TradeAnswer getDemandInfoAddr(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    const auto card = e.address.card(g, sessionRef(r), idOf(r, "ID_DEMAND"));
    if (!card)
        return refusedBy(card.refusal());
    wire::AnswerWriter w;
    // The address card wraps a lot card; the buyer's party and its status follow the card's fields
    // in the same record.
    writeLotCard(w, g.who(), card->lot, card->lot.head.id, card->lot.baseBasisName);
    const AddressParty &p = card->party;
    w.field(QStringLiteral("NAME_BUYER"), p.buyer)
        .field(QStringLiteral("NAME_CLIENT_BUYER"), p.buyerClient)
        .field(QStringLiteral("NAME_BRANCH_BUYER"), p.buyerBranch)
        .field(QStringLiteral("ADDR_STATUS"), addressStatusText(p.status));
    return TradeAnswer::ok(w.text());
}

TradeAnswer setAddressDeals(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    return answerOf(e.address.approve(g, sessionRef(r)));
}

TradeAnswer getGoodsBasis(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    const auto bases = e.lots.bases(g, sessionRef(r), idOf(r, "ID_DEMAND"));
    if (!bases)
        return refusedBy(bases.refusal());
    wire::AnswerWriter w;
    // One record per basis, with PR_BASIC 1 for the basic one.
    for (const LotBasis &b : *bases)
        w.field(QStringLiteral("ID_GOOD_BASIS"), b.id)
            .field(QStringLiteral("DELIVERY_CONDITIONS"), b.name)
            .field(QStringLiteral("PR_BASIC"), b.basic ? 1 : 0)
            .endRecord();
    return TradeAnswer::ok(w.text());
}

TradeAnswer getGoodsBasisInfo(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    // By id (the basis list) or by its text (the bid panel's combo, "0" when empty).
    BasisChoice which;
    // toLongLong gives 0 for an empty or non-numeric id.
    which.id = r.args.value(QStringLiteral("ID_GOOD_BASIS")).trimmed().toLongLong();
    which.name = r.args.value(QStringLiteral("IN_DELIVERY_CONDITIONS")).trimmed();
    if (which.name == QLatin1String("0"))
        which.name.clear();
    // Limit prices are asked for only when SHOW_LIMIT_PRICES is exactly 1; the LIMIT_PRICE fields
    // below follow withLimits in the answer.
    const auto p = e.lots.basisPrices(g, sessionRef(r), idOf(r, "ID_DEMAND"), which,
                                      r.args.intValue(QStringLiteral("CODE_VAL_OUT"), 0),
                                      r.args.intValue(QStringLiteral("SHOW_LIMIT_PRICES"), 0) == 1);
    if (!p)
        return refusedBy(p.refusal());
    // Slot prices use the lot currency's decimals; PRICE_BASIS below uses those of the display
    // currency.
    const int dec = p->currency.decimals;
    wire::AnswerWriter w;
    w.field(QStringLiteral("ID_GOOD_BASIS"), p->basis.id)
        .field(QStringLiteral("DELIVERY_CONDITIONS"), p->basis.name)
        .field(QStringLiteral("PR_BASIC"), p->basis.basic ? 1 : 0)
        .field(QStringLiteral("VALUTA"), p->currency.name)
        .field(QStringLiteral("VALUTA_OUT"), p->shownIn.name);
    for (int slot = 0; slot < kLotSlots; ++slot) {
        const BasisSlot &s = p->slots[size_t(slot)];
        w.field(slotKey("START_PRICE", slot), LotPricing::money(s.startPrice, dec))
            .field(slotKey("CUR_PRICE", slot), LotPricing::money(s.curPrice, dec))
            .field(slotKey("PRICE_STEP", slot), LotPricing::money(s.step, dec));
        if (p->withLimits)
            w.field(slotKey("LIMIT_PRICE", slot), LotPricing::money(s.limitPrice, dec));
    }
    w.field(QStringLiteral("PRICE_BASIS"), LotPricing::money(p->cost, p->shownIn.decimals));
    return TradeAnswer::ok(w.text());
}

TradeAnswer setObservedDemand(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    const int sign = r.args.intValue(QStringLiteral("ADD_DEL_SIGN"), 0);
    // 1 adds and 2 removes; any other value goes to the engine as Unknown, and the engine gives
    // the answer.
    const ObservedChange change = sign == 1 ? ObservedChange::Add
                                  : sign == 2 ? ObservedChange::Remove
                                              : ObservedChange::Unknown;
    return answerOf(e.lots.changeObserved(g, sessionRef(r), idOf(r, "ID_DEMAND"), change));
}

TradeAnswer getAllFinance(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    const auto sources = e.lots.financeSources(g, sessionRef(r), idOf(r, "ID_DEMAND"));
    if (!sources)
        return refusedBy(sources.refusal());
    wire::AnswerWriter w;
    // One record per finance source.
    for (const NamedId &s : *sources)
        w.field(QStringLiteral("ID_FINANCE"), s.id).field(QStringLiteral("NAME_FINANCE"), s.name).endRecord();
    return TradeAnswer::ok(w.text());
}

// Every accepted bid of one lot, oldest first, a page at a time. The first record is the
// lot (its start figures and the currency of every amount); one record per bid follows.
TradeAnswer getBidHistory(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    BidHistoryQuery q;
    const auto session = wholeOf(r, "ID_SESSION", -1);
    const auto lot = wholeOf(r, "ID_DEMAND", 0);
    // Each argument must be a whole number, and an absent one takes the default given; CUR_RECORD
    // and COUNT_RECORDS default to the query's own paging.
    const auto first = wholeOf(r, "CUR_RECORD", q.first);
    const auto count = wholeOf(r, "COUNT_RECORDS", q.count);
    const auto currency = wholeOf(r, "CODE_VAL_OUT", 0);
    // Any argument that is not whole refuses the whole request with one text.
    if (!session || !lot || !first || !count || !currency)
        return TradeAnswer::refused(text("Неверный запрос истории заявок: ожидаются целые числа"), refusal::BadRequest);
    SessionRef ref = sessionRef(r);
    // The session comes from ID_SESSION, replacing the one sessionRef read; boundedInt narrows
    // each 64-bit value to an int.
    ref.session = boundedInt(*session);
    q.lotId = *lot;
    q.first = boundedInt(*first);
    q.count = boundedInt(*count);
    q.displayCurrency = boundedInt(*currency);
    const auto h = e.lots.bidHistory(g, ref, q);
    if (!h)
        return refusedBy(h.refusal());

    // Every amount in the answer uses the display currency's decimals.
    const int dec = h->shownIn.decimals;
    wire::AnswerWriter w;
    w.field(QStringLiteral("ID_DEMAND"), h->lotId)
        .field(QStringLiteral("NUM_LOT"), h->numLot)
        .field(QStringLiteral("VALUTA"), h->shownIn.name)
        .field(QStringLiteral("CODE_VAL"), h->shownIn.code)
        .field(QStringLiteral("START_PRICE"), LotPricing::money(h->startCost, dec));
    for (int slot = 0; slot < kLotSlots; ++slot)
        w.field(slotKey("ID_GOOD", slot), h->goodIds[size_t(slot)])
            .field(slotKey("START_PRICE", slot), LotPricing::money(h->startPrices[size_t(slot)], dec));
    w.endRecord();
    for (const BidHistoryItem &b : h->bids) {
        w.field(QStringLiteral("NUM_BID"), b.number)
            .field(QStringLiteral("TIME_DEMAND"),
                   QDateTime::fromMSecsSinceEpoch(b.createdMs).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")))
            .field(QStringLiteral("PRICE"), LotPricing::money(b.cost, dec));
        for (int slot = 0; slot < kLotSlots; ++slot)
            w.field(slotKey("PRICE", slot), LotPricing::money(b.prices[size_t(slot)], dec));
        w.field(QStringLiteral("STATUS"), b.status)
            .field(QStringLiteral("OWN"), b.own ? 1 : 0)
            .field(QStringLiteral("NAME_FIRM"), b.firm)
            .field(QStringLiteral("NAME_CLIENT"), b.client)
            .field(QStringLiteral("FIO"), b.trader)
            .field(QStringLiteral("DELIVERY_CONDITION"), b.basis)
            .endRecord();
    }
    // allCount is every bid of the lot, and findCount is the bids on this page.
    TradeAnswer answer = TradeAnswer::ok(w.text());
    answer.allCount = h->total;
    answer.findCount = h->bids.size();
    return answer;
}

} // namespace

void addLotOperations(TradingService &s, TradingEngine &e)
{
    // Each operation name is bound to its adapter through addAdapter.
    const auto add = [&](const char *name, Adapter fn) { addAdapter(s, e, name, fn); };
    add("GetSaleDemands", getSaleDemands);
    add("GetCorrectedDemands", getCorrectedDemands);
    add("GetSaleDemandsAddr", getSaleDemandsAddr);
    add("GetDemandInfoAddr", getDemandInfoAddr);
    add("SetAddressDeals", setAddressDeals);
    add("GetOriginalDemandInfo", getOriginalDemandInfo);
    add("GetDemandInfo", getDemandInfo);
    add("GetGoodsBasis", getGoodsBasis);
    add("GetGoodsBasisInfo", getGoodsBasisInfo);
    add("SetObservedDemand", setObservedDemand);
    add("GetAllFinance", getAllFinance);
    add("GetBidHistory", getBidHistory);
}

} // namespace exchange
