// Running the exchange as an operator does: /metrics in Prometheus' text format whose
// figures follow the calls, /healthz and /readyz, a graceful stop on SIGTERM (requests in
// flight finish, the lease goes to the other instance at once, nothing acknowledged is
// lost) and SIGHUP reloading the log level and the TLS certificate. Real processes.
#include "BiddingFixture.h"
#include "ExchangeClient.h"
#include "ExchangeProcess.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>
#include <thread>

#include <csignal>

using namespace bidtest;

namespace {

// Result of readAnswer: head holds the status line and headers without the blank line, and body
// holds exactly Content-Length bytes.
struct HttpAnswer
{
    int status = 0; // 0: no answer
    QByteArray head;
    QByteArray body;
};

// Reads until the headers and a body of the length that Content-Length gives have arrived, waiting
// at most about 50 × 200 ms. An answer without Content-Length, or one cut short, comes back with
// status 0. The socket is left open, so a kept-alive connection can be read again.
HttpAnswer readAnswer(QAbstractSocket &socket)
{
    QByteArray data;
    HttpAnswer a;
    for (int i = 0; i < 50; ++i) {
        const int end = data.indexOf("\r\n\r\n");
        if (end >= 0) {
            const QRegularExpression length(QStringLiteral("content-length: *(\\d+)"),
                                            QRegularExpression::CaseInsensitiveOption);
            const auto m = length.match(QString::fromLatin1(data.left(end)));
            // Returns only once the whole body is in. For example, with headers ending at offset
            // 30 and Content-Length 5, data must hold 30 + 4 + 5 = 39 bytes.
            if (m.hasMatch() && data.size() >= end + 4 + m.captured(1).toInt()) {
                a.head = data.left(end);
                a.body = data.mid(end + 4, m.captured(1).toInt());
                // The three characters after "HTTP/1.1 " are taken as the status code.
                a.status = data.startsWith("HTTP/1.1 ") ? data.mid(9, 3).toInt() : 0;
                return a;
            }
        }
        // Stops early only when no data came within 200 ms and the peer has closed; a quiet but
        // open connection keeps the loop going.
        if (!socket.waitForReadyRead(200) && socket.state() != QAbstractSocket::ConnectedState)
            break;
        data += socket.readAll();
    }
    return a;
}

// One request on a connection of its own.
HttpAnswer request(const QString &baseUrl, const QByteArray &method, const QByteArray &path)
{
    // Returns a default HttpAnswer (status 0) when no connection is made within 3 s. Connection:
    // close asks the server to end the connection after answering.
    const QUrl url(baseUrl);
    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port()));
    if (!socket.waitForConnected(3000))
        return {};
    socket.write(method + ' ' + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    return readAnswer(socket);
}

// A metrics page read line by line as the text format 0.0.4 has it; `error` names the
// first line that breaks it.
struct MetricsPage
{
    // Keys are the name and label text exactly as written on the page, so lookups must use the
    // same label order.
    QHash<QString, double> samples; // "name{labels}" as written
    QString error;

    // A sample that is not on the page reads as 0, so a counter that first appears after a call
    // still gives the right difference.
    double value(const QString &sample) const { return samples.value(sample, 0); }

