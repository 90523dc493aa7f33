/*
 * Tests how the service gateway and its error reporter turn calls and failures into status-line
 * and message-box text against a local test HTTP server. Each test builds a Rig of reporter,
 * worker and gateway over the shared SessionContext, and records the reporter's signals in lists
 * that init() clears before every test. Data-driven tests feed ServiceFailure values straight to
 * the reporter, and whole calls through real sockets whose replies, delays or absent listeners
 * choose the failure. Other tests check outage notices, the busy window, context guards, refused
 * requests and server time.
 */
#include "TestHttpServer.h"
#include "app/SessionContext.h"
#include "service/BusyScope.h"
#include "service/NetworkWorker.h"
#include "service/ServiceErrors.h"
#include "service/ServiceGateway.h"

#include "Operations.h"

#include <QTcpServer>
#include <QTimer>
#include <QtTest>

using namespace terminal;

// Builds a SOAP answer for operation op from the englServ table: the boolean return is result, and
// the out parts carry response, errMsg and errCode plus fixed counts 120 and 60, which
// successfulCallReadsEveryPart expects to read back. op must exist in the table, because the found
// entry is dereferenced without a check.
static QByteArray answer(const QString &op, bool result, const QString &response, const QString &errMsg = {},
                         int errCode = 0)
{
    const wire::OperationInfo *info = wire::englServ().find(op);
    return wire::writeSoapResponse(wire::makeResponse(wire::englServ(), *info, wire::SoapValue::boolean({}, result),
                                                      {wire::SoapValue::string(QStringLiteral("Response"), response),
                                                       wire::SoapValue::string(QStringLiteral("ErrMsg"), errMsg),
                                                       wire::SoapValue::integer(QStringLiteral("ErrCode"), errCode),
                                                       wire::SoapValue::integer(QStringLiteral("AllCount"), 120),
                                                       wire::SoapValue::integer(QStringLiteral("FindCount"), 60)}));
}

// Wraps text in a SOAP fault with the server fault code, so the gateway sees a fault whose own
// words the reporter then inspects.
static QByteArray fault(const QString &text)
{
    return wire::writeSoapFault({QStringLiteral("SOAP-ENV:Server"), text, {}, {}});
}

// A free local port whose number holds `digits`; any free port for none.
static quint16 freePort(const QString &digits = {})
{
    // Tries ports made of a leading number 2..64 followed by digits, e.g. "503" gives 2503, then
    // 3503, up to 64503. The first one that binds on localhost is returned after the probe closes
    // it. With no digits, wanted is 0, so the first listen takes any free port.
    for (int lead = 2; lead < 65; ++lead) {
        const quint16 wanted = digits.isEmpty() ? 0 : quint16((QString::number(lead) + digits).toUInt());
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, wanted))
            return probe.serverPort();
    }
    // No candidate could be bound; callers check for 0 with QVERIFY.
    return 0;
}

// Runs as one QtTest object. Each private slot is a test, and a _data slot gives the rows of the
// test with the same name.
class TestService : public QObject
{
    Q_OBJECT

    SessionContext ctx;
    // Every text the reporter put in the status line, in order.
    QStringList statuses;
    // Every text the reporter showed in a message box, in order.
    QStringList boxes;
    // How many times the reporter emitted pollingStopped.
    int stops = 0;

    // Records the reporter's three signals into statuses, boxes and stops. It is connected once
    // per reporter, so two listen calls on one reporter would double every entry.
    void listen(ErrorReporter &r)
    {
        connect(&r, &ErrorReporter::statusShown, this, [this](const QString &t) { statuses << t; });
        connect(&r, &ErrorReporter::boxShown, this, [this](const QString &t) { boxes << t; });
        connect(&r, &ErrorReporter::pollingStopped, this, [this] { ++stops; });
    }

    // Reporter and worker are declared before the gateway, so both are built before the gateway's
    // constructor takes references to them, and they are destroyed after it.
    struct Rig
    {
        ErrorReporter reporter;
        NetworkWorker worker;
        ServiceGateway gateway;
        explicit Rig(SessionContext &c) : reporter(c), gateway(c, reporter, worker) {}
    };

