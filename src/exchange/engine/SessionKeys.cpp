#include "SessionKeys.h"

#include "Principal.h"
#include "store/Database.h"
#include "store/SecretKeys.h"


namespace exchange {

QString SessionKeys::issue(Database &db, qint64 traderId, qint64 firmId, int role, qint64 nowMs, qint64 idleMs,
                           const QString &peer)
{
    const QString key = SecretKeys::newKey();
    const SqlResult r = db.exec(
        QStringLiteral("INSERT INTO session_keys (key_hash, trader_id, firm_id, role, created_ms, last_use_ms, "
                       "expires_ms, peer) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {SecretKeys::hashOf(key), traderId, firmId, role, nowMs, nowMs, nowMs + idleMs, peer});
    return r.ok ? key : QString();
}

bool SessionKeys::resolve(Database &db, const QString &key, qint64 nowMs, qint64 idleMs, Principal *who)
{
    if (key.trimmed().isEmpty())
        return false;
    const QString hash = SecretKeys::hashOf(key);
    const SqlResult r = db.exec(
        QStringLiteral("SELECT k.trader_id, k.firm_id, k.role, t.login, k.last_use_ms FROM session_keys k "
                       "JOIN traders t ON t.id = k.trader_id "
                       "WHERE k.key_hash = ? AND k.revoked = 0 AND k.expires_ms > ? AND t.is_blocked = 0"),
        {hash, nowMs});
    if (!r.ok || r.isEmpty())
        return false;
    who->traderId = r.value(0, 0).toInt();
    who->firmId = r.value(0, 1).toInt();
    who->role = r.value(0, 2).toInt();
    who->login = r.value(0, 3).toString();
    // Extending the idle time on every call would turn each read into a write; once a
    // minute is enough.
    if (nowMs - r.value(0, 4).toLongLong() > 60000)
        db.exec(QStringLiteral("UPDATE session_keys SET last_use_ms = ?, expires_ms = ? WHERE key_hash = ?"),
                {nowMs, nowMs + idleMs, hash});
    return true;
}

void SessionKeys::revoke(Database &db, const QString &key)
{
    if (!key.trimmed().isEmpty())
        db.exec(QStringLiteral("UPDATE session_keys SET revoked = 1 WHERE key_hash = ?"), {SecretKeys::hashOf(key)});
}

QString SessionKeys::issueOneTime(Database &db, qint64 nowMs, qint64 lifetimeMs, const QString &peer)
{
    const QString key = SecretKeys::newKey();
    db.exec(QStringLiteral("DELETE FROM one_time_keys WHERE expires_ms < ?"), {nowMs - 3600000});
    const SqlResult r =
        db.exec(QStringLiteral("INSERT INTO one_time_keys (key_hash, created_ms, expires_ms, peer) VALUES (?, ?, ?, ?)"),
                {SecretKeys::hashOf(key), nowMs, nowMs + lifetimeMs, peer});
    return r.ok ? key : QString();
}

bool SessionKeys::consumeOneTime(Database &db, const QString &key, qint64 nowMs)
{
    // One statement: of two concurrent logins with the same key only one can win.
    const SqlResult r = db.exec(QStringLiteral("UPDATE one_time_keys SET used_ms = ? "
                                               "WHERE key_hash = ? AND used_ms IS NULL AND expires_ms > ?"),
                                {nowMs, SecretKeys::hashOf(key), nowMs});
    return r.ok && r.rowsAffected == 1;
}

} // namespace exchange
