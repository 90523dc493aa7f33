#pragma once
// One HTTP request as the exchange's router sees it (body complete), and its answer.

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <mutex>

namespace exchange {

struct ServerReply;

// An answer given later, from any thread, exactly once: a request held open (a wait for
// a change) without holding a worker thread meanwhile.
class HeldReply
{
public:
    virtual ~HeldReply() = default;
    virtual void complete(const ServerReply &reply) = 0;
};

// An answer whose body goes out as it is written, for as long as both ends keep it (a
// chunked body): the handler writes from any thread, the server sends what was written
// and sleeps, holding no thread, while nothing is.
class ReplyStream
{
public:
    // A reader that takes more than this long behind is dropped: the stream closes.
    static constexpr int kMostBuffered = 1 << 20;

    // False once closed: by close(), the client's going, the server's stopping, or a
    // reader too far behind. Without `sendNow` it waits for send(): a writer of many
    // streams wakes their connections together.
    bool write(const QByteArray &bytes, bool sendNow = true);
    void send();
    // What was written still goes out; then the answer ends.
    void close();
    bool isOpen() const;
    // Called once, from whichever thread, when the stream can no longer be written.
    void onClosed(std::function<void()> closed);

    // The server's end. take(): up to `max` bytes, or none with `*ended` (all sent,
    // closed) or without (nothing yet: `sleep` is called under the stream's lock and
    // `wake` later, once, when there is). gone(): the connection ended.
    qint64 take(char *to, qint64 max, bool *ended, const std::function<void()> &sleep);
    void setWake(std::function<void()> wake);
    void gone();

private:
    void closeLocked(std::unique_lock<std::mutex> &lock);

    mutable std::mutex m_mutex;
    QByteArray m_buffer;
    qint64 m_sent = 0; // of m_buffer
    bool m_closed = false;
    bool m_sleeping = false;
    std::function<void()> m_wake;
    std::function<void()> m_closedCallback;
};

struct ServerRequest
{
    QByteArray method; // "POST", "GET", ...
    QString path;      // without the query
    QByteArray contentType;
    QByteArray soapAction; // raw header value; empty when absent
    QByteArray authorization; // raw header value; a secret: never logged
    QByteArray body;
    QString peer; // "address:port"
    // Set where the server can hold a request: the handler takes one, keeps it, and
    // answers `ServerReply::held()` now and through it later.
    std::function<std::shared_ptr<HeldReply>()> hold;
};

struct ServerReply
{
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QVector<QPair<QByteArray, QByteArray>> headers; // extra headers ("Allow", ...)
    // Set: the answer's body is this file, sent from disk as it is (not `body`).
    QString file;
    // What the request log line says about the call besides method, path, status and
    // duration: "IENGL_SERV.GetPeriods trader=12 ok". Never secrets.
    QString logDetail;
    // Probes and scrapes (/healthz, /readyz, /metrics) come every few seconds: their
    // lines go to the debug level.
    bool quiet = false;
    // The answer comes later through the request's HeldReply.
    bool isHeld = false;
    // Set: the body is what is written to it (`body` unused).
    std::shared_ptr<ReplyStream> stream;

    static ServerReply held()
    {
        ServerReply r;
        r.isHeld = true;
        return r;
    }

    static ServerReply text(int status, const QByteArray &body)
    {
        ServerReply r;
        r.status = status;
        r.contentType = "text/plain; charset=utf-8";
        r.body = body;
        return r;
    }
};

} // namespace exchange