    // Points a new rig at the test server's port.
    std::unique_ptr<Rig> rig(TestHttpServer &server) { return rigAt(server.port()); }
    std::unique_ptr<Rig> rigAt(quint16 port)
    {
        // Every rig shares the test's ctx, so guards, stage, role and bServiceStopped set on ctx
        // are seen by the gateway and reporter.
        auto r = std::make_unique<Rig>(ctx);
        listen(r->reporter);
        ServiceConnection c;
        // The spaces around the URL stay in BasePath. Every successful call through a rig
        // therefore also shows that the gateway copes with a padded base path.
        c.BasePath = QStringLiteral(" http://127.0.0.1:%1 ").arg(port);
        // A 2000 ms timeout is long enough for the zero-delay replies. Tests that need an answer
        // time-out lower it to 300 ms against a 1500 ms server delay.
        c.TimeoutMs = 2000;
        r->gateway.setConnection(c);
        return r;
    }

private slots:
    // Runs before each test. It resets the context and gives it a section, a session and a key, so
    // the default Session guard passes and the Account header has a value to carry.
    void init()
    {
        ctx = SessionContext();
        ctx.iSectionID = 2;
        ctx.iSessionID = 41;
        ctx.strSessionKey = QStringLiteral("KEY-123");
        statuses.clear();
        boxes.clear();
        stops = 0;
    }

