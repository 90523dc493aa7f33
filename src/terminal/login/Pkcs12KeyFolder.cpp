/*
 * Reads PKCS#12 key containers and certificate files through OpenSSL. readFile caps the input
 * size, parsePkcs12 decodes a container, and passwordFits picks the password form that the
 * container's integrity check accepts. readPublic and openKey both go through these steps.
 * readPublic does so to show a certificate and public key without the password, and openKey to
 * return the private key. storeCertificates collects DER certificates from PEM or DER files, and
 * publicKeyOf reduces a certificate to its SubjectPublicKeyInfo, which readPublic falls back to.
 * OpenSSL's error queue is cleared after failures, so a later call does not pick up an error left
 * by this code.
 */
#include "Pkcs12KeyFolder.h"

#include "CryptoError.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace terminal {

namespace {

// Lets unique_ptr release an OpenSSL object through the free function F, fixed at compile time, so
// every early return or throw below frees what was decoded.
template<typename T, void (*F)(T *)>
struct Deleter
{
    void operator()(T *p) const { F(p); }
};
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using P12Ptr = std::unique_ptr<PKCS12, Deleter<PKCS12, PKCS12_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;

// Frees the stack together with each PKCS7 it holds, as PKCS12_unpack_authsafes hands over both.
void freeSafes(STACK_OF(PKCS7) *s)
{
    sk_PKCS7_pop_free(s, PKCS7_free);
}
// Frees the bag stack together with every bag in it.
void freeBags(STACK_OF(PKCS12_SAFEBAG) *s)
{
    sk_PKCS12_SAFEBAG_pop_free(s, PKCS12_SAFEBAG_free);
}

// Files larger than this are no key containers or certificates.
constexpr qint64 kMaxFileSize = 1 << 20;

// Returns the whole file, or an empty array with *ok false when it cannot be opened or exceeds
// kMaxFileSize. An empty file reads as ok with empty bytes, so callers that need content check
// both.
QByteArray readFile(const QString &path, bool *ok = nullptr)
{
    QFile f(path);
    // The size is tested only after a successful open, thanks to short-circuiting, and before
    // readAll, so an oversized file is never loaded.
    const bool opened = f.open(QIODevice::ReadOnly) && f.size() <= kMaxFileSize;
    if (ok)
        *ok = opened;
    return opened ? f.readAll() : QByteArray();
}

// Null when the bytes are no DER PKCS#12 structure; d2i advances p, which is a local copy, so
// bytes is untouched.
P12Ptr parsePkcs12(const QByteArray &bytes)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    return P12Ptr(d2i_PKCS12(nullptr, &p, bytes.size()));
}

// i2d_X509 allocates buf when it starts as null; the bytes are copied into the QByteArray and buf
// is released with OPENSSL_free. Null or unencodable input gives an empty array.
QByteArray derOf(X509 *cert)
{
    unsigned char *buf = nullptr;
    const int n = cert ? i2d_X509(cert, &buf) : 0;
    if (n <= 0)
        return {};
    QByteArray der(reinterpret_cast<const char *>(buf), n);
    OPENSSL_free(buf);
    return der;
}

// Same allocate-copy-free pattern as derOf, giving the key's DER SubjectPublicKeyInfo, or empty
// for a null key.
QByteArray publicKeyDer(EVP_PKEY *key)
{
    unsigned char *buf = nullptr;
    const int n = key ? i2d_PUBKEY(key, &buf) : 0;
    if (n <= 0)
        return {};
    QByteArray der(reinterpret_cast<const char *>(buf), n);
    OPENSSL_free(buf);
    return der;
}

// The bag's localKeyID bytes, used to pair a certificate with its key. Empty when the attribute is
// absent or is not an octet string.
QByteArray localKeyId(const PKCS12_SAFEBAG *bag)
{
    const ASN1_TYPE *id = PKCS12_SAFEBAG_get0_attr(bag, NID_localKeyID);
    if (!id || id->type != V_ASN1_OCTET_STRING)
        return {};
    const ASN1_OCTET_STRING *s = id->value.octet_string;
    return QByteArray(reinterpret_cast<const char *>(ASN1_STRING_get0_data(s)), ASN1_STRING_length(s));
}

