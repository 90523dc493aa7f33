// The exchange's HTTP server in-process on 127.0.0.1: SOAP calls over real sockets,
// routing, limits and hostile or slow clients, TLS, and the request log.

#include "FakeService.h"
#include "engine/Clock.h"
#include "server/HttpServer.h"
#include "server/Logger.h"
#include "server/RequestRouter.h"
#include "server/SoapDispatcher.h"

#include "HttpClient.h"
#include "Operations.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QSemaphore>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <atomic>
#include <mutex>

#include <memory>

using namespace exchange;

namespace {

// Runs the exchange's HTTP server in-process on a port the system picks and drives it over real
// loopback sockets, both through the wire client and through hand-written raw HTTP. initTestCase
// wires one shared clock, fake service, dispatcher and router into a server whose log lines are
// gathered through a Logger sink, and each test then sends requests and checks status, headers,
// body and the log lines added since it began. Small helpers build requests, read one
// Content-Length framed reply and wait for a close. Tests needing other limits start their own
// server: a GatedServer whose slow requests block on a semaphore until released, a streaming one,
// or a TLS one.
const QByteArray GetPeriodsAction = "urn:ENGL_SERVIntf-IENGL_SERV#GetPeriods";
// Carried in the SOAP auth header of every getPeriods() body and by the call fixture;
// servesHistoricalClient checks that it reaches the fake service and appears in no log line.
const QByteArray SessionKey = "5F2C9A41D07B4E3A9C11E8F0A2B3C4D5";

// Reads a file from the build-defined SOAP fixtures folder; a missing file ends the whole run
// through qFatal instead of failing one test.
QByteArray fixture(const QString &name)
{
    QFile f(QStringLiteral(BRONTAL_FIXTURES "/soap/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

// Builds a complete GetPeriods envelope whose one string part "Request" holds requestText, with
// the auth header carrying SessionKey; tests vary the text ("ok", "throw", a "PAD" or "PAYLOAD"
// marker to replace) to steer the fake or to splice raw XML in.
QByteArray getPeriods(const QString &requestText)
{
    const wire::InterfaceInfo &engl = wire::englServ();
    return wire::writeSoapRequest(wire::makeRequest(engl, *engl.find(QStringLiteral("GetPeriods")),
                                                    {wire::SoapValue::string(QStringLiteral("Request"), requestText)},
                                                    {wire::authHeader(QString::fromLatin1(SessionKey))}));
}

// Builds a raw HTTP/1.1 request by hand so tests can send what the wire client would never
// produce, such as a wrong or missing Content-Type or a PUT.
QByteArray httpRequest(const QByteArray &method, const QByteArray &path, const QByteArray &body = {},
                       const QByteArray &contentType = "text/xml; charset=utf-8")
{
    QByteArray r = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // An empty contentType drops the header entirely, which the "no content type" row relies on;
    // GET requests carry the default type too.
    if (!contentType.isEmpty())
        r += "Content-Type: " + contentType + "\r\n";
    // Only POST and PUT are framed with a length; other methods send the head and an empty body,
    // e.g. httpRequest("GET", "/x") ends in "\r\n\r\n" with nothing after.
    if (method == "POST" || method == "PUT")
        r += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

// One parsed answer: the raw head text (status line and headers, without the blank line) and
// exactly Content-Length bytes of body.
struct RawReply
{
    // Zero is never a real HTTP status, so tests compare against 0 to assert that the server
    // closed or stayed silent.
    int status = 0; // 0: no answer (closed or timed out)
    QByteArray head;
    QByteArray body;

    // Case-insensitive lookup returning the first matching header's value, or an empty array when
    // absent.
    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : head.split('\n')) {
            const int colon = line.indexOf(':');
            // Splitting on '\n' leaves each line's trailing '\r'; trimmed() removes it along with
            // the spaces after the colon.
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
};

// Reads one answer (Content-Length framed) from the socket.
RawReply readReply(QTcpSocket &socket, int timeoutMs = 5000)
{
    // Stays default (status 0) unless a whole reply arrives before the time-out or the close.
    RawReply reply;
    QByteArray data;
    QElapsedTimer timer;
    timer.start();
    // Accumulates everything read so far and re-parses it after each wait, so replies split across
    // reads are still found.
    while (timer.elapsed() < timeoutMs) {
        data += socket.readAll();
        const int end = data.indexOf("\r\n\r\n");
        if (end >= 0) {
            const QByteArray head = data.left(end);
            RawReply parsed;
            parsed.head = head;
            // A reply without Content-Length gives toLongLong() 0, so it counts as complete with
            // an empty body as soon as the head is in.
            const qint64 length = parsed.header("Content-Length").toLongLong();
            if (data.size() - end - 4 >= length) {
                parsed.body = data.mid(end + 4, int(length));
                // The status code sits at fixed offset 9 of the status line: in "HTTP/1.1 413
                // Payload Too Large", mid(9, 3) is "413".
                parsed.status = head.mid(9, 3).toInt();
                return parsed;
            }
        }
        // Stop once the peer has closed and nothing is left buffered; a partial reply then yields
        // status 0.
        if (socket.state() != QAbstractSocket::ConnectedState && !socket.bytesAvailable())
            break;
        // Waits only for what remains of the time-out, and at least 1 ms so a zero wait is never
        // requested.
        socket.waitForReadyRead(int(qMax<qint64>(1, timeoutMs - timer.elapsed())));
    }
    return reply;
}

// Opens a fresh connection per call, writes the whole request and reads one reply; a failed
// connect gives status 0 like a silent server.
RawReply send(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(request);
    socket.waitForBytesWritten(5000);
    return readReply(socket);
}

// True if the peer has closed within timeoutMs; incoming data is drained so a pending close can be
// noticed, and a socket already unconnected counts as closed at once.
bool waitClosed(QTcpSocket &socket, int timeoutMs)
{
    if (socket.state() != QAbstractSocket::ConnectedState)
        return true;
    socket.waitForReadyRead(timeoutMs);
    socket.readAll();
    return socket.state() != QAbstractSocket::ConnectedState;
}

// Returns the envelope's fault, or an empty SoapFault when the body is not a parseable fault, so
// comparing its code against an expected code then fails.
wire::SoapFault faultOf(const RawReply &reply)
{
    const wire::SoapReadResult read = wire::readSoapEnvelope(reply.body);
    return read.ok && read.isFault ? read.fault : wire::SoapFault{};
}

} // namespace

// Holds one server for the whole run; the members are built in declaration order, so the clock and
// fake service exist before the dispatcher and router that take them.
class TestServer : public QObject
{
    Q_OBJECT

public:
    // The dispatcher gets the shared clock and default options; the fake service is registered
    // before any request can reach it.
    TestServer() : m_engl(wire::englServ()), m_dispatcher(&m_clock, {}), m_router(m_dispatcher, &m_clock)
    {
        m_dispatcher.addService(&m_engl);
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void servesHistoricalClient();
    void answersPerPathAndMethod_data();
    void answersPerPathAndMethod();
    void refusesHostileRequests_data();
    void refusesHostileRequests();
    void limitsBodySize_data();
    void limitsBodySize();
    void dropsSlowClientsWithoutBlockingOthers();
    void slowRequestsDoNotHoldUpOthers();
    void slowLaneBoundedPerAddressAndQueue();
    void connectionsBoundedPerAddress();
    void streamsWhatIsWrittenAndEnds();
    void movesTestClock();
    void servesUpdateFolder_data();
    void servesUpdateFolder();
    void servesTls();

private:
    void verifyServerAnswers();
    QStringList logLines() const
    {
        QMutexLocker lock(&m_logMutex);
        return m_log;
    }
    QString url(const QString &path) const { return m_server->url() + path; }

    Clock m_clock;
    FakeService m_engl;
    SoapDispatcher m_dispatcher;
    RequestRouter m_router;
    // Created in initTestCase, once the update folder and log sink are in place, and reset in
    // cleanupTestCase.
    std::unique_ptr<HttpServer> m_server;
    QTemporaryDir m_updates;
    QTemporaryDir m_outside;
    QByteArray m_package;
    // Mutable so the const logLines() can lock it; the sink is called from server threads while
    // tests read the list.
    mutable QMutex m_logMutex;
    QStringList m_log;
};

void TestServer::initTestCase()
{
    // Every log line, from the router and, with errorLog on, from the HTTP library, is appended
    // here; tests compare slices taken after a recorded size.
    Logger::setSink([this](const QString &line) {
        QMutexLocker lock(&m_logMutex);
        m_log << line;
    });
    HttpServer::Options options;
    // Port 0 lets the system choose a free port; m_server->port() reports the chosen one after
    // start().
    options.port = 0;
    options.threads = 2;
    // The one-second time-out is what the slow-client and never-ending-body tests wait out.
    options.connectionTimeoutSec = 1;
    options.errorLog = true; // the library's own lines reach the log too, as in service
    // Published versions: a package larger than one send buffer, a hidden file, a
    // sub-folder and a link out of the folder.
    for (int i = 0; i < 300 * 1024; ++i)
        m_package.append(char('A' + i % 23));
    const auto write = [](const QString &path, const QByteArray &data) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    };
    QVERIFY(write(m_updates.filePath(QStringLiteral("brontal_0.2_amd64.deb")), m_package));
    QVERIFY(write(m_updates.filePath(QStringLiteral(".hidden")), "hidden"));
    QVERIFY(QDir(m_updates.path()).mkdir(QStringLiteral("sub")));
    QVERIFY(write(m_updates.filePath(QStringLiteral("sub/inner")), "inner"));
    QVERIFY(write(m_outside.filePath(QStringLiteral("secret")), "secret"));
    // A symbolic link from the update folder to a file in another temporary folder, for the "link
    // out of the folder" row.
    QVERIFY(QFile::link(m_outside.filePath(QStringLiteral("secret")), m_updates.filePath(QStringLiteral("link"))));
    m_router.setUpdateFolder(m_updates.path());

    // Every request goes to the shared router; the lambda captures this, so the server must not
    // outlive the test object.
    m_server = std::make_unique<HttpServer>(options, [this](const ServerRequest &r) { return m_router.route(r); });
    QString error;
    QVERIFY2(m_server->start(&error), qPrintable(error));
    QVERIFY(m_server->port() != 0);
    // Set only after start() because the URL holds the system-chosen port; the WSDL's location
    // attribute is checked against it.
    m_router.setPublicUrl(m_server->url());
}

void TestServer::cleanupTestCase()
{
    // The server is stopped and destroyed while the sink is still installed, and only then is the
    // sink removed.
    m_server.reset();
    Logger::setSink({});
}

// Sanity call run after hostile or slow traffic: a plain SOAP call on a new connection must still
// get 200.
void TestServer::verifyServerAnswers()
{
    const RawReply reply = send(m_server->port(), httpRequest("POST", "/soap/IENGL_SERV", getPeriods("ok")));
    QCOMPARE(reply.status, 200);
}

void TestServer::servesHistoricalClient()
{
    wire::HttpClient client;
    wire::HttpRequest request;
    request.url = url(QStringLiteral("/soap/IENGL_SERV"));
    request.soapAction = GetPeriodsAction;
    request.body = fixture(QStringLiteral("engl-request-getperiods.xml"));
    for (int i = 0; i < 2; ++i) { // the second call on the kept-alive connection
        const wire::HttpResponse response = client.post(request);
        QVERIFY2(response.transportOk, qPrintable(response.error));
        QCOMPARE(response.status, 200);
        QCOMPARE(response.contentType, QByteArray("text/xml; charset=utf-8"));
        const wire::SoapReadResult read = wire::readSoapEnvelope(response.body);
        QVERIFY(read.ok && !read.isFault);
        QCOMPARE(read.message.name, QStringLiteral("GetPeriodsResponse"));
        QCOMPARE(read.message.part(QStringLiteral("return"))->text, QStringLiteral("true"));
        QCOMPARE(m_engl.lastSessionKey(), QString::fromLatin1(SessionKey));
    }

    // One line per call: peer, call, trader, status, duration, outcome; nothing the client sent.
    const QStringList lines = logLines();
    // Each call is expected to add exactly one line with this call, trader and outcome.
    const QStringList calls = lines.filter(QStringLiteral("IENGL_SERV.GetPeriods trader=7 ok"));
    QCOMPARE(calls.size(), 2);
    // The third space-separated field is the peer address with its port, so an equal value means
    // both calls came over the same connection.
    const auto peerOf = [](const QString &line) { return line.section(u' ', 2, 2); };
    QCOMPARE(peerOf(calls.at(1)), peerOf(calls.at(0))); // kept alive
    QVERIFY2(calls.first().contains(QRegularExpression(QStringLiteral(
                 " info 127\\.0\\.0\\.1:\\d+ POST /soap/IENGL_SERV 200 \\d+ms IENGL_SERV\\.GetPeriods trader=7 ok$"))),
             qPrintable(calls.first()));
    // Neither the session key nor the fixture's ID_SECTION content may appear on any line.
    for (const QString &line : lines) {
        QVERIFY2(!line.contains(QString::fromLatin1(SessionKey)), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String("ID_SECTION")), qPrintable(line));
    }
}

void TestServer::answersPerPathAndMethod_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("allow");
    QTest::addColumn<bool>("wsdl");
    QTest::addColumn<QString>("logged"); // the request as the log line shows it

    // Each row pairs a request with its status, the Allow header expected (empty when none),
    // whether a WSDL body is to be checked, and the request as it must appear in the log.
    QTest::newRow("WSDL") << httpRequest("GET", "/wsdl/IENGL_SERV") << 200 << QByteArray() << true
                          << " GET /wsdl/IENGL_SERV 200 ";
    QTest::newRow("PUT on a service") << httpRequest("PUT", "/soap/IENGL_SERV", "x") << 405
                                      << QByteArray("GET, HEAD, POST") << false << " PUT /soap/IENGL_SERV 405 ";
    QTest::newRow("unknown path") << httpRequest("GET", "/favicon.ico") << 404 << QByteArray() << false
                                  << " GET /favicon.ico 404 ";
    // "%251%252" decodes to "%1%2"; the log must show that text literally, so the path is not
    // treated as a format string.
    QTest::newRow("path that looks like a placeholder")
        << httpRequest("GET", "/%251%252") << 404 << QByteArray() << false << " GET /%1%2 404 ";
    QTest::newRow("SOAP call on an unknown path") << httpRequest("POST", "/soap/INOPE", getPeriods("x")) << 404
                                                  << QByteArray() << false << " POST /soap/INOPE 404 ";
}

void TestServer::answersPerPathAndMethod()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QByteArray, allow);
    QFETCH(bool, wsdl);
    QFETCH(QString, logged);