    // Texts come from the transport's codes and the HTTP status; only a fault's own
    // words are looked into.
    void failureTexts_data()
    {
        // kind, transport and status build the ServiceFailure. stage and role set the context,
        // text is the expected notice, statusOnly means no box, stop means polling halts, and
        // unreachable means the retrying line follows.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("transport");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("stage");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("statusOnly");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<bool>("unreachable");
        const QString activation = QStringLiteral("Процедура активации сессии займет еще некоторое время.\n\r"
                                                  "По окончании процедуры вы получите сообщение.");
        const QString timeout = QStringLiteral("Превышено время ожидания ответа от сервера");
        const int net = int(ServiceFailure::Kind::Transport);
        const int http = int(ServiceFailure::Kind::HttpStatus);
        const int fault = int(ServiceFailure::Kind::Fault);
        using F = wire::HttpFailure;
        // The transport's own text names ports like these: it must not matter.
        const QString refusedText = QStringLiteral("Failed to connect to 127.0.0.1 port 8503: Couldn't connect");
        QTest::newRow("refused, 503 in the message")
            << net << int(F::ConnectRefused) << 0 << refusedText << 15 << 6
            << "Нет связи с биржей: сервер не принимает соединения" << false << false << true;
        QTest::newRow("host not found") << net << int(F::HostNotFound) << 0 << "host 404.invalid" << 15 << 6
                                        << "Нет связи с биржей: адрес сервера не найден" << false << false << true;
        QTest::newRow("proxy") << net << int(F::ProxyFailed) << 0 << "" << 15 << 6
                               << "Нет связи с биржей: прокси-сервер недоступен" << false << false << true;
        QTest::newRow("connect time-out")
            << net << int(F::ConnectTimeout) << 0 << "Connection time-out" << 15 << 6
            << "Нет связи с биржей: сервер не ответил на попытку соединения" << false << false << true;
        QTest::newRow("answer time-out") << net << int(F::AnswerTimeout) << 0 << "" << 15 << 6 << timeout << false
                                         << false << true;
        // Stage 14 with role 4 or 3 turns an answer time-out into the activation notice. The row
        // with role 6 at stage 14 shows the plain time-out text instead.
        QTest::newRow("answer time-out, activation, role 4")
            << net << int(F::AnswerTimeout) << 0 << "" << 14 << 4 << activation << false << false << true;
        QTest::newRow("answer time-out, activation, role 3")
            << net << int(F::AnswerTimeout) << 0 << "" << 14 << 3 << activation << false << false << true;
        QTest::newRow("answer time-out, stage 14, trader")
            << net << int(F::AnswerTimeout) << 0 << "" << 14 << 6 << timeout << false << false << true;
        QTest::newRow("TLS") << net << int(F::Tls) << 0 << "" << 15 << 6
                             << "Не удалось установить защищённое соединение с сервером биржи" << false << false
                             << true;
        QTest::newRow("certificate")
            << net << int(F::Certificate) << 0 << "" << 15 << 6
            << "Сертификат сервера биржи не прошёл проверку, соединение не установлено" << false << false << true;
        QTest::newRow("connection lost") << net << int(F::ConnectionLost) << 0 << "" << 15 << 6
                                         << "Связь с сервером биржи прервалась" << false << false << true;
        QTest::newRow("other transport failure, 404 in the message")
            << net << int(F::Other) << 0 << "error 404" << 15 << 6 << "Ошибка подключения к серверу" << false
            << false << true;
        // CA file and aborted failures are transport kinds that still count as reachable, so no
        // retrying line follows them.
        QTest::newRow("CA file") << net << int(F::CaFile) << 0 << "" << 15 << 6
                                 << "Файл доверенных сертификатов не читается или не содержит сертификатов" << false
                                 << false << false;
        QTest::newRow("aborted") << net << int(F::Aborted) << 0 << "" << 15 << 6 << "Запрос прерван" << false
                                 << false << false;
        // Among HTTP statuses, only 502, 503 and 504 count as unreachable here. 404, 407 and 500
        // each have their own text without a retry.
        QTest::newRow("HTTP 404") << http << 0 << 404 << "" << 15 << 6 << "Сервер не найден" << false << false
                                  << false;
        QTest::newRow("HTTP 503") << http << 0 << 503 << "" << 15 << 6 << "Сервер временно недоступен" << false
                                  << false << true;
        QTest::newRow("HTTP 502") << http << 0 << 502 << "" << 15 << 6 << "Сервер временно недоступен" << false
                                  << false << true;
        QTest::newRow("HTTP 504, activation") << http << 0 << 504 << "" << 14 << 4 << activation << false << false
                                              << true;
        QTest::newRow("HTTP 407") << http << 0 << 407 << "" << 15 << 6 << "Необходима авторизация прокси" << false
                                  << false << false;
        QTest::newRow("HTTP 500") << http << 0 << 500 << "" << 15 << 6 << "Сервер ответил ошибкой (HTTP 500)"
                                  << false << false << false;
        // A 200 answer that is not XML gives the overload text in the status line only, with no
        // box.
        QTest::newRow("not XML") << int(ServiceFailure::Kind::ContentType) << 0 << 200 << "" << 15 << 6
                                 << "Сервер временно перегружен. Пожалуйста, повторите операцию позже" << true
                                 << false << false;
        // A fault's own text is shown as it stands. The numbers 404 and 503 inside it do not pick
        // an HTTP text.
        QTest::newRow("fault naming 404 and 503") << fault << 0 << 500 << "Лот 404 из 503 не найден" << 15 << 6
                                                  << "Лот 404 из 503 не найден" << false << false << false;
        // A fault mentioning a time-out, in Russian or in English with any letter case, is shown
        // as the standard time-out text.
        QTest::newRow("fault, таймаут") << fault << 0 << 500 << "истек таймаут" << 15 << 6 << timeout << false
                                        << false << false;
        QTest::newRow("fault, TIMEOUT upper") << fault << 0 << 500 << "Lock TimeOut" << 15 << 6 << timeout << false
                                              << false << false;
        QTest::newRow("fault, dll") << fault << 0 << 500 << "cannot load RuReruvoVez.dll" << 15 << 6
                                    << "Ошибка подключения к серверу" << false << false << false;
        // When a fault mentions text/xml, the overload text wins over the registration words that
        // come later in the same message.
        QTest::newRow("fault, text/xml before зарегистрированы")
            << fault << 0 << 500 << "expects text/xml; Вы не зарегистрированы" << 15 << 6
            << "Сервер временно перегружен. Пожалуйста, повторите операцию позже" << true << false << false;
        // Only this row stops polling: the registration fault shows its own notice, emits
        // pollingStopped once and sets bServiceStopped.
        QTest::newRow("fault, зарегистрированы")
            << fault << 0 << 500 << "Вы не зарегистрированы в торговой системе" << 15 << 6
            << "Вы не зарегистрированы! Пожалуйста зарегистрируйтесь" << false << true << false;
    }
    void failureTexts()
    {
        QFETCH(int, kind);
        QFETCH(int, transport);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(int, stage);
        QFETCH(int, role);
        QFETCH(QString, text);
        QFETCH(bool, statusOnly);
        QFETCH(bool, stop);
        QFETCH(bool, unreachable);
        // Builds the failure by hand, so no network is involved. isUnreachable is checked on the
        // bare value before the reporter sees it.
        ServiceFailure f;
        f.kind = ServiceFailure::Kind(kind);
        f.transport = wire::HttpFailure(transport);
        f.httpStatus = status;
        f.message = message;
        QCOMPARE(f.isUnreachable(), unreachable);
        ctx.iCurSessionStage = stage;
        ctx.iCurRole = role;
        // Uses a fresh reporter over ctx after stage and role are set, because the activation rows
        // depend on those two values.
        ErrorReporter r(ctx);
        listen(r);
        r.ShowException(f);
        QStringList expected{text};
        // An unreachable failure adds the retrying notice to the status line after its own text.
        if (unreachable)
            expected << texts::ServiceRetrying();
        QCOMPARE(statuses, expected);
        QCOMPARE(boxes, statusOnly ? QStringList() : QStringList{text});
        QCOMPARE(stops, stop ? 1 : 0);
        QCOMPARE(ctx.bServiceStopped, stop);
    }

