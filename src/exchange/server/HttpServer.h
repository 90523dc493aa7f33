#pragma once
// The exchange's HTTP(S) listener: a pool of worker threads, limits on body size,
// connection count, per-connection memory and idle time, kept-alive connections.
// Each complete request goes to one handler, called on a worker thread.

#include "HttpMessages.h"

#include <functional>
#include <memory>

namespace exchange {

class HttpServer
{
public:
    struct Options
    {
        QString address = QStringLiteral("127.0.0.1"); // host name or numeric address
        quint16 port = 8450;                           // 0: any free port
        int threads = 4;
        qint64 maxBodyBytes = 1024 * 1024; // larger requests get 413 and are not read further
        // An idle connection is closed after this; it is also all the time a client gets
        // to send one request's body, so a trickling client cannot hold a connection.
        int connectionTimeoutSec = 30;
        int connectionLimit = 256;
        int connectionMemoryLimit = 64 * 1024; // per connection: request headers and read buffer
        QByteArray tlsCertPem;                 // both set: HTTPS
        QByteArray tlsKeyPem;
        bool errorLog = true; // the HTTP library's own diagnostics, as warnings
    };

    using Handler = std::function<ServerReply(const ServerRequest &request)>;

    HttpServer(const Options &options, Handler handler);
    ~HttpServer(); // stops
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Binds the listening socket (so the port is known before the services are set up).
    // start() does it when not done yet.
    bool listen(QString *error);
    bool start(QString *error);
    // Stops listening, ends the connections and waits for running handlers.
    void stop();
    bool isRunning() const;

    quint16 port() const; // the bound port once listening
    bool isTls() const;
    // "http://127.0.0.1:8450" (the listen address, with the bound port).
    QString url() const;

    // "host:port" or "[v6-address]:port".
    static bool parseListenAddress(const QString &text, QString *host, quint16 *port, QString *error = nullptr);
    static bool isTlsSupported();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace exchange
