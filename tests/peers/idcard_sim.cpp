// A local ID-card service for tests and the demo: HTTP POST of {"data": "<Base64>"}
// answered with {"error": 36864, "sig": "<Base64 of a detached CMS signature>"} made
// with the "card's" key, or with a fixed answer to test the client's edge cases.
//
//   idcard_sim --keys DIR [--port N] [--status CODE --body TEXT] [--delay-ms N]
//
// DIR holds NAME.crt (PEM) with NAME.key (PEM); the first certificate by name that
// has its key is the card (an authority's certificate beside it is passed over). The
// answer can be held back as while the card holder types the PIN. Prints
// "port N" once listening, then "request <Base64 of the body> <Base64 of the
// Content-Type>" per request.
#include "TestPki.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>

namespace {

struct Options
{
    TestIdentity card;
    int status = 0; // 0: sign
    QByteArray body;
    int delayMs = 0;
};

void say(const QByteArray &line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

QPair<int, QByteArray> answer(const Options &o, const QByteArray &body)
{
    if (o.status)
        return {o.status, o.body};
    const QJsonObject request = QJsonDocument::fromJson(body).object();
    const QByteArray data = QByteArray::fromBase64(request.value(QStringLiteral("data")).toString().toLatin1());
    if (data.isEmpty() || o.card.isNull())
        return {400, R"({"error":904})"};
    const QByteArray cms = TestPki::signDetached(o.card, data, QDateTime::currentDateTimeUtc());
    if (cms.isEmpty())
        return {400, R"({"error":934})"};
    QJsonObject a;
    a.insert(QStringLiteral("error"), 36864);
    a.insert(QStringLiteral("sig"), QString::fromLatin1(cms.toBase64()));
    return {200, QJsonDocument(a).toJson(QJsonDocument::Compact)};
}

void serve(QTcpSocket *socket, const Options &o)
{
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer, &o] {
        *buffer += socket->readAll();
        const int end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        int length = 0;
        QByteArray contentType;
        for (const QByteArray &l : lines) {
            const int colon = l.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = l.left(colon).trimmed().toLower();
            if (name == "content-length")
                length = l.mid(colon + 1).trimmed().toInt();
            else if (name == "content-type")
                contentType = l.mid(colon + 1).trimmed();
        }
        if (buffer->size() < end + 4 + length)
            return;
        const QByteArray body = buffer->mid(end + 4, length);
        buffer->clear();
        say("request " + body.toBase64() + ' ' + contentType.toBase64());
        const QPair<int, QByteArray> a = answer(o, body);
        QTimer::singleShot(o.delayMs, socket, [socket, a] {
        socket->write("HTTP/1.1 " + QByteArray::number(a.first) + ' ' + reason(a.first)
                      + "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: "
                      + QByteArray::number(a.second.size()) + "\r\nConnection: close\r\n\r\n" + a.second);
        socket->disconnectFromHost();
        });
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("keys"), QStringLiteral("folder of NAME.crt/NAME.key pairs"), QStringLiteral("dir")});
    parser.addOption({QStringLiteral("port"), QStringLiteral("port (0: any)"), QStringLiteral("n"), QStringLiteral("8084")});
    parser.addOption({QStringLiteral("status"), QStringLiteral("fixed answer's HTTP status"), QStringLiteral("code")});
    parser.addOption({QStringLiteral("body"), QStringLiteral("fixed answer's body"), QStringLiteral("text")});
    parser.addOption({QStringLiteral("delay-ms"), QStringLiteral("hold each answer back"), QStringLiteral("n"), QStringLiteral("0")});
    parser.addHelpOption();
    parser.process(app);

    Options o;
    o.status = parser.value(QStringLiteral("status")).toInt();
    o.body = parser.value(QStringLiteral("body")).toUtf8();
    o.delayMs = parser.value(QStringLiteral("delay-ms")).toInt();
    const QDir dir(parser.value(QStringLiteral("keys")));
    // The folder may hold the authority's certificate too: the card is the first with a key.
    const QStringList certs = dir.entryList({QStringLiteral("*.crt")}, QDir::Files, QDir::Name);
    for (const QString &crt : certs) {
        o.card = TestPki::load(dir.filePath(crt), dir.filePath(QFileInfo(crt).completeBaseName() + QStringLiteral(".key")));
        if (!o.card.isNull())
            break;
    }

    QTcpServer server;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket *s = server.nextPendingConnection())
            serve(s, o);
    });
    if (!server.listen(QHostAddress::LocalHost, quint16(parser.value(QStringLiteral("port")).toUInt()))) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    say("port " + QByteArray::number(server.serverPort()));
    return app.exec();
}
