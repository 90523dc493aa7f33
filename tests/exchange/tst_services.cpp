// The exchange's services called directly (no HTTP), on the demo data in a shared
// in-memory database, with a clock the tests move.
#include "demo/DemoData.h"
#include "engine/Clock.h"
#include "engine/SessionKeys.h"
#include "services/LoginService.h"
#include "services/Services.h"
#include "services/TradingService.h"
#include "store/Database.h"
#include "store/DatabasePool.h"
#include "store/PasswordHash.h"

#include "TestDatabases.h"
#include "WireText.h"
#include "Operations.h"

#include <QFile>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace exchange;
using wire::SoapValue;

// The only software id that init() allows. Requests that send "{OTHER}" instead are refused in
// pathUpdateAndNotices.
static const QString kSoftwareId = QStringLiteral("{TEST-SOFTWARE}");

// Wraps a CallResult with readers for the parts the tests check. A missing part reads as false,
// empty text or -1, so a test fails on a comparison instead of stopping on a null part.
struct Answer
{
    CallResult raw;
    bool fault() const { return raw.isFault; }
    QString faultText() const { return raw.fault.string; }
    const SoapValue *part(const char *name) const { return raw.message.part(QLatin1String(name)); }
    // True only when a "return" part exists and reads as true, so a missing part counts as a
    // refusal.
    bool result() const { return part("return") && part("return")->toBool(); }
    QString response() const { return part("Response") ? part("Response")->text : QString(); }
    QString errMsg() const { return part("ErrMsg") ? part("ErrMsg")->text : QString(); }
    // -1 marks a missing ErrCode. Checks of the form errCode() != 0 pass for it as well.
    int errCode() const { return part("ErrCode") ? int(part("ErrCode")->toInt()) : -1; }
    // Parses the Response text as one record with wire::readOneList. With no Response part it
    // parses empty text.
    wire::ResponseRecord one() const { return wire::readOneList(response()); }
};

class TestServices : public QObject
{
    Q_OBJECT

    TestDatabases dbs;
    // Counts the per-test copies. init() increments it before naming the copy "test<N>", and
    // cleanup() drops "test<copies>", so the two always act on the same copy.
    int copies = 0;
    // Opened on the current test's copy in init() and reset in cleanup() before that copy is
    // dropped.
    std::unique_ptr<DatabasePool> pool;
    // One clock for the services (createServices gets it) and for every CallContext. Tests freeze
    // and advance it to drive idle timeouts, login holds and period timing.
    Clock clock;
    // Rebuilt in init() for every test. service() finds one by its contract name.
    std::vector<std::unique_ptr<SoapService>> services;
    // The caller address put into each CallContext. repeatedFailuresAreHeldBack changes it to show
    // that failed logins are counted per address.
    QString peer = QStringLiteral("198.51.100.7:40000");

    // Linear search over the services; returns nullptr when no contract has that name.
    SoapService *service(const QString &name)
    {
        for (auto &s : services)
            if (s->contract().name == name)
                return s.get();
        return nullptr;
    }

    // Builds the request from the contract and writes it as XML, then reads it back before
    // handling, so the service gets the message the HTTP layer would give it. The key goes both
    // into the auth header and into ctx.sessionKey. It defaults to empty for login-service calls
    // that need no session. The interface name must belong to one of the services.
    Answer call(const QString &iface, const QString &op, const QVector<SoapValue> &inputs, const QString &key = {})
    {
        SoapService *s = service(iface);
        const wire::OperationInfo *info = s->contract().find(op);
        // An unknown operation ends the whole run with qFatal rather than failing just this test.
        if (!info)
            qFatal("no operation %s", qPrintable(op));
        // Through the codec both ways, as the HTTP layer does.
        const QByteArray xml = wire::writeSoapRequest(wire::makeRequest(s->contract(), *info, inputs,
                                                                        {wire::authHeader(key)}));
        const wire::SoapReadResult req = wire::readSoapEnvelope(xml);
        CallContext ctx;
        ctx.clock = &clock;
        // Each calling thread, including the guessing threads of
        // parallelGuessesCountBeforeTheCheck, takes its own database from the pool.
        ctx.db = pool->forThisThread();
        ctx.sessionKey = key;
        ctx.peer = peer;
        return Answer{s->handle(*info, req.message, ctx)};
    }