    // Records only the first fault in error and keeps parsing, so samples stays usable for the
    // lines that did match.
    static MetricsPage parse(const QByteArray &text)
    {
        MetricsPage p;
        static const QRegularExpression comment(QStringLiteral("^# (HELP|TYPE) ([a-zA-Z_:][a-zA-Z0-9_:]*) (.*)$"));
        // Label values may hold any character except quote, backslash and line feed, plus only the
        // three escapes for those. The value is a single token after one space.
        static const QRegularExpression sample(QStringLiteral(
            "^([a-zA-Z_:][a-zA-Z0-9_:]*)(\\{[a-zA-Z_][a-zA-Z0-9_]*=\"(?:[^\"\\\\\\n]|\\\\[\\\\\"n])*\""
            "(?:,[a-zA-Z_][a-zA-Z0-9_]*=\"(?:[^\"\\\\\\n]|\\\\[\\\\\"n])*\")*\\})? (\\S+)$"));
        // types maps each family to its TYPE. seen holds families that already had a sample, so a
        // TYPE written after them is caught.
        QHash<QString, QString> types;
        QSet<QString> helped, seen;
        const auto fail = [&p](const QByteArray &line, const char *why) {
            if (p.error.isEmpty())
                p.error = QStringLiteral("%1: %2").arg(QLatin1String(why), QString::fromUtf8(line));
        };
        // The page must end with a line feed; otherwise split would hide a cut-off last line.
        if (!text.endsWith('\n'))
            fail(text.right(40), "no line feed at the end");
        for (const QByteArray &line : text.split('\n')) {
            if (line.isEmpty())
                continue;
            if (line.startsWith('#')) {
                const auto m = comment.match(QString::fromUtf8(line));
                if (!m.hasMatch())
                    continue; // other comments are allowed
                const QString name = m.captured(2);
                if (m.captured(1) == QLatin1String("HELP")) {
                    if (helped.contains(name))
                        fail(line, "second HELP");
                    helped.insert(name);
                }
                if (m.captured(1) == QLatin1String("TYPE")) {
                    if (types.contains(name) || seen.contains(name))
                        fail(line, "TYPE twice or after its samples");
                    if (!QStringList{"counter", "gauge", "histogram"}.contains(m.captured(3)))
                        fail(line, "unknown type");
                    types.insert(name, m.captured(3));
                }
                continue;
            }
            const auto m = sample.match(QString::fromUtf8(line));
            bool number = false;
            const QString v = m.captured(3);
            const double value = v == QLatin1String("+Inf") ? qInf() : v.toDouble(&number);
            if (!m.hasMatch() || (!number && v != QLatin1String("+Inf"))) {
                fail(line, "not a sample");
                continue;
            }
            QString family = m.captured(1);
            // Maps name_bucket, name_sum and name_count back to name, but only when name was typed
            // histogram; a family of another type with such a suffix keeps its own name.
            for (const char *suffix : {"_bucket", "_sum", "_count"}) {
                const QString base = family.left(family.size() - int(qstrlen(suffix)));
                if (family.endsWith(QLatin1String(suffix)) && types.value(base) == QLatin1String("histogram"))
                    family = base;
            }
            if (!types.contains(family))
                fail(line, "sample without TYPE");
            // Counter families must end in _total.
            if (types.value(family) == QLatin1String("counter") && !family.endsWith(QLatin1String("_total")))
                fail(line, "counter not named _total");
            seen.insert(family);
            p.samples.insert(m.captured(1) + m.captured(2), value);
        }
        return p;
    }
};

// A wrong status or content type replaces any parse error, since the body is then not a metrics
// page.
MetricsPage scrape(const QString &url)
{
    const HttpAnswer a = request(url, "GET", "/metrics");
    MetricsPage p = MetricsPage::parse(a.body);
    if (a.status != 200)
        p.error = QStringLiteral("status %1").arg(a.status);
    else if (!a.head.contains("Content-Type: text/plain; version=0.0.4"))
        p.error = QStringLiteral("content type: %1").arg(QString::fromLatin1(a.head));
    return p;
}

// Written with labels in the order the page is expected to use; MetricsPage::value matches them as
// plain text.
const QString AcceptedBids = QStringLiteral("brontal_bids_accepted_total");
const QString BidCallsOk =
    QStringLiteral("brontal_calls_total{service=\"IENGL_SERV\",operation=\"AddEngDemand\",outcome=\"ok\"}");
const QString BidCallsBelowStep = QStringLiteral(
    "brontal_calls_total{service=\"IENGL_SERV\",operation=\"AddEngDemand\",outcome=\"refused\",code=\"1\"}");
const QString BidSeconds =
    QStringLiteral("brontal_call_duration_seconds_count{service=\"IENGL_SERV\",operation=\"AddEngDemand\"}");

// Matches on a prefix, so any further label such as the holder is accepted. A value of 1 means
// held, and a page without the sample gives "missing".
QString leaseOf(const MetricsPage &page)
{
    for (auto it = page.samples.constBegin(); it != page.samples.constEnd(); ++it)
        if (it.key().startsWith(QLatin1String("brontal_lease_held{lease=\"deals\"")))
            return it.value() == 1 ? QStringLiteral("held") : QStringLiteral("not held");
    return QStringLiteral("missing");
}

} // namespace

