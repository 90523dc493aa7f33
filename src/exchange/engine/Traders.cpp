#include "Traders.h"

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

void Traders::seen(Guard &g, const SessionRef &ref)
{
    if (ref.session <= 0 || g.who().traderId <= 0)
        return;
    // Losing one mark only makes a trader look idle a little earlier.
    TraderStore(g.sessions().database()).touch(ref.session, g.who().traderId, m_clock.nowMs(), 60000);
}

} // namespace exchange
