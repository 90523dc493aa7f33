#pragma once
// What polls leave behind: a session key's idle-time refresh and a trader's activity mark
// in a session. Both are kept in memory and written together in one transaction by
// flush() (every kFlushMs from the server's timer, at shutdown, and before this instance
// reads the activity itself), so that no poll waits for the database's writer.

#include <QHash>
#include <QPair>
#include <QString>

#include <mutex>

namespace exchange {

class Database;

struct PendingKeyUse
{
    qint64 lastUseMs = 0;
    qint64 expiresMs = 0; // 0: no refresh waits to be written
};

class ActivityMarks
{
public:
    static constexpr qint64 kFlushMs = 2000;

    void keyUsed(const QString &keyHash, qint64 nowMs, qint64 expiresMs);
    // The refresh of a key this instance has not written yet.
    PendingKeyUse pendingKey(const QString &keyHash) const;
    void traderSeen(int sessionId, qint64 traderId, qint64 nowMs);

    // Writes every pending mark in one transaction; what could not be written is kept
    // for the next flush. Marks only move forward, so instances writing the same row in
    // any order leave the latest.
    bool flush(Database &db);
    int pending() const;

private:
    using SeenKey = QPair<int, qint64>;

    // A bound against a database away for long, not a working set; dropping a mark makes
    // a trader look idle sooner or refreshes a key later, never the other way.
    static constexpr int kMaxPending = 100000;

    mutable std::mutex m_lock;
    QHash<QString, PendingKeyUse> m_keys;
    QHash<SeenKey, qint64> m_seen;
    std::mutex m_flushing; // one flush at a time: a batch is written before the next one is taken
};

} // namespace exchange