class TestOperating : public QObject
{
    Q_OBJECT

    Fixture f; // the demo data as the instances have them (same seed, same lots)
    // The instance the SQLite tests share; it is not started on PostgreSQL.
    ExchangeProcess exchange;
    // Session keys by user name, filled by loginAndOpenTrading and reused by later tests.
    QHash<QString, QString> keys;

    // Logs the three users in and has makler send SetPeriodState. The && stops before that call if
    // any login gave an empty key.
    bool loginAndOpenTrading(const QString &url)
    {
        ExchangeClient client(url);
        for (const char *user : {"makler", "buyer1", "buyer2"})
            keys.insert(QLatin1String(user), client.login(QLatin1String(user)));
        return !keys.values().contains(QString())
               && client.trade(keys["makler"], "SetPeriodState", Fixture::request({{"ID_PERIOD", "2"}, {"STATE", "3"}}))
                      .ok;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(f.prepare(&error) && f.open(&error), qPrintable(error));
        if (TestDatabases::usesPostgres())
            return; // only the two instances below; the rest does not depend on the database
        ExchangeProcess::Options o;
        // Port 0 lets the system pick the port; the test only needs metricsUrl() to be non-empty
        // afterwards.
        o.extraArgs = QStringList{QStringLiteral("--metrics-listen"), QStringLiteral("127.0.0.1:0")};
        QVERIFY2(exchange.start(o), qPrintable(exchange.errorText()));
        QVERIFY(!exchange.metricsUrl().isEmpty());
        QVERIFY(loginAndOpenTrading(exchange.baseUrl()));
    }

    // The page parses and its figures follow the calls: an accepted bid, then one refused
    // below the step, each under its operation and outcome.
    void figuresFollowABid()
    {
        if (TestDatabases::usesPostgres())
            QSKIP("checked on SQLite");
        // Figures below are compared as differences from this scrape, so whatever earlier tests or
        // the demo data counted does not matter.
        const MetricsPage before = scrape(exchange.metricsUrl());
        QVERIFY2(before.error.isEmpty(), qPrintable(before.error));
        QVERIFY(before.samples.contains(AcceptedBids));

        const int num = f.lotIn(840);
        ExchangeClient client(exchange.baseUrl());
        // buyer1 first joins the session; the terminals_active check below expects one trader in
        // session 1 afterwards.
        QVERIFY(client.trade(keys["buyer1"], "SetSessionForTrader", Fixture::request({})).ok);
        QVERIFY(client.trade(keys["buyer1"], "AddEngDemand", f.bidRequest(num, "buyer1", f.prices(num, 0), 0, true)).ok);
        // buyer2 offers the same round-0 prices buyer1 just bid, so the bid is refused with error
        // code 1 but is still counted as a call.
        const auto refused =
            client.trade(keys["buyer2"], "AddEngDemand", f.bidRequest(num, "buyer2", f.prices(num, 0), 0, true));
        // transport true with ok false means the call reached the server and got a refusal, not a
        // network failure.
        QVERIFY(refused.transport && !refused.ok);
        QCOMPARE(refused.errCode, 1);

        const MetricsPage after = scrape(exchange.metricsUrl());
        QVERIFY2(after.error.isEmpty(), qPrintable(after.error));
        QCOMPARE(after.value(AcceptedBids) - before.value(AcceptedBids), 1.0);
        QCOMPARE(after.value(BidCallsOk) - before.value(BidCallsOk), 1.0);
        QCOMPARE(after.value(BidCallsBelowStep) - before.value(BidCallsBelowStep), 1.0);
        const QString belowStep = QStringLiteral("brontal_bids_refused_total{reason=\"price\"}");
        QCOMPARE(after.value(belowStep) - before.value(belowStep), 1.0);
        // The duration histogram counts both calls, the accepted one and the refused one.
        QCOMPARE(after.value(BidSeconds) - before.value(BidSeconds), 2.0);
        // An absolute value rather than a difference: the three logins in initTestCase are the
        // only ones this instance sees.
        QCOMPARE(after.value(QStringLiteral("brontal_login_attempts_total{method=\"password\"}")), 3.0);
        QVERIFY(after.value(QStringLiteral("brontal_open_connections")) >= 1); // the client's kept-alive one
        QCOMPARE(after.value(QStringLiteral("brontal_terminals_active{session=\"1\"}")), 1.0);
        QCOMPARE(leaseOf(after), QStringLiteral("held"));
    }

