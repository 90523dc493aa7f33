#include "SessionKeys.h"

#include "ActivityMarks.h"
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

bool SessionKeys::resolve(Database &db, const QString &key, qint64 nowMs, qint64 idleMs, Principal *who,
                          ActivityMarks *marks)
{
    if (key.trimmed().isEmpty())
        return false;
    const QString hash = SecretKeys::hashOf(key);
    const auto owner = KeyStore(db).sessionKey(hash);
    if (!owner || !admit(db, *owner, hash, nowMs, idleMs, who, marks))
        return false;
    who->dataVersion = owner->dataVersion;
    return true;
}

qint64 SessionKeys::refreshAfterMs(qint64 idleMs)
{
    return qMin(qMax<qint64>(60000, idleMs / 16), idleMs / 4);
}

bool SessionKeys::admit(Database &db, const KeyOwner &owner, const QString &keyHash, qint64 nowMs, qint64 idleMs,
                        Principal *who, ActivityMarks *marks)
{
    const PendingKeyUse pending = marks ? marks->pendingKey(keyHash) : PendingKeyUse{};
    if (qMax(owner.expiresMs, pending.expiresMs) <= nowMs)
        return false;
    who->traderId = owner.traderId;
    who->firmId = owner.firmId;
    who->role = owner.role;
    who->login = owner.login;
    // Extending the idle time on every call would turn each read into a write, and with
    // thousands of terminals those writes queue for the database's writer. A key is
    // extended once refreshAfterMs has passed, and the extension waits in `marks` for
    // the next batch (ActivityMarks::kFlushMs), so an unused key lives at least its idle
    // time less both.
    if (nowMs - qMax(owner.lastUseMs, pending.lastUseMs) > refreshAfterMs(idleMs)) {
        // A key left unused nearly its whole idle time is pushed at once: the other
        // instances must not find it expired before the batch is written.
        if (marks && owner.expiresMs - nowMs > kWriteAtOnceMs)
            marks->keyUsed(keyHash, nowMs, nowMs + idleMs);
        else
            KeyStore(db).touchSessionKey(keyHash, nowMs, nowMs + idleMs);
    }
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
