// Two exchange programs on one PostgreSQL database, as behind a reverse proxy: one
// winner among bids spread over both, lot lists that show what the other one accepted,
// each due deal made once with both schedulers running, and an instance killed
// mid-work loses nothing it acknowledged.
#include "BiddingFixture.h"
#include "ExchangeClient.h"
#include "ExchangeProcess.h"

#include <atomic>
#include <thread>

using namespace bidtest;

// Runs two exchange processes against one PostgreSQL database and checks that they agree, using
// their HTTP clients and direct SQL on the shared database. initTestCase starts instance a with
// demo data, then starts b on a's database without demo data, and opens a pool on that database.
// It logs the four users in through a and sets period 2's state; every later test depends on those
// keys and that order. Later tests race bids across both instances and compare the lot list each
// one serves. They also let both schedulers run after moving their clocks, and kill a while a
// thread is bidding to check that every acknowledged bid was stored.
class TestInstances : public QObject
{
    Q_OBJECT

    Fixture f; // the demo data as both instances have them (same seed, same lots)
    ExchangeProcess a, b;
    std::unique_ptr<DatabasePool> shared;
    // Session keys by login, all issued by instance a and then used on b as well.
    QHash<QString, QString> keys;

    SqlResult sql(const QString &text, const QVariantList &params = {})
    {
        // Each thread gets its own connection from the pool, so the bidding threads and the test
        // thread never share one.
        return shared->forThisThread()->exec(text, params);
    }
    qint64 sharedLot(int num)
    {
        // Turns a lot number into the lot's row id in session 1, which is the key that the bids
        // and deals tables use.
        return sql("SELECT id FROM lots WHERE session_id = 1 AND num_lot = ?", {num}).scalar().toLongLong();
    }

private slots:
    void initTestCase()
    {
        if (!TestDatabases::usesPostgres())
            QSKIP("two instances share a database server only (BRONTAL_TEST_PG_STATE)");
        // Both instances need a PostgreSQL server, so SQLite runs skip the whole class.
        QString error;
        QVERIFY2(f.prepare(&error) && f.open(&error), qPrintable(error));
        ExchangeProcess::Options first;
        first.extraArgs = QStringList{QStringLiteral("--deal-interval"), QStringLiteral("1")};
        QVERIFY2(a.start(first), qPrintable(a.errorText()));
        // b copies a's options, so it also gets --deal-interval 1 and its scheduler runs at the
        // same pace.
        ExchangeProcess::Options second = first;
        // b must not generate demo data of its own; it works on the rows a already wrote to the
        // shared database.
        second.demo = false;
        second.dbUrl = a.dbUrl();
        QVERIFY2(b.start(second), qPrintable(b.errorText()));
        shared = DatabasePool::open(a.dbUrl(), &error);
        QVERIFY2(shared, qPrintable(error));

        ExchangeClient client(a.baseUrl());
        for (const char *user : {"makler", "buyer1", "buyer2", "buyer3"})
            keys.insert(QLatin1String(user), client.login(QLatin1String(user)));
        // A failed login leaves an empty key, which would make the bid tests fail for the wrong
        // reason.
        QVERIFY(!keys.values().contains(QString()));
        // Done once, through a only; b sees the new state only through the shared database.
        QVERIFY(client.trade(keys["makler"], "SetPeriodState", Fixture::request({{"ID_PERIOD", "2"}, {"STATE", "3"}})).ok);
    }

    void oneWinnerAmongBidsOnBothInstances()
    {
        const int num = f.lotIn(840);
        const QStringList buyers{"buyer1", "buyer2", "buyer3"};
        QVector<QString> requests;
        // 32 bids at the same first price on one lot, spread over the three buyers, so only one of
        // them can win.
        for (int i = 0; i < 32; ++i)
            requests << f.bidRequest(num, buyers.at(i % 3), f.prices(num, 0), 0, true);
        std::atomic<int> accepted{0}, answered{0}, ready{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 32; ++i)
            threads.emplace_back([&, i] {
                // Even-numbered threads call a and odd-numbered threads call b, so the race spans
                // both instances.
                ExchangeClient client(i % 2 ? b.baseUrl() : a.baseUrl());
                // Each thread builds its client first and then spins until all 32 are ready, so
                // the requests go out close together.
                ++ready;
                while (ready.load() < 32)
                    std::this_thread::yield();
                const auto r = client.trade(keys.value(buyers.at(i % 3)), "AddEngDemand", requests.at(i));
                // answered counts requests that got any reply, refusals included. accepted counts
                // only the bids the exchange took.
                answered += r.transport;
                accepted += r.ok;
            });
        for (auto &t : threads)
            t.join();
        QCOMPARE(answered.load(), 32);
        QCOMPARE(accepted.load(), 1);
        // One accepted answer must also mean exactly one stored row. Two instances that each
        // accepted a bid would leave two.
        QCOMPARE(sql("SELECT COUNT(*) FROM bids WHERE lot_id = ?", {sharedLot(num)}).scalar().toInt(), 1);
    }