    // Only lines added after this point are searched, so earlier tests' lines cannot satisfy the
    // check.
    const int logBefore = logLines().size();
    const RawReply reply = send(m_server->port(), request);
    QCOMPARE(reply.status, status);
    QCOMPARE(logLines().mid(logBefore).filter(logged).size(), 1);
    QCOMPARE(reply.header("Allow"), allow);
    if (wsdl) {
        QCOMPARE(reply.header("Content-Type"), QByteArray("text/xml; charset=utf-8"));
        // Reading to the end makes any well-formedness error show up in hasError().
        QXmlStreamReader xml(reply.body);
        while (!xml.atEnd())
            xml.readNext();
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QVERIFY(reply.body.contains("location=\"" + url(QStringLiteral("/soap/IENGL_SERV")).toUtf8() + '"'));
    }
}

void TestServer::refusesHostileRequests_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("faultCode");
    QTest::addColumn<QString>("logged"); // in the log besides the request line

    const QByteArray valid = fixture(QStringLiteral("engl-request-getperiods.xml"));
    const QString client = QStringLiteral("SOAP-ENV:Client");
    const QByteArray xmlType = "text/xml; charset=utf-8";

    // Cuts the fixture at two thirds, leaving unclosed elements.
    QTest::newRow("truncated XML") << valid.left(valid.size() * 2 / 3) << xmlType << 500 << client << QString();
    QTest::newRow("empty body") << QByteArray() << xmlType << 500 << client << QString();
    QTest::newRow("not a SOAP envelope") << QByteArray("<html><body>hi</body></html>") << xmlType << 500 << client
                                         << QString();
    // Replaces the empty Request element with 200 nested elements; this depends on the generated
    // envelope containing that exact text.
    QTest::newRow("deep nesting") << getPeriods(QString()).replace(
        "<Request xsi:type=\"xsd:string\"></Request>",
        "<Request>" + QByteArray("<a>").repeated(200) + QByteArray("</a>").repeated(200) + "</Request>")
                                  << xmlType << 500 << client << QStringLiteral("nesting too deep");
    // Each entity l1 to l9 holds ten references to the one before, so &l9; would expand to 10^9
    // copies of "lol", 3,000,000,000 characters; the server is expected to refuse the DTD instead.
    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE e [<!ENTITY l0 \"lol\">";
    for (int i = 1; i < 10; ++i)
        laughs += "<!ENTITY l" + QByteArray::number(i) + " \"" + ("&l" + QByteArray::number(i - 1) + ";").repeated(10)
            + "\">";
    laughs += "]>";
    QTest::newRow("entity expansion")
        << getPeriods(QStringLiteral("PAYLOAD")).replace("PAYLOAD", "&l9;").replace("<?xml version=\"1.0\"?>\n", laughs)
        << xmlType << 500 << client << QStringLiteral("DTD");
    QTest::newRow("external entity")
        << getPeriods(QStringLiteral("PAYLOAD"))
               .replace("PAYLOAD", "&x;")
               .replace("<?xml version=\"1.0\"?>\n",
                        "<?xml version=\"1.0\"?>\n<!DOCTYPE e [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>")
        << xmlType << 500 << client << QStringLiteral("DTD");
    // A well-formed call with a wrong or missing Content-Type is refused with 415 but still
    // answered with a SOAP client fault.
    QTest::newRow("wrong content type") << valid << QByteArray("text/plain") << 415 << client << QString();
    QTest::newRow("no content type") << valid << QByteArray() << 415 << client << QString();
    // The "throw" text makes the handler fail; the reply must be a server fault with a fixed
    // message, and the log must hold the detail.
    QTest::newRow("handler throws") << getPeriods(QStringLiteral("throw")) << xmlType << 500
                                    << QStringLiteral("SOAP-ENV:Server") << QStringLiteral("handler broke");
}

