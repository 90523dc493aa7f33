#include "JobLeaseStore.h"

#include "Database.h"

namespace exchange {

bool JobLeaseStore::acquire(const QString &job, const QString &holder, qint64 nowMs, qint64 untilMs)
{
    // One statement decides: the conflict update applies only to a lease that is ours
    // or has run out, so two instances never both see their name come back.
    const SqlResult q = m_db.exec(
        QStringLiteral("INSERT INTO job_leases (name, holder, expires_ms) VALUES (?, ?, ?) "
                       "ON CONFLICT (name) DO UPDATE SET holder = excluded.holder, expires_ms = excluded.expires_ms "
                       "WHERE job_leases.holder = excluded.holder OR job_leases.expires_ms <= ? RETURNING holder"),
        {job, holder, untilMs, nowMs});
    return q.ok && !q.isEmpty() && q.scalar().toString() == holder;
}

bool JobLeaseStore::release(const QString &job, const QString &holder)
{
    return m_db.exec(QStringLiteral("DELETE FROM job_leases WHERE name = ? AND holder = ?"), {job, holder}).ok;
}

} // namespace exchange
