/*
 * Gives the traders registered in a session a page at a time, counts recently active traders per
 * session, and moves a trader's last-activity time forward. All three work on session_traders,
 * whose last_activity_ms registerTrader in SessionStore also refreshes.
 */
#include "TraderStore.h"

#include "Database.h"

namespace exchange {

std::optional<RegisteredPage> TraderStore::registered(int sessionId, int first, int count)
{
    // The total counts every registration of the session, whichever page is asked for.
    const SqlResult total =
        m_db.exec(QStringLiteral("SELECT COUNT(*) FROM session_traders WHERE session_id = ?"), {sessionId});
    // `first` is 1-based: with first 21 and count 20 the OFFSET is 20 and the page holds rows 21
    // to 40. The trader id breaks ties between equal names, which keeps the order stable across
    // pages.
    const SqlResult q = m_db.exec(
        QStringLiteral("SELECT t.id, t.login, f.name_sh, t.full_name, s.registered_ms, s.last_activity_ms "
                       "FROM session_traders s JOIN traders t ON t.id = s.trader_id JOIN firms f ON f.id = t.firm_id "
                       "WHERE s.session_id = ? ORDER BY f.name_sh, t.full_name, t.id LIMIT ? OFFSET ?"),
        {sessionId, count, first - 1});
    if (!total.ok || !q.ok)
        return std::nullopt;
    RegisteredPage page;
    page.total = total.scalar().toInt();
    for (const QVariantList &v : q.rows)
        page.rows << RegisteredTrader{v.at(0).toLongLong(), v.at(1).toString(),   v.at(2).toString(),
                                      v.at(3).toString(),   v.at(4).toLongLong(), v.at(5).toLongLong()};
    return page;
}

std::optional<QVector<QPair<int, int>>> TraderStore::seenSince(qint64 sinceMs)
{
    // Sessions where nobody was active at or after sinceMs are absent rather than counted as 0.
    const SqlResult q = m_db.exec(QStringLiteral("SELECT session_id, COUNT(*) FROM session_traders "
                                                 "WHERE last_activity_ms >= ? GROUP BY session_id ORDER BY session_id"),
                                  {sinceMs});
    if (!q.ok)
        return std::nullopt;
    QVector<QPair<int, int>> out;
    for (const QVariantList &v : q.rows)
        out.append({v.at(0).toInt(), v.at(1).toInt()});
    return out;
}

bool TraderStore::markSeen(int sessionId, qint64 traderId, qint64 atMs)
{
    // The `<` guard only moves the time forward, so a late call with an older time leaves a newer
    // one in place. A trader not registered in the session changes nothing, and the result is
    // still true.
    return m_db
        .exec(QStringLiteral("UPDATE session_traders SET last_activity_ms = ? WHERE session_id = ? AND trader_id = ? "
                             "AND last_activity_ms < ?"),
              {atMs, sessionId, traderId, atMs})
        .ok;
}

} // namespace exchange