void TestServer::refusesHostileRequests()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(int, status);
    QFETCH(QString, faultCode);
    QFETCH(QString, logged);

    const int logBefore = logLines().size();
    const RawReply reply = send(m_server->port(), httpRequest("POST", "/soap/IENGL_SERV", body, contentType));
    QCOMPARE(reply.status, status);
    const wire::SoapFault fault = faultOf(reply);
    QCOMPARE(fault.code, faultCode);
    // Server faults carry only this fixed message, not what the handler reported.
    if (faultCode == QLatin1String("SOAP-ENV:Server"))
        QCOMPARE(fault.string, QStringLiteral("Внутренняя ошибка сервера"));
    if (!logged.isEmpty())
        QVERIFY2(!logLines().mid(logBefore).filter(logged).isEmpty(),
                 qPrintable(logLines().mid(logBefore).join(u'\n')));
    // Each hostile request must leave the server able to answer the next one.
    verifyServerAnswers();
}

void TestServer::limitsBodySize_data()
{
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<bool>("eager");   // the body follows the headers at once
    QTest::addColumn<qint64>("total"); // -1: a chunked body that never ends
    QTest::addColumn<int>("status");   // 0: cut off without an answer
    QTest::addColumn<QString>("logged");

    // Takes the default body limit, the one m_server runs with since initTestCase leaves
    // maxBodyBytes unset.
    const qint64 limit = HttpServer::Options().maxBodyBytes;
    const QString tooLarge = QStringLiteral(" POST /soap/IENGL_SERV 413 ");
    QTest::newRow("declared length") << false << false << 10 * limit << 413 << tooLarge;
    QTest::newRow("declared length, body at once") << false << true << 10 * limit << 413 << tooLarge;
    // Exactly the limit is accepted and the call answered; one byte more is refused.
    QTest::newRow("chunked, at the limit") << true << true << limit << 200 << " POST /soap/IENGL_SERV 200 ";
    QTest::newRow("chunked, a byte over")
        << true << true << limit + 1 << 413 << QStringLiteral("a body of %1 bytes without").arg(limit + 1);
    QTest::newRow("chunked, far over")
        << true << true << 4 * limit << 413 << QStringLiteral("a body of %1 bytes without").arg(4 * limit);
    // The never-ending body gets no answer: the connection is cut and the log says the body was
    // still coming.
    QTest::newRow("chunked, never ends") << true << true << qint64(-1) << 0
                                         << QStringLiteral("still coming after 1 s");
}

