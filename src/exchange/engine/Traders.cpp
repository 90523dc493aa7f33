#include "Traders.h"

#include "ActivityMarks.h"
#include "Clock.h"
#include "TradeLimits.h"

#include <QtGlobal>

namespace exchange {

Check Traders::staff(const Guard &g) const
{
    if (g.who().isStaff())
        return std::nullopt;
    return Refusal::of(refusal::WrongRole, "Список трейдеров доступен только маклеру");
}

Outcome<RegisteredPage> Traders::list(Guard &g, const SessionRef &ref, int first, int count)
{
    if (auto no = staff(g))
        return *no;
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    const auto page = TraderStore(g.sessions().database())
                          .registered(s->id, qMax(1, first), qBound(1, count, limits::kListPage));
    if (!page)
        return Refusal::of(refusal::Storage, "Не удалось прочитать список трейдеров");
    return *page;
}

Outcome<QVector<TraderActivity>> Traders::activity(Guard &g, const SessionRef &ref)
{
    if (auto no = staff(g))
        return *no;
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    // This instance's own marks first, so that a poll is seen at once here; other
    // instances' come within their flush (ActivityMarks::kFlushMs), far inside kActiveMs.
    m_marks.flush(g.sessions().database());
    QVector<TraderActivity> all;
    const qint64 now = m_clock.nowMs();
    // Every registered trader: a session has a few hundred at most.
    for (int first = 1;; first += limits::kListPage) {
        const auto page = TraderStore(g.sessions().database()).registered(s->id, first, limits::kListPage);
        if (!page)
            return Refusal::of(refusal::Storage, "Не удалось прочитать активность трейдеров");
        for (const RegisteredTrader &t : page->rows)
            all << TraderActivity{t.traderId, now - t.lastActivityMs <= kActiveMs, t.lastActivityMs};
        if (page->rows.size() < limits::kListPage || first + limits::kListPage > page->total)
            break;
    }
    return all;
}

void Traders::seen(const Principal &who, const SessionRef &ref)
{
    if (ref.session <= 0 || who.traderId <= 0)
        return;
    const qint64 now = m_clock.nowMs();
    const QPair<int, qint64> mark(ref.session, who.traderId);
    {
        std::lock_guard<std::mutex> guard(m_seenLock);
        const auto it = m_seen.constFind(mark);
        // A mark at most kSeenMs old (plus a flush) is well inside kActiveMs.
        if (it != m_seen.constEnd() && *it >= now - kSeenMs && *it <= now)
            return;
        if (m_seen.size() >= 4096) // a bound, not a working set: traders × open sessions
            m_seen.clear();
        m_seen.insert(mark, now);
    }
    m_marks.traderSeen(ref.session, who.traderId, now);
}

} // namespace exchange
