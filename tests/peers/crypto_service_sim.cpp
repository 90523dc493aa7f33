// A local crypto service for tests and the demo: framed XML over TCP (type byte,
// little-endian length, XML), answering the certificate-list (0x61) and sign (0x62)
// requests with the certificates and keys of a folder and real detached CMS
// signatures. Faults can be forced to test the client's framing checks.
//
//   crypto_service_sim --keys DIR [--port N] [--password P] [--fault MODE]
//                      [--extra-amount N] [--visitor]
//
// DIR holds NAME.crt (PEM) with NAME.key (PEM) pairs. Every key opens with the
// password P (default "1234"). MODE: wrong-type, zero-length, short, silent, error,
// not-xml. Prints "port N" once listening, then "request <Base64 of the XML>" per
// request.
#include "TestPki.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>

namespace {

struct Key
{
    // Filled by keyIdOf as upper-case hex of the subject key identifier; main drops a key whose id
    // is empty, so every listed key has an id that sign requests can name.
    QString id; // subject key identifier, hex
    TestIdentity identity;
};

// Filled once in main and then shared by reference with every connection's handler, so it has to
// outlive app.exec().
struct Options
{
    QList<Key> keys;
    // Compared byte for byte with the UTF-8 of a sign request's Password field; main overwrites it
    // with the --password value, which itself defaults to "1234".
    QByteArray password = "1234";
    QString fault;
    // Added to the announced ValidAmount without adding certificates: one key with --extra-amount
    // 2 announces 3 but sends a single Certificate element.
    int extraAmount = 0;
    bool visitor = false;
};

// Flushes after each line so a parent reading stdout through a pipe sees the "port" and "request"
// lines at once.
void say(const QByteArray &line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

QString oidText(const ASN1_OBJECT *obj)
{
    // The last argument 1 forces the dotted numeric form; OBJ_obj2txt returns the full length even
    // when it truncates, and may return a negative value, so n is clamped to 0..127.
    char buf[128];
    const int n = OBJ_obj2txt(buf, sizeof buf, obj, 1);
    return QString::fromLatin1(buf, qMax(0, qMin(n, int(sizeof buf) - 1)));
}

QString utf8(const ASN1_STRING *s)
{
    // An empty string when conversion fails; otherwise the buffer OpenSSL allocated is freed after
    // the copy.
    unsigned char *out = nullptr;
    const int n = ASN1_STRING_to_UTF8(&out, s);
    if (n < 0)
        return {};
    const QString t = QString::fromUtf8(reinterpret_cast<char *>(out), n);
    OPENSSL_free(out);
    return t;
}

QString timeText(const ASN1_TIME *t)
{
    struct tm tm = {};
    ASN1_TIME_to_tm(t, &tm);
    // struct tm counts years from 1900 and months from 0, hence the offsets; the result is always
    // written as UTC with a trailing Z.
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), QTime(tm.tm_hour, tm.tm_min, tm.tm_sec),
                     Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

void writeName(QXmlStreamWriter &w, const QString &element, const X509_NAME *name)
{
    w.writeStartElement(element);
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY *e = X509_NAME_get_entry(name, i);
        w.writeStartElement(QStringLiteral("Attribute"));
        w.writeAttribute(QStringLiteral("Oid"), oidText(X509_NAME_ENTRY_get_object(e)));
        w.writeCharacters(utf8(X509_NAME_ENTRY_get_data(e)));
        w.writeEndElement();
    }
    w.writeEndElement();
}

// An extension's value as text: strings as such, key identifiers in hex, the rest as
// its DER in hex.
QString extensionText(X509_EXTENSION *ext)
{
    // The extension's value is an OCTET STRING wrapping another DER encoding; p walks that inner
    // encoding.
    const ASN1_OCTET_STRING *v = X509_EXTENSION_get_data(ext);
    const unsigned char *p = ASN1_STRING_get0_data(v);
    const int nid = OBJ_obj2nid(X509_EXTENSION_get_object(ext));
    if (nid == NID_subject_key_identifier) {
        // The subject key identifier's value is itself an OCTET STRING, so a second decode yields
        // the raw bytes, the same ones keyIdOf reads; a failed decode gives an empty string.
        ASN1_OCTET_STRING *id = d2i_ASN1_OCTET_STRING(nullptr, &p, ASN1_STRING_length(v));
        const QString hex = id ? QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(ASN1_STRING_get0_data(id)),
                                                                ASN1_STRING_length(id))
                                                         .toHex()
                                                         .toUpper())
                               : QString();
        ASN1_OCTET_STRING_free(id);
        return hex;
    }
    if (ASN1_TYPE *any = d2i_ASN1_TYPE(nullptr, &p, ASN1_STRING_length(v))) {
        QString text;
        // Only UTF8, BMP and Printable strings are shown as text; an empty one falls through to
        // hex as well.
        if (any->type == V_ASN1_UTF8STRING || any->type == V_ASN1_BMPSTRING || any->type == V_ASN1_PRINTABLESTRING)
            text = utf8(any->value.asn1_string);
        ASN1_TYPE_free(any);
        if (!text.isEmpty())
            return text;
    }
    // Fallback: the whole inner DER in upper-case hex, e.g. basicConstraints with cA false encodes
    // as an empty SEQUENCE and shows "3000".
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(ASN1_STRING_get0_data(v)), ASN1_STRING_length(v)).toHex().toUpper());
}