    // While the first box is open, the box handler raises a time-out fault. The second error
    // reaches the status line only, so boxes never stack. bShowing is false again once the outer
    // ShowException returns.
    void noStackedBoxes()
    {
        ErrorReporter r(ctx);
        ServiceFailure notFound;
        notFound.kind = ServiceFailure::Kind::HttpStatus;
        notFound.httpStatus = 404;
        ServiceFailure timeout;
        timeout.kind = ServiceFailure::Kind::Fault;
        timeout.message = QStringLiteral("time-out");
        connect(&r, &ErrorReporter::statusShown, this, [this](const QString &t) { statuses << t; });
        // Captures r and timeout by reference, which is valid because the lambda only runs inside
        // ShowException below, while both locals still exist.
        connect(&r, &ErrorReporter::boxShown, this, [&](const QString &t) {
            boxes << t;
            r.ShowException(timeout); // another error while the box is open
        });
        r.ShowException(notFound);
        QCOMPARE(boxes, QStringList{"Сервер не найден"});
        QCOMPARE(statuses, QStringList({"Сервер не найден", "Превышено время ожидания ответа от сервера"}));
        QVERIFY(!r.bShowing);
    }

    void successfulCallReadsEveryPart()
    {
        TestHttpServer server;
        // A 200 answer with result true and Response NUM_LOT=1#, sent at once.
        server.setReply({200, "text/xml; charset=utf-8", answer("GetSaleDemands", true, "NUM_LOT=1#"), 0});
        auto r = rig(server);
        wire::RequestWriter w;
        w.add(QStringLiteral("ID_SECTION"), ctx.iSectionID).add(QStringLiteral("ID_SESSION"), ctx.iSessionID);
        const TradeCall c = r->gateway.call(QStringLiteral("GetSaleDemands"), w);
        QVERIFY(c.ok());
        QCOMPARE(c.Response, QStringLiteral("NUM_LOT=1#"));
        QCOMPARE(c.AllCount, 120);
        QCOMPARE(c.FindCount, 60);
        const auto req = server.lastRequest();
        // Checks the request's path and SOAPAction header, as the gateway derives them from the
        // operation name.
        QCOMPARE(req.target, QByteArray("/soap/IENGL_SERV"));
        QCOMPARE(req.header("SOAPAction"), QByteArray("\"urn:ENGL_SERVIntf-IENGL_SERV#GetSaleDemands\""));
        const wire::SoapReadResult sent = wire::readSoapEnvelope(req.body);
        QVERIFY(sent.ok);
        // The session key from ctx travels in the first SOAP header's Account field, and the
        // Request part is the writer's text unchanged.
        QCOMPARE(sent.message.headers.value(0).fieldText(QStringLiteral("Account")), QStringLiteral("KEY-123"));
        QCOMPARE(sent.message.part(QStringLiteral("Request"))->text, w.text());
        QVERIFY(statuses.isEmpty() && boxes.isEmpty());
    }