// A declared length over the limit is answered before the body is read. A chunked body is
// read to its end without being kept, then answered; one that keeps coming is cut off
// after the (1 s) time-out. The server goes on serving.
void TestServer::limitsBodySize()
{
    QFETCH(bool, chunked);
    QFETCH(bool, eager);
    QFETCH(qint64, total);
    QFETCH(int, status);
    QFETCH(QString, logged);

    // A SOAP call padded to `total` bytes; a body that never ends repeats a filler.
    QByteArray body = total < 0 ? QByteArray(64 * 1024, 'x') : getPeriods(QStringLiteral("PAD"));
    if (total >= 0)
        body.replace("PAD", QByteArray(int(total - (body.size() - 3)), 'a'));
    QVERIFY(total < 0 || body.size() == total);

    const int logBefore = logLines().size();
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_server->port());
    QVERIFY(socket.waitForConnected(5000));
    // Written by hand because httpRequest always frames by Content-Length.
    QByteArray head = "POST /soap/IENGL_SERV HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n";
    head += chunked ? QByteArray("Transfer-Encoding: chunked\r\n")
                    : "Content-Length: " + QByteArray::number(total) + "\r\n";
    socket.write(head + "\r\n");
    QVERIFY(socket.waitForBytesWritten(5000));

    QElapsedTimer timer;
    timer.start();
    const int pieceSize = 64 * 1024;
    qint64 sent = 0;
    bool early = false; // the server answered or closed before the body was all out
    // Sends up to 8 s; a never-ending body loops until the server answers or drops the connection.
    while ((total < 0 || sent < total) && timer.elapsed() < 8000) {
        if (eager) {
            // Pieces advance through the body; for the never-ending case the same first 64 KiB is
            // sent again each time.
            const QByteArray piece = body.mid(total < 0 ? 0 : int(sent), pieceSize);
            // Chunk framing: the size in hex, CRLF, the data, CRLF; a full 64 KiB piece is
            // announced as "10000".
            socket.write(chunked ? QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n" : piece);
            socket.waitForBytesWritten(100);
            sent += piece.size();
        }
        // With eager off nothing of the body is sent, so the wait of up to 5 s is for the server
        // to answer on the headers alone; any data or a drop ends sending.
        if (socket.waitForReadyRead(eager ? 1 : 5000) || socket.state() != QAbstractSocket::ConnectedState) {
            early = true;
            break;
        }
    }
    // The terminating zero-length chunk is sent only if the server has not already answered or
    // closed.
    if (chunked && !early)
        socket.write("0\r\n\r\n");
    const RawReply reply = readReply(socket, 5000);
    QCOMPARE(reply.status, status);
    if (status == 413)
        QCOMPARE(faultOf(reply).code, QStringLiteral("SOAP-ENV:Client"));
    // A declared length over the limit must be answered before the body is out, so fewer than
    // total bytes were sent.
    if (!chunked)
        QVERIFY2(early && sent < total, "the server read the whole body");
    QVERIFY(timer.elapsed() < 8000);
    // Every refusal ends the connection, not only the reply.
    if (status != 200)
        QVERIFY(waitClosed(socket, 3000));
    const QStringList lines = logLines().mid(logBefore);
    QVERIFY2(!lines.filter(logged).isEmpty(), qPrintable(lines.join(u'\n')));
    QVERIFY2(lines.filter(QStringLiteral("internal error"), Qt::CaseInsensitive).isEmpty(),
             qPrintable(lines.join(u'\n')));
    verifyServerAnswers();
}

