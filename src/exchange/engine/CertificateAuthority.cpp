/*
 * Runs a small certificate authority with OpenSSL: a self-signed RSA root whose key and
 * certificate are kept in Private. The root comes from create or load, and save writes it to a
 * directory once. issue signs end-user certificates with the root key and packs each one with its
 * new key and the root into a password-protected PKCS#12 file. hasIssued checks a certificate
 * against the root, and readPkcs12 unpacks such a file. holderOf and bind read and update, in the
 * database, which certificate belongs to a login.
 */
#include "CertificateAuthority.h"

#include "CertificateFacts.h"
#include "OpenSslHandles.h"
#include "store/Database.h"
#include "store/LoginStore.h"

#include <QDir>
#include <QFile>

#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace exchange {

struct CertificateAuthority::Private
{
    ossl::Key key;
    ossl::X509Ptr cert;
};

namespace {

ossl::Key newKey()
{
    // The key is a 2048-bit RSA key. Any failure at a keygen step returns null, and the context is
    // freed by its wrapper.
    ossl::KeyContext ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
    EVP_PKEY *key = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), 2048) <= 0
        || EVP_PKEY_keygen(ctx.get(), &key) <= 0)
        return nullptr;
    return ossl::Key(key);
}

// 128 random bits, positive.
bool setRandomSerial(X509 *cert)
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, int(sizeof(bytes))) != 1)
        return false;
    // Clearing the top bit keeps the DER integer positive. Setting the next bit keeps the first
    // byte nonzero, so every serial encodes in the full 16 bytes.
    bytes[0] = (bytes[0] & 0x7f) | 0x40;
    ossl::Bignum bn(BN_bin2bn(bytes, int(sizeof(bytes)), nullptr));
    return bn && BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert));
}

bool addEntry(X509_NAME *name, const char *field, const QString &value)
{
    // An empty value adds no name entry and is not a failure, so optional fields such as the
    // organisation may be blank.
    if (value.isEmpty())
        return true;
    const QByteArray utf8 = value.toUtf8();
    const auto *bytes = reinterpret_cast<const unsigned char *>(utf8.constData());
    return X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, bytes, int(utf8.size()), -1, 0) == 1;
}

bool addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Passing the issuer lets "hash" and "keyid:always" take their key identifiers from the right
    // certificates.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    // X509_add_ext keeps its own copy of the extension, so the local one is freed either way.
    X509_EXTENSION_free(ext);
    return ok;
}

bool setValidity(X509 *cert, const QDateTime &notBefore, const QDateTime &notAfter)
{
    return ASN1_TIME_set(X509_getm_notBefore(cert), time_t(notBefore.toSecsSinceEpoch()))
        && ASN1_TIME_set(X509_getm_notAfter(cert), time_t(notAfter.toSecsSinceEpoch()));
}

QByteArray pemOf(X509 *cert)
{
    ossl::Bio out(BIO_new(BIO_s_mem()));
    if (!out || PEM_write_bio_X509(out.get(), cert) != 1)
        return {};
    return ossl::bioContents(out.get());
}