    // A false result with an error message is a refusal, not a failure: the message goes to the
    // status line and ErrCode is still read. With OnRefusal::Silent the same refusal shows
    // nothing.
    void refusalGoesToStatusLine()
    {
        TestHttpServer server;
        server.setReply({200, "text/xml", answer("SetPeriodState", false, {}, "Период не активен", 12), 0});
        auto r = rig(server);
        wire::RequestWriter w;
        w.add(QStringLiteral("ID_SESSION"), 41);
        TradeCall c = r->gateway.call(QStringLiteral("SetPeriodState"), w);
        QVERIFY(c.called && !c.result);
        QCOMPARE(c.ErrCode, 12);
        QCOMPARE(statuses, QStringList{"Период не активен"});
        statuses.clear();
        c = r->gateway.call(QStringLiteral("SetPeriodState"), w, ContextGuard::Session,
                            OnRefusal::Silent);
        QCOMPARE(c.ErrCode, 12);
        QVERIFY(statuses.isEmpty());
    }

    void guardsStopBeforeSending_data()
    {
        // An id of -1 means the context has no section or session chosen. The guard named in each
        // row rejects the call before any request is written.
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("session");
        QTest::addColumn<int>("guard");
        QTest::addColumn<QString>("status");
        QTest::newRow("no session") << 2 << -1 << int(ContextGuard::Session) << "Не выбрана сессия";
        QTest::newRow("no section") << -1 << 41 << int(ContextGuard::Section) << "Не выбрана секция";
    }
    void guardsStopBeforeSending()
    {
        QFETCH(int, section);
        QFETCH(int, session);
        QFETCH(int, guard);
        QFETCH(QString, status);
        ctx.iSectionID = section;
        ctx.iSessionID = session;
        TestHttpServer server;
        auto r = rig(server);
        const TradeCall c = r->gateway.call(QStringLiteral("GetPeriods"), wire::RequestWriter(), ContextGuard(guard));
        QVERIFY(!c.called);
        QCOMPARE(statuses, QStringList{status});
        // The server saw no request, so the guard runs before sending.
        QCOMPARE(server.requestCount(), 0);
    }

    // A field value that carries '#' and a key=value pair is refused before sending. The single
    // status line names the field, and the server receives nothing.
    void unsafeRequestIsNotSent()
    {
        TestHttpServer server;
        auto r = rig(server);
        wire::RequestWriter w;
        w.add(QStringLiteral("NAME_GOOD"), QStringLiteral("сосна#ID_SESSION=1"));
        const TradeCall c = r->gateway.call(QStringLiteral("GetSaleDemands"), w);
        QVERIFY(!c.called);
        QCOMPARE(statuses.size(), 1);
        QVERIFY(statuses[0].contains(QStringLiteral("NAME_GOOD")));
        QCOMPARE(server.requestCount(), 0);
    }