// A client that stops after the headers and one that trickles its body byte by byte
// both lose their connection after the (1 s) time-out; others are served meanwhile.
void TestServer::dropsSlowClientsWithoutBlockingOthers()
{
    // Declares 5000 bytes but sends only "<?xml", so the server waits for 4995 more.
    const QByteArray head = "POST /soap/IENGL_SERV HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n"
                            "Content-Length: 5000\r\n\r\n<?xml";
    QTcpSocket stalled;
    QTcpSocket trickling;
    // Sends an unterminated header line, then adds one byte per loop, so no blank line ever ends
    // the head.
    QTcpSocket tricklingHead; // a header byte now and then: never a whole request head
    for (QTcpSocket *s : {&stalled, &trickling, &tricklingHead}) {
        s->connectToHost(QStringLiteral("127.0.0.1"), m_server->port());
        QVERIFY(s->waitForConnected(5000));
        s->write(s == &tricklingHead ? QByteArray("POST /soap/IENGL_SERV HTTP/1.1\r\nX-Slow: ") : head);
        QVERIFY(s->waitForBytesWritten(5000));
    }
    QElapsedTimer timer;
    timer.start();
    qint64 stalledClosedAt = -1;
    qint64 tricklingClosedAt = -1;
    qint64 headClosedAt = -1;
    int served = 0;
    // Each round trickles a byte on two sockets, makes one normal call that must finish within a
    // second, then checks each socket for a close with 100 ms waits.
    while ((stalledClosedAt < 0 || tricklingClosedAt < 0 || headClosedAt < 0) && timer.elapsed() < 8000) {
        for (QTcpSocket *s : {&trickling, &tricklingHead})
            if (s->state() == QAbstractSocket::ConnectedState) {
                s->write("a");
                s->waitForBytesWritten(100);
            }
        QElapsedTimer call;
        call.start();
        verifyServerAnswers();
        QVERIFY2(call.elapsed() < 1000, "a slow client held up another");
        ++served;
        if (stalledClosedAt < 0 && waitClosed(stalled, 100))
            stalledClosedAt = timer.elapsed();
        if (tricklingClosedAt < 0 && waitClosed(trickling, 100))
            tricklingClosedAt = timer.elapsed();
        if (headClosedAt < 0 && waitClosed(tricklingHead, 100))
            headClosedAt = timer.elapsed();
    }
    QVERIFY2(stalledClosedAt >= 0, "the stalled connection was kept");
    QVERIFY2(tricklingClosedAt >= 0, "the trickling connection was kept");
    QVERIFY2(headClosedAt >= 0, "the connection trickling its head was kept");
    // With a one-second time-out the stalled socket must not be closed in the first half second.
    QVERIFY(stalledClosedAt >= 500);
    // At least three normal calls were served while the slow clients were held open.
    QVERIFY(served >= 3);
}

