/*
 * Qt Test suite that drives HttpClient::post against in-process TestHttpServer instances. It
 * checks how responses, request headers, timeouts, connection reuse, proxies, TLS verification and
 * cross-thread abort show up in HttpResponse. initTestCase first builds a throwaway CA and a
 * localhost certificate with the openssl command line, and the TLS rows skip when that fails. Each
 * test creates its own servers, scripts their Reply, then inspects both the response and what the
 * server recorded.
 */
#include "HttpClient.h"
#include "TestHttpServer.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

using wire::HttpClient;
using wire::HttpFailure;
using wire::HttpRequest;
using wire::HttpResponse;

// Lets HttpFailure serve as a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(wire::HttpFailure)

namespace {

// Baseline request for most tests. Its 20 s timeout is far above any delay that the non-timeout
// tests script.
HttpRequest soapRequest(const QString &url)
{
    HttpRequest request;
    request.url = url;
    request.body = "<SOAP-ENV:Envelope/>";
    request.soapAction = "urn:TradeIntf-ITrade#GetSaleDemands";
    request.timeoutMs = 20000;
    return request;
}

TestHttpServer::Reply reply(int status, const QByteArray &contentType, const QByteArray &body, int delayMs = 0)
{
    TestHttpServer::Reply r;
    r.status = status;
    r.contentType = contentType;
    r.body = body;
    r.delayMs = delayMs;
    return r;
}

// Restores an environment variable when the test ends, passed or not.
class EnvGuard
{
public:
    // The old value is read before qputenv overwrites it. The new value is set even when empty, as
    // no_proxy is below.
    EnvGuard(const char *name, const QByteArray &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is stored, so the name must outlive the guard; the string literals used
    // here do.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// Served with status 500 to check that a fault body comes back unchanged and that the connection
// stays usable.
const QByteArray kSoapFault =
    "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
    "<SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>"
    "<faultstring>Access violation</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";

} // namespace

class TestHttpClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void replies_data();
    void replies();
    void requestHeaders_data();
    void requestHeaders();
    void connectionRefused();
    void timeoutThenNextCallWorks_data();
    void timeoutThenNextCallWorks();
    void keptAliveConnection();
    void environmentProxyIgnored();
    void proxy_data();
    void proxy();
    void tls_data();
    void tls();
    void abortFromOtherThread();

private:
    bool openssl(const QStringList &arguments);
    QString certPath(const QString &name) const { return m_certDir.filePath(name); }

    QTemporaryDir m_certDir;
    // Set only when all three openssl steps succeed.
    bool m_haveCerts = false;
};

// Runs openssl in the certificate directory with its output merged, so a failure logs everything
// it printed. Returns false if the program cannot start, runs past 30 s, crashes or exits
// non-zero.
bool TestHttpClient::openssl(const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(m_certDir.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << "openssl" << arguments << process.readAll();
        return false;
    }
    return true;
}

// A private CA and a certificate for "localhost" signed by it, made fresh for each run.
void TestHttpClient::initTestCase()
{
    // Without SSL support or a temporary directory, m_haveCerts stays false and the TLS rows skip.
    if (!QSslSocket::supportsSsl() || !m_certDir.isValid())
        return;
    QFile ext(certPath(QStringLiteral("server.ext")));
    if (!ext.open(QIODevice::WriteOnly))
        return;
    // Leaf extensions: one DNS name, localhost, and no IP entry, which the "name mismatch" row
    // depends on. The leaf is not a CA and is for server auth only.
    ext.write("subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n"
              "extendedKeyUsage=serverAuth\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n");
    ext.close();
    // P-256 keys written unencrypted (-nodes), so setTls can load them without a passphrase.
    const QStringList ecKey{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    // Joined with &&, so a failing step stops the chain: a self-signed CA, a CSR for localhost,
    // then the CA signs it with the extension file. Both certificates are valid for two days.
    m_haveCerts =
        openssl(QStringList{"req", "-x509"} + ecKey
                + QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Test CA",
                              "-addext", "basicConstraints=critical,CA:TRUE",
                              "-addext", "keyUsage=critical,keyCertSign,cRLSign"})
        && openssl(QStringList{"req"} + ecKey
                   + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost"})
        && openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                    "-out", "server.pem", "-days", "2", "-extfile", "server.ext"});
}