    void promtoolAcceptsThePage()
    {
        if (TestDatabases::usesPostgres())
            QSKIP("checked on SQLite");
        const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
        if (promtool.isEmpty())
            QSKIP("promtool is not installed (Debian: prometheus)");
        QProcess check;
        check.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
        QVERIFY(check.waitForStarted());
        // The page goes to promtool's standard input; its output is shown if it exits with
        // anything but 0.
        check.write(request(exchange.metricsUrl(), "GET", "/metrics").body);
        check.closeWriteChannel();
        QVERIFY(check.waitForFinished(20000));
        QVERIFY2(check.exitCode() == 0, (check.readAllStandardOutput() + check.readAllStandardError()).constData());
    }

    void answersHealthAndReadiness_data()
    {
        // True chooses the metrics listener instead of the public one.
        QTest::addColumn<bool>("metricsPort");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        // An empty body column means only the status is compared.
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("health") << false << QByteArray("GET") << QByteArray("/healthz") << 200 << QByteArray("ok\n");
        QTest::newRow("ready") << false << QByteArray("GET") << QByteArray("/readyz") << 200 << QByteArray("ready\n");
        QTest::newRow("ready, metrics port") << true << QByteArray("GET") << QByteArray("/readyz") << 200
                                             << QByteArray("ready\n");
        QTest::newRow("POST") << false << QByteArray("POST") << QByteArray("/readyz") << 405 << QByteArray();
        QTest::newRow("no metrics on the public port")
            << false << QByteArray("GET") << QByteArray("/metrics") << 404 << QByteArray();
        QTest::newRow("only these on the metrics port")
            << true << QByteArray("GET") << QByteArray("/wsdl/IENGL_SERV") << 404 << QByteArray();
    }

    void answersHealthAndReadiness()
    {
        if (TestDatabases::usesPostgres())
            QSKIP("checked on SQLite");
        QFETCH(bool, metricsPort);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const HttpAnswer a = request(metricsPort ? exchange.metricsUrl() : exchange.baseUrl(), method, path);
        QCOMPARE(a.status, status);
        if (!body.isEmpty())
            QCOMPARE(a.body, body);
    }

    // SIGTERM while a request's body is on its way: no new connections, /readyz says
    // "draining", the request is answered (closing its connection), then the process ends
    // with 0; one that never completes is cut off after --drain-timeout.
    void drainsOnSigterm_data()
    {
        QTest::addColumn<bool>("completes");
        QTest::newRow("request finishes") << true;
        QTest::newRow("stuck request cut off") << false;
    }