void writeCertificate(QXmlStreamWriter &w, const Key &key, bool visitor)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(key.identity.certDer.constData());
    // The stored DER is decoded again on each call, and the elements go out in the fixed order
    // Subject, Issuer, Extensions, CertificateValidity, SubjectPublicKeyInfo.
    X509 *c = d2i_X509(nullptr, &p, key.identity.certDer.size());
    w.writeStartElement(QStringLiteral("Certificate"));
    writeName(w, QStringLiteral("Subject"), X509_get_subject_name(c));
    writeName(w, QStringLiteral("Issuer"), X509_get_issuer_name(c));
    w.writeStartElement(QStringLiteral("Extensions"));
    for (int i = 0; i < X509_get_ext_count(c); ++i) {
        X509_EXTENSION *ext = X509_get_ext(c, i);
        w.writeStartElement(QStringLiteral("Extension"));
        w.writeAttribute(QStringLiteral("Oid"), oidText(X509_EXTENSION_get_object(ext)));
        w.writeCharacters(extensionText(ext));
        w.writeEndElement();
    }
    // With --visitor, NRVX-TradePermissions holding an empty NRVX-VisitorPermission is added
    // inside Extensions, after the certificate's own extensions.
    if (visitor) {
        w.writeStartElement(QStringLiteral("NRVX-TradePermissions"));
        w.writeEmptyElement(QStringLiteral("NRVX-VisitorPermission"));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("CertificateValidity"));
    w.writeTextElement(QStringLiteral("NotBefore"), timeText(X509_get0_notBefore(c)));
    w.writeTextElement(QStringLiteral("NotAfter"), timeText(X509_get0_notAfter(c)));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("SubjectPublicKeyInfo"));
    // Only the BIT STRING contents of the public key are sent, not the whole SubjectPublicKeyInfo.
    const ASN1_BIT_STRING *bits = X509_get0_pubkey_bitstr(c);
    w.writeTextElement(QStringLiteral("PublicKey"),
                       QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(ASN1_STRING_get0_data(bits)),
                                                      ASN1_STRING_length(bits))
                                               .toHex()
                                               .toUpper()));
    w.writeEndElement();
    w.writeEndElement();
    X509_free(c);
}

// Empty when the DER does not parse or the certificate has no subject key identifier.
QString keyIdOf(const QByteArray &certDer)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(certDer.constData());
    X509 *c = d2i_X509(nullptr, &p, certDer.size());
    if (!c)
        return {};
    QString id;
    if (const ASN1_OCTET_STRING *ski = X509_get0_subject_key_id(c))
        id = QString::fromLatin1(
            QByteArray(reinterpret_cast<const char *>(ASN1_STRING_get0_data(ski)), ASN1_STRING_length(ski)).toHex().toUpper());
    X509_free(c);
    return id;
}

// Wraps whatever body writes in an OperationResponse root carrying the given Type; the writer
// appends into xml, returned once the document is closed.
QByteArray responseDocument(const QString &type, const std::function<void(QXmlStreamWriter &)> &body)
{
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("OperationResponse"));
    w.writeAttribute(QStringLiteral("Type"), type);
    body(w);
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}

QByteArray errorReport(const QString &text)
{
    return responseDocument(QStringLiteral("errorReport"),
                            [&](QXmlStreamWriter &w) { w.writeTextElement(QStringLiteral("Error"), text); });
}

