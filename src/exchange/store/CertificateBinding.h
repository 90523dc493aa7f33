#pragma once
// How a trader's certificate is bound: by the SHA-256 of the certificate (DER), stored
// in traders.cert_sha256. The signature login computes the same from the signer's
// certificate.

#include <QByteArray>
#include <QString>

namespace exchange {

class CertificateBinding
{
public:
    // Lower-case hex SHA-256 of a DER certificate.
    static QString fingerprintOfDer(const QByteArray &der);

    // Reads one certificate in PEM or DER; gives its fingerprint and subject
    // (RFC 2253, UTF-8).
    static bool read(const QByteArray &pemOrDer, QString *fingerprint, QString *subject, QString *error);
};

} // namespace exchange
