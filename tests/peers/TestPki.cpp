/*
 * Builds a throwaway public key infrastructure for tests with OpenSSL. Private holds a self-signed
 * EC authority made in the constructor. issue creates end-entity certificates and keys under it,
 * and the static helpers pack identities into PKCS#12, sign detached CMS, inspect or verify
 * signatures, and load identities from files. A TestIdentity travels as a DER certificate plus a
 * PEM private key, and each helper decodes those again through the file-local converters. OpenSSL
 * objects sit in unique_ptr types with the matching free function, so early returns release them.
 */
#include "TestPki.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QFile>

namespace {

// The free function is part of the type, so the deleter is stateless and each unique_ptr stays the
// size of a pointer.
template<typename T, void (*F)(T *)>
struct Deleter
{
    void operator()(T *p) const { F(p); }
};
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using P12Ptr = std::unique_ptr<PKCS12, Deleter<PKCS12, PKCS12_free>>;

PkeyPtr makeKey(TestCertSpec::KeyType type)
{
    // RSA keys are 2048 bits; every other type gets an EC key on P-256.
    if (type == TestCertSpec::Rsa)
        return PkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(2048)));
    return PkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
}

QByteArray derOf(X509 *cert)
{
    unsigned char *buf = nullptr;
    // With a null *buf, i2d_X509 allocates the output. It is copied into the QByteArray and freed
    // with OPENSSL_free; a failure gives empty bytes.
    const int n = i2d_X509(cert, &buf);
    if (n <= 0)
        return {};
    QByteArray der(reinterpret_cast<const char *>(buf), n);
    OPENSSL_free(buf);
    return der;
}

X509Ptr certOf(const QByteArray &der)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    // A malformed or empty input gives a null pointer.
    return X509Ptr(d2i_X509(nullptr, &p, der.size()));
}

PkeyPtr keyOf(const QByteArray &pem)
{
    // No password is passed, so the PEM must hold an unencrypted key, as issue writes it.
    BioPtr bio(BIO_new_mem_buf(pem.constData(), pem.size()));
    return PkeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

QByteArray bioText(BIO *bio)
{
    char *data = nullptr;
    // The length comes from the BIO, so the memory needs no terminating NUL.
    const long n = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(n));
}

// Each pair is a field name accepted by OpenSSL's text lookup and a UTF-8 value, appended in list
// order. An unknown name adds no entry.
void setName(X509_NAME *name, const QList<QPair<QByteArray, QString>> &attributes)
{
    for (const auto &a : attributes) {
        const QByteArray value = a.second.toUtf8();
        X509_NAME_add_entry_by_txt(name, a.first.constData(), MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char *>(value.constData()), value.size(), -1, 0);
    }
}

void setTime(ASN1_TIME *field, const QDateTime &t)
{
    ASN1_TIME_set(field, time_t(t.toSecsSinceEpoch()));
}

void addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The issuer is given so values like "hash" and "keyid" can be derived. With no config
    // database, values that refer to config sections cannot be used.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    // A value OpenSSL cannot parse adds no extension.
    if (ext) {
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
}

QDateTime fromAsn1(const ASN1_TIME *t)
{
    struct tm tm = {};
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1)
        return {};
    // struct tm counts years from 1900 and months from 0, hence the offsets; the result is in UTC.
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), QTime(tm.tm_hour, tm.tm_min, tm.tm_sec),
                     Qt::UTC);
}

} // namespace

QByteArray TestIdentity::certPem() const
{
    X509Ptr c = certOf(certDer);
    BioPtr bio(BIO_new(BIO_s_mem()));
    // Empty when the stored DER cannot be decoded.
    if (!c || !PEM_write_bio_X509(bio.get(), c.get()))
        return {};
    return bioText(bio.get());
}

struct TestPki::Private
{
    PkeyPtr key;
    X509Ptr cert;
};