namespace {

// A server whose "/slow" requests wait at `gate` (on the slow lane) and whose other
// requests answer at once.
struct GatedServer
{
    QSemaphore gate;
    QSemaphore entered; // one per slow request that reached the handler
    std::unique_ptr<HttpServer> server;

    // Forces a system-chosen port and quiet library logging; the caller's options set threads and
    // limits.
    bool start(HttpServer::Options o)
    {
        o.port = 0;
        o.errorLog = false;
        // Marks "/slow" requests for the slow lane, whose threads and limits the tests configure
        // separately.
        o.isSlow = [](const ServerRequest &r) { return r.path == QLatin1String("/slow"); };
        server = std::make_unique<HttpServer>(o, [this](const ServerRequest &r) {
            if (r.path == QLatin1String("/slow")) {
                // Signals that a slow request reached the handler, then blocks until the test
                // releases one gate permit; a slow request never released never returns.
                entered.release();
                gate.acquire();
                return ServerReply::text(200, "slow");
            }
            return ServerReply::text(200, "fast");
        });
        QString error;
        return server->start(&error);
    }
    // Sends without waiting for the answer.
    std::unique_ptr<QTcpSocket> open(const QByteArray &path, const QString &from = QStringLiteral("127.0.0.1"))
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->bind(QHostAddress(from));
        socket->connectToHost(QStringLiteral("127.0.0.1"), server->port());
        if (socket->waitForConnected(5000)) {
            socket->write(httpRequest("POST", path, "x", "text/plain"));
            socket->waitForBytesWritten(5000);
        }
        return socket;
    }
};

} // namespace

void TestServer::slowRequestsDoNotHoldUpOthers()
{
    // One worker for everything else: were the slow requests run there, the fast one
    // would wait for the gate and never be answered.
    GatedServer g;
    HttpServer::Options o;
    // One normal worker and two slow-lane workers: two blocked slow requests fill the slow lane,
    // and the fast reply shows they did not take the normal worker.
    o.threads = 1;
    o.slowThreads = 2;
    QVERIFY(g.start(o));
    auto slow1 = g.open("/slow");
    auto slow2 = g.open("/slow");
    auto fast = g.open("/fast");
    const RawReply fastReply = readReply(*fast);
    QCOMPARE(fastReply.status, 200);
    QCOMPARE(fastReply.body, QByteArray("fast"));
    // One permit per blocked slow request, so both handlers return and their replies can be read.
    g.gate.release(2);
    for (QTcpSocket *s : {slow1.get(), slow2.get()}) {
        const RawReply r = readReply(*s);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, QByteArray("slow"));
    }
}

