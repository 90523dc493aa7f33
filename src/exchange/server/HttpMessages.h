#pragma once
// One HTTP request as the exchange's router sees it (body complete), and its answer.

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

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

struct ServerRequest
{
    QByteArray method; // "POST", "GET", ...
    QString path;      // without the query
    QByteArray contentType;
    QByteArray soapAction; // raw header value; empty when absent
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