    // Every trading operation on IENGL_SERV takes one string part, "Request". It is empty for
    // operations without parameters.
    Answer trade(const QString &key, const QString &op, const QString &request = {})
    {
        return call(QStringLiteral("IENGL_SERV"), op, {SoapValue::string(QStringLiteral("Request"), request)}, key);
    }

    // Adds the name/value pairs to a RequestWriter in the order given and returns its text.
    static QString req(std::initializer_list<std::pair<const char *, QString>> items)
    {
        wire::RequestWriter w;
        for (const auto &i : items)
            w.add(QLatin1String(i.first), i.second);
        return w.text();
    }
    // Request for a session-scoped operation: ID_SECTION 2 and the session id come first, then the
    // extra pairs. For example, session(1, {{"PRICE_STEP", "1.25"}}) writes ID_SECTION, ID_SESSION
    // and PRICE_STEP in that order.
    static QString session(int id, std::initializer_list<std::pair<const char *, QString>> more = {})
    {
        wire::RequestWriter w;
        w.add(QStringLiteral("ID_SECTION"), 2).add(QStringLiteral("ID_SESSION"), id);
        for (const auto &i : more)
            w.add(QLatin1String(i.first), i.second);
        return w.text();
    }

    // The password goes out as PasswordHash::md5Hex of the text, not the text itself. The
    // application is kSoftwareId at version 0.1.0.1.
    Answer loginAnswer(const QString &login, const QString &password)
    {
        SoapValue auth = SoapValue::record(QStringLiteral("AuthorisationData"), wire::contracts::LoginClassesNs,
                                           QStringLiteral("TAuthorisationData"),
                                           {SoapValue::string(QStringLiteral("Login"), login),
                                            SoapValue::string(QStringLiteral("Password"), PasswordHash::md5Hex(password)),
                                            SoapValue::string(QStringLiteral("IDApplication"), kSoftwareId),
                                            SoapValue::string(QStringLiteral("ApplicationVersion"), "0.1.0.1")});
        return call(QStringLiteral("ILogin"), QStringLiteral("LoginByPassword"), {auth});
    }

    // Demo users have their login as password. Any fault ends the run; otherwise the SessionKey
    // field of AuthorizedUserData is returned.
    QString login(const QString &user)
    {
        const Answer a = loginAnswer(user, user);
        if (a.fault())
            qFatal("login %s failed: %s", qPrintable(user), qPrintable(a.faultText()));
        return a.part("AuthorizedUserData")->fieldText(QStringLiteral("SessionKey"));
    }

private slots:
    // The demo data are made once (their password verifiers are slow on purpose);
    // every test works on its own copy.
    void initTestCase()
    {
        QString error;
        QVERIFY2(dbs.create(QStringLiteral("demo"), &error), qPrintable(error));
        auto filled = DatabasePool::open(dbs.url(QStringLiteral("demo")), &error);
        QVERIFY2(filled && fillDemoData(*filled, &error), qPrintable(error));
        // On SQLite, checkpointing with TRUNCATE moves the write-ahead log into the main database
        // file, so the filled data are in that file when init() copies it.
        if (filled->driver() == SqlDriver::Sqlite)
            QVERIFY(filled->forThisThread()->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")).ok);
    }

    void init()
    {
        QString error;
        // Incremented first, so the first test works on "test1".
        const QString copy = QStringLiteral("test%1").arg(++copies);
        QVERIFY2(dbs.copy(QStringLiteral("demo"), copy, &error), qPrintable(error));
        pool = DatabasePool::open(dbs.url(copy), &error);
        QVERIFY2(pool, qPrintable(error));
        // Restarted and then thawed, so every test starts with a running clock even if the
        // previous test froze it.
        clock.restart();
        clock.thaw();
        ServiceConfig config;
        config.publicUrl = QStringLiteral("http://127.0.0.1:8450");
        config.softwareIds = QStringList{kSoftwareId};
        config.newestVersion = QStringLiteral("0.2.0.0");
        config.downloadLink = QStringLiteral("http://127.0.0.1:8450/download");
        // sessionKeyChecks idles for 31 minutes to go past this limit.
        config.sessionIdleMinutes = 30;
        services = createServices(config, clock);
    }

    void cleanup()
    {
        // Services go first, then the pool, and only then is the copy dropped, so nothing from the
        // test still uses the database when it is removed.
        services.clear();
        pool.reset();
        dbs.drop(QStringLiteral("test%1").arg(copies));
    }

    // Each demo user with the IDRole its login must report; every password equals the login.
    void passwordLogin_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("role");
        QTest::newRow("makler") << "makler" << 4;
        QTest::newRow("broker") << "broker" << 3;
        QTest::newRow("seller1") << "seller1" << 5;
        QTest::newRow("buyer2") << "buyer2" << 6;
        QTest::newRow("observer") << "observer" << 1;
        QTest::newRow("regulator") << "regulator" << 10;
    }
    void passwordLogin()
    {
        QFETCH(QString, user);
        QFETCH(int, role);
        const Answer a = loginAnswer(user, user);
        QVERIFY2(!a.fault(), qPrintable(a.faultText()));
        const SoapValue *u = a.part("AuthorizedUserData");
        QCOMPARE(int(u->fieldInt(QStringLiteral("IDRole"))), role);
        QVERIFY(u->fieldInt(QStringLiteral("IDTrader")) > 0);
        const QString key = u->fieldText(QStringLiteral("SessionKey"));
        // Session keys are 64 characters long, and the new key must be accepted at once by a
        // trading call.
        QCOMPARE(key.size(), 64);
        QVERIFY(trade(key, QStringLiteral("GetSessions"), req({{"ID_SECTION", "2"}, {"ID_TYPE_MARKET", "0"}})).result());
    }

