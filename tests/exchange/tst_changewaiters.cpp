// The registry of waits for a change, without a server: who a message wakes, what a wait
// that comes back with an older version learns at once, and that a batch wakes only
// waits it is news to.
#include "services/ChangeWaiters.h"

#include <QtTest>

#include <mutex>

using namespace exchange;

Q_DECLARE_METATYPE(exchange::DataChange)

namespace {

// Answers come on the registry's own thread.
struct Recorder
{
    mutable std::mutex mutex;
    QVector<ChangeWaiters::Answer> list;
    std::function<ChangeWaiters::Deliver()> take()
    {
        return [this] {
            return [this](const ChangeWaiters::Answer &a) {
                std::lock_guard<std::mutex> lock(mutex);
                list << a;
            };
        };
    }
    QVector<ChangeWaiters::Answer> answers() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return list;
    }
    int count() const { return answers().size(); }
};

ChangeWaiters::Caller trader(qint64 id, qint64 firm, bool staff = false, int session = 1)
{
    ChangeWaiters::Caller c;
    c.sessionId = session;
    c.traderId = id;
    c.firmId = firm;
    c.staff = staff;
    c.address = QStringLiteral("192.0.2.1");
    return c;
}

DataChange message(qint64 to, qint64 firm, qint64 sender)
{
    DataChange c;
    c.sessionId = 1;
    c.kinds = change::Messages;
    c.toId = to;
    c.toFirmId = firm;
    c.senderId = sender;
    return c;
}

DataChange of(int kinds, int session = 1)
{
    DataChange c;
    c.sessionId = session;
    c.kinds = kinds;
    return c;
}

// A lots change naming `lots` (0: one not named).
DataChange lotsOf(QVector<qint64> lots, int session = 1)
{
    DataChange c = of(change::Lots, session);
    c.lots = std::move(lots);
    return c;
}

QString named(const ChangeWaiters::Answer &a)
{
    QStringList ids;
    for (const qint64 lot : a.lots)
        ids << QString::number(lot);
    return ids.join(u',');
}

} // namespace

class TestChangeWaiters : public QObject
{
    Q_OBJECT

private slots:
    // Trader 7 of firm 3 waits; the message is to ...
    void messageWakesItsReadersOnly_data()
    {
        QTest::addColumn<qint64>("to");
        QTest::addColumn<qint64>("firm");
        QTest::addColumn<qint64>("sender");
        QTest::addColumn<bool>("staff");
        QTest::addColumn<bool>("woken");
        QTest::newRow("him") << qint64(7) << qint64(0) << qint64(-2) << false << true;
        QTest::newRow("another trader") << qint64(8) << qint64(0) << qint64(-2) << false << false;
        QTest::newRow("all") << qint64(-1) << qint64(0) << qint64(-2) << false << true;
        QTest::newRow("his firm") << qint64(-3) << qint64(3) << qint64(-2) << false << true;
        QTest::newRow("another firm") << qint64(-3) << qint64(4) << qint64(-2) << false << false;
        QTest::newRow("the auctioneer, from him") << qint64(-2) << qint64(0) << qint64(7) << false << true;
        QTest::newRow("the auctioneer, from another") << qint64(-2) << qint64(0) << qint64(8) << false << false;
        QTest::newRow("another trader, read by staff") << qint64(8) << qint64(0) << qint64(9) << true << true;
    }
    void messageWakesItsReadersOnly()
    {
        QFETCH(qint64, to);
        QFETCH(qint64, firm);
        QFETCH(qint64, sender);
        QFETCH(bool, staff);
        QFETCH(bool, woken);
        Recorder r, again; // outlive the registry, which answers whoever still waits
        ChangeWaiters waiters({});
        waiters.listening(10);
        QVERIFY(!waiters.wait(trader(7, 3, staff), 10, 10, 25, r.take()));
        waiters.publish({11, {message(to, firm, sender)}});
        QCOMPARE(waiters.waiting(), woken ? 0 : 1);
        QTRY_COMPARE(r.count(), woken ? 1 : 0);
        if (woken) {
            QCOMPARE(r.answers()[0].version, qint64(11));
            QCOMPARE(r.answers()[0].kinds, int(change::Messages));
        }
        // Coming back with the old version, he learns the same at once (or nothing).
        const auto now = waiters.wait(trader(7, 3, staff), 10, 11, 25, again.take());
        QCOMPARE(bool(now), woken);
        if (now)
            QCOMPARE(now->kinds, int(change::Messages));
    }

