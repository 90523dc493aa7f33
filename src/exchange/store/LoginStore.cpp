/*
 * Backs the login flow with single statements on traders, login attempts and per-key throttle
 * rows. A throttle row holds the failure count and the lock end for one key. throttle reads it
 * without a lock, lockThrottle creates the row and locks it so that concurrent failures of one key
 * are counted in turn, setThrottle writes new counts, and clearThrottle drops the row. The
 * certificate methods find traders by fingerprint, or by issuer and serial, and bind or unbind the
 * four certificate columns.
 */
#include "LoginStore.h"

#include "Database.h"

namespace exchange {

void LoginStore::recordAttempt(const QString &login, const QString &peer, qint64 nowMs, bool success,
                               const QString &reason)
{
    // Every attempt is stored, successful or not, with success as 1 or 0 and the caller's reason.
    m_db.exec(QStringLiteral("INSERT INTO login_attempts (login, peer, at_ms, success, reason) VALUES (?, ?, ?, ?, ?)"),
              {login, peer, nowMs, success ? 1 : 0, reason});
}

LoginThrottle LoginStore::throttle(const QString &key)
{
    const SqlResult t = m_db.exec(
        QStringLiteral("SELECT failures, locked_until_ms FROM login_throttle WHERE throttle_key = ?"), {key});
    // An empty result gives a zero throttle: no failures and no lock.
    if (t.isEmpty())
        return {};
    return {t.value(0, 0).toInt(), t.value(0, 1).toLongLong()};
}

LoginThrottle LoginStore::lockThrottle(const QString &key, qint64 nowMs)
{
    // The row is made first so the locking select below always finds a row to lock; an existing
    // row is left as it is.
    m_db.exec(QStringLiteral("INSERT INTO login_throttle (throttle_key, failures, window_start_ms, locked_until_ms) "
                             "VALUES (?, 0, ?, 0) ON CONFLICT (throttle_key) DO NOTHING"),
              {key, nowMs});
    // lockRows adds the driver's row-locking clause for alias t; the lock lasts only within the
    // caller's transaction.
    const SqlResult t = m_db.exec(QStringLiteral("SELECT failures, locked_until_ms FROM login_throttle t "
                                                 "WHERE throttle_key = ?")
                                      + SqlDialect::lockRows(m_db.driver(), QStringLiteral("t")),
                                  {key});
    if (t.isEmpty())
        return {};
    return {t.value(0, 0).toInt(), t.value(0, 1).toLongLong()};
}

void LoginStore::setThrottle(const QString &key, int failures, qint64 nowMs, qint64 lockedUntilMs)
{
    // On conflict only failures and locked_until_ms change, so window_start_ms keeps the time the
    // row was first made.
    m_db.exec(QStringLiteral("INSERT INTO login_throttle (throttle_key, failures, window_start_ms, locked_until_ms) "
                             "VALUES (?, ?, ?, ?) ON CONFLICT (throttle_key) DO UPDATE SET failures = ?, "
                             "locked_until_ms = ?"),
              {key, failures, nowMs, lockedUntilMs, failures, lockedUntilMs});
}

void LoginStore::clearThrottle(const QString &key)
{
    m_db.exec(QStringLiteral("DELETE FROM login_throttle WHERE throttle_key = ?"), {key});
}

std::optional<TraderLogin> LoginStore::traderByLogin(const QString &login)
{
    const SqlResult q = m_db.exec(QStringLiteral("SELECT id, firm_id, role, password_verifier, is_blocked, login "
                                                 "FROM traders WHERE login = ?"),
                                  {login});
    // A failed read and an unknown login both give nullopt, so the caller cannot tell them apart.
    if (!q.ok || q.isEmpty())
        return std::nullopt;
    const QVariantList &r = q.rows.constFirst();
    return TraderLogin{r.value(0).toLongLong(), r.value(1).toLongLong(), r.value(2).toInt(), r.value(3).toByteArray(),
                       r.value(4).toInt() != 0, r.value(5).toString()};
}

std::optional<QVector<TraderLogin>> LoginStore::tradersByCertificate(const QString &fingerprint, const QString &issuer,
                                                                     const QString &serial)
{
    // The verifier is not selected here, so each returned TraderLogin carries an empty one.
    const SqlResult q = m_db.exec(QStringLiteral("SELECT id, firm_id, role, is_blocked, login FROM traders "
                                                 "WHERE cert_sha256 = ? OR (cert_issuer = ? AND cert_serial = ?) "
                                                 "ORDER BY id"),
                                  {fingerprint, issuer, serial});
    if (!q.ok)
        return std::nullopt;
    QVector<TraderLogin> all;
    for (const QVariantList &r : q.rows)
        all.append({r.value(0).toLongLong(), r.value(1).toLongLong(), r.value(2).toInt(), {}, r.value(3).toInt() != 0,
                    r.value(4).toString()});
    return all;
}

std::optional<QPair<QString, QString>> LoginStore::certificateHolder(const QString &login, QString *error)
{
    const SqlResult r = m_db.exec(QStringLiteral("SELECT t.full_name, f.name_sh FROM traders t "
                                                 "JOIN firms f ON f.id = t.firm_id WHERE t.login = ?"),
                                  {login});
    // error is written only on a storage failure and only when a pointer is given; an unknown
    // login leaves it untouched.
    if (!r.ok && error)
        *error = r.error;
    if (!r.ok || r.isEmpty())
        return std::nullopt;
    return qMakePair(r.value(0, 0).toString(), r.value(0, 1).toString());
}

std::optional<QString> LoginStore::otherHolder(const QString &login, const QString &fingerprint, const QString &issuer,
                                               const QString &serial)
{
    // login <> ? leaves out the trader himself, so binding his own certificate again finds no
    // other holder.
    const SqlResult other = m_db.exec(QStringLiteral("SELECT login FROM traders WHERE login <> ? AND (cert_sha256 = ? "
                                                     "OR (cert_issuer = ? AND cert_serial = ?))"),
                                      {login, fingerprint, issuer, serial});
    if (!other.ok)
        return std::nullopt;
    // An empty string means no other trader holds the certificate.
    return other.isEmpty() ? QString() : other.scalar().toString();
}

std::optional<bool> LoginStore::hasCertificate(const QString &login)
{
    const SqlResult q = m_db.exec(QStringLiteral("SELECT cert_sha256 FROM traders WHERE login = ?"), {login});
    if (!q.ok || q.isEmpty())
        return std::nullopt;
    // A NULL fingerprint means no certificate is bound.
    return !q.rows.constFirst().value(0).isNull();
}

int LoginStore::bindCertificate(const QString &login, const QString &fingerprint, const QString &subject,
                                const QString &issuer, const QString &serial)
{
    // An empty value unbinds: NULL keeps the unique indexes free.
    const auto value = [](const QString &text) { return text.isEmpty() ? QVariant() : QVariant(text); };
    const SqlResult r = m_db.exec(QStringLiteral("UPDATE traders SET cert_sha256 = ?, cert_subject = ?, "
                                                 "cert_issuer = ?, cert_serial = ? WHERE login = ?"),
                                  {value(fingerprint), value(subject), value(issuer), value(serial), login});
    // 0 rows changed means there is no such login.
    return r.ok ? r.rowsAffected : -1;
}

} // namespace exchange
