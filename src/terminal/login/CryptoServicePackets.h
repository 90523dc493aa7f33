#pragma once
// Request packets of the local crypto service: a type byte, the little-endian length
// of the XML part, the XML document.

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace terminal {

class CryptoServicePackets
{
public:
    static constexpr quint8 kErrorReport = 0x60;
    static constexpr quint8 kCertificateList = 0x61;
    static constexpr quint8 kSign = 0x62;

    // Key usage masks of the list request.
    static QString signingCertificates() { return QStringLiteral("0x80"); }
    static QString allCertificates() { return QStringLiteral("0xFF"); }
    static QString encryptionCertificates() { return QStringLiteral("0x08"); }

    static QByteArray CertificateListRequest(const QString &keyUsageMask = signingCertificates());
    // `content` goes as Base64; `signingTime` as CryptoServiceTime writes it.
    static QByteArray SignRequest(const QString &certificateId, const QString &password, const QDateTime &signingTime,
                                  const QByteArray &content);

    static QByteArray Packet(quint8 type, const QByteArray &xml);
};

} // namespace terminal
