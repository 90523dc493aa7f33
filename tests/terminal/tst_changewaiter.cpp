// The terminal's end of the exchange's push channel, against a real exchange: a change
// is reported with its kind (on a stream), an exchange without streams is waited on, and
// one that refuses the wait is not asked again.
#include "ExchangeClient.h"
#include "ExchangeProcess.h"

#include "app/SessionContext.h"
#include "common/WindowPatch.h"
#include "market/LotListRequest.h"
#include "service/ServiceGateway.h"
#include "trading/ChangeWaiter.h"

#include "Operations.h"

#include <QSignalSpy>
#include <QtTest>

using namespace terminal;

// Two exchange servers run for the whole test case: one with change streams and one started
// without them. The functions that check ChangeWaiter's static helpers need no server; the waits
// that follow use both servers.
class TestChangeWaiter : public QObject
{
    Q_OBJECT

    ExchangeProcess exchange;
    // withoutStreams is started with --no-change-streams, so a waiter pointed at it falls back to
    // waiting. The hold test and the no-streams test use it.
    ExchangeProcess withoutStreams;

    // Builds the SOAP endpoint of the given server: its base URL joined with the path from
    // wire::englServ(). The waiters below get it through a lambda, not as a fixed value.
    SoapEndpoint endpoint(const ExchangeProcess &x) const
    {
        SoapEndpoint e;
        e.url = x.baseUrl() + wire::englServ().path;
        return e;
    }
    // Shorthand for the streaming exchange, which the kind-report and refusal tests use.
    SoapEndpoint endpoint() const { return endpoint(exchange); }
    // A terminal of session 1 with key `key`.
    static SessionContext sessionOf(const QString &key)
    {
        // The SetPriceStep requests below also name ID_SESSION=1, so the changes they cause
        // concern this context's session.
        SessionContext ctx;
        ctx.strSessionKey = key;
        ctx.iSessionID = 1;
        return ctx;
    }

private slots:
    void initTestCase()
    {
        // Both servers must start. A failure in initTestCase stops every test function and prints
        // the server's error text.
        QVERIFY2(exchange.start(), qPrintable(exchange.errorText()));
        ExchangeProcess::Options o;
        // This extra argument is the only difference between the two servers.
        o.extraArgs = QStringList{QStringLiteral("--no-change-streams")};
        QVERIFY2(withoutStreams.start(o), qPrintable(withoutStreams.errorText()));
    }

    void kindsOfAnAnswer_data()
    {
        QTest::addColumn<QString>("changed");
        QTest::addColumn<QStringList>("kinds");
        // An empty answer yields no kinds. A comma list keeps its known names. In the third row
        // the spaces are trimmed, the unknown "weather" is dropped and the repeated "deals"
        // appears only once.
        QTest::newRow("nothing new") << "" << QStringList();
        QTest::newRow("two") << "lots,period" << QStringList{"lots", "period"};
        QTest::newRow("unknown and blanks dropped") << " deals , weather,deals" << QStringList{"deals"};
    }
    void kindsOfAnAnswer()
    {
        QFETCH(QString, changed);
        // QTEST compares the parsed list with the row's "kinds" column, order included.
        QTEST(ChangeWaiter::kindsOf(changed), "kinds");
    }

