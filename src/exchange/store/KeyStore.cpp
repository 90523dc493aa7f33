/*
 * Stores and checks keys by their hashes. Session keys are inserted, looked up together with their
 * trader, moved forward on use and revoked. One-time keys are inserted, purged after expiry and
 * consumed by a single conditional update. A lookup reads the owner columns and the summed data
 * version in one row.
 */
#include "KeyStore.h"

#include "Database.h"

namespace exchange {

bool KeyStore::insertSessionKey(const QString &hash, qint64 traderId, qint64 firmId, int role, qint64 nowMs,
                                qint64 expiresMs, const QString &peer)
{
    // last_use_ms starts out equal to created_ms.
    return m_db
        .exec(QStringLiteral("INSERT INTO session_keys (key_hash, trader_id, firm_id, role, created_ms, last_use_ms, "
                             "expires_ms, peer) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
              {hash, traderId, firmId, role, nowMs, nowMs, expiresMs, peer})
        .ok;
}

std::optional<KeyOwner> KeyStore::sessionKey(const QString &hash)
{
    // The six owner columns fill indices 0 to 5, so the data version sum lands in column 6.
    const SqlResult r = m_db.exec(
        QStringLiteral("SELECT %1, (SELECT SUM(n) FROM data_versions) FROM session_keys k "
                       "JOIN traders t ON t.id = k.trader_id "
                       "WHERE k.key_hash = ? AND k.revoked = 0 AND t.is_blocked = 0")
            .arg(QLatin1String(kOwnerColumns)),
        {hash});
    if (!r.ok || r.isEmpty())
        return std::nullopt;
    KeyOwner owner = keyOwnerOf(r);
    owner.dataVersion = r.value(0, 6).toLongLong();
    return owner;
}

KeyOwner KeyStore::keyOwnerOf(const SqlResult &q, int at)
{
    // The result must hold at least one row; only the first row is read, from column at onward, in
    // kOwnerColumns order.
    const QVariantList &row = q.rows.constFirst();
    return KeyOwner{row.value(at).toLongLong(),     row.value(at + 1).toLongLong(), row.value(at + 2).toInt(),
                    row.value(at + 3).toString(),   row.value(at + 4).toLongLong(), row.value(at + 5).toLongLong()};
}

bool KeyStore::touchSessionKey(const QString &hash, qint64 nowMs, qint64 expiresMs)
{
    // The expiry condition turns the update into a no-op when the stored expiry is already at or
    // past the new one.
    return m_db
        .exec(QStringLiteral("UPDATE session_keys SET last_use_ms = ?, expires_ms = ? "
                             "WHERE key_hash = ? AND expires_ms < ?"),
              {nowMs, expiresMs, hash, expiresMs})
        .ok;
}

void KeyStore::revokeSessionKey(const QString &hash)
{
    m_db.exec(QStringLiteral("UPDATE session_keys SET revoked = 1 WHERE key_hash = ?"), {hash});
}

bool KeyStore::insertOneTimeKey(const QString &hash, qint64 nowMs, qint64 expiresMs, const QString &peer)
{
    return m_db
        .exec(QStringLiteral("INSERT INTO one_time_keys (key_hash, created_ms, expires_ms, peer) VALUES (?, ?, ?, ?)"),
              {hash, nowMs, expiresMs, peer})
        .ok;
}

void KeyStore::purgeOneTimeKeys(qint64 expiredBeforeMs)
{
    // The comparison is strict, so a key that expires exactly at expiredBeforeMs is kept.
    m_db.exec(QStringLiteral("DELETE FROM one_time_keys WHERE expires_ms < ?"), {expiredBeforeMs});
}

bool KeyStore::consumeOneTimeKey(const QString &hash, qint64 nowMs)
{
    // Only an unused, unexpired key matches, and the update itself sets used_ms, so a second call
    // with the same hash changes no row.
    const SqlResult r = m_db.exec(QStringLiteral("UPDATE one_time_keys SET used_ms = ? "
                                                 "WHERE key_hash = ? AND used_ms IS NULL AND expires_ms > ?"),
                                  {nowMs, hash, nowMs});
    // Exactly one changed row means this call consumed the key.
    return r.ok && r.rowsAffected == 1;
}

KeyStore::OneTimeState KeyStore::oneTimeKeyState(const QString &hash)
{
    const SqlResult k = m_db.exec(QStringLiteral("SELECT used_ms FROM one_time_keys WHERE key_hash = ?"), {hash});
    if (k.isEmpty())
        return OneTimeState::Unknown;
    // A NULL used_ms means the key exists and was never consumed; an empty result means the hash
    // is unknown.
    return k.value(0, 0).isNull() ? OneTimeState::Unused : OneTimeState::Used;
}

} // namespace exchange
