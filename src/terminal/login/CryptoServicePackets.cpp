/*
 * Builds the crypto service's request documents with QXmlStreamWriter and frames them for the
 * wire. Each request is an OperationRequest root with a Type attribute and one text child per
 * parameter, written in the given order. Packet then prefixes the bytes with the type and a
 * four-byte little-endian length.
 */
#include "CryptoServicePackets.h"

#include "CryptoServiceTime.h"

#include <QXmlStreamWriter>

namespace terminal {

namespace {

QByteArray document(const QString &type, const QVector<QPair<QString, QString>> &children)
{
    // The declaration is written by hand, and the writer appends to the same array. Its default
    // UTF-8 output matches the declared encoding.
    QByteArray xml("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    QXmlStreamWriter w(&xml);
    w.writeStartElement(QStringLiteral("OperationRequest"));
    w.writeAttribute(QStringLiteral("Type"), type);
    for (const auto &c : children)
        w.writeTextElement(c.first, c.second);
    w.writeEndElement();
    return xml;
}

} // namespace

QByteArray CryptoServicePackets::CertificateListRequest(const QString &keyUsageMask)
{
    return document(QStringLiteral("privateKeysEnumeration"), {{QStringLiteral("KeyUsageMask"), keyUsageMask},
                                                               {QStringLiteral("Restrictions"), QStringLiteral("valid")},
                                                               {QStringLiteral("ReturnCertType"), QStringLiteral("xml")}});
}

QByteArray CryptoServicePackets::SignRequest(const QString &certificateId, const QString &password,
                                              const QDateTime &signingTime, const QByteArray &content)
{
    // The writer escapes each value, so a password containing '<' or '&' stays intact inside its
    // element. The Base64 content is plain ASCII, so fromLatin1 loses nothing.
    return document(QStringLiteral("sign"),
                    {{QStringLiteral("CertificateId"), certificateId},
                     {QStringLiteral("Password"), password},
                     {QStringLiteral("SigningTime"), CryptoServiceTime::SigningTimeText(signingTime)},
                     {QStringLiteral("Content"), QString::fromLatin1(content.toBase64())},
                     {QStringLiteral("ReturnCertType"), QStringLiteral("xml")}});
}

QByteArray CryptoServicePackets::Packet(quint8 type, const QByteArray &xml)
{
    QByteArray packet;
    packet.reserve(5 + xml.size());
    packet.append(char(type));
    // The length counts only the XML bytes, not the 5-byte header. For example, 300 bytes of XML
    // give the length bytes 2C 01 00 00.
    const quint32 n = quint32(xml.size());
    for (int i = 0; i < 4; ++i)
        packet.append(char((n >> (8 * i)) & 0xFF));
    packet.append(xml);
    return packet;
}

} // namespace terminal
