#pragma once
// Blocking HTTP POST client of the terminal, meant to run on a network worker thread.
// One client keeps one connection alive across calls (TCP_NODELAY, headers and body in
// one write), so a call on a kept-alive connection does not wait for a delayed ACK.

#include <QByteArray>
#include <QString>

#include <memory>

namespace wire {

struct HttpProxy
{
    QString hostPort; // "host:port"; empty means a direct connection
    QString user;     // empty: no proxy credentials
    QString password;

    bool isEmpty() const { return hostPort.trimmed().isEmpty(); }
};

struct HttpRequest
{
    QString url;
    QByteArray body;
    QByteArray soapAction; // sent quoted as the SOAPAction header; empty: no header
    QByteArray contentType = "text/xml; charset=utf-8";
    int connectTimeoutMs = 15000; // 0: no limit
    int timeoutMs = 60000;        // whole call, connect included; 0: no limit
    QString caFile;               // PEM file with CAs trusted in addition to the system ones
    HttpProxy proxy;              // empty: direct, environment proxies are not used either
};

struct HttpResponse
{
    bool transportOk = false; // an HTTP answer arrived (any status)
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    QString error; // set when transportOk is false; a time-out's text contains "time-out"
    bool aborted = false;
};

class HttpClient
{
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Blocks until the answer, a failure, a time-out or abort(). Not reentrant:
    // one post at a time per client.
    HttpResponse post(const HttpRequest &request);

    // Thread-safe: ends the running post promptly (it returns aborted = true).
    // Has no effect on a post that starts later.
    void abort();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace wire
