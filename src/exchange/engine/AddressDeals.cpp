/*
 * Serves a session's address period. Listing and card reading reuse the shared lot queries,
 * restricted to address lots. approve() checks the section, the staff role, the session, and that
 * the current period is the address period. It then decides each pending address lot in its own
 * transaction, which locks the lot, rechecks the period, and writes the decision, any deal and an
 * audit record together. A storage failure stops the loop, but lots decided before it stay
 * decided.
 */
#include "AddressDeals.h"

#include "Clock.h"
#include "Deals.h"
#include "LotPricing.h"
#include "metrics/ExchangeMetrics.h"
#include "store/AuditStore.h"
#include "store/Database.h"
#include "store/DealStore.h"

#include "Money.h"

namespace exchange {

namespace {
// Period type that approve() requires of both the current period and the trading period it checks
// against.
inline constexpr int kAddressPeriod = 5;
} // namespace

Outcome<LotListView> AddressDeals::list(Guard &g, const SessionRef &ref, LotListFilter filter)
{
    // The filter is a copy, so forcing address lots does not touch the caller's filter.
    filter.address = true;
    return m_lots.list(g, ref, filter);
}

Outcome<AddressCard> AddressDeals::card(Guard &g, const SessionRef &ref, qint64 lotId)
{
    auto lot = m_lots.card(g, ref, lotId);
    if (!lot)
        return lot.refusal();
    // An existing lot that is not an address lot is answered the same way as a missing one.
    if (!lot->head.isAddress)
        return Refusal::of(refusal::NotFound, "Адресная заявка не найдена");
    const auto party = AddressStore(g.sessions().database()).party(lot->head.id);
    if (!party)
        return Refusal::of(refusal::Storage, "Ошибка чтения заявки");
    AddressCard c{std::move(*lot), *party};
    // Observers follow the period, not who buys.
    if (g.who().role == kObserverRole) {
        c.party.buyer.clear();
        c.party.buyerClient.clear();
        c.party.buyerBranch.clear();
    }
    return c;
}

Outcome<Done> AddressDeals::approve(Guard &g, const SessionRef &ref)
{
    if (auto no = g.section(ref))
        return *no;
    if (auto no = g.staff())
        return *no;
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    const auto current = g.currentPeriod(s->id);
    // Checked against the current period before tradingPeriod() does its own checks, so any other
    // period gives this specific refusal.
    if (!current || current->type != kAddressPeriod)
        return Refusal::of(refusal::WrongPeriod, "Адресные сделки одобряются только в периоде адресных сделок");
    const auto period = g.tradingPeriod(*s, {kAddressPeriod});
    if (!period)
        return period.refusal();

    Database &db = g.sessions().database();
    AddressStore store(db);
    DealStore deals(db);
    const auto pending = store.pending(s->id);
    if (!pending)
        return Refusal::of(refusal::Storage, "Не удалось одобрить адресные сделки");
    int approved = 0, declined = 0;
    // One transaction and one timestamp per lot, so a later failure does not undo earlier
    // decisions.
    for (const qint64 lotId : *pending) {
        const qint64 now = m_clock.nowMs();
        int outcome = -1;
        std::optional<Refusal> stop;
        const bool ok = db.transaction([&] {
            // The lot row first, as every deal is made: of two approvals at once the
            // second finds the lot decided (and the live-deal index has the last word).
            const auto lot = deals.lockLot(lotId);
            if (!lot)
                return false;
            // Rechecked with the lot locked. If the period has closed meanwhile, this lot rolls
            // back and the refusal ends the approval.
            if (auto no = g.stillOpen(*period)) {
                stop = *no;
                return false;
            }
            const auto party = store.party(lotId);
            if (!party)
                return false;
            // Returning true with outcome still -1 writes nothing and counts the lot as neither
            // approved nor declined.
            if (lot->lotId == 0 || party->lotId == 0 || party->status != address::NotConsidered)
                return true;
            const QString object = QStringLiteral("lot:%1").arg(lotId);
            const QString before = AuditStore::json({{QStringLiteral("status"), QStringLiteral("not considered")}});
            // Declined when the buyer has not accepted, the lot status is not 0, or a live deal
            // exists. The audit record keeps whether the buyer had accepted.
            if (!party->accepted || lot->status != 0 || lot->hasLiveDeal) {
                outcome = address::NotApproved;
                return store.decide(lotId, address::NotApproved, g.who().traderId, now, 0)
                       && g.audit(s->id, QStringLiteral("address.decline"), object, before,
                                  AuditStore::json({{QStringLiteral("status"), QStringLiteral("not approved")},
                                                    {QStringLiteral("buyer_accepted"), party->accepted ? 1 : 0}}));
            }
            const auto lines = store.lines(lotId, lot->decimals);
            // Missing lines, sums or sequence roll back this lot and end the approval with a
            // storage refusal.
            if (!lines || lines->isEmpty())
                return false;
            const auto sums = Deals::sums(lot->vatRate, *lines, lot->decimals);
            if (!sums)
                return false;
            // Numbered per section and trade date; the same number also goes into the registration
            // number.
            const auto seq = deals.nextSeq(lot->sectionId, lot->tradeDate);
            if (!seq)
                return false;
            const auto dealId = store.insertDeal(lotId, lot->sectionId, lot->tradeDate, *seq,
                                                 Deals::registrationNumber(lot->sectionCode, lot->tradeDate, *seq),
                                                 period->id, lot->decimals, sums->cost, sums->vatSum, sums->sum,
                                                 now);
            if (!dealId || !store.decide(lotId, address::Approved, g.who().traderId, now, *dealId)
                || !g.audit(s->id, QStringLiteral("address.approve"), object, before,
                            AuditStore::json({{QStringLiteral("status"), QStringLiteral("approved")},
                                              {QStringLiteral("deal"), *dealId}})))
                return false;
            outcome = address::Approved;
            return true;
        });
        // Checked before ok, since a closed period also makes the transaction return false.
        if (stop)
            return *stop;
        if (!ok)
            return Refusal::of(refusal::Storage, "Не удалось одобрить адресные сделки");
        approved += outcome == address::Approved ? 1 : 0;
        if (outcome == address::Approved)
            metrics::exchangeMetrics().dealsMade.with({QStringLiteral("address")}).inc();
        declined += outcome == address::NotApproved ? 1 : 0;
    }
    // Nothing pending, or only lots skipped inside the loop, gives a note instead of counts.
    if (approved == 0 && declined == 0)
        return Done{QString::fromUtf8("Адресных заявок для рассмотрения нет")};
    QString text = QString::fromUtf8("Одобрено адресных сделок: %1").arg(approved);
    if (declined > 0)
        text += QString::fromUtf8("; не одобрено без согласия покупателя: %1").arg(declined);
    return Done{text};
}

} // namespace exchange
