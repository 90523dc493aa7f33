#pragma once
// Session keys and one-time keys, stored only as hashes.

#include <QString>

#include <optional>

namespace exchange {

class Database;
class SqlResult;

struct KeyOwner
{
    qint64 traderId = 0;
    qint64 firmId = 0;
    int role = 0;
    QString login;
    qint64 lastUseMs = 0;
    qint64 expiresMs = 0;
    qint64 dataVersion = 0; // LotListQuery::dataVersion, read with the key: one round trip less
};

class KeyStore
{
public:
    enum class OneTimeState { Unknown, Used, Unused };

    explicit KeyStore(Database &db) : m_db(db) {}

    bool insertSessionKey(const QString &hash, qint64 traderId, qint64 firmId, int role, qint64 nowMs,
                          qint64 expiresMs, const QString &peer);
    // The owner of a key not revoked, of a trader not blocked; whether it expired is the
    // caller's to tell (a refresh may still wait to be written: SessionKeys::admit).
    std::optional<KeyOwner> sessionKey(const QString &hash);
    // Moves the key's last use and expiry forward (never back: instances may write late).
    bool touchSessionKey(const QString &hash, qint64 nowMs, qint64 expiresMs);
    void revokeSessionKey(const QString &hash);

    // The columns a KeyOwner is read from (session_keys k joined with traders t), for
    // statements that check a key beside reading something else, and the owner they give
    // from column `at` of the first row on (dataVersion left out).
    static constexpr const char *kOwnerColumns = "k.trader_id, k.firm_id, k.role, t.login, k.last_use_ms, k.expires_ms";
    static KeyOwner keyOwnerOf(const SqlResult &q, int at = 0);

    bool insertOneTimeKey(const QString &hash, qint64 nowMs, qint64 expiresMs, const QString &peer);
    void purgeOneTimeKeys(qint64 expiredBeforeMs);
    // One statement: of two concurrent logins with the same key only one can win.
    bool consumeOneTimeKey(const QString &hash, qint64 nowMs);
    OneTimeState oneTimeKeyState(const QString &hash);

private:
    Database &m_db;
};

} // namespace exchange