    void wrongCredentialsLookAlike()
    {
        // A wrong password and an unknown login must give the same fault text, so the answer does
        // not tell whether the login exists.
        const Answer wrongPassword = loginAnswer(QStringLiteral("buyer1"), QStringLiteral("nope"));
        const Answer unknownUser = loginAnswer(QStringLiteral("nobody"), QStringLiteral("nope"));
        QVERIFY(wrongPassword.fault() && unknownUser.fault());
        QCOMPARE(wrongPassword.faultText(), LoginService::wrongCredentialsText());
        QCOMPARE(unknownUser.faultText(), wrongPassword.faultText());
    }

    void repeatedFailuresAreHeldBack()
    {
        clock.freeze(); // a password check may take longer than the first hold
        // The first kFreeFailures wrong guesses get the ordinary wrong-credentials text.
        for (int i = 0; i < LoginService::kFreeFailures; ++i)
            QCOMPARE(loginAnswer("buyer3", "bad").faultText(), LoginService::wrongCredentialsText());
        // Held back now, even with the right password...
        const Answer held = loginAnswer("buyer3", "buyer3");
        QVERIFY(held.fault());
        QVERIFY(held.faultText().contains(QStringLiteral("Повторите попытку")));
        // ...from that address only: guesses elsewhere cannot lock the owner out...
        peer = QStringLiteral("203.0.113.9:51000");
        QVERIFY(!loginAnswer("buyer3", "buyer3").fault());
        // This address differs from the first one only in its port and is still held, so the count
        // follows the host and not the port.
        peer = QStringLiteral("198.51.100.7:40001");
        QVERIFY(loginAnswer("buyer3", "buyer3").fault());
        // ...until the hold has passed; success clears the count.
        clock.advance(LoginService::kMaxHoldMs);
        QVERIFY(!loginAnswer("buyer3", "buyer3").fault());
        // A single wrong guess after the successful login gets the plain text and is not held, so
        // the success reset the count.
        QCOMPARE(loginAnswer("buyer3", "bad").faultText(), LoginService::wrongCredentialsText());
    }