// Each row scripts a status, type and body, and the client must return all three unchanged.
void TestHttpClient::replies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");

    const QByteArray xml = "text/xml; charset=utf-8";
    QTest::newRow("200 with body") << 200 << xml << QByteArray("<SOAP-ENV:Envelope>ok</SOAP-ENV:Envelope>");
    // An empty contentType makes the server omit the header, so the response must report an empty
    // type too.
    QTest::newRow("200 without content type") << 200 << QByteArray() << QByteArray("raw");
    QTest::newRow("404 empty") << 404 << QByteArray() << QByteArray();
    QTest::newRow("404 with body") << 404 << QByteArray("text/plain") << QByteArray("no such service");
    QTest::newRow("500 empty") << 500 << QByteArray() << QByteArray();
    QTest::newRow("500 with SOAP fault") << 500 << xml << kSoapFault;
    QTest::newRow("503 empty") << 503 << QByteArray() << QByteArray();
    QTest::newRow("503 with body") << 503 << QByteArray("text/plain") << QByteArray("maintenance");
    // A proxy's or web server's page instead of an envelope: bytes as they came.
    static const char html[] = "<html><body>\xcf\xf0\xee\xea\xf1\xe8 \0\x7f</body></html>";
    QTest::newRow("200 html, 8-bit") << 200 << QByteArray("text/html; charset=windows-1251")
                                     << QByteArray(html, sizeof html - 1);
}

void TestHttpClient::replies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);

    TestHttpServer server;
    QVERIFY(server.isListening());
    server.setReply(reply(status, contentType, body));

    HttpClient client;
    const HttpResponse response = client.post(soapRequest(server.url(QStringLiteral("/soap/ITrade"))));
    // HTTP error statuses still count as transportOk; only transport problems clear it.
    QVERIFY2(response.transportOk, qPrintable(response.error));
    QVERIFY(!response.aborted);
    QCOMPARE(response.status, status);
    QCOMPARE(response.contentType, contentType);
    QCOMPARE(response.body, body);
}

void TestHttpClient::requestHeaders_data()
{
    QTest::addColumn<QByteArray>("soapAction");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expectedAction");

    const QByteArray action = "urn:TradeIntf-ITrade#GetSaleDemands";
    QTest::newRow("small body") << action << QByteArray("<SOAP-ENV:Envelope/>") << ('"' + action + '"');
    // Large enough that curl would otherwise announce it with Expect: 100-continue.
    QTest::newRow("2 MB body") << action << QByteArray(2 * 1024 * 1024, 'x') << ('"' + action + '"');
    QTest::newRow("already quoted") << ('"' + action + '"') << QByteArray("b") << ('"' + action + '"');
    QTest::newRow("line break cannot add a header")
        << QByteArray("urn:x#Op\r\nX-Injected: 1") << QByteArray("b") << QByteArray("\"urn:x#Op  X-Injected: 1\"");
}

void TestHttpClient::requestHeaders()
{
    QFETCH(QByteArray, soapAction);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expectedAction);

    TestHttpServer server;
    server.setReply(reply(200, "text/xml", "<ok/>"));
    HttpRequest request = soapRequest(server.url(QStringLiteral("/soap/ITrade")));
    request.soapAction = soapAction;
    request.body = body;

    HttpClient client;
    const HttpResponse response = client.post(request);
    QVERIFY2(response.transportOk, qPrintable(response.error));

    const TestHttpServer::Request seen = server.lastRequest();
    QCOMPARE(seen.method, QByteArray("POST"));
    QCOMPARE(seen.target, QByteArray("/soap/ITrade"));
    QCOMPARE(seen.header("SOAPAction"), expectedAction);
    QCOMPARE(seen.header("Content-Type"), QByteArray("text/xml; charset=utf-8"));
    QVERIFY(!seen.hasHeader("Expect"));
    QVERIFY(!seen.hasHeader("X-Injected"));
    // Sizes are compared first, which makes a truncated body clear; the bytes are then checked
    // with QVERIFY.
    QCOMPARE(seen.body.size(), body.size());
    QVERIFY(seen.body == body);
}

