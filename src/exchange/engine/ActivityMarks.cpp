/*
 * Buffers poll marks in two hashes guarded by m_lock. flush() swaps the whole batch out under that
 * lock, writes it in one transaction without holding it, and on failure merges the batch back
 * through keyUsed() and traderSeen(). Because merging takes the maximum, a batch put back never
 * overwrites a later mark recorded during the write.
 */
#include "ActivityMarks.h"

#include "store/Database.h"
#include "store/KeyStore.h"
#include "store/TraderStore.h"

#include <QStringList>
#include <QVector>

#include <algorithm>

namespace exchange {

void ActivityMarks::keyUsed(const QString &keyHash, qint64 nowMs, qint64 expiresMs)
{
    std::lock_guard<std::mutex> guard(m_lock);
    PendingKeyUse &k = m_keys[keyHash];
    // qMax keeps both fields moving forward, whether the call is late or is a failed batch being
    // put back; e.g. pending 5000 and then a call with 4000 leaves 5000.
    k.lastUseMs = qMax(k.lastUseMs, nowMs);
    k.expiresMs = qMax(k.expiresMs, expiresMs);
    // Past kMaxPending, the entry at the hash's iteration start is dropped, whichever key that
    // happens to be.
    if (m_keys.size() > kMaxPending)
        m_keys.erase(m_keys.begin());
}

PendingKeyUse ActivityMarks::pendingKey(const QString &keyHash) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_keys.value(keyHash);
}

void ActivityMarks::traderSeen(int sessionId, qint64 traderId, qint64 nowMs)
{
    std::lock_guard<std::mutex> guard(m_lock);
    qint64 &at = m_seen[SeenKey(sessionId, traderId)];
    at = qMax(at, nowMs);
    if (m_seen.size() > kMaxPending)
        m_seen.erase(m_seen.begin());
}

int ActivityMarks::pending() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_keys.size() + m_seen.size();
}

bool ActivityMarks::flush(Database &db)
{
    // Held for the whole flush, so a second caller waits until this batch is written or put back
    // instead of writing a newer batch first.
    std::lock_guard<std::mutex> flushing(m_flushing);
    QHash<QString, PendingKeyUse> keys;
    QHash<SeenKey, qint64> seen;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Swapping empties the shared hashes at once, so polls keep recording while the
        // transaction runs without m_lock.
        keys.swap(m_keys);
        seen.swap(m_seen);
    }
    if (keys.isEmpty() && seen.isEmpty())
        return true;
    // In key order: two instances writing overlapping batches take the rows' locks in the
    // same order and do not deadlock.
    QStringList keyOrder = keys.keys();
    std::sort(keyOrder.begin(), keyOrder.end());
    QVector<SeenKey> seenOrder = QVector<SeenKey>::fromList(seen.keys());
    std::sort(seenOrder.begin(), seenOrder.end());
    // Any false from a store rolls back the whole transaction, so a batch is written entirely or
    // not at all.
    const bool written = db.transaction([&] {
        KeyStore k(db);
        for (const QString &hash : std::as_const(keyOrder)) {
            const PendingKeyUse &use = keys[hash];
            if (!k.touchSessionKey(hash, use.lastUseMs, use.expiresMs))
                return false;
        }
        TraderStore t(db);
        for (const SeenKey &mark : std::as_const(seenOrder))
            if (!t.markSeen(mark.first, mark.second, seen.value(mark)))
                return false;
        return true;
    });
    if (written)
        return true;
    // Back for the next try, beside whatever came meanwhile.
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        keyUsed(it.key(), it->lastUseMs, it->expiresMs);
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        traderSeen(it.key().first, it.key().second, it.value());
    return false;
}

} // namespace exchange