    void drainsOnSigterm()
    {
        if (TestDatabases::usesPostgres())
            QSKIP("checked on SQLite");
        QFETCH(bool, completes);
        ExchangeProcess p;
        ExchangeProcess::Options o;
        o.demo = false;
        // The drain timeout is 10 s when the request is meant to complete and 1 s when it is left
        // hanging, so the two time bounds at the end can tell the cases apart.
        o.extraArgs = QStringList{QStringLiteral("--metrics-listen"), QStringLiteral("127.0.0.1:0"),
                                  QStringLiteral("--drain-timeout"), completes ? QStringLiteral("10") : QStringLiteral("1")};
        QVERIFY2(p.start(o), qPrintable(p.errorText()));
        const QUrl url(p.baseUrl());
        QTcpSocket inFlight;
        inFlight.connectToHost(url.host(), quint16(url.port()));
        QVERIFY(inFlight.waitForConnected(3000));
        // Content-Length says 10 but only 5 body bytes are sent, so the request stays in flight on
        // the server.
        inFlight.write("POST /nowhere HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n12345");
        QVERIFY(inFlight.waitForBytesWritten(3000));
        // Waits until the server has counted that request before the stop is sent.
        QTRY_COMPARE(scrape(p.metricsUrl()).value(QStringLiteral("brontal_requests_in_flight")), 1.0);

        QElapsedTimer stopping;
        stopping.start();
        // The timer starts before the stop, so both elapsed bounds below cover the whole drain.
        p.terminate();
        // Readiness is asked on the metrics listener, which must still answer while the public
        // listener takes no new work.
        QTRY_COMPARE(request(p.metricsUrl(), "GET", "/readyz").body, QByteArray("draining\n"));
        QCOMPARE(request(p.metricsUrl(), "GET", "/readyz").status, 503);
        QCOMPARE(scrape(p.metricsUrl()).value(QStringLiteral("brontal_draining")), 1.0);
        QTcpSocket late;
        late.connectToHost(url.host(), quint16(url.port()));
        // Passes if the connection is refused or, if it is accepted, gets no answer within 500 ms.
        QVERIFY(!late.waitForConnected(2000) || !late.waitForReadyRead(500));
        // The half-sent request must keep the process running.
        QVERIFY(p.isRunning());

        if (completes) {
            // The remaining 5 bytes complete the body; /nowhere gets a 404, and the answer marks
            // the connection for closing.
            inFlight.write("67890");
            const HttpAnswer a = readAnswer(inFlight);
            QCOMPARE(a.status, 404);
            QVERIFY(a.head.contains("Connection: close"));
        }
        QCOMPARE(p.waitForExit(10000), 0);
        // Finishing well inside the 10 s timeout shows the process left once the request was
        // answered. The stuck case must last at least its 1 s timeout.
        QVERIFY2(completes ? stopping.elapsed() < 5000 : stopping.elapsed() >= 1000,
                 qPrintable(QString::number(stopping.elapsed())));
    }

