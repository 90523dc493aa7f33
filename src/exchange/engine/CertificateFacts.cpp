/*
 * Turns one certificate, given as PEM or DER bytes, into the CertificateFacts the exchange stores
 * and reports. read parses the bytes with OpenSSL, trying PEM and then DER, and re-encodes the
 * result as DER. It then fills the facts from the parsed certificate: the fingerprint of that DER,
 * subject and issuer as text, serial and key bits as hex, validity in UTC, and the name entries by
 * numeric OID, using the helpers in the anonymous namespace.
 */
#include "CertificateFacts.h"

#include "OpenSslHandles.h"
#include "store/CertificateBinding.h"

#include <openssl/objects.h>
#include <openssl/pem.h>

namespace exchange {

namespace {

// Bytes as upper-case hex, first byte first: the bytes 0x01 0xAB give "01AB".
QString upperHex(const unsigned char *data, int length)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(data), length).toHex().toUpper());
}

// Prints into a memory BIO and gives an empty string when the BIO cannot be made or printing
// fails. ASN1_STRFLGS_ESC_MSB is masked out of the RFC 2253 flags so non-ASCII characters come out
// as UTF-8 rather than escaped.
QString rfc2253(const X509_NAME *name)
{
    ossl::Bio text(BIO_new(BIO_s_mem()));
    if (!text || X509_NAME_print_ex(text.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0)
        return {};
    return QString::fromUtf8(ossl::bioContents(text.get()));
}

// Keeps the entries in their stored order. The last argument 1 to OBJ_obj2txt forces dotted
// numbers instead of short names. An entry whose OID cannot be written is skipped, and one whose
// value cannot be converted to UTF-8 is kept with an empty value. The UTF-8 buffer is allocated by
// OpenSSL and freed here.
CertificateFacts::Attributes attributesOf(const X509_NAME *name)
{
    CertificateFacts::Attributes list;
    const int count = X509_NAME_entry_count(name);
    for (int i = 0; i < count; ++i) {
        const X509_NAME_ENTRY *entry = X509_NAME_get_entry(name, i);
        char oid[128];
        if (OBJ_obj2txt(oid, int(sizeof(oid)), X509_NAME_ENTRY_get_object(entry), 1) <= 0)
            continue;
        unsigned char *utf8 = nullptr;
        const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
        QString value;
        if (length >= 0) {
            value = QString::fromUtf8(reinterpret_cast<const char *>(utf8), length);
            OPENSSL_free(utf8);
        }
        list.append({QString::fromLatin1(oid), value});
    }
    return list;
}

} // namespace

bool CertificateFacts::read(const QByteArray &pemOrDer, CertificateFacts *facts, QString *error)
{
    // PEM is tried first; when it yields no certificate, the same bytes are parsed as DER.
    ossl::Bio in = ossl::readBio(pemOrDer);
    ossl::X509Ptr cert(in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!cert)
        cert = ossl::certOfDer(pemOrDer);
    // The stored DER is always re-encoded from the parsed certificate, so PEM input is kept as DER
    // too. An empty encoding is the one failure case, and `facts` is then left untouched.
    const QByteArray der = cert ? ossl::derOf(cert.get()) : QByteArray();
    if (der.isEmpty()) {
        if (error)
            *error = QStringLiteral("not a certificate (PEM or DER)");
        return false;
    }
    CertificateFacts f;
    f.der = der;
    f.fingerprint = CertificateBinding::fingerprintOfDer(der);
    f.subject = rfc2253(X509_get_subject_name(cert.get()));
    f.issuer = rfc2253(X509_get_issuer_name(cert.get()));
    const ASN1_INTEGER *serial = X509_get0_serialNumber(cert.get());
    f.serial = upperHex(ASN1_STRING_get0_data(serial), ASN1_STRING_length(serial));
    if (const ASN1_BIT_STRING *key = X509_get0_pubkey_bitstr(cert.get()))
        f.publicKey = upperHex(ASN1_STRING_get0_data(key), ASN1_STRING_length(key));
    f.validFrom = ossl::utcOf(X509_get0_notBefore(cert.get()));
    f.validTo = ossl::utcOf(X509_get0_notAfter(cert.get()));
    f.subjectAttributes = attributesOf(X509_get_subject_name(cert.get()));
    f.issuerAttributes = attributesOf(X509_get_issuer_name(cert.get()));
    *facts = std::move(f);
    return true;
}

} // namespace exchange
