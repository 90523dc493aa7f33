/*
 * Guard binds one caller, the session store and the clock, and gives each trading operation its
 * access checks. A Check is nullopt when the action is allowed, and an Outcome holds either the
 * row asked for or a Refusal. Lots and deals the caller may not see are refused with the same
 * not-found answer as missing ones. currentPeriod finishes a period whose time ran out before
 * returning it, so tradingPeriod and stillOpen both see it finished. Guard keeps references to the
 * clock and the principal, so both must outlive it.
 */
#include "Guard.h"

#include "Clock.h"
#include "store/AuditStore.h"
#include "store/DealQuery.h"
#include "store/LotStore.h"

namespace exchange {

Guard::Guard(Database &db, const Clock &clock, const Principal &who) : m_sessions(db), m_clock(clock), m_who(who) {}

Outcome<SessionRow> Guard::session(const SessionRef &ref)
{
    // Any other section is refused before the store is read.
    if (ref.section != kTimberSection)
        return Refusal::of(refusal::NoSession, "Секция не найдена");
    auto s = m_sessions.session(ref.session);
    if (!s)
        return Refusal::of(refusal::NoSession, "Торговая сессия не найдена");
    return *s;
}

Check Guard::section(const SessionRef &ref) const
{
    if (ref.section != kTimberSection)
        return Refusal::of(refusal::NoSession, "Секция не найдена");
    return std::nullopt;
}

Outcome<LotHead> Guard::lot(const SessionRef &ref, qint64 lotId)
{
    if (auto no = section(ref))
        return *no;
    // A non-positive id skips the read. An absent lot, a lot of another session or a hidden
    // address lot all get the same not-found answer.
    auto head = lotId > 0 ? LotStore(m_sessions.database()).head(lotId) : std::nullopt;
    // A ref with no session (id <= 0) accepts a lot of any session.
    if (!head || (ref.session > 0 && head->sessionId != ref.session) || !seesLot(*head))
        return Refusal::of(refusal::NotFound, "Заявка не найдена");
    return *head;
}

bool Guard::seesLot(const LotHead &lot) const
{
    // An address lot is its seller's and its named buyer's business, and the staff's;
    // observers follow the address period too. Everybody else is told it does not exist.
    if (!lot.isAddress || m_who.isStaff() || m_who.role == kObserverRole)
        return true;
    return m_who.firmId > 0 && (m_who.firmId == lot.sellerFirmId || m_who.firmId == lot.addressBuyerFirmId);
}

Check Guard::auctioneer() const
{
    if (m_who.isAuctioneer())
        return std::nullopt;
    return Refusal::of(refusal::WrongRole, "Операция доступна только маклеру");
}

Check Guard::staff() const
{
    if (m_who.isStaff())
        return std::nullopt;
    return Refusal::of(refusal::WrongRole, "Операция доступна только маклеру и контролирующему органу");
}

std::optional<qint64> Guard::counterDemandsSeen(const LotHead &lot) const
{
    // 0 stands for every firm's demands, not for a firm id.
    if (m_who.isStaff() || (m_who.firmId > 0 && m_who.firmId == lot.sellerFirmId))
        return 0;
    if (m_who.isFirmTrader() && m_who.firmId > 0)
        return m_who.firmId;
    return std::nullopt;
}

bool Guard::seesAllDeals() const
{
    return m_who.isStaff() || m_who.role == kObserverRole;
}

bool Guard::seesDealParties(const DealHead &deal) const
{
    return m_who.isStaff() || (m_who.firmId > 0 && (deal.sellerFirmId == m_who.firmId || deal.buyerFirmId == m_who.firmId));
}

Outcome<DealHead> Guard::deal(const SessionRef &ref, qint64 dealId)
{
    if (auto no = section(ref))
        return *no;
    // A non-positive id takes a default DealHead instead of nullopt, so nullopt here comes only
    // from a failed store read, which is reported as a storage error.
    const auto head = dealId > 0 ? DealQuery(m_sessions.database()).head(dealId) : std::optional<DealHead>(DealHead{});
    if (!head)
        return Refusal::of(refusal::Storage, "Не удалось прочитать сделку");
    // A caller who is neither a party nor one who sees all deals gets the same not-found answer as
    // for a missing deal.
    if (head->id == 0 || (ref.session > 0 && head->sessionId != ref.session)
        || !(seesDealParties(*head) || seesAllDeals()))
        return Refusal::of(refusal::NotFound, "Сделка не найдена");
    return *head;
}

std::optional<PeriodRow> Guard::currentPeriod(int sessionId, bool shared, QString *name)
{
    auto p = m_sessions.currentPeriod(sessionId, shared, name);
    // The finish is stored, and the returned copy is updated to match: e.g. lengthSec 300 gives
    // state Finished and consumedMs 300000.
    if (p && hasRunOut(*p, m_clock.nowMs())) {
        m_sessions.finishRunOut(*p);
        p->state = period::Finished;
        p->consumedMs = p->lengthSec * 1000;
    }
    return p;
}

Outcome<PeriodRow> Guard::tradingPeriod(const SessionRow &s, std::initializer_list<int> types)
{
    if (s.stage != stage::Activated)
        return Refusal::of(refusal::WrongStage, "Торговая сессия не активирована");
    const auto p = currentPeriod(s.id);
    bool typeOk = false;
    // typeOk can be true only when p exists, so the dereferences below are reached only with a
    // period.
    for (int t : types)
        typeOk = typeOk || (p && p->type == t);
    if (!typeOk)
        return Refusal::of(refusal::WrongPeriod, "В текущем торговом периоде заявки не принимаются");
    if (p->state == period::Paused)
        return Refusal::of(refusal::WrongPeriod, "Торговый период приостановлен");
    if (p->state != period::Active)
        return Refusal::of(refusal::WrongPeriod, "Торговый период не активен");
    return *p;
}

Check Guard::stillOpen(const PeriodRow &period)
{
    // Inside the decision's transaction: a period change waits for it, or it sees the change.
    const auto now = currentPeriod(period.sessionId, true);
    // A different id means the period changed since tradingPeriod, even if the new one is active.
    // Only a paused state gets its own message.
    if (!now || now->id != period.id || now->state != period::Active)
        return Refusal::of(refusal::WrongPeriod, now && now->state == period::Paused ? "Торговый период приостановлен"
                                                                                   : "Торговый период не активен");
    return std::nullopt;
}

Check Guard::buyerFor(qint64 clientId)
{
    const FirmFacts firm = m_sessions.firm(m_who.firmId);
    // A non-trader, an unknown firm and a seller-side firm all get the same refusal.
    if (!m_who.isFirmTrader() || !firm.found || firm.side != kBuyerSide)
        return Refusal::of(refusal::WrongRole, "Заявки на покупку подают только покупатели");
    if (firm.blocked)
        return Refusal::of(refusal::WrongRole, "Допуск вашей организации к торгам приостановлен");
    // A non-positive client id is refused without a lookup; any other id must belong to the
    // caller's own firm.
    if (clientId <= 0 || m_sessions.firmOfClient(clientId) != m_who.firmId)
        return Refusal::of(refusal::BadRequest, "Клиент не принадлежит вашей организации");
    return std::nullopt;
}

Check Guard::sellerOf(const LotHead &lot)
{
    // A caller with no firm (id <= 0) can never match a lot's seller.
    if (!m_who.isFirmTrader() || m_who.firmId <= 0 || m_who.firmId != lot.sellerFirmId)
        return Refusal::of(refusal::WrongRole, "Корректировать заявку может только её продавец");
    if (m_sessions.firm(m_who.firmId).blocked)
        return Refusal::of(refusal::WrongRole, "Допуск вашей организации к торгам приостановлен");
    return std::nullopt;
}

bool Guard::firmBlocked()
{
    return m_sessions.firm(m_who.firmId).blocked;
}

bool Guard::audit(int sessionId, const QString &action, const QString &object, const QString &before,
                  const QString &after)
{
    AuditEntry e;
    // The entry is stamped with the exchange clock and the caller's login, role and address.
    e.atMs = m_clock.nowMs();
    e.sessionId = sessionId;
    e.actorLogin = m_who.login;
    e.actorRole = m_who.role;
    e.clientAddress = m_who.address;
    e.action = action;
    e.object = object;
    e.before = before;
    e.after = after;
    // Returns the append result, so a failed append makes the enclosing transaction fail, as the
    // deposit switches rely on.
    return AuditStore(m_sessions.database()).append(e);
}

} // namespace exchange