QByteArray pemOf(EVP_PKEY *key)
{
    ossl::Bio out(BIO_new(BIO_s_mem()));
    if (!out || PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return {};
    return ossl::bioContents(out.get());
}

bool failWith(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Written only when the file does not exist yet; `secret` files are readable by the owner only.
bool writeNewFile(const QString &path, const QByteArray &data, bool secret, QString *error)
{
    QFile file(path);
    // NewOnly makes creation fail if the file already exists, so an existing file is never
    // overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return failWith(error, QStringLiteral("cannot create %1: %2").arg(path, file.errorString()));
    // Permissions are narrowed before any data is written, so the key is not on disk with wider
    // access.
    if (secret)
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (file.write(data) != data.size() || !file.flush()) {
        // A partly written file is removed so that a later save does not refuse on it.
        file.remove();
        return failWith(error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
    return true;
}

} // namespace

CertificateAuthority::CertificateAuthority() : d(std::make_unique<Private>()) {}
CertificateAuthority::~CertificateAuthority() = default;
CertificateAuthority::CertificateAuthority(CertificateAuthority &&) noexcept = default;
CertificateAuthority &CertificateAuthority::operator=(CertificateAuthority &&) noexcept = default;

bool CertificateAuthority::isNull() const
{
    return !d || !d->key || !d->cert;
}

bool CertificateAuthority::create(const QString &commonName, const QDateTime &notBefore, const QDateTime &notAfter,
                                  QString *error)
{
    ossl::Key key = newKey();
    ossl::X509Ptr cert(X509_new());
    if (!key || !cert)
        return failWith(error, QStringLiteral("cannot generate a key"));
    X509_NAME *name = X509_get_subject_name(cert.get());
    // The certificate is self-signed: its issuer is its own subject. It is marked as a critical CA
    // that may sign certificates and CRLs. Version 2 is the X.509 v3 encoding. The && chain stops
    // at the first failure.
    const bool ok = X509_set_version(cert.get(), 2) && setRandomSerial(cert.get())
        && setValidity(cert.get(), notBefore, notAfter) && addEntry(name, "CN", commonName)
        && X509_set_issuer_name(cert.get(), name) && X509_set_pubkey(cert.get(), key.get())
        && addExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE")
        && addExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign")
        && addExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash")
        && X509_sign(cert.get(), key.get(), EVP_sha256()) > 0;
    if (!ok)
        return failWith(error, QStringLiteral("cannot make the authority's certificate"));
    // Key and certificate replace the held ones only after every step has succeeded.
    d->key = std::move(key);
    d->cert = std::move(cert);
    return true;
}

bool CertificateAuthority::existsIn(const QString &dir)
{
    // Either file alone counts as an existing authority, so save refuses a directory holding half
    // of one.
    return QFile::exists(QDir(dir).filePath(certificateFileName())) || QFile::exists(QDir(dir).filePath(keyFileName()));
}

bool CertificateAuthority::save(const QString &dir, QString *error) const
{
    if (isNull())
        return failWith(error, QStringLiteral("no authority to save"));
    if (existsIn(dir))
        return failWith(error, QStringLiteral("%1 already holds an authority; it is not replaced").arg(dir));
    if (!QDir().mkpath(dir))
        return failWith(error, QStringLiteral("cannot create %1").arg(dir));
    const QString keyPath = QDir(dir).filePath(keyFileName());
    // The key is written first. If the certificate then cannot be written, the key file is removed
    // so the directory holds no half authority.
    if (!writeNewFile(keyPath, pemOf(d->key.get()), true, error))
        return false;
    if (!writeNewFile(QDir(dir).filePath(certificateFileName()), pemOf(d->cert.get()), false, error)) {
        QFile::remove(keyPath);
        return false;
    }
    return true;
}

bool CertificateAuthority::load(const QString &dir, QString *error)
{
    QFile keyFile(QDir(dir).filePath(keyFileName()));
    QFile certFile(QDir(dir).filePath(certificateFileName()));
    if (!keyFile.open(QIODevice::ReadOnly))
        return failWith(error, QStringLiteral("cannot read %1: %2").arg(keyFile.fileName(), keyFile.errorString()));
    if (!certFile.open(QIODevice::ReadOnly))
        return failWith(error, QStringLiteral("cannot read %1: %2").arg(certFile.fileName(), certFile.errorString()));
    const QByteArray keyPem = keyFile.readAll();
    const QByteArray certPem = certFile.readAll();
    ossl::Bio keyIn = ossl::readBio(keyPem); // the buffers stay ours: they must outlive the BIOs
    ossl::Bio certIn = ossl::readBio(certPem);
    ossl::Key key(keyIn ? PEM_read_bio_PrivateKey(keyIn.get(), nullptr, nullptr, nullptr) : nullptr);
    ossl::X509Ptr cert(certIn ? PEM_read_bio_X509(certIn.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key || !cert)
        return failWith(error, QStringLiteral("%1: not an authority's key and certificate (PEM)").arg(dir));
    // Refuses a key and certificate that are each valid PEM but do not form a pair.
    if (X509_check_private_key(cert.get(), key.get()) != 1)
        return failWith(error, QStringLiteral("%1: the key does not belong to the certificate").arg(dir));
    d->key = std::move(key);
    d->cert = std::move(cert);
    return true;
}

QByteArray CertificateAuthority::certificatePem() const
{
    return isNull() ? QByteArray() : pemOf(d->cert.get());
}

bool CertificateAuthority::issue(const Holder &holder, const QDateTime &notBefore, const QDateTime &notAfter,
                                 const QString &password, Issued *issued, QString *error) const
{
    if (isNull())
        return failWith(error, QStringLiteral("no authority"));
    ossl::Key key = newKey();
    ossl::X509Ptr cert(X509_new());
    if (!key || !cert)
        return failWith(error, QStringLiteral("cannot generate a key"));
    X509_NAME *name = X509_get_subject_name(cert.get());
    // The leaf takes the authority's subject as its issuer, is marked non-CA, and may only sign.
    // Its authority key identifier ties it to the root.
    const bool ok = X509_set_version(cert.get(), 2) && setRandomSerial(cert.get())
        && setValidity(cert.get(), notBefore, notAfter) && addEntry(name, "CN", holder.commonName)
        && addEntry(name, "O", holder.organization) && addEntry(name, "UID", holder.userId)
        && X509_set_issuer_name(cert.get(), X509_get_subject_name(d->cert.get()))
        && X509_set_pubkey(cert.get(), key.get())
        && addExtension(cert.get(), d->cert.get(), NID_basic_constraints, "critical,CA:FALSE")
        && addExtension(cert.get(), d->cert.get(), NID_key_usage, "critical,digitalSignature,nonRepudiation")
        && addExtension(cert.get(), d->cert.get(), NID_subject_key_identifier, "hash")
        && addExtension(cert.get(), d->cert.get(), NID_authority_key_identifier, "keyid:always")
        && X509_sign(cert.get(), d->key.get(), EVP_sha256()) > 0;
    if (!ok)
        return failWith(error, QStringLiteral("cannot make the certificate"));

    ossl::X509Stack chain(sk_X509_new_null());
    // The root goes into the chain as a copy, since the stack's wrapper frees what it holds.
    if (!chain || !sk_X509_push(chain.get(), X509_dup(d->cert.get())))
        return failWith(error, QStringLiteral("out of memory"));
    const QByteArray pass = password.toUtf8();
    // The login is used as the PKCS#12 friendly name.
    const QByteArray friendly = holder.userId.toUtf8();
    // Certificates in the clear (-1): terminals list a key file by its certificate before
    // its password is typed. The key is encrypted with the password.
    ossl::Pkcs12 p12(PKCS12_create(pass.constData(), friendly.constData(), key.get(), cert.get(), chain.get(),
                                   NID_aes_256_cbc, -1, PKCS12_DEFAULT_ITER, PKCS12_DEFAULT_ITER, 0));
    ossl::Bio out(BIO_new(BIO_s_mem()));
    if (!p12 || !out || i2d_PKCS12_bio(out.get(), p12.get()) != 1)
        return failWith(error, QStringLiteral("cannot make the PKCS#12 file"));
    // The DER certificate is returned alongside the PKCS#12 file for binding with bind.
    issued->certificateDer = ossl::derOf(cert.get());
    issued->pkcs12 = ossl::bioContents(out.get());
    return true;
}

bool CertificateAuthority::hasIssued(const QByteArray &certificateDer) const
{
    if (isNull())
        return false;
    ossl::X509Ptr cert = ossl::certOfDer(certificateDer);
    // X509_check_issued matches the names and key identifiers, and X509_verify then checks the
    // signature with the root's public key. Both must pass.
    return cert && X509_check_issued(d->cert.get(), cert.get()) == X509_V_OK
        && X509_verify(cert.get(), X509_get0_pubkey(d->cert.get())) == 1;
}

bool CertificateAuthority::readPkcs12(const QByteArray &pkcs12, const QString &password, QByteArray *certificateDer,
                                      QByteArray *keyPem, QString *error)
{
    ossl::Bio in = ossl::readBio(pkcs12);
    ossl::Pkcs12 p12(in ? d2i_PKCS12_bio(in.get(), nullptr) : nullptr);
    if (!p12)
        return failWith(error, QStringLiteral("not a PKCS#12 file"));
    EVP_PKEY *rawKey = nullptr;
    X509 *rawCert = nullptr;
    STACK_OF(X509) *rawChain = nullptr;
    const QByteArray pass = password.toUtf8();
    const int parsed = PKCS12_parse(p12.get(), pass.constData(), &rawKey, &rawCert, &rawChain);
    // The raw results are wrapped at once, so whatever PKCS12_parse returned is freed on every
    // path.
    ossl::Key key(rawKey);
    ossl::X509Ptr cert(rawCert);
    ossl::X509Stack chain(rawChain);
    if (parsed != 1 || !key || !cert)
        return failWith(error, QStringLiteral("wrong password or no key and certificate in the PKCS#12 file"));
    // Either output may be null when the caller does not need it.
    if (certificateDer)
        *certificateDer = ossl::derOf(cert.get());
    if (keyPem)
        *keyPem = pemOf(key.get());
    return true;
}

bool CertificateAuthority::holderOf(Database &db, const QString &login, Holder *holder, QString *error)
{
    QString storeError;
    const auto found = LoginStore(db).certificateHolder(login, &storeError);
    // An empty store error means the login was not found; otherwise the store's own error is
    // passed on.
    if (!found)
        return failWith(error, storeError.isEmpty() ? QStringLiteral("no user \"%1\"").arg(login) : storeError);
    const QString fullName = found->first.trimmed();
    // A blank full name falls back to the login as the common name.
    holder->commonName = fullName.isEmpty() ? login : fullName;
    holder->organization = found->second.trimmed();
    holder->userId = login;
    return true;
}

bool CertificateAuthority::bind(Database &db, const QString &login, const CertificateFacts *facts, QString *error,
                                bool *hadOne)
{
    LoginStore store(db);
    QString refusal;
    QString txError;
    // Everything runs in one transaction, so the duplicate check and the binding cannot interleave
    // with another bind.
    const bool ok = db.transaction(
        [&]() {
            const std::optional<bool> bound = store.hasCertificate(login);
            if (!bound) {
                refusal = QStringLiteral("no user \"%1\"").arg(login);
                return false;
            }
            // hadOne reports the state before this call and is set before any later refusal.
            if (hadOne)
                *hadOne = *bound;
            if (facts) {
                // A certificate already bound to a different login is refused. The nullopt from
                // otherHolder is a storage error and leaves txError to explain it.
                const auto other = store.otherHolder(login, facts->fingerprint, facts->issuer, facts->serial);
                if (!other)
                    return false;
                if (!other->isEmpty()) {
                    refusal = QStringLiteral("the certificate is already bound to \"%1\"").arg(*other);
                    return false;
                }
            }
            // Null facts clear the binding by writing empty fields.
            const int changed = facts ? store.bindCertificate(login, facts->fingerprint, facts->subject,
                                                              facts->issuer, facts->serial)
                                      : store.bindCertificate(login, {}, {}, {}, {});
            if (changed == 0)
                refusal = QStringLiteral("no user \"%1\"").arg(login);
            // Exactly one changed row counts as success.
            return changed == 1;
        },
        &txError);
    if (!ok)
        return failWith(error, refusal.isEmpty() ? txError : refusal);
    return true;
}

} // namespace exchange