void TestServer::slowLaneBoundedPerAddressAndQueue()
{
    // A refusal must be a 503 with a Retry-After header; its fault string is returned for the
    // message check, otherwise an empty string that fails contains().
    const auto refusal = [](const RawReply &r) {
        return r.status == 503 && !r.header("Retry-After").isEmpty() ? faultOf(r).string : QString();
    };
    {
        // Three at once from one address, then (next to) none: the fourth is refused, but
        // another address still gets in.
        GatedServer g;
        HttpServer::Options o;
        o.slowBurst = 3;
        // A burst of three and a rate so low that no further slow request from the same address is
        // let in during the test.
        o.slowPerSecond = 0.001;
        QVERIFY(g.start(o));
        // Permits handed out up front so each admitted slow request returns at once.
        g.gate.release(10);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(readReply(*g.open("/slow")).status, 200);
        QVERIFY(refusal(readReply(*g.open("/slow"))).contains(QStringLiteral("Слишком много попыток входа")));
        QCOMPARE(readReply(*g.open("/slow", QStringLiteral("127.0.0.2"))).status, 200);
        // Fast requests from the throttled address still get through.
        QCOMPARE(readReply(*g.open("/fast")).status, 200); // other requests are not counted
    }
    {
        // One running, one waiting: the next is told the server is busy.
        GatedServer g;
        HttpServer::Options o;
        o.slowThreads = 1;
        o.slowQueueLimit = 1;
        QVERIFY(g.start(o));
        auto running = g.open("/slow");
        // Waits until the first request holds the lane's only worker, so the next one lands in the
        // queue and not in the handler.
        QVERIFY(g.entered.tryAcquire(1, 5000)); // the lane's one worker holds it
        auto waiting = g.open("/slow");
        // Gives the server time to read and queue the second request before the third arrives.
        QTest::qWait(300); // read and queued
        QVERIFY(refusal(readReply(*g.open("/slow"))).contains(QStringLiteral("перегружен")));
        g.gate.release(2);
        QCOMPARE(readReply(*running).status, 200);
        QCOMPARE(readReply(*waiting).status, 200);
    }
}

void TestServer::connectionsBoundedPerAddress()
{
    GatedServer g;
    HttpServer::Options o;
    // Four connections per address, and a time-out long enough that the silent connections are not
    // dropped during the test.
    o.connectionsPerAddress = 4;
    o.connectionTimeoutSec = 30;
    QVERIFY(g.start(o));
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < 4; ++i) {
        silent.push_back(std::make_unique<QTcpSocket>());
        silent.back()->connectToHost(QStringLiteral("127.0.0.1"), g.server->port());
        QVERIFY(silent.back()->waitForConnected(5000));
    }
    QCOMPARE(readReply(*g.open("/fast")).status, 0); // closed unanswered
    QCOMPARE(readReply(*g.open("/fast", QStringLiteral("127.0.0.2"))).status, 200);
    // Closing the silent sockets frees their slots; the retry below reads for 1 s per try and
    // keeps trying for up to 20 s.
    silent.clear();
    // The server sees the closes on its next poll; each try waits briefly, the whole a while.
    QTRY_COMPARE_WITH_TIMEOUT(readReply(*g.open("/fast"), 1000).status, 200, 20000);
}

// A streamed answer goes out as it is written (the connection sleeping between), its
// writer learns when the client went, and a stop ends the streams still open.
void TestServer::streamsWhatIsWrittenAndEnds()
{
    std::mutex mutex;
    std::vector<std::shared_ptr<ReplyStream>> streams;
    HttpServer::Options o;
    o.port = 0;
    o.errorLog = false;
    // Each request gets an open stream with "first;" already written; the stream is kept under the
    // mutex because the handler runs on a server thread.
    HttpServer server(o, [&](const ServerRequest &) {
        ServerReply r;
        r.contentType = "text/plain";
        r.stream = std::make_shared<ReplyStream>();
        r.stream->write("first;");
        std::lock_guard<std::mutex> lock(mutex);
        streams.push_back(r.stream);
        return r;
    });
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    // Null until the handler for that request has run.
    const auto stream = [&](int i) {
        std::lock_guard<std::mutex> lock(mutex);
        return i < int(streams.size()) ? streams[size_t(i)] : nullptr;
    };
    const auto open = [&] {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), server.port());
        socket->waitForConnected(5000);
        socket->write(httpRequest("POST", "/changes", "x", "text/plain"));
        return socket;
    };
    QByteArray got;
    // Reads into the shared got buffer until it contains until, for up to 5 s; got keeps
    // everything, so it is cleared before reading from another connection.
    const auto readSome = [&got](QTcpSocket &s, const QByteArray &until) {
        return QTest::qWaitFor([&] {
            s.waitForReadyRead(50);
            got += s.readAll();
            return got.contains(until);
        }, 5000);
    };

    auto a = open();
    QVERIFY(readSome(*a, "first;"));
    // A streamed reply is sent with chunked framing rather than a Content-Length.
    QVERIFY(got.contains("Transfer-Encoding: chunked"));
    // Written while the connection sleeps: it goes out, at once or on send().
    QVERIFY(stream(0)->write("second;"));
    QVERIFY(readSome(*a, "second;"));
    // This write is expected to be held until send(), which the test calls next.
    QVERIFY(stream(0)->write("third;", false));
    stream(0)->send();
    QVERIFY(readSome(*a, "third;"));

    // The client goes: a write after that finds the stream closed, and says so once.
    std::atomic<int> closed{0};
    stream(0)->onClosed([&closed] { ++closed; });
    a->abort();
    // Writes are repeated until one reports the stream closed and the onClosed callback has run
    // once; the check after it confirms the callback did not run again.
    QTRY_VERIFY_WITH_TIMEOUT(!stream(0)->write(QByteArray(1000, 'x')) && closed == 1, 10000);
    QCOMPARE(closed.load(), 1);

    // A stop ends the streams open: the client reads the last chunk.
    got.clear();
    auto b = open();
    QVERIFY(readSome(*b, "first;"));
    // Stopping the server must end the still-open stream with the final zero-length chunk and
    // leave it closed.
    server.stop();
    QVERIFY(readSome(*b, "0\r\n\r\n"));
    QVERIFY(!stream(1)->isOpen());
}

