/*
 * Parses one X.509 certificate with OpenSSL, first as PEM and then as raw DER. It re-encodes the
 * certificate to DER and gives the lower-case hex SHA-256 of that encoding, plus the subject as
 * RFC 2253 text.
 */
#include "CertificateBinding.h"

#include <QCryptographicHash>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace exchange {

QString CertificateBinding::fingerprintOfDer(const QByteArray &der)
{
    return QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex());
}

// Re-encoding makes a PEM copy and a DER copy of the same certificate give the same fingerprint.
// fingerprint, subject and error may each be null to skip that output.
bool CertificateBinding::read(const QByteArray &pemOrDer, QString *fingerprint, QString *subject, QString *error)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_mem_buf(pemOrDer.constData(), int(pemOrDer.size())),
                                                 &BIO_free);
    X509 *raw = in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr;
    // When the PEM read yields nothing, the same bytes are tried as DER.
    if (!raw) {
        const auto *p = reinterpret_cast<const unsigned char *>(pemOrDer.constData());
        raw = d2i_X509(nullptr, &p, long(pemOrDer.size()));
    }
    std::unique_ptr<X509, decltype(&X509_free)> cert(raw, &X509_free);
    if (!cert) {
        if (error)
            *error = QStringLiteral("not a certificate (PEM or DER)");
        return false;
    }
    // An i2d_X509 call with a null buffer only returns the size. The second call writes into der
    // and moves out past the written bytes.
    const int length = i2d_X509(cert.get(), nullptr);
    if (length <= 0) {
        if (error)
            *error = QStringLiteral("the certificate cannot be encoded");
        return false;
    }
    QByteArray der(length, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(der.data());
    i2d_X509(cert.get(), &out);
    if (fingerprint)
        *fingerprint = fingerprintOfDer(der);

    if (subject) {
        std::unique_ptr<BIO, decltype(&BIO_free)> text(BIO_new(BIO_s_mem()), &BIO_free);
        subject->clear();
        // Clearing ASN1_STRFLGS_ESC_MSB keeps non-ASCII characters as UTF-8 bytes instead of
        // escapes. If printing fails, subject is left empty.
        if (text
            && X509_NAME_print_ex(text.get(), X509_get_subject_name(cert.get()), 0,
                                  XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB)
                >= 0) {
            char *data = nullptr;
            const long size = BIO_get_mem_data(text.get(), &data);
            *subject = QString::fromUtf8(data, int(size));
        }
    }
    return true;
}

} // namespace exchange
