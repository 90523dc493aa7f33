#pragma once
// Blocking HTTP POST client of the terminal, meant to run on a network worker thread.
// One client keeps one connection alive across calls (TCP_NODELAY, headers and body in
// one write), so a call on a kept-alive connection does not wait for a delayed ACK.

#include <QByteArray>
#include <QString>

#include <functional>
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
    QByteArray authorization; // the Authorization header's value; empty: none
    QByteArray contentType = "text/xml; charset=utf-8";
    int connectTimeoutMs = 15000; // 0: no limit
    int timeoutMs = 60000;        // whole call, connect included; 0: no limit
    QString caFile;               // PEM file with CAs trusted in addition to the system ones
    HttpProxy proxy;              // empty: direct, environment proxies are not used either
    // Set: an answer of status 200 goes here piece by piece as it arrives, on the
    // posting thread (HttpResponse::body stays empty); other answers are read whole.
    std::function<void(const QByteArray &)> bodyParts;
    int silentSec = 0; // an answer that sends nothing this long fails; 0: no limit
};

// Why no HTTP answer arrived, from the transport's own error code (never its text,
// which names hosts and ports).
enum class HttpFailure {
    None,           // an HTTP answer arrived (any status)
    Aborted,        // abort() ended the call
    ConnectRefused, // the server's address answered, nothing accepted the connection
    HostNotFound,   // the server's name did not resolve
    ProxyFailed,    // the proxy's name did not resolve, or the proxy failed the tunnel
    ConnectTimeout, // no connection within connectTimeoutMs
    AnswerTimeout,  // connected, the answer did not come within timeoutMs
    Tls,            // the TLS handshake failed
    Certificate,    // the server's certificate was not trusted
    ConnectionLost, // sending or receiving failed, or the server closed without an answer
    CaFile,         // the extra CA file cannot be read or holds no certificate
    Other,
};

struct HttpResponse
{
    bool transportOk = false; // an HTTP answer arrived (any status)
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    QString error; // set when transportOk is false: a diagnostic text, not for matching
    HttpFailure failure = HttpFailure::None;
    int transportCode = 0; // the transport's own error code, for diagnostics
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
