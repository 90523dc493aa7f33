#pragma once
// HTTP/1.1 server on 127.0.0.1 for tests. It runs in its own thread, so it answers while
// the test's thread is blocked in a synchronous call. Connections are kept alive.
// Optionally TLS, or a proxy that demands Basic credentials, answers absolute-URI
// requests itself and tunnels CONNECT requests to their target.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

class TestHttpServer
{
public:
    struct Reply
    {
        int status = 200;
        QByteArray contentType = "text/xml; charset=utf-8"; // empty: no Content-Type header
        QByteArray body;
        int delayMs = 0; // wait before answering
    };

    struct Request
    {
        QByteArray method;
        QByteArray target; // path, absolute URI (through a proxy) or host:port (CONNECT)
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        bool hasHeader(const QByteArray &name) const;
        QByteArray header(const QByteArray &name) const; // case-insensitive name
    };

    // port 0: any free port. A fixed port lets a test bring a peer back where it was.
    explicit TestHttpServer(quint16 port = 0);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer &) = delete;
    TestHttpServer &operator=(const TestHttpServer &) = delete;

    bool isListening() const;
    quint16 port() const;
    // "http://127.0.0.1:port/path", or "https://localhost:port/path" with TLS.
    QString url(const QString &path = QStringLiteral("/")) const;
    QString hostPort() const;

    void setReply(const Reply &reply);
    // Serve TLS with this PEM certificate and key (both files); false when unreadable.
    bool setTls(const QString &certFile, const QString &keyFile);
    // Act as a proxy demanding these Basic credentials (407 otherwise).
    void setProxyCredentials(const QByteArray &user, const QByteArray &password);

    // Requests served (in proxy mode: with the right credentials).
    Request lastRequest() const;
    int requestCount() const;
    int connectionCount() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
