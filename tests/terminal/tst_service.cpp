#include "TestHttpServer.h"
#include "app/SessionContext.h"
#include "service/BusyScope.h"
#include "service/NetworkWorker.h"
#include "service/ServiceErrors.h"
#include "service/ServiceGateway.h"

#include "Operations.h"

#include <QTimer>
#include <QtTest>

using namespace terminal;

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

static QByteArray fault(const QString &text)
{
    return wire::writeSoapFault({QStringLiteral("SOAP-ENV:Server"), text, {}, {}});
}

class TestService : public QObject
{
    Q_OBJECT

    SessionContext ctx;
    QStringList statuses;
    QStringList boxes;
    int stops = 0;

    struct Rig
    {
        ErrorReporter reporter;
        NetworkWorker worker;
        ServiceGateway gateway;
        explicit Rig(SessionContext &c) : reporter(c), gateway(c, reporter, worker) {}
    };

    std::unique_ptr<Rig> rig(TestHttpServer &server)
    {
        auto r = std::make_unique<Rig>(ctx);
        r->reporter.statusSink = [this](const QString &t) { statuses << t; };
        r->reporter.boxSink = [this](const QString &t) { boxes << t; };
        r->reporter.stopTimers = [this] { ++stops; };
        ServiceConnection c;
        c.BasePath = QStringLiteral(" http://%1 ").arg(server.hostPort());
        c.TimeoutMs = 2000;
        r->gateway.setConnection(c);
        return r;
    }

private slots:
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