TestPki::TestPki(const QList<QPair<QByteArray, QString>> &caSubject) : d(std::make_unique<Private>())
{
    d->key = makeKey(TestCertSpec::Ec);
    d->cert.reset(X509_new());
    X509 *c = d->cert.get();
    // Version fields are zero-based, so 2 means an X.509 v3 certificate, which is needed for the
    // extensions.
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), 1);
    setName(X509_get_subject_name(c), caSubject);
    X509_set_issuer_name(c, X509_get_subject_name(c));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Valid from 30 days ago to five years ahead, so certificates issued with the default period
    // fall inside it.
    setTime(X509_getm_notBefore(c), now.addDays(-30));
    setTime(X509_getm_notAfter(c), now.addYears(5));
    // The public key must be set before the extensions, because the "hash" identifier is computed
    // from it.
    X509_set_pubkey(c, d->key.get());
    addExtension(c, c, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(c, c, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(c, c, NID_subject_key_identifier, "hash");
    // Signing comes last, because any later change to the certificate would void the signature.
    X509_sign(c, d->key.get(), EVP_sha256());
}

TestPki::~TestPki() = default;

bool TestPki::isValid() const
{
    return d->key && d->cert;
}

QByteArray TestPki::caCertDer() const
{
    return derOf(d->cert.get());
}

QByteArray TestPki::caCertPem() const
{
    TestIdentity ca;
    ca.certDer = caCertDer();
    return ca.certPem();
}

TestIdentity TestPki::issue(const TestCertSpec &wanted) const
{
    TestIdentity id;
    PkeyPtr key = makeKey(wanted.key);
    if (!key)
        return id;
    X509Ptr cert(X509_new());
    X509 *c = cert.get();
    X509_set_version(c, 2);
    BIGNUM *serial = BN_new();
    // An empty serialHex gives 63 random bits, so the serial is positive and fits a signed 64-bit
    // value. Otherwise the hex text is used as given.
    if (wanted.serialHex.isEmpty())
        BN_rand(serial, 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
    else
        BN_hex2bn(&serial, wanted.serialHex.constData());
    BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(c));
    BN_free(serial);
    setName(X509_get_subject_name(c), wanted.subject);
    // Copying the authority's subject as issuer name lets chain building link the two
    // certificates.
    X509_set_issuer_name(c, X509_get_subject_name(d->cert.get()));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Invalid dates mean the defaults: valid from one day ago to one year ahead.
    setTime(X509_getm_notBefore(c), wanted.notBefore.isValid() ? wanted.notBefore : now.addDays(-1));
    setTime(X509_getm_notAfter(c), wanted.notAfter.isValid() ? wanted.notAfter : now.addYears(1));
    X509_set_pubkey(c, key.get());
    addExtension(c, d->cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(c, d->cert.get(), NID_key_usage, "critical,digitalSignature,nonRepudiation");
    addExtension(c, d->cert.get(), NID_subject_key_identifier, "hash");
    // keyid is taken from the authority's subject key identifier, which the constructor adds.
    addExtension(c, d->cert.get(), NID_authority_key_identifier, "keyid");
    for (const auto &e : wanted.extensions) {
        // With no_name set to 1, only dotted numeric OIDs are accepted.
        ASN1_OBJECT *obj = OBJ_txt2obj(e.first.constData(), 1);
        ASN1_OCTET_STRING *value = ASN1_OCTET_STRING_new();
        ASN1_OCTET_STRING_set(value, reinterpret_cast<const unsigned char *>(e.second.constData()), e.second.size());
        // The bytes are placed verbatim as the extension's DER contents and marked non-critical.
        X509_EXTENSION *ext = X509_EXTENSION_create_by_OBJ(nullptr, obj, 0, value);
        X509_add_ext(c, ext, -1);
        X509_EXTENSION_free(ext);
        ASN1_OCTET_STRING_free(value);
        ASN1_OBJECT_free(obj);
    }
    // The digest is looked up by name; if signing fails, the empty identity is returned.
    const EVP_MD *md = EVP_get_digestbyname(wanted.digest.constData());
    if (!X509_sign(c, d->key.get(), md))
        return id;
    id.certDer = derOf(c);
    BioPtr bio(BIO_new(BIO_s_mem()));
    // No cipher is given, so the key is written unencrypted.
    PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    id.keyPem = bioText(bio.get());
    return id;
}

QByteArray TestPki::pkcs12(const TestIdentity &id, const QString &password, bool withCert, bool certInClear)
{
    PkeyPtr key = keyOf(id.keyPem);
    X509Ptr cert = withCert ? certOf(id.certDer) : nullptr;
    const QByteArray pass = password.toUtf8();
    // Without withCert the container holds only the key. certInClear passes -1 as the certificate
    // encryption, which leaves certificates unencrypted; the zeros choose OpenSSL's defaults for
    // the key algorithm, iterations, MAC iterations and key type.
    P12Ptr p12(PKCS12_create(pass.constData(), "test", key.get(), cert.get(), nullptr, 0, certInClear ? -1 : 0, 0, 0, 0));
    if (!p12)
        return {};
    unsigned char *buf = nullptr;
    const int n = i2d_PKCS12(p12.get(), &buf);
    if (n <= 0)
        return {};
    QByteArray der(reinterpret_cast<const char *>(buf), n);
    OPENSSL_free(buf);
    return der;
}

QByteArray TestPki::signDetached(const TestIdentity &id, const QByteArray &data, const QDateTime &signingTimeUtc)
{
    PkeyPtr key = keyOf(id.keyPem);
    X509Ptr cert = certOf(id.certDer);
    if (!key || !cert)
        return {};
    const int flags = CMS_DETACHED | CMS_BINARY;
    // CMS_PARTIAL creates an empty structure so a signer can be added before the content is
    // digested.
    CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags | CMS_PARTIAL));
    // CMS_NOSMIMECAP leaves out the S/MIME capabilities attribute, so the signed attributes are
    // the standard ones plus the signing time added below.
    CMS_SignerInfo *si = CMS_add1_signer(cms.get(), cert.get(), key.get(), EVP_sha256(),
                                         CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP);
    if (!si)
        return {};
    ASN1_TIME *t = ASN1_TIME_set(nullptr, time_t(signingTimeUtc.toSecsSinceEpoch()));
    // Added before CMS_final, so signing uses this time instead of stamping the current one.
    CMS_signed_add1_attr_by_NID(si, NID_pkcs9_signingTime, t->type, t, -1);
    ASN1_TIME_free(t);
    BioPtr in(BIO_new_mem_buf(data.constData(), data.size()));
    // CMS_final digests data and signs. With CMS_DETACHED the content itself is not embedded.
    if (CMS_final(cms.get(), in.get(), nullptr, flags) != 1)
        return {};
    unsigned char *buf = nullptr;
    const int n = i2d_CMS_ContentInfo(cms.get(), &buf);
    if (n <= 0)
        return {};
    QByteArray der(reinterpret_cast<const char *>(buf), n);
    OPENSSL_free(buf);
    return der;
}

