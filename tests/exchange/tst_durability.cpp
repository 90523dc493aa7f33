// The real exchange program: what it acknowledged survives a crash (kill -9).
#include "ExchangeClient.h"
#include "ExchangeProcess.h"

#include "HttpClient.h"
#include "Operations.h"
#include "WireText.h"

#include <QCryptographicHash>
#include <QtTest>

using wire::SoapValue;

// The `trade` and `login` helpers build a new ExchangeClient for every call, so no connection or
// client state carries over between the instance that is killed and the one restarted after it.
class TestDurability : public QObject
{
    Q_OBJECT

    // The operation's answer text; `result` gets its result.
    static QString trade(const QString &base, const QString &key, const QString &op, const QString &request,
                         bool *result = nullptr)
    {
        // The `result` pointer is optional: callers that pass null get only the answer text, and
        // the `ok` flag is dropped.
        const ExchangeClient::Result r = ExchangeClient(base).trade(key, op, request);
        if (result)
            *result = r.ok;
        return r.response;
    }
    static QString login(const QString &base, const QString &user) { return ExchangeClient(base).login(user); }

private slots:
    void acknowledgedChangesSurviveKill()
    {
        ExchangeProcess exchange;
        QVERIFY2(exchange.start(), qPrintable(exchange.errorText()));
        const QString key = login(exchange.baseUrl(), QStringLiteral("makler"));
        QVERIFY(!key.isEmpty());
        // `s1` picks section 2, session 1. Each request joins its fields with `wire::kDel` and
        // ends with '#', as the later requests show.
        const QString s1 = QStringLiteral("ID_SECTION=2") + QChar(wire::kDel) + QStringLiteral("ID_SESSION=1");
        bool ok = false;
        trade(exchange.baseUrl(), key, QStringLiteral("SetPriceStep"),
              s1 + QChar(wire::kDel) + QStringLiteral("PRICE_STEP=3.75#"), &ok);
        QVERIFY(ok);
        trade(exchange.baseUrl(), key, QStringLiteral("SetPeriodState"),
              s1 + QChar(wire::kDel) + QStringLiteral("ID_PERIOD=2") + QChar(wire::kDel) + QStringLiteral("STATE=3#"), &ok);
        QVERIFY(ok);

        // The kill comes only after both changes were acknowledged. The restarted process gets
        // nothing but the old `dbUrl`, so anything it reports can only come from what was stored.
        exchange.kill();
        ExchangeProcess::Options again;
        again.dbUrl = exchange.dbUrl();
        ExchangeProcess restarted;
        QVERIFY2(restarted.start(again), qPrintable(restarted.errorText()));
        // The session key was acknowledged too: it still works after the crash.
        const auto state = wire::readOneList(trade(restarted.baseUrl(), key, QStringLiteral("GetPeriodState"), s1 + u'#', &ok));
        // The session key from before the kill is sent as is. A failure here would also fail the
        // test, even if the data had survived.
        QVERIFY(ok);
        QCOMPARE(state.doubleValue(QStringLiteral("PRICE_STEP"), 0), 3.75);
        QCOMPARE(state.intValue(QStringLiteral("STATE_PERIOD"), -1), 3);
        // The demo fill did not run twice over existing data.
        const auto sessions = wire::readRecords(trade(restarted.baseUrl(), key, QStringLiteral("GetSessions"),
                                                      QStringLiteral("ID_SECTION=2#"), &ok));
        // Two sessions in section 2 are expected. If the demo data had been filled in again over
        // the existing database, this count would differ.
        QCOMPARE(sessions.size(), 2);
    }

    void testClockIsRefusedWithoutTheOption()
    {
        ExchangeProcess exchange;
        ExchangeProcess::Options o;
        // `testClock` is switched off explicitly, so `advanceClock` has to report failure, not
        // silently do nothing.
        o.testClock = false;
        QVERIFY2(exchange.start(o), qPrintable(exchange.errorText()));
        QVERIFY(!exchange.advanceClock(1000));
    }
};

QTEST_GUILESS_MAIN(TestDurability)
#include "tst_durability.moc"
