#pragma once
// Session keys and one-time keys (store/SecretKeys: random, stored only as hashes):
// issuing, resolving, expiry and single use.

#include <QString>

namespace exchange {

class ActivityMarks;
class Database;
struct KeyOwner;
struct Principal;

class SessionKeys
{
public:
    // A new session key for the trader; empty when it could not be stored.
    static QString issue(Database &db, qint64 traderId, qint64 firmId, int role, qint64 nowMs, qint64 idleMs,
                         const QString &peer);
    // Resolves a live key and extends its idle time; false for unknown, revoked or expired keys.
    // With `marks` the extension is noted there and written beside the request (see admit).
    static bool resolve(Database &db, const QString &key, qint64 nowMs, qint64 idleMs, Principal *who,
                        ActivityMarks *marks = nullptr);
    // The key row read (by hash, not revoked, trader not blocked) admits its caller: false
    // when it expired. A refresh this instance noted but did not write yet counts.
    static bool admit(Database &db, const KeyOwner &owner, const QString &keyHash, qint64 nowMs, qint64 idleMs,
                      Principal *who, ActivityMarks *marks);
    // How long after its last refresh a key is refreshed again: a sixteenth of the idle
    // time, at least a minute, at most a quarter of it.
    static qint64 refreshAfterMs(qint64 idleMs);
    // A push due on a key stored to expire sooner than this is written with the request.
    static constexpr qint64 kWriteAtOnceMs = 60000;
    static void revoke(Database &db, const QString &key);

    // One-time keys for signature login: single use, short-lived.
    static QString issueOneTime(Database &db, qint64 nowMs, qint64 lifetimeMs, const QString &peer);
    // Marks the key used; false when unknown, expired or already used.
    static bool consumeOneTime(Database &db, const QString &key, qint64 nowMs);
};

} // namespace exchange