    // Whatever the port's digits, the text follows what happened.
    void failuresAreMapped_data()
    {
        // portDigits forces the port number to contain 404 or 503. listening false leaves the port
        // closed to get a refused connection, and delayMs larger than the shortened timeout gives
        // an answer time-out.
        QTest::addColumn<QString>("portDigits");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("box");
        QTest::addColumn<bool>("retrying");
        QTest::addColumn<bool>("stopped");
        const QByteArray ok = answer("GetVolumes", true, {});
        const QString refused = QStringLiteral("Нет связи с биржей: сервер не принимает соединения");
        const QString timeout = QStringLiteral("Превышено время ожидания ответа от сервера");
        const QString overload = QStringLiteral("Сервер временно перегружен. Пожалуйста, повторите операцию позже");
        QTest::newRow("404 html") << "" << true << 404 << QByteArray("text/html") << QByteArray("<html>Not Found</html>")
                                  << 0 << "Сервер не найден" << true << false << false;
        QTest::newRow("503 empty") << "" << true << 503 << QByteArray() << QByteArray() << 0
                                   << "Сервер временно недоступен" << true << true << false;
        QTest::newRow("200 html") << "" << true << 200 << QByteArray("text/html") << QByteArray("<html>busy</html>")
                                  << 0 << overload << false << false << false;
        QTest::newRow("fault, session gone")
            << "" << true << 500 << QByteArray("text/xml")
            << fault(QStringLiteral("Вы не зарегистрированы в торговой системе")) << 0
            << "Вы не зарегистрированы! Пожалуйста зарегистрируйтесь" << true << false << true;
        QTest::newRow("fault, other") << "" << true << 500 << QByteArray("text/xml")
                                      << fault(QStringLiteral("Ошибка базы")) << 0 << "Ошибка базы" << true << false
                                      << false;
        // Broken XML has an empty expected text, so only the counts of status lines and boxes and
        // the stop state are checked for it.
        QTest::newRow("broken xml") << "" << true << 200 << QByteArray("text/xml") << QByteArray("<SOAP-ENV:Envelope")
                                    << 0 << "" << true << false << false;
        // A refused connection on a port numbered with 404 or 503 still maps to the refused text,
        // with a box and the retrying line.
        QTest::newRow("refused, port with 404") << "404" << false << 0 << QByteArray() << QByteArray() << 0 << refused
                                                << true << true << false;
        QTest::newRow("refused, port with 503") << "503" << false << 0 << QByteArray() << QByteArray() << 0 << refused
                                                << true << true << false;
        QTest::newRow("answer time-out, port with 503") << "503" << true << 200 << QByteArray("text/xml") << ok
                                                        << 1500 << timeout << true << true << false;
        QTest::newRow("fault, port with 404") << "404" << true << 500 << QByteArray("text/xml")
                                              << fault(QStringLiteral("Ошибка базы")) << 0 << "Ошибка базы" << true
                                              << false << false;
        QTest::newRow("html, port with 503") << "503" << true << 200 << QByteArray("text/html")
                                             << QByteArray("<html>busy</html>") << 0 << overload << false << false
                                             << false;
    }
    void failuresAreMapped()
    {
        QFETCH(QString, portDigits);
        QFETCH(bool, listening);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(int, delayMs);
        QFETCH(QString, text);
        QFETCH(bool, box);
        QFETCH(bool, retrying);
        QFETCH(bool, stopped);
        // freePort returns a port already closed again, so a server can bind it here, or it is
        // left closed on purpose for the refused rows.
        const quint16 port = freePort(portDigits);
        QVERIFY(port != 0);
        QVERIFY(QString::number(port).contains(portDigits));
        std::unique_ptr<TestHttpServer> server;
        // Without a listener, the call meets a refused connection on the chosen port.
        if (listening) {
            server = std::make_unique<TestHttpServer>(port);
            QVERIFY(server->isListening());
            server->setReply({status, contentType, body, delayMs});
        }
        auto r = rigAt(port);
        // A 300 ms timeout against the server's 1500 ms delay makes the answer arrive too late.
        if (delayMs > 0) {
            ServiceConnection c = r->gateway.connection();
            c.TimeoutMs = 300;
            r->gateway.setConnection(c);
        }
        // Every row here fails, so called stays false. TradeCall.failure holds the same text that
        // went first to the status line.
        const TradeCall c = r->gateway.callWithoutRequest(QStringLiteral("GetVolumes"));
        QVERIFY(!c.called);
        // Unreachable rows add the retrying notice as a second status line.
        QCOMPARE(statuses.size(), retrying ? 2 : 1);
        if (!text.isEmpty()) {
            QCOMPARE(statuses[0], text);
            QCOMPARE(c.failure, text);
        }
        if (retrying)
            QCOMPARE(statuses[1], texts::ServiceRetrying());
        QCOMPARE(boxes.size(), box ? 1 : 0);
        QCOMPARE(ctx.bServiceStopped, stopped);
        QCOMPARE(stops, stopped ? 1 : 0);
    }