    void parallelGuessesCountBeforeTheCheck()
    {
        // Sent at once, the guesses are each counted before their slow check: only the
        // free failures get checked, the rest are held back.
        clock.freeze();
        // Must be at least kFreeFailures, or the held-back count below would have to be negative.
        const int guesses = 8;
        // Each thread increments ready and then spins until all eight have done so, so the logins
        // start as close together as the scheduler allows.
        std::atomic<int> checked{0}, heldBack{0}, ready{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < guesses; ++i)
            threads.emplace_back([&] {
                ++ready;
                while (ready.load() < guesses)
                    std::this_thread::yield();
                // A text that is neither expected outcome is counted in neither counter, which
                // makes both comparisons below fail.
                const QString text = loginAnswer("buyer2", "bad").faultText();
                if (text == LoginService::wrongCredentialsText())
                    ++checked;
                else if (text.contains(QStringLiteral("Повторите попытку")))
                    ++heldBack;
            });
        for (auto &t : threads)
            t.join();
        // Exactly kFreeFailures threads reach the check. If the attempts were counted only after
        // the slow check, overlapping threads could all pass it.
        QCOMPARE(checked.load(), LoginService::kFreeFailures);
        QCOMPARE(heldBack.load(), guesses - LoginService::kFreeFailures);
    }

