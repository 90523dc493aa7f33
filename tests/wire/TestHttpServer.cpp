/*
 * Runs a scripted HTTP/1.1 responder on a dedicated QThread. The constructor creates a context
 * object in that thread and, through a blocking queued call, builds a Server that listens on
 * loopback. Each accepted descriptor becomes a plain or TLS socket wrapped in a shared Connection.
 * readyRead appends bytes to that connection's buffer, and process() cuts out complete requests
 * and passes each to handle(). handle() checks proxy credentials, records the request, and then
 * writes the scripted Reply at once, after a timer, or opens a CONNECT tunnel. Setters and
 * counters are called from the test thread, so they share Private's mutex with the socket code.
 */
#include "TestHttpServer.h"

#include <QFile>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <functional>

namespace {

// Gives the reason phrase for each status these tests script. Any other code, such as 302, gets
// the word "Status", which keeps the status line well formed.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 407: return "Proxy Authentication Required";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Layout is the status line, an optional Content-Type, Content-Length taken from the body,
// extraHeaders verbatim (each must already end in CRLF), a blank line and the body. For example,
// 404 with no type and no body gives "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n".
// Content-Length is always present, so a kept-alive client can find where each body ends.
QByteArray answer(int status, const QByteArray &contentType, const QByteArray &body,
                  const QByteArray &extraHeaders = QByteArray())
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += extraHeaders;
    out += "\r\n";
    out += body;
    return out;
}

// Hands accepted sockets to a callback instead of the pending-connection queue,
// so TLS sockets can be set up before any data is read.
class Server : public QTcpServer
{
public:
    Server(std::function<void(qintptr)> onAccept, QObject *parent)
        : QTcpServer(parent)
        , m_onAccept(std::move(onAccept))
    {
    }

protected:
    // Overriding this skips the pending-connection queue, so nextPendingConnection never returns
    // these sockets. The callback owns the descriptor from here on.
    void incomingConnection(qintptr descriptor) override { m_onAccept(descriptor); }

private:
    std::function<void(qintptr)> m_onAccept;
};

// Shared through shared_ptr by the socket's lambdas and by delayed-answer timers, so it lives
// until the last of them is gone.
struct Connection
{
    QTcpSocket *socket = nullptr;
    QTcpSocket *tunnel = nullptr; // set after an accepted CONNECT
    // Bytes received but not yet consumed. It may hold part of a request or several requests sent
    // back to back.
    QByteArray buffer;
    // While true, process() leaves buffered requests untouched, so answers go out in request
    // order.
    bool busy = false; // a delayed answer is pending
};

using ConnectionPtr = std::shared_ptr<Connection>;

} // namespace

// Linear, case-insensitive scan. With duplicate headers, one match is enough.
bool TestHttpServer::Request::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Returns the first matching value, or an empty array when the header is absent. That is why a
// missing Content-Length parses as 0.
QByteArray TestHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

struct TestHttpServer::Private
{
    // Guards the configuration, the recorded request and the counters, which the test thread
    // touches while the sockets run in thread.
    mutable QMutex mutex;
    Reply reply;
    bool tls = false;
    QSslCertificate certificate;
    QSslKey key;
    QByteArray proxyAuthorization; // expected header value; empty: not a proxy
    Request last;
    int requests = 0;
    int connections = 0;
    quint16 port = 0;

    // context is moved into this thread. The server is a child of context and the sockets are
    // children of the server, so all of their signals and timers fire here.
    QThread thread;
    QObject *context = nullptr; // lives in `thread`
    Server *server = nullptr;

