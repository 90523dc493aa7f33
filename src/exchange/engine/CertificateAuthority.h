#pragma once
// The exchange's own certificate authority for signature login: a key and a
// self-signed certificate kept as two PEM files in a folder, and user certificates
// issued by it, handed out as PKCS#12 files (the key encrypted with a password, the
// certificate and the CA's in the clear) for the terminal's key folder. Binding a
// certificate to a trader is what lets it log in.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>

namespace exchange {

class Database;
struct CertificateFacts;

class CertificateAuthority
{
public:
    static QString certificateFileName() { return QStringLiteral("ca.cert.pem"); }
    static QString keyFileName() { return QStringLiteral("ca.key.pem"); }

    CertificateAuthority();
    ~CertificateAuthority();
    CertificateAuthority(CertificateAuthority &&) noexcept;
    CertificateAuthority &operator=(CertificateAuthority &&) noexcept;

    bool isNull() const;

    // A new authority in memory.
    bool create(const QString &commonName, const QDateTime &notBefore, const QDateTime &notAfter, QString *error);
    // Writes the key (owner-only permissions) and the certificate into `dir`, which is
    // created when missing; an authority already there is never overwritten.
    bool save(const QString &dir, QString *error) const;
    bool load(const QString &dir, QString *error);
    static bool existsIn(const QString &dir);

    QByteArray certificatePem() const;

    struct Holder
    {
        QString commonName;
        QString organization;
        QString userId; // the trader's login
    };
    struct Issued
    {
        QByteArray certificateDer;
        QByteArray pkcs12;
    };
    // A new key and a certificate for it signed by this authority.
    bool issue(const Holder &holder, const QDateTime &notBefore, const QDateTime &notAfter, const QString &password,
               Issued *issued, QString *error) const;
    // Whether the certificate carries this authority's signature.
    bool hasIssued(const QByteArray &certificateDer) const;

    // The certificate and the private key (PEM, unencrypted) of a PKCS#12 file.
    static bool readPkcs12(const QByteArray &pkcs12, const QString &password, QByteArray *certificateDer,
                           QByteArray *keyPem, QString *error);

    // What a user certificate says of the trader: full name (login when none) and firm.
    static bool holderOf(Database &db, const QString &login, Holder *holder, QString *error);
    // Binds the certificate to the trader (by SHA-256, issuer and serial); refused when
    // another trader has it. Without `facts` the trader's binding is removed. `hadOne`
    // (may be null) tells whether a certificate was bound before.
    static bool bind(Database &db, const QString &login, const CertificateFacts *facts, QString *error,
                     bool *hadOne = nullptr);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace exchange