    void historicalLoginEnvelopeIsAnswered()
    {
        // A recorded multi-ref envelope from the BRONTAL_FIXTURES folder, handled without
        // makeRequest, so the service has to accept that encoding as recorded.
        QFile f(QStringLiteral(BRONTAL_FIXTURES "/soap/login-request-password-multiref.xml"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const wire::SoapReadResult req = wire::readSoapEnvelope(f.readAll());
        QVERIFY(req.ok);
        CallContext ctx;
        ctx.clock = &clock;
        ctx.db = pool->forThisThread();
        // The operation is looked up in the login contract by the message's own name.
        const CallResult r = service("ILogin")->handle(*wire::loginService().find(req.message.name), req.message, ctx);
        QVERIFY(r.isFault); // the recorded digest is not buyer1's demo password
        QCOMPARE(r.fault.string, LoginService::wrongCredentialsText());
    }

    void oneTimeKeys()
    {
        const Answer a = call("ILogin", "GetTempKey", {});
        const QString key = a.part("TempKey")->text;
        QCOMPARE(key.size(), 64);
        // Two GetTempKey calls in a row give different keys.
        QVERIFY(key != call("ILogin", "GetTempKey", {}).part("TempKey")->text);
        Database &db = *pool->forThisThread();
        QVERIFY(SessionKeys::consumeOneTime(db, key, clock.nowMs()));
        QVERIFY(!SessionKeys::consumeOneTime(db, key, clock.nowMs())); // single use
        const QString late = call("ILogin", "GetTempKey", {}).part("TempKey")->text;
        // Just over five minutes after "late" was issued, so the lifetime of one-time keys is at
        // most five minutes.
        clock.advance(5 * 60 * 1000 + 1);
        QVERIFY(!SessionKeys::consumeOneTime(db, late, clock.nowMs())); // expired
        const double t = call("ILogin", "GetServerDateTime", {}).part("return")->toDouble();
        // GetServerDateTime answers in Delphi date-time days. 1/86400 of a day is one second of
        // tolerance.
        QVERIFY(qAbs(t - wire::toDelphiDateTime(clock.now())) < 1.0 / 86400);
    }

    void sessionKeyChecks()
    {
        const QString ops = QStringLiteral("GetPeriodState");
        // Both an empty key and an unknown 32-character key get the not-registered fault.
        QCOMPARE(trade("", ops, session(1)).faultText(), TradingService::notRegisteredText());
        QCOMPARE(trade("0123456789ABCDEF0123456789ABCDEF", ops, session(1)).faultText(),
                 TradingService::notRegisteredText());
        const QString key = login("buyer1");
        QVERIFY(trade(key, ops, session(1)).result());
        // 31 minutes is past the 30-minute idle limit set in init().
        clock.advance(31 * 60 * 1000); // idle longer than allowed
        QVERIFY(trade(key, ops, session(1)).fault());
        // A second session for the same user. ResetInterface ends that session, so its key is
        // refused right after.
        const QString other = login("buyer1");
        QVERIFY(trade(other, "ResetInterface").result());
        QVERIFY(trade(other, ops, session(1)).fault()); // the terminal left
    }

    void auctioneerOnlyOperations_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("request");
        // Each row is an auctioneer-only setter with a request that makler is allowed to apply.
        QTest::newRow("stage") << "SetSessionStage" << session(1, {{"ID_SESSION_STAGE", "29"}});
        QTest::newRow("period state") << "SetPeriodState" << session(1, {{"ID_PERIOD", "2"}, {"STATE", "3"}});
        QTest::newRow("period") << "SetPeriod" << session(1, {{"ID_PERIOD", "2"}, {"TIME_LENGTH", "0:30:00"}});
        QTest::newRow("trade time") << "SetTradeTime" << session(1, {{"TRADE_TIME", "0:02:00"}});
        QTest::newRow("price step") << "SetPriceStep" << session(1, {{"PRICE_STEP", "1.25"}});
    }
    void auctioneerOnlyOperations()
    {
        QFETCH(QString, op);
        QFETCH(QString, request);
        // Read as makler before the refused attempts. The equal comparison after them shows that
        // the refusals changed nothing in the period state.
        const QString before = trade(login("makler"), "GetPeriodState", session(1)).response();
        // Every non-auctioneer role gets a refusal rather than a SOAP fault: a false result, a
        // code other than 0 and a message.
        for (const char *user : {"buyer1", "seller1", "observer", "regulator"}) {
            const Answer a = trade(login(user), op, request);
            QVERIFY(!a.result());
            QVERIFY(a.errCode() != 0);
            QVERIFY(!a.errMsg().isEmpty());
        }
        QCOMPARE(trade(login("makler"), "GetPeriodState", session(1)).response(), before);
        // The makler attempt comes last, so the comparison above runs before anything has changed.
        QVERIFY2(trade(login("makler"), op, request).result(), qPrintable(op));
    }

    void periodTimingFollowsTheClock()
    {
        const QString makler = login("makler");
        const QString buyer = login("buyer1");
        auto state = [&] { return trade(buyer, "GetPeriodState", session(1)).one(); };
        // Session 1 starts with period type 2 in state 0.
        QCOMPARE(state().intValue("STATE_PERIOD", -1), 0);
        QCOMPARE(state().intValue("ID_TYPE_PERIOD", -1), 2);

        // STATE 3 starts period 2. Its hour of remaining time counts down with the clock:
        // 01:00:00, then 00:50:00 after ten minutes.
        QVERIFY(trade(makler, "SetPeriodState", session(1, {{"ID_PERIOD", "2"}, {"STATE", "3"}})).result());
        QCOMPARE(state().intValue("STATE_PERIOD", -1), 3);
        QCOMPARE(state().value("REMAIND_PERIOD"), QStringLiteral("01:00:00"));
        clock.advance(10 * 60 * 1000);
        QCOMPARE(state().value("REMAIND_PERIOD"), QStringLiteral("00:50:00"));

        // STATE 2 pauses the period. Another ten minutes pass, but the remaining time stays at
        // 00:50:00.
        QVERIFY(trade(makler, "SetPeriodState", session(1, {{"ID_PERIOD", "2"}, {"STATE", "2"}})).result());
        clock.advance(10 * 60 * 1000); // paused: the time stands still
        QCOMPARE(state().intValue("STATE_PERIOD", -1), 2);
        QCOMPARE(state().value("REMAIND_PERIOD"), QStringLiteral("00:50:00"));

        // Shortening below the time already used would end the period in the past.
        QCOMPARE(trade(makler, "SetPeriod", session(1, {{"ID_PERIOD", "2"}, {"TIME_LENGTH", "0:09:00"}})).errMsg(),
                 QStringLiteral("Нельзя установить данную продолжительность торгового периода"));
        // Ten minutes have been used, so nine minutes is refused and twenty is accepted, which
        // leaves 00:10:00 once the period restarts.
        QVERIFY(trade(makler, "SetPeriod", session(1, {{"ID_PERIOD", "2"}, {"TIME_LENGTH", "0:20:00"}})).result());
        QVERIFY(trade(makler, "SetPeriodState", session(1, {{"ID_PERIOD", "2"}, {"STATE", "3"}})).result());
        QCOMPARE(state().value("REMAIND_PERIOD"), QStringLiteral("00:10:00"));
        // One millisecond past the remaining ten minutes, the period is in state 4 with nothing
        // left, though no call ended it.
        clock.advance(10 * 60 * 1000 + 1);
        QCOMPARE(state().intValue("STATE_PERIOD", -1), 4); // ran out by itself
        QCOMPARE(state().value("REMAIND_PERIOD"), QStringLiteral("00:00:00"));

        // Another period type starts only after the current one ended.
        QVERIFY(trade(makler, "SetPeriodState", session(1, {{"ID_PERIOD", "4"}, {"STATE", "3"}})).result());
        QCOMPARE(state().intValue("ID_TYPE_PERIOD", -1), 4);
        QCOMPARE(trade(makler, "SetPeriodState", session(1, {{"ID_PERIOD", "2"}, {"STATE", "3"}})).errMsg(),
                 QStringLiteral("Текущий торговый период не остановлен"));
    }

    void stageTransitions()
    {
        const QString makler = login("makler");
        // Returns the answer to setting session 1 to the given stage as makler.
        auto stage = [&](int s) { return trade(makler, "SetSessionStage", session(1, {{"ID_SESSION_STAGE", QString::number(s)}})); };
        auto current = [&] {
            return trade(makler, "GetSessionStage", session(1)).one().intValue("ID_SESSION_STAGE", -1);
        };
        // A period runs before stage 29, so the suspension can be seen stopping it (state 1).
        QVERIFY(trade(makler, "SetPeriodState", session(1, {{"ID_PERIOD", "2"}, {"STATE", "3"}})).result());
        QVERIFY(stage(29).result());
        QCOMPARE(current(), 29);
        // Suspending stopped the running period.
        QCOMPARE(trade(makler, "GetPeriodState", session(1)).one().intValue("STATE_PERIOD", -1), 1);
        // Setting the stage it already has is refused.
        QVERIFY(!stage(29).result());
        // The stage goes 29 to 15 to 25. In stage 25 starting a period is refused, and stage 15
        // can then be set again.
        QVERIFY(stage(15).result());
        QVERIFY(stage(25).result());
        QCOMPARE(current(), 25);
        QVERIFY(trade(makler, "SetPeriodState", session(1, {{"ID_PERIOD", "2"}, {"STATE", "3"}})).errCode() != 0);
        QVERIFY(stage(15).result());
        QCOMPARE(current(), 15);
        // A session that is not activated cannot be suspended.
        const Answer a = trade(makler, "SetSessionStage", session(2, {{"ID_SESSION_STAGE", "29"}}));
        QVERIFY(!a.result());
        // Session 2 is not activated: the refused suspension leaves it at stage 14.
        QCOMPARE(trade(makler, "GetSessionStage", session(2)).one().intValue("ID_SESSION_STAGE", -1), 14);
    }

    void notActivatedSessionTellsTradersToWait()
    {
        // SIGN_TIME is 1 only for a trader on the not-activated session 2. It is 0 for makler on
        // that session and for a trader on session 1.
        QCOMPARE(trade(login("buyer1"), "GetPeriodState", session(2)).one().intValue("SIGN_TIME", -1), 1);
        QCOMPARE(trade(login("makler"), "GetPeriodState", session(2)).one().intValue("SIGN_TIME", -1), 0);
        QCOMPARE(trade(login("buyer1"), "GetPeriodState", session(1)).one().intValue("SIGN_TIME", -1), 0);
    }

    void priceStepAndTradeTime()
    {
        const QString makler = login("makler");
        // A price step set by makler is reported to a seller. A step of 0 is refused.
        QVERIFY(trade(makler, "SetPriceStep", session(1, {{"PRICE_STEP", "1.25"}})).result());
        QCOMPARE(trade(login("seller1"), "GetPeriodState", session(1)).one().doubleValue("PRICE_STEP", 0), 1.25);
        QVERIFY(!trade(makler, "SetPriceStep", session(1, {{"PRICE_STEP", "0"}})).result());
        // A trade time that is not a time is refused. "0:02:30" is stored and read back as
        // "00:02:30".
        QVERIFY(!trade(makler, "SetTradeTime", session(1, {{"TRADE_TIME", "abc"}})).result());
        QVERIFY(trade(makler, "SetTradeTime", session(1, {{"TRADE_TIME", "0:02:30"}})).result());
        QCOMPARE(trade(makler, "GetPeriodState", session(1)).one().value("TRADE_TIME"), QStringLiteral("00:02:30"));
    }

    void referenceLists_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("minRecords");
        // Rows differ in the request they need: plain "ID_SESSION=1", session(), no request at
        // all, or ID_DEMAND=1 ended by the kDel separator.
        const QString s1 = QStringLiteral("ID_SESSION=1");
        QTest::newRow("sessions") << "GetSessions" << req({{"ID_SECTION", "2"}, {"ID_TYPE_MARKET", "0"}}) << "NAME_SESSION" << 2;
        QTest::newRow("currencies") << "GetAllCurrency" << s1 << "VAL_NAME_ENG" << 4;
        QTest::newRow("courses") << "GetAllKurVal" << s1 << "COUNT_OUT" << 12;
        QTest::newRow("session currencies") << "GetSessionCurrency" << s1 << "IS_PREFFERED" << 2;
        QTest::newRow("market types") << "GetDealsTypeMarket" << s1 << "MARKET_TYPE_NAME" << 2;
        QTest::newRow("periods") << "GetPeriods" << session(1) << "TIME_PERIOD" << 5;
        QTest::newRow("delivery") << "GetAllDelivery" << "" << "STAT_DELIV" << 1;
        QTest::newRow("delivery periods") << "GetAllDeliveryPeriod" << s1 << "SIGN_LONGTIME_DEAL" << 2;
        QTest::newRow("volumes") << "GetVolumes" << "" << "VOLUME_DESC" << 1;
        QTest::newRow("payment moments") << "GetPaymentMoments" << "" << "SIGN_TYPE_DAY" << 1;
        QTest::newRow("payment conditions") << "GetPaymentConditions" << "" << "ID_MOMENT_DELAY" << 1;
        QTest::newRow("form captions") << "GetNameFormField" << s1 << "CAPTION" << 1;
        QTest::newRow("clients") << "GetBuyerClients" << session(1, {{"ID_NAPRAV", "1"}}) << "IS_REZIDENT" << 2;
        QTest::newRow("branches") << "GetBranchesList" << session(1, {{"ID_NAPRAV", "1"}}) << "NAME_SHORT" << 1;
        QTest::newRow("finance") << "GetAllFinance" << QString(QStringLiteral("ID_DEMAND=1") + QChar(wire::kDel))
                                 << "NAME_FINANCE" << 1;
    }
    void referenceLists()
    {
        QFETCH(QString, op);
        QFETCH(QString, request);
        QFETCH(QString, field);
        QFETCH(int, minRecords);
        const QString key = login("buyer1"); // the buyer firm with two clients
        const Answer a = trade(key, op, request);
        QVERIFY2(a.result(), qPrintable(a.errMsg()));
        // Every record must carry the row's field. On failure the first 200 characters of the
        // response are shown.
        const auto records = wire::readRecords(a.response());
        QVERIFY2(records.size() >= minRecords, qPrintable(QString::number(records.size())));
        for (const auto &r : records)
            QVERIFY2(r.has(field), qPrintable(a.response().left(200)));
    }