    // Called in the server thread. The TLS settings are read under the lock so a concurrent setTls
    // cannot change them halfway through. Sockets are parented to server, so deleting the server
    // also deletes them. The connection counter rises for every descriptor, including connections
    // later refused with 407.
    void accept(qintptr descriptor)
    {
        QTcpSocket *socket = nullptr;
        QMutexLocker lock(&mutex);
        ++connections;
        if (tls) {
            auto *ssl = new QSslSocket(server);
            ssl->setSocketDescriptor(descriptor);
            ssl->setLocalCertificate(certificate);
            ssl->setPrivateKey(key);
            ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
            // The handshake runs asynchronously, and readyRead reports only decrypted data.
            ssl->startServerEncryption();
            socket = ssl;
        } else {
            socket = new QTcpSocket(server);
            socket->setSocketDescriptor(descriptor);
        }
        lock.unlock();

        auto c = std::make_shared<Connection>();
        c->socket = socket;
        // The lambda holds c, which keeps the Connection alive as long as the socket. Because the
        // socket is the context object, the lambda goes away when the socket is deleted.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, c] {
            c->buffer += c->socket->readAll();
            process(c);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    // A request is complete once CRLFCRLF ends the header block and Content-Length more bytes
    // follow. Example: headEnd 100 and Content-Length 20 need 124 buffered bytes; the body is
    // bytes 104 to 123, and all 124 bytes are then removed. The loop stops while an answer is
    // delayed, and the timer calls it again later. Once a tunnel exists, bytes are forwarded raw.
    void process(const ConnectionPtr &c)
    {
        while (!c->busy) {
            if (c->tunnel) {
                c->tunnel->write(c->buffer);
                c->buffer.clear();
                return;
            }
            const int headEnd = c->buffer.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            Request request;
            // Splitting on '\n' leaves a '\r' at the end of each line, which trimmed() removes
            // below.
            const QList<QByteArray> lines = c->buffer.left(headEnd).split('\n');
            // "POST /soap HTTP/1.1" gives method "POST" and target "/soap". value() yields empty
            // arrays for missing parts instead of asserting.
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            request.method = requestLine.value(0);
            request.target = requestLine.value(1);
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                // Lines with no colon, or with a colon first, are dropped.
                if (colon > 0)
                    request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
            }
            const int length = request.header("Content-Length").toInt();
            if (c->buffer.size() < headEnd + 4 + length)
                return;
            request.body = c->buffer.mid(headEnd + 4, length);
            c->buffer.remove(0, headEnd + 4 + length);
            handle(c, request);
        }
    }

    // Reply and credentials are copied under the lock, so a setReply during a delay does not
    // change this answer. A request without the exact Proxy-Authorization value gets 407 and is
    // neither recorded nor counted. A counted request is recorded before any answer, so a test
    // that polls requestCount sees it while the answer is still delayed.
    void handle(const ConnectionPtr &c, const Request &request)
    {
        QMutexLocker lock(&mutex);
        const QByteArray expected = proxyAuthorization;
        const Reply scripted = reply;
        if (!expected.isEmpty() && request.header("Proxy-Authorization") != expected) {
            lock.unlock();
            c->socket->write(answer(407, "text/plain", "proxy credentials required",
                                    "Proxy-Authenticate: Basic realm=\"x\"\r\n"));
            return;
        }
        last = request;
        ++requests;
        lock.unlock();

        if (request.method == "CONNECT") {
            openTunnel(c, request.target);
            return;
        }
        if (scripted.delayMs <= 0) {
            c->socket->write(answer(scripted.status, scripted.contentType, scripted.body));
            return;
        }
        c->busy = true;
        // The socket is the timer's context, so if the socket is deleted first, this lambda never
        // runs. Afterwards process() serves any requests that arrived in the meantime.
        QTimer::singleShot(scripted.delayMs, c->socket, [this, c, scripted] {
            c->socket->write(answer(scripted.status, scripted.contentType, scripted.body));
            c->busy = false;
            process(c);
        });
    }