    // SIGHUP reads the configuration again: the log level, and a new certificate for new
    // connections while a kept-alive one goes on with the old.
    void reloadsLogLevelAndCertificate()
    {
        if (TestDatabases::usesPostgres())
            QSKIP("checked on SQLite");
        if (!QSslSocket::supportsSsl())
            QSKIP("no TLS in this Qt");
        QTemporaryDir dir;
        // Two self-signed EC certificates with common names cert-a and cert-b, each with its key
        // in the temporary directory.
        for (const char *name : {"a", "b"}) {
            QProcess openssl;
            openssl.setWorkingDirectory(dir.path());
            openssl.start(QStringLiteral("openssl"),
                          {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                           "-keyout", QLatin1String(name) + QStringLiteral(".key"), "-out",
                           QLatin1String(name) + QStringLiteral(".pem"), "-days", "2", "-subj",
                           QStringLiteral("/CN=cert-") + QLatin1String(name)});
            // Any openssl failure skips the test rather than failing it.
            if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
                QSKIP("no test certificate (openssl missing?)");
        }
        const QString conf = dir.filePath(QStringLiteral("exchange.conf"));
        // Rewrites the whole configuration file, pointing TLS at the given .pem and .key and
        // setting the log level. Returns false if nothing could be written.
        const auto configure = [&](const char *cert, const char *level) {
            QFile f(conf);
            return f.open(QIODevice::WriteOnly | QIODevice::Truncate)
                   && f.write(QStringLiteral("tls-cert = %1/%2.pem\ntls-key = %1/%2.key\nlog-level = %3\n")
                                  .arg(dir.path(), QLatin1String(cert), QLatin1String(level))
                                  .toUtf8())
                          > 0;
        };
        QVERIFY(configure("a", "warn"));
        QProcess server;
        server.setProcessChannelMode(QProcess::SeparateChannels);
        // Started directly rather than through ExchangeProcess, so that it reads the configuration
        // file and can be sent SIGHUP by its pid.
        server.start(ExchangeProcess::binaryPath(),
                     {"--config", conf, "--listen", "127.0.0.1:0", "--db", "sqlite:" + dir.filePath("x.sqlite"),
                      "--demo-keys", dir.filePath("keys")});
        QRegularExpressionMatch listening;
        // peek leaves the output in place while waiting, up to 100 × 100 ms, for the line naming
        // the port picked for port 0; it stops early if the process exits.
        for (int i = 0; i < 100 && !listening.hasMatch() && server.state() != QProcess::NotRunning; ++i) {
            server.waitForReadyRead(100);
            listening = QRegularExpression(QStringLiteral("listening on https://127\\.0\\.0\\.1:(\\d+)"))
                            .match(QString::fromUtf8(server.peek(4096)));
        }
        QVERIFY2(listening.hasMatch(), server.readAllStandardError().constData());
        const quint16 port = quint16(listening.captured(1).toUInt());
        const auto connect = [port](QSslSocket &s) {
            // No verification, because the certificates are self-signed; only their common name is
            // checked.
            s.setPeerVerifyMode(QSslSocket::VerifyNone);
            s.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
            return s.waitForEncrypted(5000);
        };
        const auto wsdl = [](QSslSocket &s) {
            // No Connection: close is sent, so the connection stays open for the next request.
            s.write("GET /wsdl/IENGL_SERV HTTP/1.1\r\nHost: x\r\n\r\n");
            return readAnswer(s).status;
        };
        // Opened under certificate a and kept open across the reload.
        QSslSocket kept;
        QVERIFY(connect(kept));
        QCOMPARE(kept.peerCertificate().subjectInfo(QSslCertificate::CommonName), QStringList{"cert-a"});
        QCOMPARE(wsdl(kept), 200);

        QVERIFY(configure("b", "info"));
        ::kill(pid_t(server.processId()), SIGHUP);
        QByteArray log;
        // log gathers standard error on each retry, so later checks see everything written so far.
        QTRY_VERIFY2((log += server.readAllStandardError()).contains("reload: TLS certificate"), log.constData());
        QVERIFY2(!log.contains("GET /wsdl"), log.constData()); // no request lines at warn
        QSslSocket fresh;
        QVERIFY(connect(fresh));
        QCOMPARE(fresh.peerCertificate().subjectInfo(QSslCertificate::CommonName), QStringList{"cert-b"});
        QCOMPARE(wsdl(kept), 200); // the terminal's connection stays
        QTRY_VERIFY2((log += server.readAllStandardError()).contains("GET /wsdl/IENGL_SERV 200"), log.constData()); // info lines now

        // A key that does not belong to the certificate changes nothing.
        QVERIFY(QFile::remove(dir.filePath("b.key")) && QFile::copy(dir.filePath("a.key"), dir.filePath("b.key")));
        ::kill(pid_t(server.processId()), SIGHUP);
        QTRY_VERIFY2((log += server.readAllStandardError()).contains("TLS certificate not replaced"), log.constData());
        QSslSocket third;
        QVERIFY(connect(third));
        // Connections made after the failed reload still get cert-b.
        QCOMPARE(third.peerCertificate().subjectInfo(QSslCertificate::CommonName), QStringList{"cert-b"});

        server.terminate();
        QVERIFY(server.waitForFinished(10000));
        // A clean exit code is expected after terminate.
        QCOMPARE(server.exitCode(), 0);
    }