TestIdentity TestPki::load(const QString &certFile, const QString &keyFile)
{
    TestIdentity id;
    QFile cf(certFile), kf(keyFile);
    if (!cf.open(QIODevice::ReadOnly) || !kf.open(QIODevice::ReadOnly))
        return id;
    const QByteArray pem = cf.readAll();
    BioPtr bio(BIO_new_mem_buf(pem.constData(), pem.size()));
    X509Ptr c(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    // The certificate file may be PEM or DER.
    if (!c)
        c = certOf(pem);
    if (!c)
        return id;
    // A certificate without its key (an authority's, say) is no identity.
    const QByteArray keyPem = kf.readAll();
    BioPtr keyBio(BIO_new_mem_buf(keyPem.constData(), keyPem.size()));
    EVP_PKEY *key = PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr);
    // The key must match the certificate's public key, otherwise no identity is returned.
    const bool matches = key && X509_check_private_key(c.get(), key) == 1;
    EVP_PKEY_free(key);
    // Failed PEM reads leave errors queued; clearing them keeps later ERR_get_error calls from
    // reporting stale errors.
    ERR_clear_error();
    if (!matches)
        return id;
    id.certDer = derOf(c.get());
    id.keyPem = keyPem;
    return id;
}

// Unreadable input gives facts with parsed false. Only the first signer is described.
TestPki::CmsFacts TestPki::inspect(const QByteArray &cmsDer)
{
    CmsFacts f;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(cmsDer.constData());
    CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, cmsDer.size()));
    if (!cms)
        return f;
    f.parsed = true;
    f.detached = CMS_is_detached(cms.get()) == 1;
    STACK_OF(X509) *certs = CMS_get1_certs(cms.get());
    f.certificates = certs ? sk_X509_num(certs) : 0;
    // get1 returns owned copies, so the list is freed here.
    if (STACK_OF(X509_CRL) *crls = CMS_get1_crls(cms.get())) {
        f.crls = sk_X509_CRL_num(crls);
        sk_X509_CRL_pop_free(crls, X509_CRL_free);
    }
    STACK_OF(CMS_SignerInfo) *signers = CMS_get0_SignerInfos(cms.get());
    f.signers = sk_CMS_SignerInfo_num(signers);
    if (f.signers < 1) {
        sk_X509_pop_free(certs, X509_free);
        return f;
    }
    CMS_SignerInfo *si = sk_CMS_SignerInfo_value(signers, 0);
    X509_ALGOR *digest = nullptr;
    CMS_SignerInfo_get0_algs(si, nullptr, nullptr, &digest, nullptr);
    // If several certificates match the signer, the last one is kept.
    for (int i = 0; i < f.certificates; ++i) {
        if (CMS_SignerInfo_cert_cmp(si, sk_X509_value(certs, i)) == 0)
            f.signerCertDer = derOf(sk_X509_value(certs, i));
    }
    sk_X509_pop_free(certs, X509_free);
    if (digest) {
        const ASN1_OBJECT *obj = nullptr;
        X509_ALGOR_get0(&obj, nullptr, nullptr, digest);
        f.digest = OBJ_nid2sn(OBJ_obj2nid(obj));
    }
    for (int i = 0; i < CMS_signed_get_attr_count(si); ++i) {
        X509_ATTRIBUTE *a = CMS_signed_get_attr(si, i);
        char buf[80];
        // The flag 1 forces dotted numeric OIDs. Text longer than the 80-byte buffer is cut.
        OBJ_obj2txt(buf, sizeof buf, X509_ATTRIBUTE_get0_object(a), 1);
        f.signedAttributes << QString::fromLatin1(buf);
        if (OBJ_obj2nid(X509_ATTRIBUTE_get0_object(a)) == NID_pkcs9_signingTime) {
            ASN1_TYPE *t = X509_ATTRIBUTE_get0_type(a, 0);
            // Either ASN.1 time type is accepted; ASN1_TIME_to_tm reads both through the same
            // union member.
            if (t && (t->type == V_ASN1_UTCTIME || t->type == V_ASN1_GENERALIZEDTIME))
                f.signingTime = fromAsn1(t->value.utctime);
        }
    }
    return f;
}