    void openTunnel(const ConnectionPtr &c, const QByteArray &target)
    {
        const int colon = target.lastIndexOf(':');
        auto *tunnel = new QTcpSocket(c->socket);
        tunnel->connectToHost(QString::fromLatin1(target.left(colon)), quint16(target.mid(colon + 1).toUInt()));
        if (!tunnel->waitForConnected(5000)) {
            delete tunnel;
            c->socket->write(answer(502, "text/plain", "no tunnel"));
            return;
        }
        c->tunnel = tunnel;
        QObject::connect(tunnel, &QTcpSocket::readyRead, c->socket, [c] { c->socket->write(c->tunnel->readAll()); });
        QObject::connect(tunnel, &QTcpSocket::disconnected, c->socket, [c] { c->socket->disconnectFromHost(); });
        // Sent only after the target accepted the connection. From here on, process() forwards
        // everything the client sends, for example its TLS handshake.
        c->socket->write("HTTP/1.1 200 Connection established\r\n\r\n");
    }
};

TestHttpServer::TestHttpServer(quint16 port)
    : d(std::make_unique<Private>())
{
    d->context = new QObject;
    d->context->moveToThread(&d->thread);
    d->thread.start();
    // The blocking call returns only after listen was tried, so port is final (0 on failure)
    // before isListening or port read it.
    QMetaObject::invokeMethod(
        d->context,
        [this, port] {
            d->server = new Server([this](qintptr descriptor) { d->accept(descriptor); }, d->context);
            if (d->server->listen(QHostAddress::LocalHost, port))
                d->port = d->server->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

TestHttpServer::~TestHttpServer()
{
    // The server is deleted on its own thread, which owns it and its sockets. Only then is the
    // thread stopped and joined, and context deleted.
    QMetaObject::invokeMethod(
        d->context,
        [this] {
            delete d->server; // with its sockets and pending answers
            d->server = nullptr;
        },
        Qt::BlockingQueuedConnection);
    d->thread.quit();
    d->thread.wait();
    delete d->context;
}

bool TestHttpServer::isListening() const
{
    // port stays 0 when listen failed.
    return d->port != 0;
}

quint16 TestHttpServer::port() const
{
    return d->port;
}

QString TestHttpServer::url(const QString &path) const
{
    QMutexLocker lock(&d->mutex);
    // With TLS, the URL names "localhost" so hostname checks can match a certificate issued for
    // that name. Plain HTTP uses the numeric loopback address.
    return (d->tls ? QStringLiteral("https://localhost:%1%2") : QStringLiteral("http://127.0.0.1:%1%2"))
        .arg(d->port)
        .arg(path);
}

QString TestHttpServer::hostPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(d->port);
}

void TestHttpServer::setReply(const Reply &reply)
{
    QMutexLocker lock(&d->mutex);
    d->reply = reply;
}

// The key is tried as EC first, then as RSA, in the default PEM encoding. On any read or parse
// failure, the method returns false and leaves the state unchanged. The settings are read in
// accept(), so they apply only to connections accepted afterwards.
bool TestHttpServer::setTls(const QString &certFile, const QString &keyFile)
{
    QFile cert(certFile);
    QFile key(keyFile);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return false;
    const QByteArray keyPem = key.readAll();
    QSslKey sslKey(keyPem, QSsl::Ec);
    if (sslKey.isNull())
        sslKey = QSslKey(keyPem, QSsl::Rsa);
    const QSslCertificate certificate(cert.readAll(), QSsl::Pem);
    if (sslKey.isNull() || certificate.isNull())
        return false;
    QMutexLocker lock(&d->mutex);
    d->tls = true;
    d->certificate = certificate;
    d->key = sslKey;
    return true;
}

void TestHttpServer::setProxyCredentials(const QByteArray &user, const QByteArray &password)
{
    QMutexLocker lock(&d->mutex);
    // For example, user "a" and password "b" give "Basic YTpi". handle() compares this value byte
    // for byte.
    d->proxyAuthorization = "Basic " + (user + ':' + password).toBase64();
}

// Before any request is counted, this returns a default Request.
TestHttpServer::Request TestHttpServer::lastRequest() const
{
    QMutexLocker lock(&d->mutex);
    return d->last;
}

int TestHttpServer::requestCount() const
{
    QMutexLocker lock(&d->mutex);
    return d->requests;
}

int TestHttpServer::connectionCount() const
{
    QMutexLocker lock(&d->mutex);
    return d->connections;
}
