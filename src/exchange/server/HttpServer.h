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
        // Kept-alive terminals each hold a connection; the limit is lowered at start to
        // what the process's descriptor limit allows.
        int connectionLimit = 10000;
        int connectionsPerAddress = 1000; // offices behind one address share it
        int connectionMemoryLimit = 64 * 1024; // per connection: request headers and read buffer
        QByteArray tlsCertPem;                 // both set: HTTPS
        QByteArray tlsKeyPem;
        bool errorLog = true; // the HTTP library's own diagnostics, as warnings

        // Requests this says are slow (password checks) run on a small pool of their own,
        // their connections suspended meanwhile, so that they never hold up the workers
        // that answer trading calls. Per client address at most `slowBurst` at once, then
        // `slowPerSecond`; beyond that, or with `slowQueueLimit` waiting, the answer is 503.
        std::function<bool(const ServerRequest &)> isSlow;
        int slowThreads = 2;
        int slowQueueLimit = 64;
        double slowPerSecond = 5;
        double slowBurst = 20;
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

    // A graceful stop, first half: new connections are refused from now on (the
    // listening socket is closed), requests already on their way are served, each
    // answer closing its connection. stop() ends what is left.
    void beginDrain();
    bool isDraining() const;
    // Requests whose head arrived and whose answer has not gone out yet.
    int requestsInFlight() const;
    int openConnections() const;

    // HTTPS: a new certificate (chain) and key for the connections opened from now on;
    // open ones keep theirs. False (the old pair still served) when they are unusable.
    bool reloadTls(const QByteArray &certPem, const QByteArray &keyPem, QString *error);
    // The served certificate's end of validity (seconds since the epoch), 0 without TLS.
    qint64 tlsNotAfter() const;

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