    void batchWakesOnlyWaitsItIsNewsTo()
    {
        Recorder ahead, other, here;
        ChangeWaiters waiters({});
        waiters.listening(10);
        QVERIFY(!waiters.wait(trader(7, 3), 20, 20, 25, ahead.take())); // got 20 from another instance
        QVERIFY(!waiters.wait(trader(7, 3, false, 2), 10, 20, 25, other.take()));
        QVERIFY(!waiters.wait(trader(8, 3), 10, 20, 25, here.take()));
        waiters.publish({15, {of(change::Lots | change::Deposits)}});
        QCOMPARE(waiters.waiting(), 2);
        QTRY_COMPARE(here.count(), 1);
        QCOMPARE(here.answers()[0].version, qint64(15));
        QCOMPARE(here.answers()[0].kinds, int(change::Lots | change::Deposits));
        waiters.publish({21, {of(change::Period)}});
        QCOMPARE(waiters.waiting(), 1);
        QTRY_COMPARE(ahead.count(), 1);
        QCOMPARE(ahead.answers()[0].kinds, int(change::Period));
        QCOMPARE(other.count(), 0);
        waiters.releaseAll();
        QCOMPARE(other.count(), 1);
        QCOMPARE(other.answers()[0].version, qint64(10));
        QCOMPARE(other.answers()[0].kinds, 0);
    }

    // Which lots an answer names: all of them or none. Each row is two batches, the
    // second published while the wait is held; the first is learned on coming back.
    void namesTheLotsChanged_data()
    {
        QTest::addColumn<QVector<DataChange>>("before");
        QTest::addColumn<QVector<DataChange>>("held");
        QTest::addColumn<QString>("toldAtOnce");
        QTest::addColumn<QString>("toldLater");
        QVector<qint64> many;
        for (int i = 1; i <= ChangeWaiters::kMaxNamedLots + 1; ++i)
            many << i;
        QTest::newRow("a bid") << QVector<DataChange>{lotsOf({5})} << QVector<DataChange>{lotsOf({6})} << "5" << "6";
        QTest::newRow("batches gathered, each lot once")
            << QVector<DataChange>{lotsOf({5, 6}), lotsOf({5})} << QVector<DataChange>{lotsOf({6, 7})} << "5,6" << "6,7";
        QTest::newRow("one not named hides all")
            << QVector<DataChange>{lotsOf({5}), lotsOf({0})} << QVector<DataChange>{lotsOf({6, 0})} << "" << "";
        QTest::newRow("too many to name") << QVector<DataChange>{lotsOf(many)} << QVector<DataChange>{lotsOf(many)}
                                          << "" << "";
        QTest::newRow("another session's lots aside")
            << QVector<DataChange>{lotsOf({5}), lotsOf({0}, 2)} << QVector<DataChange>{lotsOf({9}, 2), lotsOf({6})}
            << "5" << "6";
        QTest::newRow("no lots changed") << QVector<DataChange>{of(change::Period)}
                                         << QVector<DataChange>{of(change::Deals)} << "" << "";
    }
    void namesTheLotsChanged()
    {
        QFETCH(QVector<DataChange>, before);
        QFETCH(QVector<DataChange>, held);
        Recorder r;
        ChangeWaiters waiters({});
        waiters.listening(10);
        waiters.publish({11, before});
        const auto atOnce = waiters.wait(trader(7, 3), 10, 11, 25, r.take());
        QVERIFY(atOnce);
        QTEST(named(*atOnce), "toldAtOnce");
        QVERIFY(!waiters.wait(trader(7, 3), 11, 11, 25, r.take()));
        waiters.publish({12, held});
        QTRY_COMPARE(r.count(), 1);
        QTEST(named(r.answers()[0]), "toldLater");
    }