// The password under which the container's integrity check passes; for an empty
// password both the absent and the empty password are tried, as PKCS#12 tools write
// either. False when none passes.
bool passwordFits(PKCS12 *p12, const QByteArray &password, const char **pass, int *length)
{
    // Without a MAC nothing can be checked: the given password is used as it stands, with an empty
    // one passed as null.
    if (!PKCS12_mac_present(p12)) {
        *pass = password.isEmpty() ? nullptr : password.constData();
        *length = password.size();
        return true;
    }
    if (password.isEmpty()) {
        // A null password and an empty string are different inputs to the MAC check, so null is
        // tried first and "" second, and the one that passes is what PKCS12_parse later receives.
        if (PKCS12_verify_mac(p12, nullptr, 0)) {
            *pass = nullptr;
            *length = 0;
            return true;
        }
        if (PKCS12_verify_mac(p12, "", 0)) {
            *pass = "";
            *length = 0;
            return true;
        }
        return false;
    }
    *pass = password.constData();
    *length = password.size();
    // *pass and *length are set before the check, but callers use them only when true is returned.
    return PKCS12_verify_mac(p12, password.constData(), password.size()) == 1;
}

} // namespace

// An empty folder name returns nothing rather than reaching QDir, where an empty path means the
// current directory. The name filters match only the suffix patterns, and only readable regular
// files are listed.
QStringList Pkcs12KeyFolder::containers(const QString &folder)
{
    QStringList files;
    if (folder.isEmpty())
        return files;
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList({QStringLiteral("*.p12"), QStringLiteral("*.pfx")},
                                                    QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo &fi : entries)
        files << fi.absoluteFilePath();
    return files;
}

// completeBaseName drops only the last suffix, so "a.b.p12" gives "a.b".
QString Pkcs12KeyFolder::containerName(const QString &file)
{
    return QFileInfo(file).completeBaseName();
}

// First tries the empty password. If it opens, the certificate and key come from a full parse.
// Otherwise the container counts as protected and only its unencrypted safes are searched. False
// only when the file is unreadable, no PKCS#12 or its safes cannot be unpacked.
bool Pkcs12KeyFolder::readPublic(const QString &file, PublicPart *part)
{
    *part = PublicPart();
    bool ok = false;
    const QByteArray bytes = readFile(file, &ok);
    P12Ptr p12 = ok ? parsePkcs12(bytes) : nullptr;
    if (!p12)
        return false;

    const char *pass = nullptr;
    int length = 0;
    if (passwordFits(p12.get(), QByteArray(), &pass, &length)) {
        EVP_PKEY *key = nullptr;
        X509 *cert = nullptr;
        if (PKCS12_parse(p12.get(), pass, &key, &cert, nullptr) == 1) {
            PkeyPtr k(key);
            X509Ptr c(cert);
            part->certificate = derOf(c.get());
            // A container that opens but holds no key still yields a public key through its
            // certificate.
            part->publicKey = k ? publicKeyDer(k.get()) : publicKeyOf(part->certificate);
            return true;
        }
        // Clears the failed parse's errors before the protected path runs.
        ERR_clear_error();
    }

    // Protected by a password: read the bags kept in the clear.
    part->passwordProtected = true;
    // The authenticated safes are unpacked without any password; safes encrypted with it are
    // skipped in the loop.
    std::unique_ptr<STACK_OF(PKCS7), Deleter<STACK_OF(PKCS7), freeSafes>> safes(PKCS12_unpack_authsafes(p12.get()));
    if (!safes)
        return false;
    QVector<QPair<QByteArray, QByteArray>> certs; // local key id, DER
    QByteArray keyId;
    for (int i = 0; i < sk_PKCS7_num(safes.get()); ++i) {
        PKCS7 *safe = sk_PKCS7_value(safes.get(), i);
        if (OBJ_obj2nid(safe->type) != NID_pkcs7_data)
            continue; // encrypted with the password
        std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), Deleter<STACK_OF(PKCS12_SAFEBAG), freeBags>> bags(
            PKCS12_unpack_p7data(safe));
        if (!bags)
            continue;
        for (int j = 0; j < sk_PKCS12_SAFEBAG_num(bags.get()); ++j) {
            const PKCS12_SAFEBAG *bag = sk_PKCS12_SAFEBAG_value(bags.get(), j);
            switch (PKCS12_SAFEBAG_get_nid(bag)) {
            // Every X.509 certificate is kept together with its localKeyID, so the one belonging
            // to the key can be picked after all bags are seen.
            case NID_certBag:
                if (PKCS12_SAFEBAG_get_bag_nid(bag) == NID_x509Certificate) {
                    X509Ptr c(PKCS12_SAFEBAG_get1_cert(bag));
                    if (c)
                        certs.append({localKeyId(bag), derOf(c.get())});
                }
                break;
            // An unencrypted key bag gives the public key directly, and the first such key wins.
            // keyId, by contrast, is overwritten by each key bag, so the last one seen is used for
            // matching.
            case NID_keyBag: {
                PkeyPtr k(EVP_PKCS82PKEY(PKCS12_SAFEBAG_get0_p8inf(bag)));
                if (k && part->publicKey.isEmpty())
                    part->publicKey = publicKeyDer(k.get());
                keyId = localKeyId(bag);
                break;
            }
            // A shrouded key needs the password to read, so only its id can be used here.
            case NID_pkcs8ShroudedKeyBag:
                keyId = localKeyId(bag);
                break;
            default:
                break;
            }
        }
    }
    ERR_clear_error();
    // The last certificate whose id equals keyId wins. With no key id or no match, the first
    // certificate found is used instead.
    for (const auto &c : certs) {
        if (!keyId.isEmpty() && c.first == keyId)
            part->certificate = c.second;
    }
    if (part->certificate.isEmpty() && !certs.isEmpty())
        part->certificate = certs.first().second;
    // Falls back to the chosen certificate's key; stays empty when no certificate was found
    // either.
    if (part->publicKey.isEmpty())
        part->publicKey = publicKeyOf(part->certificate);
    return true;
}