void TestHttpClient::connectionRefused()
{
    // A probe binds a free port and closes it when the scope ends, so nothing is listening there
    // and the connect is refused. The error must name the host, must not mention a time-out, and
    // must carry a non-zero transport code.
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    HttpClient client;
    const HttpResponse response = client.post(soapRequest(QStringLiteral("http://127.0.0.1:%1/soap").arg(port)));
    QVERIFY(!response.transportOk);
    QVERIFY(!response.aborted);
    QCOMPARE(response.status, 0);
    QVERIFY2(response.error.contains(QLatin1String("127.0.0.1")), qPrintable(response.error));
    QVERIFY2(!response.error.contains(QLatin1String("time-out")), qPrintable(response.error));
    QCOMPARE(response.failure, HttpFailure::ConnectRefused);
    QVERIFY(response.transportCode != 0);
}

void TestHttpClient::timeoutThenNextCallWorks_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<int>("connectTimeoutMs");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("reuseConnection");
    QTest::addColumn<QString>("errorStart");
    QTest::addColumn<HttpFailure>("failure");

    QTest::newRow("answer too late") << "http" << 15000 << 300 << false << "Answer time-out"
                                     << HttpFailure::AnswerTimeout;
    QTest::newRow("answer too late, kept-alive connection")
        << "http" << 15000 << 300 << true << "Answer time-out" << HttpFailure::AnswerTimeout;
    // A plain HTTP server never answers the TLS handshake.
    QTest::newRow("TLS handshake hangs") << "https" << 300 << 20000 << false << "Connection time-out"
                                         << HttpFailure::ConnectTimeout;
}

// In the kept-alive row, a first call with the default Reply (200, empty body) opens the
// connection. The later call then meets a 5000 ms delay against a 300 ms timeout on that same
// connection. The https rows talk to a plain server, so the handshake stalls until
// connectTimeoutMs runs out.
void TestHttpClient::timeoutThenNextCallWorks()
{
    QFETCH(QString, scheme);
    QFETCH(int, connectTimeoutMs);
    QFETCH(int, timeoutMs);
    QFETCH(bool, reuseConnection);
    QFETCH(QString, errorStart);
    QFETCH(HttpFailure, failure);

    TestHttpServer server;
    HttpClient client;
    HttpRequest request = soapRequest(QStringLiteral("%1://127.0.0.1:%2/").arg(scheme).arg(server.port()));
    request.connectTimeoutMs = connectTimeoutMs;
    request.timeoutMs = timeoutMs;
    if (reuseConnection)
        QCOMPARE(client.post(request).status, 200);
    server.setReply(reply(200, "text/xml", "<late/>", 5000));

    HttpResponse response = client.post(request);
    QVERIFY(!response.transportOk);
    QVERIFY(!response.aborted);
    QVERIFY2(response.error.startsWith(errorStart), qPrintable(response.error));
    QVERIFY(response.error.contains(QLatin1String("time-out")));
    QCOMPARE(response.failure, failure);

    // The unanswered connection must not be reused for the next call.
    server.setReply(reply(200, "text/xml", "<now/>"));
    // Default timeout and plain http. On the old connection the server still has <late/> pending,
    // so only a fresh connection yields <now/>.
    response = client.post(soapRequest(server.url()));
    QVERIFY2(response.transportOk, qPrintable(response.error));
    QCOMPARE(response.body, QByteArray("<now/>"));
}

