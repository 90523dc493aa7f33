// The real exchange program: what it acknowledged survives a crash (kill -9).
#include "ExchangeProcess.h"

#include "HttpClient.h"
#include "Operations.h"
#include "WireText.h"

#include <QCryptographicHash>
#include <QtTest>

using wire::SoapValue;

class TestDurability : public QObject
{
    Q_OBJECT

    wire::HttpClient http;

    wire::SoapReadResult post(const QString &base, const wire::InterfaceInfo &iface, const QString &op,
                              const QVector<SoapValue> &inputs, const QString &key = {})
    {
        wire::HttpRequest req;
        req.url = base + iface.path;
        req.soapAction = iface.soapActionOf(op).toUtf8();
        req.body = wire::writeSoapRequest(
            wire::makeRequest(iface, *iface.find(op), inputs,
                              key.isEmpty() ? QVector<SoapValue>() : QVector<SoapValue>{wire::authHeader(key)}));
        const wire::HttpResponse r = http.post(req);
        return wire::readSoapEnvelope(r.body);
    }

    QString login(const QString &base, const QString &user)
    {
        const QString md5 = QString::fromLatin1(
            QCryptographicHash::hash(user.toLatin1(), QCryptographicHash::Md5).toHex().toUpper());
        const auto r = post(base, wire::loginService(), QStringLiteral("LoginByPassword"),
                            {SoapValue::record(QStringLiteral("AuthorisationData"), wire::contracts::LoginClassesNs,
                                               QStringLiteral("TAuthorisationData"),
                                               {SoapValue::string(QStringLiteral("Login"), user),
                                                SoapValue::string(QStringLiteral("Password"), md5)})});
        return r.ok && !r.isFault
                   ? r.message.part(QStringLiteral("AuthorizedUserData"))->fieldText(QStringLiteral("SessionKey"))
                   : QString();
    }

    QString trade(const QString &base, const QString &key, const QString &op, const QString &request,
                  bool *result = nullptr)
    {
        const auto r = post(base, wire::englServ(), op, {SoapValue::string(QStringLiteral("Request"), request)}, key);
        const SoapValue *ret = r.ok && !r.isFault ? r.message.part(QStringLiteral("return")) : nullptr;
        const SoapValue *response = ret ? r.message.part(QStringLiteral("Response")) : nullptr;
        if (result)
            *result = ret && ret->toBool();
        return response ? response->text : QString();
    }

private slots:
    void acknowledgedChangesSurviveKill()
    {
        ExchangeProcess exchange;
        QVERIFY2(exchange.start(), qPrintable(exchange.errorText()));
        const QString key = login(exchange.baseUrl(), QStringLiteral("makler"));
        QVERIFY(!key.isEmpty());
        const QString s1 = QStringLiteral("ID_SECTION=2") + QChar(wire::kDel) + QStringLiteral("ID_SESSION=1");
        bool ok = false;
        trade(exchange.baseUrl(), key, QStringLiteral("SetPriceStep"),
              s1 + QChar(wire::kDel) + QStringLiteral("PRICE_STEP=3.75#"), &ok);
        QVERIFY(ok);
        trade(exchange.baseUrl(), key, QStringLiteral("SetPeriodState"),
              s1 + QChar(wire::kDel) + QStringLiteral("ID_PERIOD=2") + QChar(wire::kDel) + QStringLiteral("STATE=3#"), &ok);
        QVERIFY(ok);

        exchange.kill();
        ExchangeProcess::Options again;
        again.dbUrl = exchange.dbUrl();
        ExchangeProcess restarted;
        QVERIFY2(restarted.start(again), qPrintable(restarted.errorText()));
        // The session key was acknowledged too: it still works after the crash.
        const auto state = wire::readOneList(trade(restarted.baseUrl(), key, QStringLiteral("GetPeriodState"), s1 + u'#', &ok));
        QVERIFY(ok);
        QCOMPARE(state.doubleValue(QStringLiteral("PRICE_STEP"), 0), 3.75);
        QCOMPARE(state.intValue(QStringLiteral("STATE_PERIOD"), -1), 3);
        // The demo fill did not run twice over existing data.
        const auto sessions = wire::readRecords(trade(restarted.baseUrl(), key, QStringLiteral("GetSessions"),
                                                      QStringLiteral("ID_SECTION=2#"), &ok));
        QCOMPARE(sessions.size(), 2);
    }

    void testClockIsRefusedWithoutTheOption()
    {
        ExchangeProcess exchange;
        ExchangeProcess::Options o;
        o.testClock = false;
        QVERIFY2(exchange.start(o), qPrintable(exchange.errorText()));
        QVERIFY(!exchange.advanceClock(1000));
    }
};

QTEST_GUILESS_MAIN(TestDurability)
#include "tst_durability.moc"