void TestServer::movesTestClock()
{
    // The form body asks for the clock to be moved forward; the reply reports the new offset and
    // the shared clock must show it.
    const RawReply reply = send(
        m_server->port(), httpRequest("POST", "/test/clock", "advance=2500", "application/x-www-form-urlencoded"));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body.trimmed(), QByteArray("offset=2500"));
    QCOMPARE(m_clock.offset(), 2500);
    // The clock is shared with the dispatcher and router used by the other tests, so it is
    // restarted after the check.
    m_clock.restart();
}

void TestServer::servesUpdateFolder_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    // Only a visible regular file directly inside the update folder is served; every other row is
    // a 404 or, for a POST, a 405.
    QTest::newRow("package") << httpRequest("GET", "/updates/brontal_0.2_amd64.deb") << 200;
    QTest::newRow("missing file") << httpRequest("GET", "/updates/brontal_0.3_amd64.deb") << 404;
    QTest::newRow("no name") << httpRequest("GET", "/updates/") << 404;
    // Parent paths, plain, escaped or absolute, must not reach m_outside or other files.
    QTest::newRow("parent folder") << httpRequest("GET", "/updates/../secret") << 404;
    QTest::newRow("escaped parent folder") << httpRequest("GET", "/updates/%2e%2e%2fsecret") << 404;
    QTest::newRow("escaped absolute path") << httpRequest("GET", "/updates/%2fetc%2fpasswd") << 404;
    QTest::newRow("sub-folder") << httpRequest("GET", "/updates/sub/inner") << 404;
    QTest::newRow("hidden file") << httpRequest("GET", "/updates/.hidden") << 404;
    // The link points to m_outside's file, so following it would leave the folder.
    QTest::newRow("link out of the folder") << httpRequest("GET", "/updates/link") << 404;
    QTest::newRow("upload") << httpRequest("POST", "/updates/brontal_0.2_amd64.deb", "x") << 405;
}

void TestServer::servesUpdateFolder()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    const RawReply reply = send(m_server->port(), request);
    QCOMPARE(reply.status, status);
    if (status == 200) {
        QCOMPARE(reply.header("Content-Type"), QByteArray("application/vnd.debian.binary-package"));
        // The package exceeds one send buffer, so the full size and byte comparison show the whole
        // file went out intact.
        QCOMPARE(reply.body.size(), m_package.size());
        QVERIFY(reply.body == m_package);
    } else {
        // A refusal must not carry any of the other files' contents.
        QVERIFY(!reply.body.contains("secret") && !reply.body.contains("inner") && !reply.body.contains("hidden"));
    }
}

void TestServer::servesTls()
{
    if (!HttpServer::isTlsSupported())
        QSKIP("the HTTP library has no TLS");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess openssl;
    openssl.setWorkingDirectory(dir.path());
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                   "key.pem", "-out", "cert.pem", "-days", "2", "-subj", "/CN=localhost", "-addext",
                   "subjectAltName=DNS:localhost,IP:127.0.0.1"});
    // The test is skipped, not failed, when openssl cannot be run or fails.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        QSKIP("no test certificate (openssl missing?)");
    QFile cert(dir.filePath(QStringLiteral("cert.pem")));
    QFile key(dir.filePath(QStringLiteral("key.pem")));
    QVERIFY(cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));

    HttpServer::Options options;
    options.port = 0;
    options.threads = 1;
    options.errorLog = false;
    options.tlsCertPem = cert.readAll();
    options.tlsKeyPem = key.readAll();
    HttpServer tls(options, [this](const ServerRequest &r) { return m_router.route(r); });
    QString error;
    QVERIFY2(tls.start(&error), qPrintable(error));
    QVERIFY(tls.url().startsWith(QLatin1String("https://127.0.0.1:")));

    wire::HttpClient client;
    wire::HttpRequest request;
    request.url = tls.url() + QStringLiteral("/soap/IENGL_SERV");
    // Trusting only the test certificate means the call succeeds only if the server presents it.
    request.caFile = cert.fileName();
    request.soapAction = GetPeriodsAction;
    request.body = fixture(QStringLiteral("engl-request-getperiods.xml"));
    const wire::HttpResponse response = client.post(request);
    QVERIFY2(response.transportOk, qPrintable(response.error));
    QCOMPARE(response.status, 200);
    QVERIFY(wire::readSoapEnvelope(response.body).ok);

    // Plain HTTP on the TLS port gets nowhere, and the server stays up.
    QCOMPARE(send(tls.port(), httpRequest("GET", "/wsdl/IENGL_SERV")).status, 0);
    // After the plain-HTTP attempt the TLS server must still answer a proper call.
    QCOMPARE(client.post(request).status, 200);
}

QTEST_GUILESS_MAIN(TestServer)
#include "tst_server.moc"