// Three posts from one client must share one TCP connection: three requests counted, one
// connection accepted.
void TestHttpClient::keptAliveConnection()
{
    TestHttpServer server;
    HttpClient client;
    const HttpRequest request = soapRequest(server.url(QStringLiteral("/soap/ITrade")));

    server.setReply(reply(200, "text/xml", "<first/>"));
    QCOMPARE(client.post(request).body, QByteArray("<first/>"));
    // A fault answer leaves the connection usable as well.
    server.setReply(reply(500, "text/xml", kSoapFault));
    QCOMPARE(client.post(request).status, 500);
    server.setReply(reply(200, "text/xml", "<third/>"));
    QCOMPARE(client.post(request).body, QByteArray("<third/>"));

    QCOMPARE(server.requestCount(), 3);
    QCOMPARE(server.connectionCount(), 1);
}

// The terminal decides about proxies itself; a proxy in the environment must not be used.
void TestHttpClient::environmentProxyIgnored()
{
    TestHttpServer server;
    server.setReply(reply(200, "text/xml", "<direct/>"));
    TestHttpServer envProxy;
    // If the client used this proxy, its connection count would rise and the missing credentials
    // would bring a 407.
    envProxy.setProxyCredentials("nobody", "nothing");
    const QByteArray proxyUrl = "http://" + envProxy.hostPort().toLatin1();
    EnvGuard httpProxy("http_proxy", proxyUrl);
    EnvGuard allProxy("ALL_PROXY", proxyUrl);
    // An empty no_proxy exempts no host, so only the client's own choice keeps it off the proxy.
    EnvGuard noProxy("no_proxy", "");

    HttpClient client;
    const HttpResponse response = client.post(soapRequest(server.url()));
    QVERIFY2(response.transportOk, qPrintable(response.error));
    QCOMPARE(response.body, QByteArray("<direct/>"));
    QCOMPARE(envProxy.connectionCount(), 0);
}

// Missing or wrong credentials must come back as status 407 with transportOk set; right ones give
// 200. In the https rows the 407 or 200 answers the CONNECT.
void TestHttpClient::proxy_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("status");

    QTest::newRow("http, no credentials") << false << QString() << QString() << 407;
    QTest::newRow("http, wrong password") << false << "trader" << "wrong" << 407;
    QTest::newRow("http, right credentials") << false << "trader" << "p@ss:w0rd" << 200;
    QTest::newRow("https tunnel, wrong password") << true << "trader" << "wrong" << 407;
    QTest::newRow("https tunnel, right credentials") << true << "trader" << "p@ss:w0rd" << 200;
}

void TestHttpClient::proxy()
{
    QFETCH(bool, tls);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, status);

    // The proxy answers absolute-URI requests with its own Reply; target is reached only through a
    // CONNECT tunnel.
    TestHttpServer proxy;
    proxy.setProxyCredentials("trader", "p@ss:w0rd");
    proxy.setReply(reply(200, "text/xml", "<via-proxy/>"));
    TestHttpServer target;
    target.setReply(reply(200, "text/xml", "<through-tunnel/>"));

    HttpRequest request;
    if (tls) {
        if (!m_haveCerts)
            QSKIP("no test certificates (openssl missing?)");
        QVERIFY(target.setTls(certPath("server.pem"), certPath("server.key")));
        request = soapRequest(target.url(QStringLiteral("/soap/ITrade")));
        request.caFile = certPath("ca.pem");
    } else {
        // Only the proxy resolves the name.
        request = soapRequest(QStringLiteral("http://exchange.invalid/soap/ITrade"));
    }
    // The password contains '@' and ':'. The proxy builds its expected header from the same pair,
    // so only an exact Basic encoding matches.
    request.proxy = {proxy.hostPort(), user, password};

    HttpClient client;
    const HttpResponse response = client.post(request);
    QVERIFY2(response.transportOk, qPrintable(response.error));
    QCOMPARE(response.status, status);
    if (status != 200)
        return;
    // With a tunnel, the proxy records only the CONNECT, and the SOAP request with its headers
    // reaches target inside TLS.
    if (tls) {
        QCOMPARE(proxy.lastRequest().method, QByteArray("CONNECT"));
        QCOMPARE(response.body, QByteArray("<through-tunnel/>"));
        QCOMPARE(target.lastRequest().header("SOAPAction"), QByteArray("\"urn:TradeIntf-ITrade#GetSaleDemands\""));
    } else {
        QCOMPARE(proxy.lastRequest().target, QByteArray("http://exchange.invalid/soap/ITrade"));
        QCOMPARE(response.body, QByteArray("<via-proxy/>"));
    }
}

