#pragma once
// What logging in reads and writes besides keys: traders by login or certificate,
// the hold on repeated failures, and the record of every attempt.

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>

#include <optional>

namespace exchange {

class Database;

struct TraderLogin
{
    qint64 id = 0;
    qint64 firmId = 0;
    int role = 0;
    QByteArray verifier;
    bool blocked = false;
    QString login;
};

struct LoginThrottle
{
    int failures = 0;
    qint64 lockedUntilMs = 0;
};

class LoginStore
{
public:
    explicit LoginStore(Database &db) : m_db(db) {}

    void recordAttempt(const QString &login, const QString &peer, qint64 nowMs, bool success, const QString &reason);
    LoginThrottle throttle(const QString &key);
    // The throttle row of `key` (made when missing), locked until the transaction ends.
    LoginThrottle lockThrottle(const QString &key, qint64 nowMs);
    void setThrottle(const QString &key, int failures, qint64 nowMs, qint64 lockedUntilMs);
    void clearThrottle(const QString &key);
    std::optional<TraderLogin> traderByLogin(const QString &login);
    // Traders bound to a certificate by its fingerprint or its issuer and serial;
    // nullopt on a storage error.
    std::optional<QVector<TraderLogin>> tradersByCertificate(const QString &fingerprint, const QString &issuer,
                                                             const QString &serial);

    // A trader's full name and firm short name for a certificate; nullopt when there is
    // no such login, `error` set on a storage error.
    std::optional<QPair<QString, QString>> certificateHolder(const QString &login, QString *error);
    // Another trader the certificate is bound to (empty: none); nullopt on a storage error.
    std::optional<QString> otherHolder(const QString &login, const QString &fingerprint, const QString &issuer,
                                       const QString &serial);
    // Whether the trader has a certificate bound; nullopt when there is no such login or
    // on a storage error.
    std::optional<bool> hasCertificate(const QString &login);
    // Binds (or with empty values unbinds) a certificate; the rows changed, -1 on an error.
    int bindCertificate(const QString &login, const QString &fingerprint, const QString &subject,
                        const QString &issuer, const QString &serial);

private:
    Database &m_db;
};

} // namespace exchange