    // The timers keep calling while the exchange is down: one notice, quiet retries,
    // and word in the status line when it answers again.
    void oneNoticeWhileExchangeIsDown()
    {
        // Nothing listens on this port at first, so each call is refused.
        const quint16 port = freePort();
        QVERIFY(port != 0);
        auto r = rigAt(port);
        const QString refused = QStringLiteral("Нет связи с биржей: сервер не принимает соединения");
        const QString retrying = texts::ServiceRetrying();
        // Three ticks while down give one box and one refused line. The first tick and each later
        // tick then add only the retrying line, and the reporter stays offline.
        for (int tick = 0; tick < 3; ++tick)
            QVERIFY(!r->gateway.callWithoutRequest(QStringLiteral("GetVolumes")).called);
        QCOMPARE(boxes, QStringList{refused});
        QCOMPARE(statuses, QStringList({refused, retrying, retrying, retrying}));
        QVERIFY(r->reporter.isOffline());

        // Clears the lines from the outage so the recovery notice can be counted alone.
        statuses.clear();
        {
            // Binds the same port, so the rig's unchanged base path now reaches a live server.
            TestHttpServer server(port);
            QVERIFY(server.isListening());
            server.setReply({200, "text/xml", answer("GetVolumes", true, "VOLUME=1#"), 0});
            QVERIFY(r->gateway.callWithoutRequest(QStringLiteral("GetVolumes")).ok());
            QVERIFY(r->gateway.callWithoutRequest(QStringLiteral("GetVolumes")).ok());
            // Only the first successful call after the outage shows the back-online notice. The
            // second success adds nothing.
            QCOMPARE(statuses, QStringList{texts::ServiceBack()});
            QVERIFY(!r->reporter.isOffline());
        }

        // Down again: it is news again.
        QVERIFY(!r->gateway.callWithoutRequest(QStringLiteral("GetVolumes")).called);
        // The server left with its block, so the port is refused again. The reporter treats this
        // as a new outage and opens a second box.
        QCOMPARE(boxes, QStringList({refused, refused}));
    }

    // An answer of the exchange, even a refusal by fault, shows it is back.
    void faultEndsTheOutage()
    {
        // Nothing listens yet, so the first call puts the reporter offline with a refused box.
        const quint16 port = freePort();
        auto r = rigAt(port);
        r->gateway.callWithoutRequest(QStringLiteral("GetVolumes"));
        statuses.clear();
        TestHttpServer server(port);
        server.setReply({500, "text/xml", fault(QStringLiteral("Ошибка базы")), 0});
        r->gateway.callWithoutRequest(QStringLiteral("GetVolumes"));
        // A fault is still an answer: the back-online notice comes first, then the fault text, and
        // boxes holds the refused box and the fault box.
        QCOMPARE(statuses, QStringList({texts::ServiceBack(), "Ошибка базы"}));
        QCOMPARE(boxes.size(), 2);
    }