    // Each instance keeps the lot list pages it answered; a bid accepted by the other
    // one is in the very next page either serves.
    void listShowsABidTheOtherInstanceTook()
    {
        const int num = f.lotIn(840, 2);
        const QString page = Fixture::request({{"NUM_LOT", QString::number(num)}, {"UPDATE", "1"},
                                               {"CUR_DEMAND", "1"}, {"COUNT_DEMANDS", "30"}});
        ExchangeClient first(a.baseUrl()), second(b.baseUrl());
        const auto row = [&](ExchangeClient &c) {
            const auto r = c.trade(keys["buyer3"], "GetSaleDemands", page);
            return r.ok ? wire::readOneList(r.response) : wire::ResponseRecord();
        };
        // Two rounds, so that each instance has answered the page and keeps it before the bid
        // changes it.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(row(first).intValue("BUY_COUNT", -1), 0);
            QCOMPARE(row(second).intValue("BUY_COUNT", -1), 0);
        }
        QVERIFY(first.trade(keys["buyer2"], "AddEngDemand", f.bidRequest(num, "buyer2", f.prices(num, 0), 0, true)).ok);
        // b kept a page from before a accepted the bid, and it must still show that bid.
        QCOMPARE(row(second).intValue("BUY_COUNT", -1), 1);
        QCOMPARE(row(second).intValue("BUYING", -1), 1);
        QVERIFY(second.trade(keys["buyer1"], "AddEngDemand", f.bidRequest(num, "buyer1", f.prices(num, 1), 0, true)).ok);
        // Now a must show the bid that b took, with two bids counted.
        QCOMPARE(row(first).intValue("BUY_COUNT", -1), 2);
    }

    void dueDealMadeOnceWithBothSchedulers()
    {
        const qint64 lot = sharedLot(f.lotIn(840));
        // Relies on the first test having left exactly one bid on this lot; the slots run in
        // declaration order.
        QCOMPARE(sql("SELECT bid_count FROM lots WHERE id = ?", {lot}).scalar().toInt(), 1);
        // Both clocks move the same 301 s, so either scheduler may find the deal due first.
        QVERIFY(a.advanceClock(301 * 1000) && b.advanceClock(301 * 1000));
        QTRY_VERIFY_WITH_TIMEOUT(sql("SELECT COUNT(*) FROM deals WHERE lot_id = ?", {lot}).scalar().toInt() > 0, 15000);
        QTest::qWait(2500); // both schedulers run again meanwhile
        // Still one deal after both schedulers have had more runs, so the second one did not
        // repeat it.
        QCOMPARE(sql("SELECT COUNT(*) FROM deals WHERE lot_id = ?", {lot}).scalar().toInt(), 1);
    }

    void killedInstanceLosesNothingItAcknowledged()
    {
        // Bids on lots of their own go to the first instance until it is killed.
        QVector<int> lots;
        // Twelve different lots, so each acknowledged bid can be checked on its own lot.
        for (int i = 0; i < 12; ++i)
            lots << f.lotIn(933, i);
        QVector<QString> requests;
        for (int num : lots)
            requests << f.bidRequest(num, "buyer2", f.prices(num, 0), 0, true);
        QVector<int> acknowledged;
        // Set once the fifth answer is back. The first five requests reach a before it is killed,
        // which is why at least five acknowledgements are expected.
        std::atomic<bool> killed{false};
        std::thread bidder([&] {
            ExchangeClient client(a.baseUrl());
            for (int i = 0; i < lots.size(); ++i) {
                if (client.trade(keys["buyer2"], "AddEngDemand", requests.at(i)).ok)
                    acknowledged << lots.at(i);
                if (i == 4)
                    killed = true;
            }
        });
        QTRY_VERIFY(killed.load());
        // Requests still in flight fail after the kill and are not recorded, so only bids that a
        // answered must be stored.
        a.kill();
        bidder.join();
        QVERIFY(acknowledged.size() >= 5);
        for (int num : acknowledged)
            QVERIFY2(sql("SELECT COUNT(*) FROM bids WHERE lot_id = ?", {sharedLot(num)}).scalar().toInt() == 1,
                     qPrintable(QStringLiteral("lot %1 lost its acknowledged bid").arg(num)));

        // The other instance goes on, with the session keys the first one issued.
        ExchangeClient client(b.baseUrl());
        // A lot outside the twelve above, so this bid cannot clash with one that a took.
        const int num = f.lotIn(933, 20);
        QVERIFY(client.trade(keys["buyer3"], "AddEngDemand", f.bidRequest(num, "buyer3", f.prices(num, 0), 0, true)).ok);
    }
};

QTEST_GUILESS_MAIN(TestInstances)
#include "tst_instances.moc"