    void sideAndCaptions()
    {
        // BUYER_STATE is 1 for the buyer side and 2 for the seller side, and a seller sees a
        // positive PERIOD2.
        QCOMPARE(trade(login("buyer1"), "GetSalerBuyerState", "ID_SESSION=1#").one().intValue("BUYER_STATE", 0), 1);
        const auto seller = trade(login("seller1"), "GetSalerBuyerState", "ID_SESSION=1#").one();
        QCOMPARE(seller.intValue("BUYER_STATE", 0), 2);
        QVERIFY(seller.intValue("PERIOD2", 0) > 0);
        // Grid captions alternate key and caption in one record (split at DEL only).
        const QString grid = trade(login("observer"), "GetNameGridField", "ID_SESSION=1#").response();
        QVERIFY(!grid.contains(u'#'));
        QStringList values;
        // Each line keeps the text after its first '='. A line without '=' is kept whole, since
        // indexOf gives -1 and mid(0) is the whole line.
        for (const QString &line : grid.split(QChar(wire::kDel)))
            values << line.mid(line.indexOf(u'=') + 1);
        // Every grid key must be found and followed by a non-empty caption.
        for (const char *key : {"grdPoroda", "grdDiameter", "grdSize", "grdLocation", "grdPcc", "grdSectionDealList",
                                "grdLocationDealList"}) {
            const int i = values.indexOf(QLatin1String(key));
            QVERIFY2(i >= 0 && i + 1 < values.size() && !values[i + 1].isEmpty(), key);
        }
    }