    // With stage 14 and role 4, a reply delayed 1500 ms against a 300 ms timeout shows the
    // activation notice in a box instead of the time-out text.
    void timeOutDuringActivation()
    {
        ctx.iCurSessionStage = 14;
        ctx.iCurRole = 4;
        TestHttpServer server;
        server.setReply({200, "text/xml", answer("GetPeriods", true, {}), 1500});
        auto r = rig(server);
        ServiceConnection c = r->gateway.connection();
        c.TimeoutMs = 300;
        r->gateway.setConnection(c);
        r->gateway.call(QStringLiteral("GetPeriods"), wire::RequestWriter());
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes[0].startsWith(QStringLiteral("Процедура активации сессии")));
    }

    // The server holds its answer for 400 ms, and a single-shot timer fires after 50 ms. That can
    // only happen if the gateway keeps the event loop running during the call.
    void secondCallWhileBusyIsSkipped()
    {
        TestHttpServer server;
        server.setReply({200, "text/xml", answer("GetPeriodState", true, "STATE_PERIOD=3#"), 400});
        auto r = rig(server);
        TradeCall fromTimer;
        bool ticked = false;
        QTimer tick;
        tick.setSingleShot(true);
        // Runs while the first call is in flight: the gateway is busy, and a second call comes
        // back blocked without being sent.
        connect(&tick, &QTimer::timeout, this, [&] {
            ticked = true;
            QVERIFY(r->gateway.isBusy());
            fromTimer = r->gateway.call(QStringLiteral("GetPeriodState"), wire::RequestWriter());
        });
        tick.start(50);
        const TradeCall first = r->gateway.call(QStringLiteral("GetPeriodState"), wire::RequestWriter());
        QVERIFY(ticked); // the timer ran while the call was in flight: the window stays alive
        QVERIFY(first.ok());
        QVERIFY(fromTimer.blocked && !fromTimer.called);
        // Only the first call reached the server.
        QCOMPARE(server.requestCount(), 1);
        QVERIFY(!r->gateway.isBusy());
        // Once the first call ends, the gateway is free and a new call goes out.
        QVERIFY(r->gateway.call(QStringLiteral("GetPeriodState"), wire::RequestWriter()).ok());
    }

    // A user action keeps the window busy between and after its calls, not only during
    // them; its own calls still go out, a second action started meanwhile does not run.
    void actionHoldsTheWindowBetweenItsCalls()
    {
        // A BusyScope keeps the gateway busy from construction to destruction, and the holder's
        // own calls still go out. A second scope made meanwhile does not hold, and its end does
        // not free the gateway.
        TestHttpServer server;
        server.setReply({200, "text/xml", answer("GetPeriodState", true, "STATE_PERIOD=3#"), 0});
        auto r = rig(server);
        {
            const BusyScope action(r->gateway);
            QVERIFY(action.held());
            QVERIFY(r->gateway.call(QStringLiteral("GetPeriodState"), wire::RequestWriter()).ok());
            QVERIFY(r->gateway.isBusy()); // the call is over, the action is not
            {
                const BusyScope second(r->gateway);
                QVERIFY(!second.held());
            }
            QVERIFY(r->gateway.isBusy()); // the ignored action did not free the window
            QVERIFY(r->gateway.call(QStringLiteral("GetPeriodState"), wire::RequestWriter()).ok());
        }
        // Leaving the outer scope frees the gateway, and the server saw both calls made inside it.
        QVERIFY(!r->gateway.isBusy());
        QCOMPARE(server.requestCount(), 2);
    }

    // Points the connection at port 1 so the call inside ResetInterface fails. The test expects
    // that failure to produce no status line and no box.
    void resetInterfaceSwallowsFailures()
    {
        TestHttpServer server;
        auto r = rig(server);
        ServiceConnection c;
        c.BasePath = QStringLiteral("http://127.0.0.1:1"); // nothing listens there
        r->gateway.setConnection(c);
        r->gateway.ResetInterface();
        QVERIFY(statuses.isEmpty());
        QVERIFY(boxes.isEmpty());
    }

    void serverTime()
    {
        const wire::OperationInfo *op = wire::englServ().find(QStringLiteral("GetTime"));
        // A fixed instant with a three-hour offset from UTC.
        const QDateTime t(QDate(2026, 12, 12), QTime(14, 5, 9, 250), Qt::OffsetFromUTC, 3 * 3600);
        TestHttpServer server;
        server.setReply({200, "text/xml",
                         wire::writeSoapResponse(wire::makeResponse(wire::englServ(), *op,
                                                                    wire::SoapValue::dateTime({}, t), {})),
                         0});
        auto r = rig(server);
        QDateTime got;
        QVERIFY(r->gateway.GetTime(&got));
        // Compared in UTC, so only the instant has to survive the round trip through SOAP, not the
        // offset.
        QCOMPARE(got.toUTC(), t.toUTC());
    }
};

// Runs the tests with a core application and no GUI. The .moc include after it is needed because
// TestService is a Q_OBJECT declared in this source file.
QTEST_GUILESS_MAIN(TestService)
#include "tst_service.moc"