// "2024-3-5T9:7:2Z" and the like.
QDateTime parseSigningTime(const QString &text)
{
    // Removes every Z and splits on '-', 'T' and ':', so a text with year, month, day, hour,
    // minute and second gives six parts; any other count, or out-of-range numbers, gives an
    // invalid QDateTime.
    const QStringList parts = QString(text).remove(QLatin1Char('Z')).split(QRegularExpression(QStringLiteral("[-T:]")));
    if (parts.size() != 6)
        return {};
    return QDateTime(QDate(parts[0].toInt(), parts[1].toInt(), parts[2].toInt()),
                     QTime(parts[3].toInt(), parts[4].toInt(), parts[5].toInt()), Qt::UTC);
}

QHash<QString, QString> requestFields(const QByteArray &xml, QString *type)
{
    QHash<QString, QString> fields;
    QXmlStreamReader r(xml);
    // Only direct children of an OperationRequest element become fields, keyed by element name; a
    // repeated name keeps its last text, and type stays empty without that root.
    while (r.readNextStartElement()) {
        if (r.name() == QLatin1String("OperationRequest")) {
            *type = r.attributes().value(QStringLiteral("Type")).toString();
            while (r.readNextStartElement())
                fields.insert(r.name().toString(), r.readElementText());
        } else {
            r.skipCurrentElement();
        }
    }
    return fields;
}

// The answer to one request: its packet type and XML.
QPair<quint8, QByteArray> answer(const Options &o, quint8 type, const QByteArray &xml)
{
    QString requestType;
    const QHash<QString, QString> fields = requestFields(xml, &requestType);
    // The error fault answers every request with an errorReport in a 0x60 packet, whatever its
    // type.
    if (o.fault == QLatin1String("error"))
        return {0x60, errorReport(QStringLiteral("Сервис остановлен администратором"))};
    // Both the packet type byte and the XML Type attribute have to match; any other pairing
    // reaches the unknown-request error at the end.
    if (type == 0x61 && requestType == QLatin1String("privateKeysEnumeration")) {
        return {0x61, responseDocument(requestType, [&](QXmlStreamWriter &w) {
                    w.writeStartElement(QStringLiteral("Certificates"));
                    w.writeAttribute(QStringLiteral("ValidAmount"), QString::number(o.keys.size() + o.extraAmount));
                    for (const Key &k : o.keys)
                        writeCertificate(w, k, o.visitor);
                    w.writeEndElement();
                })};
    }
    if (type == 0x62 && requestType == QLatin1String("sign")) {
        const QString id = fields.value(QStringLiteral("CertificateId"));
        const Key *key = nullptr;
        // Linear search; if two keys share an id, the later one is used.
        for (const Key &k : o.keys) {
            if (k.id == id)
                key = &k;
        }
        if (!key)
            return {0x60, errorReport(QStringLiteral("Сертификат не найден"))};
        // Checked after the lookup, so an unknown certificate id is reported even when the
        // password is also wrong.
        if (fields.value(QStringLiteral("Password")).toUtf8() != o.password)
            return {0x60, errorReport(QStringLiteral("Неверный пароль к личному ключу"))};
        const QDateTime at = parseSigningTime(fields.value(QStringLiteral("SigningTime")));
        const QByteArray content = QByteArray::fromBase64(fields.value(QStringLiteral("Content")).toLatin1());
        // Invalid or empty Base64 gives empty content, refused like a SigningTime that does not
        // parse.
        if (!at.isValid() || content.isEmpty())
            return {0x60, errorReport(QStringLiteral("Неверный запрос"))};
        // The CMS carries the signing time the client asked for, not the local clock.
        const QByteArray signature = TestPki::signDetached(key->identity, content, at);
        return {0x62, responseDocument(requestType, [&](QXmlStreamWriter &w) {
                    writeCertificate(w, *key, o.visitor);
                    w.writeTextElement(QStringLiteral("Signature"), QString::fromLatin1(signature.toBase64()));
                })};
    }
    return {0x60, errorReport(QStringLiteral("Неизвестный запрос"))};
}

// Five header bytes: type, then the 32-bit length least significant byte first, so length 300
// gives 2C 01 00 00. The length is a separate argument so faults can announce one that differs
// from the bytes sent.
QByteArray frame(quint8 type, const QByteArray &xml, quint32 length)
{
    QByteArray p;
    p.append(char(type));
    for (int i = 0; i < 4; ++i)
        p.append(char((length >> (8 * i)) & 0xFF));
    return p + xml;
}