bool TestPki::verifyDetached(const QByteArray &cmsDer, const QByteArray &data, const QByteArray &caDer, QString *error)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(cmsDer.constData());
    CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, cmsDer.size()));
    X509Ptr ca = certOf(caDer);
    StorePtr store(X509_STORE_new());
    if (!cms || !ca || !store) {
        if (error)
            *error = QStringLiteral("unreadable signature or CA");
        return false;
    }
    X509_STORE_add_cert(store.get(), ca.get());
    // The test keys' purpose is not S/MIME: check the chain and the signature only.
    X509_VERIFY_PARAM_set_purpose(X509_STORE_get0_param(store.get()), X509_PURPOSE_ANY);
    BioPtr content(BIO_new_mem_buf(data.constData(), data.size()));
    // With no certificates passed, the signer certificate comes from the signature itself, and the
    // store supplies the authority as the trust anchor.
    const bool ok = CMS_verify(cms.get(), nullptr, store.get(), content.get(), nullptr, CMS_BINARY) == 1;
    if (!ok && error) {
        char text[256] = {};
        // Reports the first error in OpenSSL's queue.
        ERR_error_string_n(ERR_get_error(), text, sizeof text);
        *error = QString::fromLatin1(text);
    }
    ERR_clear_error();
    return ok;
}

QString TestPki::publicKeyInfoSha1(const QByteArray &certDer)
{
    X509Ptr c = certOf(certDer);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // The SHA-1 covers the DER of the whole SubjectPublicKeyInfo, algorithm included, as 40
    // uppercase hex digits. This differs from the "hash" key identifier, which hashes only the key
    // bits.
    if (!c || !ASN1_item_digest(ASN1_ITEM_rptr(X509_PUBKEY), EVP_sha1(), X509_get_X509_PUBKEY(c.get()), md, &n))
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(md), int(n)).toHex().toUpper());
}

bool TestPki::writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // True only when the whole buffer was written.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