    void unsupportedOperationIsARefusal()
    {
        // An unsupported operation answers normally with a false result, the not-supported text
        // and kNotSupportedCode, not with a SOAP fault.
        const Answer a = trade(login("observer"), "GetSections");
        QVERIFY(!a.fault());
        QVERIFY(!a.result());
        QCOMPARE(a.errMsg(), QStringLiteral("Операция не поддерживается"));
        QCOMPARE(a.errCode(), kNotSupportedCode);
        // GetSaleDemandsPP, called with no input parts at all, is refused in the same way.
        const Answer pp = call("IENGL_SERV", "GetSaleDemandsPP", {}, login("observer"));
        QVERIFY(!pp.fault() && !pp.result());
    }

    // Every operation of the contract is either served or deliberately refused; a
    // second registration of one must not silently replace the first.
    void everyOperationIsServedOrDeclared()
    {
        // Keeps the first TradingService the cast finds and ignores the services after it.
        TradingService *trading = nullptr;
        for (const auto &svc : services)
            trading = trading ? trading : dynamic_cast<TradingService *>(svc.get());
        QVERIFY(trading);
        QStringList neither, both;
        for (const wire::OperationInfo &op : wire::englServ().operations) {
            // Operations of shape Time count as served even when the trading service has no
            // handler registered for them.
            const bool served = trading->handles(op.name) || op.shape == wire::Shape::Time;
            const bool declared = trading->isDeclaredUnsupported(op.name);
            if (!served && !declared)
                neither << op.name;
            if (served && declared)
                both << op.name;
        }
        QVERIFY2(neither.isEmpty(), qPrintable(neither.join(u' ')));
        QVERIFY2(both.isEmpty(), qPrintable(both.join(u' ')));
        // Registering an operation that is already served, or one not in the contract, throws. So
        // does declaring an operation unsupported a second time.
        QVERIFY_EXCEPTION_THROWN(trading->add(QStringLiteral("GetSessions"), {}), std::logic_error);
        QVERIFY_EXCEPTION_THROWN(trading->add(QStringLiteral("NoSuchOperation"), {}), std::logic_error);
        QVERIFY_EXCEPTION_THROWN(trading->declareUnsupported({QStringLiteral("GetSections")}), std::logic_error);
    }