    void exceptionRules_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("stage");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("statusOnly");
        QTest::addColumn<bool>("stop");
        const QString activation = QStringLiteral("Процедура активации сессии займет еще некоторое время.\n\r"
                                                  "По окончании процедуры вы получите сообщение.");
        const QString timeout = QStringLiteral("Превышено время ожидания ответа от сервера");
        QTest::newRow("404 before 503") << "HTTP 404 and 503" << 15 << 6 << "Сервер не найден" << false << false;
        QTest::newRow("time-out") << "Answer time-out: host" << 15 << 6 << timeout << false << false;
        QTest::newRow("TIMEOUT upper") << "Operation TimeOut" << 15 << 6 << timeout << false << false;
        QTest::newRow("таймаут") << "истек таймаут" << 15 << 6 << timeout << false << false;
        QTest::newRow("time-out, activation, role 4") << "time-out" << 14 << 4 << activation << false << false;
        QTest::newRow("time-out, activation, role 3") << "time-out" << 14 << 3 << activation << false << false;
        QTest::newRow("time-out, stage 14, trader") << "time-out" << 14 << 6 << timeout << false << false;
        QTest::newRow("503") << "HTTP 503" << 15 << 6 << "Сервер временно недоступен" << false << false;
        QTest::newRow("dll") << "cannot load RuReruvoVez.dll" << 15 << 6 << "Ошибка подключения к серверу" << false
                             << false;
        QTest::newRow("text/xml before зарегистрированы")
            << "expects text/xml; Вы не зарегистрированы" << 15 << 6
            << "Сервер временно перегружен. Пожалуйста, повторите операцию позже" << true << false;
        QTest::newRow("зарегистрированы") << "Вы не зарегистрированы в торговой системе" << 15 << 6
                                          << "Вы не зарегистрированы! Пожалуйста зарегистрируйтесь" << false << true;
        QTest::newRow("other") << "Что-то сломалось" << 15 << 6 << "Что-то сломалось" << false << false;
    }
    void exceptionRules()
    {
        QFETCH(QString, message);
        QFETCH(int, stage);
        QFETCH(int, role);
        QFETCH(QString, text);
        QFETCH(bool, statusOnly);
        QFETCH(bool, stop);
        ctx.iCurSessionStage = stage;
        ctx.iCurRole = role;
        ErrorReporter r(ctx);
        r.statusSink = [this](const QString &t) { statuses << t; };
        r.boxSink = [this](const QString &t) { boxes << t; };
        r.stopTimers = [this] { ++stops; };
        r.ShowException(message);
        QCOMPARE(statuses, QStringList{text});
        QCOMPARE(boxes, statusOnly ? QStringList() : QStringList{text});
        QCOMPARE(stops, stop ? 1 : 0);
        QCOMPARE(ctx.bServiceStopped, stop);
    }

    void noStackedBoxes()
    {
        ErrorReporter r(ctx);
        r.statusSink = [this](const QString &t) { statuses << t; };
        r.boxSink = [&](const QString &t) {
            boxes << t;
            r.ShowException(QStringLiteral("time-out")); // another error while the box is open
        };
        r.ShowException(QStringLiteral("HTTP 404"));
        QCOMPARE(boxes, QStringList{"Сервер не найден"});
        QCOMPARE(statuses, QStringList({"Сервер не найден", "Превышено время ожидания ответа от сервера"}));
        QVERIFY(!r.bShowing);
    }

    void successfulCallReadsEveryPart()
    {
        TestHttpServer server;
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
        QCOMPARE(req.target, QByteArray("/soap/IENGL_SERV"));
        QCOMPARE(req.header("SOAPAction"), QByteArray("\"urn:ENGL_SERVIntf-IENGL_SERV#GetSaleDemands\""));
        const wire::SoapReadResult sent = wire::readSoapEnvelope(req.body);
        QVERIFY(sent.ok);
        QCOMPARE(sent.message.headers.value(0).fieldText(QStringLiteral("Account")), QStringLiteral("KEY-123"));
        QCOMPARE(sent.message.part(QStringLiteral("Request"))->text, w.text());
        QVERIFY(statuses.isEmpty() && boxes.isEmpty());
    }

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
        c = r->gateway.call(QStringLiteral("SetPeriodState"), w, wire::Terminator::Hash, ContextGuard::Session,
                            OnRefusal::Silent);
        QCOMPARE(c.ErrCode, 12);
        QVERIFY(statuses.isEmpty());
    }

    void guardsStopBeforeSending_data()
    {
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
        const TradeCall c = r->gateway.call(QStringLiteral("GetPeriods"), wire::RequestWriter(), wire::Terminator::Hash,
                                            ContextGuard(guard));
        QVERIFY(!c.called);
        QCOMPARE(statuses, QStringList{status});
        QCOMPARE(server.requestCount(), 0);
    }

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

    void failuresAreMapped_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("box");
        QTest::addColumn<bool>("stopped");
        QTest::newRow("404 html") << 404 << QByteArray("text/html") << QByteArray("<html>Not Found</html>")
                                  << "Сервер не найден" << true << false;
        QTest::newRow("503 empty") << 503 << QByteArray() << QByteArray() << "Сервер временно недоступен" << true
                                   << false;
        QTest::newRow("200 html") << 200 << QByteArray("text/html") << QByteArray("<html>busy</html>")
                                  << "Сервер временно перегружен. Пожалуйста, повторите операцию позже" << false
                                  << false;
        QTest::newRow("fault, session gone")
            << 500 << QByteArray("text/xml") << fault(QStringLiteral("Вы не зарегистрированы в торговой системе"))
            << "Вы не зарегистрированы! Пожалуйста зарегистрируйтесь" << true << true;
        QTest::newRow("fault, other") << 500 << QByteArray("text/xml") << fault(QStringLiteral("Ошибка базы"))
                                      << "Ошибка базы" << true << false;
        QTest::newRow("broken xml") << 200 << QByteArray("text/xml") << QByteArray("<SOAP-ENV:Envelope")
                                    << "" << true << false;
    }
    void failuresAreMapped()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QFETCH(bool, box);
        QFETCH(bool, stopped);
        TestHttpServer server;
        server.setReply({status, contentType, body, 0});
        auto r = rig(server);
        const TradeCall c = r->gateway.callWithoutRequest(QStringLiteral("GetVolumes"));
        QVERIFY(!c.called);
        QCOMPARE(statuses.size(), 1);
        if (!text.isEmpty())
            QCOMPARE(statuses[0], text);
        QCOMPARE(boxes.size(), box ? 1 : 0);
        QCOMPARE(ctx.bServiceStopped, stopped);
        QCOMPARE(stops, stopped ? 1 : 0);
    }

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

    void secondCallWhileBusyIsSkipped()
    {
        TestHttpServer server;
        server.setReply({200, "text/xml", answer("GetPeriodState", true, "STATE_PERIOD=3#"), 400});
        auto r = rig(server);
        TradeCall fromTimer;
        bool ticked = false;
        QTimer tick;
        tick.setSingleShot(true);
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
        QCOMPARE(server.requestCount(), 1);
        QVERIFY(!r->gateway.isBusy());
        QVERIFY(r->gateway.call(QStringLiteral("GetPeriodState"), wire::RequestWriter()).ok());
    }

    // A user action keeps the window busy between and after its calls, not only during
    // them; its own calls still go out, a second action started meanwhile does not run.
    void actionHoldsTheWindowBetweenItsCalls()
    {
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
        QVERIFY(!r->gateway.isBusy());
        QCOMPARE(server.requestCount(), 2);
    }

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
        const QDateTime t(QDate(2026, 12, 12), QTime(14, 5, 9, 250), Qt::OffsetFromUTC, 3 * 3600);
        TestHttpServer server;
        server.setReply({200, "text/xml",
                         wire::writeSoapResponse(wire::makeResponse(wire::englServ(), *op,
                                                                    wire::SoapValue::dateTime({}, t), {})),
                         0});
        auto r = rig(server);
        QDateTime got;
        QVERIFY(r->gateway.GetTime(&got));
        QCOMPARE(got.toUTC(), t.toUTC());
    }
};

QTEST_GUILESS_MAIN(TestService)
#include "tst_service.moc"