// Throws in a fixed order: unreadable or non-PKCS#12 file, then a password the MAC rejects, then a
// failed parse, then a missing key.
Pkcs12KeyFolder::Key Pkcs12KeyFolder::openKey(const QString &file, const QString &password)
{
    bool ok = false;
    const QByteArray bytes = readFile(file, &ok);
    P12Ptr p12 = ok ? parsePkcs12(bytes) : nullptr;
    if (!p12) {
        ERR_clear_error();
        throw CryptoError(CryptoError::NTE_BAD_KEYSET);
    }
    // The password goes in as UTF-8 bytes, so the same text gives the same bytes that readPublic's
    // empty-password check uses.
    const QByteArray utf8 = password.toUtf8();
    const char *pass = nullptr;
    int length = 0;
    if (!passwordFits(p12.get(), utf8, &pass, &length)) {
        ERR_clear_error();
        throw CryptoError(CryptoError::SCARD_W_WRONG_CHV);
    }
    EVP_PKEY *key = nullptr;
    X509 *cert = nullptr;
    const int parsed = PKCS12_parse(p12.get(), pass, &key, &cert, nullptr);
    // The certificate is not needed here but is owned and freed through c.
    X509Ptr c(cert);
    ERR_clear_error();
    if (parsed != 1) // without an integrity check a wrong password shows only here
        throw CryptoError(CryptoError::SCARD_W_WRONG_CHV);
    // Parsing can succeed for a container with only certificates, in which case key is null.
    if (!key)
        throw CryptoError(CryptoError::NTE_NO_KEY);
    // The shared_ptr takes over the key and frees it with EVP_PKEY_free when the last copy goes.
    return Key(key, EVP_PKEY_free);
}

// Every readable file of the folder is tried, whatever its extension. A file containing a PEM
// header is read as PEM, and anything else as a single DER certificate.
QVector<QByteArray> Pkcs12KeyFolder::storeCertificates(const QString &folder)
{
    QVector<QByteArray> result;
    if (folder.isEmpty())
        return result;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo &fi : files) {
        bool ok = false;
        const QByteArray bytes = readFile(fi.absoluteFilePath(), &ok);
        if (!ok || bytes.isEmpty())
            continue;
        if (bytes.contains("-----BEGIN")) {
            BioPtr bio(BIO_new_mem_buf(bytes.constData(), bytes.size()));
            // Reads certificates one after another until PEM_read_bio_X509 finds no more. The
            // end-of-data error this leaves is cleared at the end of the file's turn.
            while (X509 *raw = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
                X509Ptr c(raw);
                result.append(derOf(c.get()));
            }
        } else {
            const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.constData());
            // A file that is not a DER certificate is silently passed over.
            X509Ptr c(d2i_X509(nullptr, &p, bytes.size()));
            if (c)
                result.append(derOf(c.get()));
        }
        ERR_clear_error();
    }
    return result;
}

// Produces the same DER SubjectPublicKeyInfo form as publicKeyDer, so a key read from a container
// and one taken from a certificate compare byte for byte.
QByteArray Pkcs12KeyFolder::publicKeyOf(const QByteArray &certificate)
{
    if (certificate.isEmpty())
        return {};
    const unsigned char *p = reinterpret_cast<const unsigned char *>(certificate.constData());
    X509Ptr c(d2i_X509(nullptr, &p, certificate.size()));
    if (!c) {
        ERR_clear_error();
        return {};
    }
    unsigned char *buf = nullptr;
    const int n = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(c.get()), &buf);
    if (n <= 0)
        return {};
    QByteArray der(reinterpret_cast<const char *>(buf), n);
    OPENSSL_free(buf);
    return der;
}

} // namespace terminal