    // Two instances on PostgreSQL, bids streaming into the first: SIGTERM loses none it
    // acknowledged, and the second takes the deal lease at its next run instead of when
    // the lease would have run out (20 s).
    void sigtermDuringABidStream()
    {
        // PostgreSQL is needed so both instances can share one database.
        if (!TestDatabases::usesPostgres())
            QSKIP("two instances share a database server only (BRONTAL_TEST_PG_STATE)");
        ExchangeProcess a, b;
        ExchangeProcess::Options first;
        // A short deal interval makes the second instance try for the lease soon after the first
        // stops.
        first.extraArgs = QStringList{QStringLiteral("--deal-interval"), QStringLiteral("1"),
                                      QStringLiteral("--metrics-listen"), QStringLiteral("127.0.0.1:0")};
        QVERIFY2(a.start(first), qPrintable(a.errorText()));
        // The first instance must hold the lease before the second starts, so the handover below
        // starts from a known holder.
        QTRY_COMPARE(leaseOf(scrape(a.metricsUrl())), QStringLiteral("held"));
        // The second instance copies the first's options, with demo turned off and dbUrl set to
        // the first instance's database.
        ExchangeProcess::Options second = first;
        second.demo = false;
        second.dbUrl = a.dbUrl();
        QVERIFY2(b.start(second), qPrintable(b.errorText()));
        QVERIFY(loginAndOpenTrading(a.baseUrl()));
        QCOMPARE(leaseOf(scrape(b.metricsUrl())), QStringLiteral("not held"));

        // Round after round over eight lots, each bid a step above the last, until the
        // instance refuses connections.
        QVector<int> lots;
        for (int i = 0; i < 8; ++i)
            lots << f.lotIn(933, i);
        // Written only by the bidder thread and read only after join, so it needs no lock; sent
        // and refused are atomic because both threads use them.
        QHash<int, int> acknowledged; // bids per lot
        std::atomic<int> sent{0};
        std::atomic<bool> refused{false};
        std::thread bidder([&] {
            ExchangeClient client(a.baseUrl());
            // At most 40 rounds × 8 lots = 320 bids; the stop has to come before that, which the
            // refused check asserts.
            for (int round = 0; round < 40 && !refused; ++round) {
                for (int num : lots) {
                    const auto r = client.trade(keys["buyer2"], "AddEngDemand",
                                                f.bidRequest(num, "buyer2", f.prices(num, round), 0, true));
                    ++sent;
                    if (r.ok)
                        ++acknowledged[num];
                    // A transport failure, not a refusal by the exchange, marks the instance as
                    // stopped.
                    if (!r.transport) {
                        refused = true; // the instance has stopped
                        break;
                    }
                }
            }
        });
        // Waits for at least two rounds' worth of bids (2 × 8) before SIGTERM, so the stop lands
        // mid-stream.
        QTRY_VERIFY(sent.load() >= 16);
        a.terminate();
        bidder.join();
        QCOMPARE(a.waitForExit(10000), 0);
        int total = 0;
        for (int n : std::as_const(acknowledged))
            total += n;
        qInfo("%d bids acknowledged before the stop, %d sent", total, sent.load());
        // The bidder must have seen the instance stop, not simply run out of rounds.
        QVERIFY(refused.load());

        auto shared = DatabasePool::open(a.dbUrl(), nullptr);
        QVERIFY(shared);
        for (auto it = acknowledged.constBegin(); it != acknowledged.constEnd(); ++it) {
            // Counts every bid stored for the lot in session 1, so the check is "at least" rather
            // than "equal": bids the database kept but the client never saw acknowledged are
            // allowed.
            const int stored = shared->forThisThread()
                                   ->exec(QStringLiteral("SELECT COUNT(*) FROM bids b JOIN lots l ON l.id = b.lot_id "
                                                         "WHERE l.session_id = 1 AND l.num_lot = ?"),
                                          {it.key()})
                                   .scalar()
                                   .toInt();
            QVERIFY2(stored >= it.value(), qPrintable(QStringLiteral("lot %1: %2 bids acknowledged, %3 stored")
                                                          .arg(it.key())
                                                          .arg(it.value())
                                                          .arg(stored)));
        }
        // A 5 s bound, against the 20 s expiry, shows the lease was handed over rather than left
        // to time out.
        QTRY_COMPARE_WITH_TIMEOUT(leaseOf(scrape(b.metricsUrl())), QStringLiteral("held"), 5000);
        const QString holder = shared->forThisThread()
                                   ->exec(QStringLiteral("SELECT holder FROM job_leases WHERE name = 'deals'"))
                                   .scalar()
                                   .toString();
        // The holder label on the second instance's page must match the holder recorded in
        // job_leases.
        QVERIFY2(scrape(b.metricsUrl()).samples.contains(
                     QStringLiteral("brontal_lease_held{lease=\"deals\",holder=\"%1\"}").arg(holder)),
                 qPrintable(holder));
    }
};

QTEST_GUILESS_MAIN(TestOperating)
#include "tst_operating.moc"