void serve(QTcpSocket *socket, const Options &o)
{
    // Held by the lambda so bytes gathered across several readyRead calls on this socket survive
    // between them.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer, &o] {
        *buffer += socket->readAll();
        // Waits for the 5-byte header, then for the whole announced body; after one answer the
        // buffer is cleared and the socket closes, so a connection serves one request.
        if (buffer->size() < 5)
            return;
        quint32 n = 0;
        for (int i = 0; i < 4; ++i)
            n |= quint32(quint8(buffer->at(1 + i))) << (8 * i);
        if (quint32(buffer->size()) < 5 + n)
            return;
        const quint8 type = quint8(buffer->at(0));
        const QByteArray xml = buffer->mid(5, int(n));
        buffer->clear();
        // Logged before any fault applies, so tests see the request even under silent.
        say("request " + xml.toBase64());
        // silent neither answers nor disconnects; the connection stays open.
        if (o.fault == QLatin1String("silent"))
            return;
        QPair<quint8, QByteArray> a = answer(o, type, xml);
        if (o.fault == QLatin1String("not-xml"))
            a.second = "<OperationResponse Type=";
        QByteArray packet;
        // wrong-type sends type 0x63 with the real body; zero-length sends a bare header
        // announcing 0; short announces the full length but sends only the first half of the body
        // before closing.
        if (o.fault == QLatin1String("wrong-type"))
            packet = frame(0x63, a.second, quint32(a.second.size()));
        else if (o.fault == QLatin1String("zero-length"))
            packet = frame(a.first, QByteArray(), 0);
        else if (o.fault == QLatin1String("short"))
            packet = frame(a.first, a.second.left(a.second.size() / 2), quint32(a.second.size()));
        else
            packet = frame(a.first, a.second, quint32(a.second.size()));
        socket->write(packet);
        socket->disconnectFromHost();
    });
    // Deleting the socket on disconnect also drops the readyRead connection and with it the shared
    // buffer.
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("keys"), QStringLiteral("folder of NAME.crt/NAME.key pairs"), QStringLiteral("dir")});
    // With --port 0 the system picks the port, which the "port" line then reports.
    parser.addOption({QStringLiteral("port"), QStringLiteral("port (0: any)"), QStringLiteral("n"), QStringLiteral("49018")});
    parser.addOption({QStringLiteral("password"), QStringLiteral("key password"), QStringLiteral("p"), QStringLiteral("1234")});
    parser.addOption({QStringLiteral("fault"), QStringLiteral("forced fault"), QStringLiteral("mode")});
    parser.addOption({QStringLiteral("extra-amount"), QStringLiteral("announce more certificates"), QStringLiteral("n"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("visitor"), QStringLiteral("certificates allow visitor access")});
    parser.addHelpOption();
    parser.process(app);

    Options o;
    o.password = parser.value(QStringLiteral("password")).toUtf8();
    o.fault = parser.value(QStringLiteral("fault"));
    // A non-numeric value reads as 0.
    o.extraAmount = parser.value(QStringLiteral("extra-amount")).toInt();
    o.visitor = parser.isSet(QStringLiteral("visitor"));
    const QDir dir(parser.value(QStringLiteral("keys")));
    // Sorted by name, so the certificate list keeps the same order on every run.
    const QStringList certs = dir.entryList({QStringLiteral("*.crt")}, QDir::Files, QDir::Name);
    for (const QString &crt : certs) {
        Key k;
        // completeBaseName pairs "a.b.crt" with "a.b.key"; a missing or mismatched key gives a
        // null identity, which is skipped below.
        k.identity = TestPki::load(dir.filePath(crt), dir.filePath(QFileInfo(crt).completeBaseName() + QStringLiteral(".key")));
        k.id = keyIdOf(k.identity.certDer);
        if (!k.identity.isNull() && !k.id.isEmpty())
            o.keys.append(k);
    }

    QTcpServer server;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        // Drains every pending connection per signal; each socket gets its own handler bound to o.
        while (QTcpSocket *s = server.nextPendingConnection())
            serve(s, o);
    });
    // Listens on loopback only; failure exits with status 1 before any "port" line is printed.
    if (!server.listen(QHostAddress::LocalHost, quint16(parser.value(QStringLiteral("port")).toUInt()))) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    say("port " + QByteArray::number(server.serverPort()));
    return app.exec();
}