    void pagesReloadForWhatTheyShow_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<bool>("reloads");
        // Each row gives a page, the kinds reported and whether that page must reload. Lots and
        // counters leave the deals page alone, but a deal among them reloads it. The traders page
        // reloads for none of the kinds tried.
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
        // The page travels as an int in the data table, so it is passed to pageShows as an int.
        QFETCH(int, page);
        QFETCH(QStringList, kinds);
        QTEST(ChangeWaiter::pageShows(page, kinds), "reloads");
    }

    // Named lots: a page of lots 1–3 reloads only for one of them, unless another kind
    // it shows changed too, a lot was not named, or other lots can move into it.
    void namedLotsReloadOnlyTheirPage_data()
    {
        // named is the text listing changed lots. kept tells whether the page is left as it is by
        // other lots' changes; it is false in the "ordered by price" row.
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<QString>("named");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("reloads");
        const QStringList lots{"lots"};
        // With "2,9", lot 2 is among the page's lots {1,2,3}, so the page reloads. With "8,9" none
        // of them changed, so it stays.
        QTest::newRow("a lot on the page") << int(PageDemands) << lots << "2,9" << true << true;
        QTest::newRow("lots elsewhere") << int(PageDemands) << lots << "8,9" << true << false;
        // An empty text names no lot, so the page cannot rule itself out and reloads.
        QTest::newRow("not named") << int(PageDemands) << lots << "" << true << true;
        // Lot 9 is off the page, but the page is not kept, so the change can move lots into it and
        // it reloads.
        QTest::newRow("ordered by price") << int(PageDemands) << lots << "9" << false << true;
        // A changed deal reloads the lot page whatever lots are named. A message does not, because
        // that page does not show messages.
        QTest::newRow("a deal too") << int(PageDemands) << QStringList{"lots", "deals"} << "9" << true << true;
        QTest::newRow("a message too") << int(PageDemands) << QStringList{"lots", "messages"} << "9" << true << false;
        // The address-lots page reloads for a lot that is not among {1,2,3}.
        QTest::newRow("the address lots") << int(PageDemandsAdress) << lots << "9" << true << true;
        // The deals page ignores lots even when one of its own is named.
        QTest::newRow("the deals page") << int(PageDeals) << lots << "2" << true << false;
    }
    void namedLotsReloadOnlyTheirPage()
    {
        QFETCH(int, page);
        QFETCH(QStringList, kinds);
        QFETCH(QString, named);
        QFETCH(bool, kept);
        // The page's lots are {1, 2, 3} in every row. lotsOf turns the named text into a set
        // before reloads decides.
        QTEST(ChangeWaiter::reloads(page, kinds, ChangeWaiter::lotsOf(named), {1, 2, 3}, kept), "reloads");
    }

    // What a wait names of the page shown: its lots, no lot, or any (none named).
    void whatAWaitNames_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("named");
        // Only the lot page kept in order names its lots. Unordered or other lot pages give
        // nullopt, shown as "any". The deals and messages pages give an empty set, which joins to
        // "".
        QTest::newRow("lots by number") << int(PageDemands) << true << "1,2,3";
        QTest::newRow("lots by price") << int(PageDemands) << false << "any";
        QTest::newRow("period 3 lots") << int(PageDemands3) << true << "any";
        QTest::newRow("address lots") << int(PageDemandsAdress) << true << "any";
        QTest::newRow("deals") << int(PageDeals) << true << "";
        QTest::newRow("messages") << int(PageMessages) << false << "";
    }
    void whatAWaitNames()
    {
        QFETCH(int, page);
        QFETCH(bool, kept);
        // The page's lots are passed out of order as {3, 1, 2} to show that the result does not
        // depend on their order.
        const std::optional<QSet<int>> shows = ChangeWaiter::shows(page, kept, {3, 1, 2});
        // Stays "any" only when shows returns nullopt; a present set, even an empty one,
        // overwrites it.
        QString named = QStringLiteral("any");
        if (shows) {
            // A QSet has no order, so the ids are sorted before joining. {3,1,2} therefore reads
            // "1,2,3".
            QList<int> ids = shows->values();
            std::sort(ids.begin(), ids.end());
            QStringList texts;
            for (const int id : ids)
                texts << QString::number(id);
            named = texts.join(u',');
        }
        QTEST(named, "named");
    }

    void lotsOfAnAnswer_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("lots");
        // many becomes "1,2,…,257," with a trailing comma: 257 numbers, more than lotsOf accepts.
        QString many;
        for (int i = 1; i <= 257; ++i)
            many += QString::number(i) + u',';
        QTest::newRow("two") << "12,15" << QList<int>{12, 15};
        QTest::newRow("absent") << "" << QList<int>();
        // A bad entry empties the whole result rather than leaving the good ones. A 0 and the
        // overlong list do the same.
        QTest::newRow("one unreadable spoils all") << "12,x" << QList<int>();
        QTest::newRow("below 1") << "12,0" << QList<int>();
        QTest::newRow("too many") << many << QList<int>();
    }
    void lotsOfAnAnswer()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, lots);
        // lotsOf returns a set, so its values are sorted before they are compared with the row's
        // list.
        QList<int> read = ChangeWaiter::lotsOf(text).values();
        std::sort(read.begin(), read.end());
        QCOMPARE(read, lots);
    }

    // Which lot pages other lots' bids leave as they are.
    void pagesKeptByOtherLots_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<int>("sortBy");
        QTest::addColumn<QString>("priceSearch");
        QTest::addColumn<bool>("kept");
        // Only the All and Observed lists, sorted by 0 or 4 and with no price search, are kept.
        // The Traded, OwnBuy and CounterDemands filters are not kept even with sort 0.
        QTest::newRow("all by number") << int(LotListRequest::All) << 0 << "" << true;
        QTest::newRow("watched by species") << int(LotListRequest::Observed) << 4 << "" << true;
        QTest::newRow("by price") << int(LotListRequest::All) << 7 << "" << false;
        QTest::newRow("searched by price") << int(LotListRequest::All) << 0 << "100" << false;
        QTest::newRow("traded") << int(LotListRequest::Traded) << 0 << "" << false;
        QTest::newRow("own bids") << int(LotListRequest::OwnBuy) << 0 << "" << false;
        QTest::newRow("with counter demands") << int(LotListRequest::CounterDemands) << 0 << "" << false;
    }
    void pagesKeptByOtherLots()
    {
        QFETCH(int, filter);
        QFETCH(int, sortBy);
        LotListRequest r;
        r.filterCode = filter;
        QFETCH(QString, priceSearch);
        r.sortBy = sortBy;
        // arrSaleFilter must hold kSearchFields entries before index 8 is written. All of them
        // stay empty except that one.
        for (int i = 0; i < LotListRequest::kSearchFields; ++i)
            r.arrSaleFilter << QString();
        // Index 8 takes the row's priceSearch text. In the "searched by price" row, "100" there is
        // enough to make the page not kept.
        r.arrSaleFilter[8] = priceSearch;
        QTEST(r.keptByChangesOfOtherLots(), "kept");
    }

    void aChangeIsReportedWithItsKind()
    {
        ExchangeClient client(exchange.baseUrl());
        // The key comes from a real login as buyer1. An empty key means the login failed, and the
        // test stops at the next check.
        SessionContext ctx = sessionOf(client.login(QStringLiteral("buyer1")));
        QVERIFY(!ctx.strSessionKey.isEmpty());
        ChangeWaiter waiter(ctx, [this] { return endpoint(); });
        // Both spies are attached before start, so neither the activation nor the first change can
        // be missed.
        QSignalSpy active(&waiter, &ChangeWaiter::activeChanged);
        QSignalSpy changed(&waiter, &ChangeWaiter::changed);
        waiter.start();
        // isActive turns true once the channel to the exchange is open. The test allows up to 15 s
        // for that.
        QTRY_VERIFY_WITH_TIMEOUT(waiter.isActive(), 15000);
        QVERIFY(waiter.isStreaming()); // the exchange offers streams
        // The auctioneer changes the price step: the session's period data moved.
        const QString makler = client.login(QStringLiteral("makler"));
        // The auctioneer's own session sends SetPriceStep, with fields separated by \x7f and the
        // request ending in '#'. .ok checks that the exchange accepted it.
        QVERIFY(client.trade(makler, QStringLiteral("SetPriceStep"),
                             QStringLiteral("ID_SECTION=2\x7fID_SESSION=1\x7fPRICE_STEP=3#"))
                    .ok);
        // The first argument of changed is a QStringList of kinds. If "period" is missing, the
        // failure message prints the kinds that did arrive.
        QVERIFY(changed.wait(15000));
        QVERIFY2(changed.first().at(0).toStringList().contains(QStringLiteral("period")),
                 qPrintable(changed.first().at(0).toStringList().join(u',')));
        // A successful round leaves the waiter supported. After stop, isActive is false at once,
        // with no waiting.
        QVERIFY(waiter.isSupported());
        waiter.stop();
        QVERIFY(!waiter.isActive());
    }

    // While the window gathers a reload the waiter does not ask again; it asks once the
    // window has read, and then learns at once what changed meanwhile.
    void aWaitIsHeldWhileAReloadIsGathered()
    {
        ExchangeClient client(withoutStreams.baseUrl());
        SessionContext ctx = sessionOf(client.login(QStringLiteral("buyer2")));
        ChangeWaiter waiter(ctx, [this] { return endpoint(withoutStreams); });
        QSignalSpy changed(&waiter, &ChangeWaiter::changed);
        // Calling holdUntilRead on every change acts like a window that starts gathering a reload.
        // The waiter is the context object, so the connection ends with it.
        connect(&waiter, &ChangeWaiter::changed, &waiter, [&waiter] { waiter.holdUntilRead(); });
        waiter.start();
        // No streams there: it waits.
        QTRY_VERIFY_WITH_TIMEOUT(waiter.isActive(), 15000);
        QVERIFY(!waiter.isStreaming());
        const QString makler = client.login(QStringLiteral("makler"));
        // step sends SetPriceStep with the given value in place of %1 and reports whether the
        // exchange accepted it.
        const auto step = [&](const char *percent) {
            return client.trade(makler, QStringLiteral("SetPriceStep"),
                                QStringLiteral("ID_SECTION=2\x7fID_SESSION=1\x7fPRICE_STEP=%1#").arg(QLatin1String(percent)))
                .ok;
        };
        QVERIFY(step("4"));
        // The first change is reported once. The handler then holds the waiter.
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 15000);
        QVERIFY(step("5"));
        // The second change happens while the waiter is held. A full second without a new signal
        // shows that it did not ask again.
        QTest::qWait(1000);
        QCOMPARE(changed.count(), 1);
        // read releases the hold. The next wait must report the change made meanwhile within 5 s.
        waiter.read();
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 5000);
        waiter.stop();
    }

    // An exchange without streams answers the stream 404: the waiter waits instead.
    void anExchangeWithoutStreamsIsWaitedOn()
    {
        ExchangeClient client(withoutStreams.baseUrl());
        // The same server as the hold test, but with buyer1, so its session starts with nothing
        // held.
        SessionContext ctx = sessionOf(client.login(QStringLiteral("buyer1")));
        ChangeWaiter waiter(ctx, [this] { return endpoint(withoutStreams); });
        QSignalSpy changed(&waiter, &ChangeWaiter::changed);
        waiter.start();
        QTRY_VERIFY_WITH_TIMEOUT(waiter.isActive(), 15000);
        // The stream request got a 404, yet the waiter is active and supported; it is just not
        // streaming.
        QVERIFY(!waiter.isStreaming());
        QVERIFY(waiter.isSupported());
        const QString makler = client.login(QStringLiteral("makler"));
        QVERIFY(client.trade(makler, QStringLiteral("SetPriceStep"),
                             QStringLiteral("ID_SECTION=2\x7fID_SESSION=1\x7fPRICE_STEP=3#"))
                    .ok);
        // The change still arrives, this time through a wait instead of a stream.
        QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), 15000);
        waiter.stop();
    }

    // A fault (here an unknown key; an exchange without the operation answers so too):
    // polling alone from then on.
    void aRefusedWaitIsNotRepeated()
    {
        // No login ever issued this key, so the exchange answers the wait with a fault.
        SessionContext ctx = sessionOf(QStringLiteral("no-such-key"));
        ChangeWaiter waiter(ctx, [this] { return endpoint(); });
        waiter.start();
        // After the fault, isSupported turns false and the waiter is inactive; nothing in this
        // test restarts it.
        QTRY_VERIFY_WITH_TIMEOUT(!waiter.isSupported(), 15000);
        QVERIFY(!waiter.isActive());
    }
};

// The waiters need an event loop for their network replies but no widgets, hence the GUI-less
// main.
QTEST_GUILESS_MAIN(TestChangeWaiter)
#include "tst_changewaiter.moc"