    void pathUpdateAndNotices()
    {
        // With the known software id the four tab-separated paths are each the publicUrl from
        // init(). An unknown id is refused with a message in Msg.
        Answer a = call("IPathLoaderSrv", "GetDllPathAndMenu", {SoapValue::string("SoftwareID", kSoftwareId)});
        QVERIFY(a.result());
        QCOMPARE(a.part("Paths")->text.split(u'\t'), QStringList({"http://127.0.0.1:8450", "http://127.0.0.1:8450", "http://127.0.0.1:8450", "http://127.0.0.1:8450"}));
        a = call("IPathLoaderSrv", "GetDllPathAndMenu", {SoapValue::string("SoftwareID", "{OTHER}")});
        QVERIFY(!a.result());
        QVERIFY(!a.part("Msg")->text.isEmpty());

        auto check = [&](const QString &version) {
            return int(call("IUpdateSrv", "CheckVersionNew",
                            {SoapValue::string("strSoftwareID", kSoftwareId), SoapValue::string("strVersion", version)})
                           .part("iErrCode")
                           ->toInt());
        };
        QCOMPARE(check("0.1.9.9"), 2);
        QCOMPARE(check("0.2.0.0"), 0);
        QCOMPARE(check("1.0"), 0);
        QCOMPARE(call("IUpdateSrv", "GetDownloadLinkNew", {SoapValue::string("strSoftwareID", kSoftwareId)})
                     .part("return")->text,
                 QStringLiteral("http://127.0.0.1:8450/download"));

        // Notices are returned for the configured software id and refused for any other.
        a = call("INRVXInfo", "GetNotices", {SoapValue::string("Request", kSoftwareId)});
        QVERIFY(a.result());
        QVERIFY(!a.response().isEmpty());
        QVERIFY(!call("INRVXInfo", "GetNotices", {SoapValue::string("Request", "{OTHER}")}).result());
    }
};

QTEST_GUILESS_MAIN(TestServices)
#include "tst_services.moc"