void TestHttpClient::tls_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<HttpFailure>("failure");

    // With no CA file, the private CA is unknown, so verification fails with Certificate.
    QTest::newRow("unknown CA") << "localhost" << QString() << false << HttpFailure::Certificate;
    QTest::newRow("extra CA file trusted") << "localhost" << "ca.pem" << true << HttpFailure::None;
    // A numeric host does not match a certificate that lists only the DNS name localhost.
    QTest::newRow("name mismatch") << "127.0.0.1" << "ca.pem" << false << HttpFailure::Certificate;
    QTest::newRow("CA file missing") << "localhost" << "absent.pem" << false << HttpFailure::CaFile;
    // server.ext exists but holds no certificate, which must be reported as CaFile just like a
    // missing file.
    QTest::newRow("CA file without certificate") << "localhost" << "server.ext" << false << HttpFailure::CaFile;
}

void TestHttpClient::tls()
{
    QFETCH(QString, host);
    QFETCH(QString, caFile);
    QFETCH(bool, ok);
    QFETCH(HttpFailure, failure);
    if (!m_haveCerts)
        QSKIP("no test certificates (openssl missing?)");

    TestHttpServer server;
    QVERIFY(server.setTls(certPath("server.pem"), certPath("server.key")));
    server.setReply(reply(200, "text/xml", "<secure/>"));

    HttpRequest request = soapRequest(QStringLiteral("https://%1:%2/soap").arg(host).arg(server.port()));
    if (!caFile.isEmpty())
        request.caFile = certPath(caFile);

    HttpClient client;
    const HttpResponse response = client.post(request);
    QCOMPARE(response.transportOk, ok);
    QCOMPARE(response.failure, failure);
    if (ok) {
        QCOMPARE(response.status, 200);
        QCOMPARE(response.body, QByteArray("<secure/>"));
    } else {
        QVERIFY(!response.error.isEmpty());
        // A failed verification must happen before any request is sent.
        QCOMPARE(server.requestCount(), 0);
    }
}

// The server holds its answer for 30 s. A second thread polls every 5 ms, for at most 10 s, until
// the server has counted the request, then calls abort on the client while post is blocked. The
// aborted response must arrive long before the scripted answer.
void TestHttpClient::abortFromOtherThread()
{
    TestHttpServer server;
    server.setReply(reply(200, "text/xml", "<too-late/>", 30000));
    HttpClient client;
    HttpRequest request = soapRequest(server.url());
    request.timeoutMs = 60000;

    // Captures server and client by reference. Both outlive the thread because wait() runs before
    // the test returns.
    std::unique_ptr<QThread> aborter(QThread::create([&] {
        const QDeadlineTimer deadline(10000);
        while (server.requestCount() == 0 && !deadline.hasExpired())
            QThread::msleep(5);
        client.abort();
    }));
    aborter->start();
    QElapsedTimer elapsed;
    elapsed.start();
    HttpResponse response = client.post(request);
    const qint64 ms = elapsed.elapsed();
    // Joined before the checks, so the thread no longer touches client.
    aborter->wait();

    QVERIFY(response.aborted);
    QCOMPARE(response.failure, HttpFailure::Aborted);
    QVERIFY(!response.transportOk);
    QCOMPARE(server.requestCount(), 1);
    QVERIFY2(ms < 15000, qPrintable(QString::number(ms))); // the server would answer after 30 s

    // The flag does not stick to later calls.
    server.setReply(reply(200, "text/xml", "<again/>"));
    // The old connection still has its 30 s answer pending, so <again/> must come from a fresh
    // connection with the abort flag cleared.
    response = client.post(request);
    QVERIFY(!response.aborted);
    QCOMPARE(response.body, QByteArray("<again/>"));
}

// Builds a QCoreApplication-based main that runs every private slot of TestHttpClient.
QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
