#pragma once
// Session keys and one-time keys, stored only as hashes.

#include <QString>

#include <optional>

namespace exchange {

class Database;

struct KeyOwner
{
    qint64 traderId = 0;
    qint64 firmId = 0;
    int role = 0;
    QString login;
    qint64 lastUseMs = 0;
    qint64 dataVersion = 0; // LotListQuery::dataVersion, read with the key: one round trip less
};

class KeyStore
{
public:
    enum class OneTimeState { Unknown, Used, Unused };

    explicit KeyStore(Database &db) : m_db(db) {}

    bool insertSessionKey(const QString &hash, qint64 traderId, qint64 firmId, int role, qint64 nowMs,
                          qint64 expiresMs, const QString &peer);
    // The owner of a key that is neither revoked nor expired, of a trader not blocked.
    std::optional<KeyOwner> liveSessionKey(const QString &hash, qint64 nowMs);
    void touchSessionKey(const QString &hash, qint64 nowMs, qint64 expiresMs);
    void revokeSessionKey(const QString &hash);

    bool insertOneTimeKey(const QString &hash, qint64 nowMs, qint64 expiresMs, const QString &peer);
    void purgeOneTimeKeys(qint64 expiredBeforeMs);
    // One statement: of two concurrent logins with the same key only one can win.
    bool consumeOneTimeKey(const QString &hash, qint64 nowMs);
    OneTimeState oneTimeKeyState(const QString &hash);

private:
    Database &m_db;
};

} // namespace exchange
