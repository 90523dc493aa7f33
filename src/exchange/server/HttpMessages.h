#pragma once
// One HTTP request as the exchange's router sees it (body complete), and its answer.

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>

namespace exchange {

struct ServerRequest
{
    QByteArray method; // "POST", "GET", ...
    QString path;      // without the query
    QByteArray contentType;
    QByteArray soapAction; // raw header value; empty when absent
    QByteArray body;
    QString peer; // "address:port"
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
