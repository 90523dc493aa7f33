#pragma once
// Leases on scheduled work: of several server instances on one database only the
// holder of a job's unexpired lease runs it.

#include <QString>

namespace exchange {

class Database;

class JobLeaseStore
{
public:
    explicit JobLeaseStore(Database &db) : m_db(db) {}

    // Takes the lease of `job` until `untilMs` when it is free, expired by `nowMs` or
    // already `holder`'s (which renews it); false when another holder keeps it, or on a
    // storage error.
    bool acquire(const QString &job, const QString &holder, qint64 nowMs, qint64 untilMs);
    // Gives a held lease up at once.
    bool release(const QString &job, const QString &holder);

private:
    Database &m_db;
};

} // namespace exchange
