#pragma once
// Keys and certificates made at test time (never kept in the repository): a test CA
// that issues user certificates, PKCS#12 containers, detached CMS signatures as the
// peers make them, and the checks tests apply to signatures.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

struct TestCertSpec
{
    enum KeyType { Ec, Rsa };
    // Attribute (short name such as "CN", or a dotted OID) and value.
    QList<QPair<QByteArray, QString>> subject = {{"CN", QStringLiteral("Test User")}};
    // Extra extensions: dotted OID and DER value.
    QList<QPair<QByteArray, QByteArray>> extensions;
    KeyType key = Ec;
    QByteArray digest = "SHA256"; // of the CA's signature on the certificate
    QByteArray serialHex;         // empty: random
    QDateTime notBefore;          // invalid: a day ago
    QDateTime notAfter;           // invalid: a year on
};

struct TestIdentity
{
    QByteArray certDer;
    QByteArray keyPem; // unencrypted PKCS#8
    QByteArray certPem() const;
    bool isNull() const { return certDer.isEmpty(); }
};

class TestPki
{
public:
    // A self-signed CA with this subject (short name or OID, value).
    explicit TestPki(const QList<QPair<QByteArray, QString>> &caSubject = {{"O", QStringLiteral("Brontal Test CA")},
                                                                           {"CN", QStringLiteral("Brontal Test CA")}});
    ~TestPki();
    TestPki(const TestPki &) = delete;
    TestPki &operator=(const TestPki &) = delete;

    bool isValid() const;
    QByteArray caCertDer() const;
    QByteArray caCertPem() const;
    TestIdentity issue(const TestCertSpec &wanted) const;

    // A PKCS#12 container of the key, with the certificate or without it; an empty
    // password still protects the file (with the empty password). `certInClear` keeps
    // the certificate bag unencrypted.
    static QByteArray pkcs12(const TestIdentity &id, const QString &password, bool withCert, bool certInClear = false);

    // A detached CMS signature (DER) with the signer certificate and a signing-time
    // attribute, as the peers answer.
    static QByteArray signDetached(const TestIdentity &id, const QByteArray &data, const QDateTime &signingTimeUtc);
    // Loads an identity from a PEM certificate and PEM key file; null when the key is
    // missing or is not the certificate's.
    static TestIdentity load(const QString &certFile, const QString &keyFile);

    // Values as checked by tests.
    struct CmsFacts
    {
        bool parsed = false;
        bool detached = false;
        int certificates = 0;
        int crls = 0;
        int signers = 0;
        QByteArray signerCertDer;
        QStringList signedAttributes; // dotted OIDs
        QDateTime signingTime;        // UTC
        QByteArray digest;            // short name, e.g. "SHA384"
    };
    static CmsFacts inspect(const QByteArray &cmsDer);
    // Verifies a detached signature over `data` with the certificate chained to `caDer`.
    static bool verifyDetached(const QByteArray &cmsDer, const QByteArray &data, const QByteArray &caDer,
                               QString *error = nullptr);
    // SHA-1 of the certificate's encoded SubjectPublicKeyInfo, upper-case hex.
    static QString publicKeyInfoSha1(const QByteArray &certDer);

    static bool writeFile(const QString &path, const QByteArray &bytes);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
