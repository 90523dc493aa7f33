#pragma once
// Logging in: password login with slowed-down repeats, and signature login (a CMS
// signature over a one-time key by a certificate bound to a trader). Either opens a
// session key for the trader. A wrong login and a wrong password look alike; a refused
// signature login says why.

#include "LoginSignature.h"

#include <QString>

#include <optional>

namespace exchange {

class Clock;
class Database;

struct LoginOutcome
{
    bool ok = false;
    // A session that was opened.
    qint64 traderId = 0;
    qint64 firmId = 0;
    int role = 0;
    QString login;
    QString sessionKey;
    std::optional<LoginSignature::Result> signature;
    // A refusal: the text the terminal shows, the reason the log keeps, and whether
    // the request itself was malformed.
    QString text;
    QString reason;
    bool clientFault = false;
};

class Logins
{
public:
    // Failures in a row before attempts are held back, and the longest hold.
    static constexpr int kFreeFailures = 3;
    static constexpr qint64 kMaxHoldMs = 300000;

    Logins(const Clock &clock, const LoginSignature &signature, qint64 sessionIdleMs, int signingWindowSeconds)
        : m_clock(clock), m_signature(signature), m_idleMs(sessionIdleMs), m_windowSeconds(signingWindowSeconds)
    {
    }

    LoginOutcome byPassword(Database &db, const QString &login, const QString &md5Digest, const QString &peer) const;
    LoginOutcome bySignature(Database &db, const QString &tempKey, const QString &signature,
                             const QString &peer) const;

    static QString wrongCredentialsText() { return QStringLiteral("Неверное имя пользователя или пароль"); }
    // Hold time after `failures` failures in a row: none for the first few, then doubling.
    static qint64 holdMs(int failures);

private:
    LoginOutcome open(Database &db, qint64 traderId, qint64 firmId, int role, const QString &login,
                      const QString &peer) const;

    const Clock &m_clock;
    const LoginSignature &m_signature;
    qint64 m_idleMs;
    int m_windowSeconds;
};

} // namespace exchange
