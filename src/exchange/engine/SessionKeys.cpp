#include "SessionKeys.h"

#include "Principal.h"
#include "store/KeyStore.h"
#include "store/SecretKeys.h"

namespace exchange {

QString SessionKeys::issue(Database &db, qint64 traderId, qint64 firmId, int role, qint64 nowMs, qint64 idleMs,
                           const QString &peer)
{
    const QString key = SecretKeys::newKey();
    return KeyStore(db).insertSessionKey(SecretKeys::hashOf(key), traderId, firmId, role, nowMs, nowMs + idleMs, peer)
               ? key
               : QString();
}

bool SessionKeys::resolve(Database &db, const QString &key, qint64 nowMs, qint64 idleMs, Principal *who)
{
    if (key.trimmed().isEmpty())
        return false;
    KeyStore store(db);
    const QString hash = SecretKeys::hashOf(key);
    const auto owner = store.liveSessionKey(hash, nowMs);
    if (!owner)
        return false;
    who->traderId = owner->traderId;
    who->firmId = owner->firmId;
    who->role = owner->role;
    who->login = owner->login;
    who->dataVersion = owner->dataVersion;
    // Extending the idle time on every call would turn each read into a write, and with
    // thousands of terminals those writes queue for the database's writer. A key is
    // extended once a sixteenth of its idle time (at least a minute) has passed, so an
    // unused key lives at least 15/16 of that time.
    if (nowMs - owner->lastUseMs > qMax<qint64>(60000, idleMs / 16))
        store.touchSessionKey(hash, nowMs, nowMs + idleMs);
    return true;
}

void SessionKeys::revoke(Database &db, const QString &key)
{
    if (!key.trimmed().isEmpty())
        KeyStore(db).revokeSessionKey(SecretKeys::hashOf(key));
}

QString SessionKeys::issueOneTime(Database &db, qint64 nowMs, qint64 lifetimeMs, const QString &peer)
{
    const QString key = SecretKeys::newKey();
    KeyStore store(db);
    store.purgeOneTimeKeys(nowMs - 3600000);
    return store.insertOneTimeKey(SecretKeys::hashOf(key), nowMs, nowMs + lifetimeMs, peer) ? key : QString();
}

bool SessionKeys::consumeOneTime(Database &db, const QString &key, qint64 nowMs)
{
    return KeyStore(db).consumeOneTimeKey(SecretKeys::hashOf(key), nowMs);
}

} // namespace exchange
