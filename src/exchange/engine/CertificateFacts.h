#pragma once
// What the exchange needs to know of an X.509 certificate: how it is bound to a trader
// (SHA-256 of the DER, issuer and serial) and how the login answer describes the signer.

#include <QByteArray>
#include <QDateTime>
#include <QPair>
#include <QString>
#include <QVector>

namespace exchange {

struct CertificateFacts
{
    using Attributes = QVector<QPair<QString, QString>>; // numeric OID, value

    QByteArray der;
    QString fingerprint; // lower-case hex SHA-256 of the DER (CertificateBinding)
    QString subject;     // RFC 2253
    QString issuer;      // RFC 2253
    QString serial;      // the serial's bytes in upper-case hex, most significant first
    QString publicKey;   // the key bits as stored, upper-case hex
    QDateTime validFrom; // UTC
    QDateTime validTo;   // UTC
    Attributes subjectAttributes;
    Attributes issuerAttributes;

    // One certificate in PEM or DER.
    static bool read(const QByteArray &pemOrDer, CertificateFacts *facts, QString *error);
};

} // namespace exchange