    // Notifications between instances: a lots change names its lot or none.
    void readsPayloads_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("lots");
        QTest::newRow("lot named") << "7/lots/12" << true << "12";
        QTest::newRow("no lot named") << "7/lots" << true << "0";
        QTest::newRow("period") << "7/period" << true << "";
        QTest::newRow("a counter demand's lot") << "7/counters/12" << true << "12";
        QTest::newRow("no counter demand's lot") << "7/counters" << true << "0";
        QTest::newRow("a lot of a period") << "7/period/12" << false << "";
        QTest::newRow("lot not a number") << "7/lots/x" << false << "";
        QTest::newRow("lot below 1") << "7/lots/0" << false << "";
        QTest::newRow("four parts") << "7/lots/12/3" << false << "";
    }
    void readsPayloads()
    {
        QFETCH(QString, payload);
        DataChange c;
        QTEST(ChangeNotes::parsePayload(payload, &c), "read");
        QStringList ids;
        for (const qint64 lot : c.lots)
            ids << QString::number(lot);
        QTEST(ids.join(u','), "lots");
    }

    // What cannot be told is told as everything: a version from before the instance
    // listened, one the database never had, and waits while it does not hear.
    void unknownPastIsEverything()
    {
        Recorder r;
        ChangeWaiters waiters({});
        auto a = waiters.wait(trader(7, 3), 10, 12, 25, r.take());
        QVERIFY(a && a->busy && a->kinds == change::All); // not listening yet
        waiters.listening(12);
        a = waiters.wait(trader(7, 3), 10, 12, 25, r.take());
        QVERIFY(a && !a->busy && a->kinds == change::All && a->version == 12);
        a = waiters.wait(trader(7, 3), 13, 12, 25, r.take());
        QVERIFY(a && a->kinds == change::All && a->version == 12);
        QVERIFY(!waiters.wait(trader(7, 3), 12, 12, 25, r.take()));
        waiters.lost();
        QCOMPARE(r.count(), 1);
        QCOMPARE(r.answers()[0].kinds, int(change::All));
        a = waiters.wait(trader(7, 3), 12, 12, 25, r.take());
        QVERIFY(a && a->busy);
    }

    // SQLite: a version beyond every batch was moved by a writer not heard (an operator
    // command in another process): told as everything once, then waited on.
    void unheardWriterIsEverythingOnce()
    {
        Recorder r;
        ChangeWaiters waiters({});
        waiters.setHearsEveryWriter(false);
        waiters.listening(10);
        auto a = waiters.wait(trader(7, 3), 10, 14, 25, r.take());
        QVERIFY(a && !a->busy && a->kinds == change::All && a->version == 14);
        QVERIFY(!waiters.wait(trader(7, 3), 14, 14, 25, r.take()));
        // A batch without changes (an observed lot) explains its version: nothing to tell.
        waiters.publish({15, {}});
        QVERIFY(!waiters.wait(trader(8, 3), 14, 15, 25, r.take()));
        QCOMPARE(waiters.waiting(), 2);
        waiters.releaseAll();
    }

    // A wait naming the lots its page shows is woken by changes of those lots, of lots
    // not named, and of other kinds; it is moved past the rest.
    void showsNarrowsTheWake()
    {
        Recorder everyLot, page, emptyPage;
        ChangeWaiters waiters({});
        waiters.listening(10);
        ChangeWaiters::Caller shows56 = trader(7, 3), showsNone = trader(8, 3);
        shows56.shows = QSet<qint64>{5, 6};
        showsNone.shows = QSet<qint64>{};
        QVERIFY(!waiters.wait(trader(9, 3), 10, 10, 25, everyLot.take()));
        QVERIFY(!waiters.wait(shows56, 10, 10, 25, page.take()));
        QVERIFY(!waiters.wait(showsNone, 10, 10, 25, emptyPage.take()));
        waiters.publish({11, {lotsOf({7})}});
        QTRY_COMPARE(everyLot.count(), 1);
        waiters.publish({12, {lotsOf({7, 6})}});
        QTRY_COMPARE(page.count(), 1);
        QCOMPARE(page.answers()[0].version, 12);
        QCOMPARE(named(page.answers()[0]), QStringLiteral("7,6"));
        DataChange counterElsewhere = of(change::Counters);
        counterElsewhere.lots = {8};
        waiters.publish({13, {counterElsewhere}});
        waiters.publish({14, {of(change::Counters)}});
        QTRY_COMPARE(emptyPage.count(), 1);
        // Moved past 11 to 13: told of 14 alone.
        QCOMPARE(emptyPage.answers()[0].version, 14);
        QCOMPARE(emptyPage.answers()[0].kinds, int(change::Counters));

        // Coming back with an older version: what it does not show stays untold.
        auto a = waiters.wait(shows56, 10, 14, 25, page.take());
        QVERIFY(a && a->kinds == (change::Lots | change::Counters));
        QVERIFY(!waiters.wait(shows56, 14, 14, 1, page.take()));
        waiters.publish({15, {lotsOf({8})}});
        QTRY_COMPARE(page.count(), 2); // ran out, moved past 15
        QCOMPARE(page.answers()[1].kinds, 0);
        QCOMPARE(page.answers()[1].version, 15);
        QVERIFY(!waiters.wait(shows56, 15, 15, 25, page.take()));
        waiters.publish({16, {lotsOf({0})}});
        QTRY_COMPARE(page.count(), 3);
        QCOMPARE(page.answers()[2].kinds, int(change::Lots));
        QVERIFY(page.answers()[2].lots.isEmpty());
        waiters.releaseAll();
    }

    // A terminal whose page changed waits anew: its older wait ends "nothing new" and
    // counts no more against the limits.
    void newerWaitOfTheKeyEndsTheOlder()
    {
        Recorder r;
        ChangeWaiters waiters({1, 10});
        waiters.listening(10);
        ChangeWaiters::Caller first = trader(7, 3);
        first.key = QStringLiteral("k7");
        first.shows = QSet<qint64>{5};
        QVERIFY(!waiters.wait(first, 10, 10, 25, r.take()));
        ChangeWaiters::Caller again = first;
        again.shows = QSet<qint64>{6};
        QVERIFY(!waiters.wait(again, 10, 10, 25, r.take()));
        QTRY_COMPARE(r.count(), 1);
        QCOMPARE(r.answers()[0].kinds, 0);
        QCOMPARE(waiters.waiting(), 1);
        waiters.publish({11, {lotsOf({6})}});
        QTRY_COMPARE(r.count(), 2);
        QCOMPARE(named(r.answers()[1]), QStringLiteral("6"));
        QCOMPARE(waiters.waiting(), 0);
        // Also when the newer one is answered at once.
        QVERIFY(!waiters.wait(first, 11, 11, 25, r.take()));
        const auto atOnce = waiters.wait(again, 10, 11, 25, r.take());
        QVERIFY(atOnce && atOnce->kinds == change::Lots);
        QTRY_COMPARE(r.count(), 3);
        QCOMPARE(r.answers()[2].kinds, 0);
        QCOMPARE(waiters.waiting(), 0);
    }

    void limitsAnswerBusy()
    {
        Recorder r;
        ChangeWaiters waiters({2, 3});
        waiters.listening(10);
        QVERIFY(!waiters.wait(trader(7, 3), 10, 10, 25, r.take()));
        QVERIFY(!waiters.wait(trader(7, 3), 10, 10, 25, r.take()));
        auto a = waiters.wait(trader(7, 3), 10, 10, 25, r.take());
        QVERIFY(a && a->busy && a->kinds == 0 && a->version == 10); // per address
        ChangeWaiters::Caller elsewhere = trader(8, 3);
        elsewhere.address = QStringLiteral("192.0.2.2");
        QVERIFY(!waiters.wait(elsewhere, 10, 10, 25, r.take()));
        a = waiters.wait(elsewhere, 10, 10, 25, r.take());
        QVERIFY(a && a->busy); // per instance
    }
};

QTEST_GUILESS_MAIN(TestChangeWaiters)
#include "tst_changewaiters.moc"
