/*
 * Turns leading bids into deals and reads and cancels them. createDeal makes one deal inside a
 * transaction that locks the lot row. createDeals loops it over a session's selected lots, and
 * fixAll and createDue are the auctioneer's guarded entry points to it; without a Guard (actor
 * null), no audit is written. list, units and card read through DealQuery with a viewer rule, and
 * DisplayMoney converts their amounts. cancel undoes a deal and reopens its lot in one
 * transaction, and protocol pages the session's lots with a final cost.
 */
#include "Deals.h"

#include "Clock.h"
#include "LotPricing.h"
#include "metrics/ExchangeMetrics.h"
#include "store/AddressStore.h"
#include "store/AuditStore.h"
#include "store/BidStore.h"
#include "store/Database.h"
#include "store/DealQuery.h"
#include "store/DealStore.h"
#include "store/LotStore.h"
#include "store/ProtocolStore.h"

#include "Money.h"

#include <QDate>
#include <QLoggingCategory>

namespace exchange {

namespace {
Q_LOGGING_CATEGORY(dealsLog, "exchange.deals")

QString skippedNote(const DealRun &run)
{
    // Adds a count suffix to a result message only when some lots were skipped.
    return run.skippedLots.isEmpty()
               ? QString()
               : QString::fromUtf8("; не удалось оформить сделок: %1").arg(run.skippedLots.size());
}
} // namespace

QString Deals::registrationNumber(const QString &sectionCode, const QString &isoDate, int seq)
{
    // The ISO date is rewritten as day, month and a four-digit year run together. The sequence is
    // padded to at least three digits, so seq 7 gives CODE/<ddMMyyyy>-007 and seq 1234 keeps all
    // four digits.
    const QDate d = QDate::fromString(isoDate, Qt::ISODate);
    return QStringLiteral("%1/%2-%3")
        .arg(sectionCode, d.toString(QStringLiteral("ddMMyyyy")))
        .arg(seq, 3, 10, QLatin1Char('0'));
}

std::optional<DealSums> Deals::sums(const QString &vatRate, const QVector<DealLine> &lines, int decimals)
{
    // With no lines, all three sums are zero.
    DealSums s{wire::Money::zero(decimals), wire::Money::zero(decimals), wire::Money::zero(decimals)};
    for (const DealLine &l : lines) {
        // Each line's price is brought to the deal's decimals. The cost excludes VAT
        // (price×quantity), while the sum adds each line's VAT-inclusive cost from lineCost. The
        // VAT is whatever separates the two, so it absorbs per-line rounding.
        const auto price = l.price.at(decimals);
        const auto amount = price ? price->times(l.quantity) : std::nullopt;
        const auto line = price ? LotPricing::lineCost(vatRate, *price, l.quantity) : std::nullopt;
        const auto cost = amount ? s.cost.plus(*amount) : std::nullopt;
        const auto sum = line ? s.sum.plus(*line) : std::nullopt;
        // One unconvertible price or one overflow fails the whole computation.
        if (!cost || !sum)
            return std::nullopt;
        s.cost = *cost;
        s.sum = *sum;
    }
    const auto vat = s.sum.minus(s.cost);
    if (!vat)
        return std::nullopt;
    s.vatSum = *vat;
    return s;
}

bool Deals::createDeal(Database &db, qint64 lotId, qint64 nowMs, bool *created, QString *regNumber, Guard *actor)
{
    *created = false;
    DealStore store(db);
    return db.transaction([&] {
        // Read again with the lot locked: of concurrent creators only the first finds
        // the lot without its deal (the unique live-deal index is the last word).
        const auto lot = store.lockLot(lotId);
        if (!lot)
            return false;
        // Nothing to do counts as success with `created` left false. That covers a lot not found
        // by the lock, a lot not in status 0, a lot with no leader, and a lot that already has a
        // live deal.
        if (lot->lotId == 0 || lot->status != 0 || lot->leaderBidId == 0 || lot->hasLiveDeal)
            return true;
        const auto lines = store.bidLines(lot->leaderBidId, lot->decimals);
        // A leading bid without its lines cannot make a deal.
        if (!lines || lines->isEmpty())
            return false;
        const auto sums = Deals::sums(lot->vatRate, *lines, lot->decimals);
        if (!sums)
            return false;
        // The number is taken per section and trade date inside the same transaction as the
        // insert.
        const auto seq = store.nextSeq(lot->sectionId, lot->tradeDate);
        if (!seq)
            return false;
        NewDeal d;
        d.lotId = lotId;
        d.bidId = lot->leaderBidId;
        d.sectionId = lot->sectionId;
        d.tradeDate = lot->tradeDate;
        d.seq = *seq;
        d.regNumber = registrationNumber(lot->sectionCode, lot->tradeDate, *seq);
        d.cost = sums->cost;
        d.vatSum = sums->vatSum;
        d.sum = sums->sum;
        d.decimals = lot->decimals;
        d.nowMs = nowMs;
        const auto dealId = store.insert(d);
        if (!dealId)
            return false;
        // The audit is written only when an actor is given. A failed audit makes the transaction's
        // function return false, so createDeal reports failure.
        if (actor
            && !actor->audit(lot->sessionId, QStringLiteral("deal.fix"), QStringLiteral("deal:%1").arg(*dealId), {},
                             AuditStore::json({{QStringLiteral("lot"), lotId},
                                               {QStringLiteral("bid"), d.bidId},
                                               {QStringLiteral("reg_number"), d.regNumber}})))
            return false;
        *created = true;
        if (regNumber)
            *regNumber = d.regNumber;
        return true;
    });
}

DealRun Deals::createDeals(Database &db, int sessionId, qint64 nowMs, bool all, Guard *actor)
{
    DealRun run;
    DealStore store(db);
    // With `all` set, the store is asked for its wider selection, which fixAll uses. Otherwise
    // only lots due at nowMs are taken.
    const auto due = store.dueLots(sessionId, nowMs, all);
    if (!due) {
        run.failed = true;
        return run;
    }
    // The counter carries a "fixed" or "due" label, so the two kinds of run are counted apart.
    metrics::Counter &made = metrics::exchangeMetrics().dealsMade.with({all ? QStringLiteral("fixed")
                                                                             : QStringLiteral("due")});
    for (qint64 lotId : *due) {
        bool created = false;
        // A lot that needed nothing still counts as success: it is neither made nor skipped.
        if (createDeal(db, lotId, nowMs, &created, nullptr, actor)) {
            run.made += created ? 1 : 0;
            made.inc(created ? 1 : 0);
            continue;
        }
        // One lot that cannot be settled must not hold back the others; a database out
        // of reach stops the run.
        if (!store.reachable()) {
            qCWarning(dealsLog, "session %d: the database is out of reach, deal creation stopped", sessionId);
            run.failed = true;
            return run;
        }
        qCWarning(dealsLog, "session %d: the deal of lot %lld cannot be made, skipped", sessionId, lotId);
        run.skippedLots.append(lotId);
    }
    return run;
}

Outcome<int> Deals::awaiting(Guard &g, const SessionRef &ref)
{
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    // The session is resolved before the auctioneer check.
    if (auto no = g.auctioneer())
        return *no;
    return DealStore(g.sessions().database()).lotsAwaitingDeal(s->id);
}

Outcome<Done> Deals::fixAll(Guard &g, const SessionRef &ref)
{
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    if (auto no = g.auctioneer())
        return *no;
    const DealRun run = createDeals(g.sessions().database(), s->id, m_clock.nowMs(), true, &g);
    if (run.failed)
        return Refusal::of(refusal::Storage, "Не удалось зафиксировать сделки");
    // If no deal was made and none was skipped, the result is reported as nothing to fix, not as
    // zero made.
    if (run.made == 0 && run.skippedLots.isEmpty())
        return Done{QString::fromUtf8("Нет торгуемых лотов без сделок")};
    return Done{QString::fromUtf8("Зафиксировано сделок: %1").arg(run.made) + skippedNote(run)};
}

Outcome<Done> Deals::createDue(Guard &g, const SessionRef &ref)
{
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    if (auto no = g.auctioneer())
        return *no;
    const QString none = QString::fromUtf8("Сделок к созданию нет");
    // A paused period holds the lots' countdowns (they move on when it resumes).
    const auto p = g.currentPeriod(s->id);
    // When no current period is found, creation goes ahead.
    if (p && p->state == period::Paused)
        return Done{none};
    const DealRun run = createDeals(g.sessions().database(), s->id, m_clock.nowMs(), false, &g);
    if (run.failed)
        return Refusal::of(refusal::Storage, "Не удалось создать сделки");
    if (run.made == 0 && run.skippedLots.isEmpty())
        return Done{none};
    return Done{QString::fromUtf8("Создано сделок: %1").arg(run.made) + skippedNote(run)};
}

namespace {

// A deal's amounts in the display currency: by the session's course from the deal's
// own currency; nothing when there is none (or the amounts would not fit).
class DisplayMoney
{
public:
    DisplayMoney(Database &db, int sessionId, int displayCode) : m_store(db), m_session(sessionId)
    {
        // A code of 0 or less leaves no display currency, so convert never changes anything.
        if (displayCode > 0)
            m_display = m_store.currency(displayCode);
    }
    // Converts every amount, or none; true when they are in the display currency now.
    bool convert(int fromCode, const QVector<wire::Money *> &amounts)
    {
        // false means the amounts stay as they were: there is no display currency, the currency is
        // the same, or no course is known.
        if (!m_display || fromCode == m_display->code)
            return false;
        const Course course = m_store.course(m_session, fromCode, m_display->code);
        if (!course.known)
            return false;
        // Everything is converted into a side list first, so a failure partway leaves every amount
        // untouched.
        QVector<wire::Money> out;
        for (const wire::Money *m : amounts) {
            const auto c = LotPricing::convert(*m, course, m_display->decimals);
            if (!c)
                return false;
            out.append(*c);
        }
        int i = 0;
        for (wire::Money *m : amounts)
            *m = out.at(i++);
        return true;
    }
    // Meaningful only after convert has returned true, which requires m_display to be set.
    const CurrencyInfo &display() const { return *m_display; }

private:
    LotStore m_store;
    int m_session;
    std::optional<CurrencyInfo> m_display;
};

} // namespace

Outcome<DealListPage> Deals::list(Guard &g, const SessionRef &ref, const DealListFilter &f)
{
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    // A caller outside the staff without a firm sees no deal.
    const qint64 viewer = g.seesAllDeals() ? 0 : (g.who().firmId > 0 ? g.who().firmId : -1);
    auto page = DealQuery(g.sessions().database()).page(s->id, viewer, f);
    if (!page)
        return Refusal::of(refusal::Storage, "Не удалось прочитать сделки");
    if (f.displayCurrency > 0) {
        DisplayMoney shown(g.sessions().database(), s->id, f.displayCurrency);
        for (DealListRow &row : page->rows) {
            // A row whose conversion fails keeps its own currency, name and decimals.
            if (shown.convert(row.currencyCode, {&row.cost, &row.sum})) {
                row.currency = shown.display().name;
                row.currencyCode = shown.display().code;
                row.decimals = shown.display().decimals;
            }
        }
    }
    return *page;
}

Outcome<QVector<DealUnit>> Deals::units(Guard &g, const SessionRef &ref, int show)
{
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    const qint64 viewer = g.seesAllDeals() ? 0 : (g.who().firmId > 0 ? g.who().firmId : -1);
    const auto all = DealQuery(g.sessions().database()).units(s->id, viewer, show);
    if (!all)
        return Refusal::of(refusal::Storage, "Не удалось прочитать сделки");
    return *all;
}

Outcome<DealCard> Deals::card(Guard &g, const SessionRef &ref, qint64 dealId, int displayCurrency)
{
    const auto head = g.deal(ref, dealId);
    if (!head)
        return head.refusal();
    const auto c = DealQuery(g.sessions().database()).card(head->id);
    // Cancelled meanwhile: as gone as a deal that never was.
    if (c && c->head.id == 0)
        return Refusal::of(refusal::NotFound, "Сделка не найдена");
    if (!c)
        return Refusal::of(refusal::Storage, "Не удалось прочитать сделку");
    DealCard card = std::move(*c);
    // Callers not entitled to see the parties get the card without them or the traders.
    if (!g.seesDealParties(*head)) {
        card.parties.clear();
        card.sellerTrader.clear();
        card.sellerTraderReg.clear();
        card.buyerTrader.clear();
        card.buyerTraderReg.clear();
    }
    if (displayCurrency > 0) {
        DisplayMoney shown(g.sessions().database(), head->sessionId, displayCurrency);
        QVector<wire::Money *> amounts{&card.cost, &card.vatSum, &card.sum};
        for (DealSortLine &line : card.sorts)
            amounts.append(&line.price);
        if (shown.convert(card.currencyCode, amounts)) {
            card.currency = shown.display().name;
            card.currencyCode = shown.display().code;
            card.decimals = shown.display().decimals;
        }
    }
    return card;
}

Outcome<Done> Deals::cancel(Guard &g, const SessionRef &ref, qint64 dealId, ReopenAt at)
{
    // Unlike the other entry points, the auctioneer check comes before the session is resolved.
    if (auto no = g.auctioneer())
        return *no;
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    // The deal is looked up within the session just resolved, not by the raw reference.
    const auto head = g.deal({ref.section, s->id}, dealId);
    if (!head)
        return head.refusal();
    Database &db = g.sessions().database();
    DealStore store(db);
    BidStore bids(db);
    bool gone = false;
    const bool ok = db.transaction([&] {
        // The lot row first, as deal creation takes it: the deal and its lot change together.
        const auto lot = store.lockLot(head->lotId);
        if (!lot)
            return false;
        // An empty result is a storage failure. false means the deal is no longer in force; it is
        // marked as gone, and the transaction returns false.
        const auto cancelled = store.cancel(head->id, m_clock.nowMs(), g.who().traderId);
        if (!cancelled)
            return false;
        if (!*cancelled) {
            gone = true;
            return false;
        }
        // An address lot goes back before the auctioneer (no row for other lots).
        return (head->bidId == 0 || bids.releaseDeposit(s->id, head->bidId))
               && store.reopenLot(head->lotId, head->bidId, at == ReopenAt::StartPrice, m_clock.nowMs())
               && AddressStore(db).reopen(head->lotId)
               && g.audit(s->id, QStringLiteral("deal.cancel"), QStringLiteral("deal:%1").arg(head->id),
                          AuditStore::json({{QStringLiteral("status"), QStringLiteral("in force")},
                                            {QStringLiteral("lot"), head->lotId},
                                            {QStringLiteral("bid"), head->bidId}}),
                          AuditStore::json({{QStringLiteral("status"), QStringLiteral("cancelled")},
                                            {QStringLiteral("lot_returns_at"),
                                             at == ReopenAt::StartPrice ? QStringLiteral("start price")
                                                                        : QStringLiteral("reached price")}}));
    });
    // Checked before `ok`, because a vanished deal also leaves `ok` false.
    if (gone)
        return Refusal::of(refusal::NotFound, "Сделка не найдена");
    if (!ok)
        return Refusal::of(refusal::Storage, "Не удалось снять сделку");
    metrics::exchangeMetrics().dealsCancelled.plain().inc();
    return Done{at == ReopenAt::StartPrice ? QString::fromUtf8("Сделка снята, лот выставлен по начальной цене")
                                           : QString::fromUtf8("Сделка снята, лот выставлен по достигнутой цене")};
}

Outcome<SessionProtocol> Deals::protocol(Guard &g, const SessionRef &ref, const ProtocolQuery &q)
{
    // Who, then the bounds, before anything of the session is read.
    if (auto no = g.staff())
        return *no;
    // first and count must lie within 1..kMaxFirst and 1..kMaxPage. They are checked before any
    // session data is read.
    if (q.first < 1 || q.first > ProtocolQuery::kMaxFirst || q.count < 1 || q.count > ProtocolQuery::kMaxPage)
        return Refusal::of(refusal::BadRequest, "Неверные границы выборки протокола торгов");
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    ProtocolStore store(g.sessions().database());
    SessionProtocol p;
    p.madeMs = m_clock.nowMs();
    const auto session = store.session(s->id);
    // The page is read only if the session header was read, so a failed header also refuses.
    const auto lots = session ? store.page(s->id, q.first, q.count) : std::nullopt;
    if (!lots)
        return Refusal::of(refusal::Storage, "Не удалось прочитать протокол торгов");
    p.session = *session;
    p.lots = *lots;
    // A lot with a deal in force ends at the deal's cost; any other at its price now (its
    // start price when nobody bid, or where a cancelled deal left it).
    for (ProtocolLotRow &r : p.lots)
        r.finalCost = r.dealId != 0 && !r.dealCancelled ? r.dealCost : r.curCost;
    return p;
}

} // namespace exchange
