// The terminal's end of the exchange's push channel, against a real exchange: a change
// is reported with its kind, and an exchange that refuses the wait is not asked again.
#include "ExchangeClient.h"
#include "ExchangeProcess.h"

#include "app/SessionContext.h"
#include "common/WindowPatch.h"
#include "service/ServiceGateway.h"
#include "trading/ChangeWaiter.h"

#include "Operations.h"

#include <QSignalSpy>
#include <QtTest>

using namespace terminal;

class TestChangeWaiter : public QObject
{
    Q_OBJECT

    ExchangeProcess exchange;

    SoapEndpoint endpoint() const
    {
        SoapEndpoint e;
        e.url = exchange.baseUrl() + wire::englServ().path;
        return e;
    }

private slots:
    void initTestCase() { QVERIFY2(exchange.start(), qPrintable(exchange.errorText())); }

    void kindsOfAnAnswer_data()
    {
        QTest::addColumn<QString>("changed");
        QTest::addColumn<QStringList>("kinds");
        QTest::newRow("nothing new") << "" << QStringList();
        QTest::newRow("two") << "lots,period" << QStringList{"lots", "period"};
        QTest::newRow("unknown and blanks dropped") << " deals , weather,deals" << QStringList{"deals"};
    }
    void kindsOfAnAnswer()
    {
        QFETCH(QString, changed);
        QTEST(ChangeWaiter::kindsOf(changed), "kinds");
    }

    void pagesReloadForWhatTheyShow_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<bool>("reloads");
        QTest::newRow("lots on the lot page") << int(PageDemands) << QStringList{"lots"} << true;
        QTest::newRow("a deal on the lot page") << int(PageDemands) << QStringList{"deals"} << true;
        QTest::newRow("counters on the own demands") << int(PageDemands3) << QStringList{"counters"} << true;
        QTest::newRow("lots on the address lots") << int(PageDemandsAdress) << QStringList{"lots"} << true;
        QTest::newRow("lots on the deals page") << int(PageDeals) << QStringList{"lots", "counters"} << false;
        QTest::newRow("a deal on the deals page") << int(PageDeals) << QStringList{"lots", "deals"} << true;
        QTest::newRow("deposits on the deposit page") << int(PageDeposit) << QStringList{"deposits"} << true;
        QTest::newRow("lots on the deposit page") << int(PageDeposit) << QStringList{"lots"} << false;
        QTest::newRow("a message on the messages page") << int(PageMessages) << QStringList{"messages"} << true;
        QTest::newRow("a message on the lot page") << int(PageDemands) << QStringList{"messages"} << false;
        QTest::newRow("anything on the traders page") << int(PageTraders) << QStringList{"lots", "deals"} << false;
    }
    void pagesReloadForWhatTheyShow()
    {
        QFETCH(int, page);
        QFETCH(QStringList, kinds);
        QTEST(ChangeWaiter::pageShows(page, kinds), "reloads");
    }

    void aChangeIsReportedWithItsKind()
    {
        ExchangeClient client(exchange.baseUrl());
        SessionContext ctx;
        ctx.strSessionKey = client.login(QStringLiteral("buyer1"));
        ctx.iSessionID = 1;
        QVERIFY(!ctx.strSessionKey.isEmpty());
        ChangeWaiter waiter(ctx, [this] { return endpoint(); });
        QSignalSpy active(&waiter, &ChangeWaiter::activeChanged);
        QSignalSpy changed(&waiter, &ChangeWaiter::changed);
        waiter.start();
        QTRY_VERIFY_WITH_TIMEOUT(waiter.isActive(), 15000);
        // The auctioneer changes the price step: the session's period data moved.
        const QString makler = client.login(QStringLiteral("makler"));
        QVERIFY(client.trade(makler, QStringLiteral("SetPriceStep"),
                             QStringLiteral("ID_SECTION=2\x7fID_SESSION=1\x7fPRICE_STEP=3#"))
                    .ok);
        QVERIFY(changed.wait(15000));
        QVERIFY2(changed.first().at(0).toStringList().contains(QStringLiteral("period")),
                 qPrintable(changed.first().at(0).toStringList().join(u',')));
        QVERIFY(waiter.isSupported());
        waiter.stop();
        QVERIFY(!waiter.isActive());
    }

    // A fault (here an unknown key; an exchange without the operation answers so too):
    // polling alone from then on.
    void aRefusedWaitIsNotRepeated()
    {
        SessionContext ctx;
        ctx.strSessionKey = QStringLiteral("no-such-key");
        ctx.iSessionID = 1;
        ChangeWaiter waiter(ctx, [this] { return endpoint(); });
        waiter.start();
        QTRY_VERIFY_WITH_TIMEOUT(!waiter.isSupported(), 15000);
        QVERIFY(!waiter.isActive());
    }
};

QTEST_GUILESS_MAIN(TestChangeWaiter)
#include "tst_changewaiter.moc"
