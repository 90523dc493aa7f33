// Deals of traded lots: due when the countdown runs out, created once however many
// auctioneer terminals ask at the same time, numbered per section and trading day, and
// fixed for every traded lot at the end of a period.
#include "BiddingFixture.h"

#include "engine/Deals.h"

#include <thread>

using namespace bidtest;

// Checks how deals come into being: through the auctioneer's Create_Deals_For_Sched and FixedDeals
// trade calls, and directly through Deals::createDeal and Deals::registrationNumber. Lots get
// leading bids through bidOn, and the fixture's clock is advanced past the countdown. The deals,
// deal_sorts and deal_counters tables are then read back with SQL. Concurrency is tested by
// sending the same call from 8 threads over two keyed logins. Each test reopens the fixture in
// init with period 2 in state 3 and closes it in cleanup.
class TestDeals : public QObject
{
    Q_OBJECT

    Fixture f;

    // The first `count` lots of session 1 get a leading bid (countdowns running).
    QVector<int> bidOn(int count)
    {
        // Takes lots 1, 2, 3 and onward in turn and picks the buyer by num % 3, so lot 1 goes to
        // buyer2, lot 2 to buyer3 and lot 3 to buyer1. A refused bid aborts the whole run with
        // qFatal, since later counts assume every lot has a bid.
        QVector<int> nums;
        const QStringList buyers{"buyer1", "buyer2", "buyer3"};
        for (int num = 1; nums.size() < count; ++num) {
            const Answer a = f.bid(num, buyers.at(num % 3), 0);
            if (!a.result())
                qFatal("bid on %d refused: %s", num, qPrintable(a.errMsg()));
            nums << num;
        }
        return nums;
    }

    Answer sched() { return f.trade("makler", "Create_Deals_For_Sched", Fixture::request({})); }

    QString today()
    {
        // Converts session 1's ISO trading date to ddMMyyyy, the day part of a registration
        // number.
        return QDate::fromString(f.sql("SELECT trading_date FROM sessions WHERE id = 1").scalar().toString(),
                                 Qt::ISODate)
            .toString("ddMMyyyy");
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY(!f.dbs.folder().isEmpty());
        QVERIFY2(f.prepare(&error), qPrintable(error));
    }
    void init()
    {
        QString error;
        QVERIFY2(f.open(&error), qPrintable(error));
        QVERIFY(f.setPeriod(2, 3));
    }
    void cleanup() { f.close(); }

    void countdownExpiryMakesTheDealDue()
    {
        const int num = bidOn(1).first();
        const double cost = f.costOfSorts(num);
        QVERIFY(sched().result());
        // Right after the bid, and still at 299 seconds, no deal is due. After 301 seconds in
        // total the next call makes one.
        QCOMPARE(f.sql("SELECT COUNT(*) FROM deals").scalar().toInt(), 0);
        f.clock.advance(299 * 1000);
        QVERIFY(sched().result());
        QCOMPARE(f.sql("SELECT COUNT(*) FROM deals").scalar().toInt(), 0);
        f.clock.advance(2 * 1000);
        QVERIFY(sched().result());

        const SqlResult deal = f.sql("SELECT d.reg_number, d.buyer_firm_id, d.seller_firm_id, d.cost, d.sum_deal, "
                                     "d.bid_id, l.status, b.status, l.seller_firm_id, l.vat_rate "
                                     "FROM deals d JOIN lots l ON l.id = d.lot_id JOIN bids b ON b.id = d.bid_id");
        QCOMPARE(deal.size(), 1);
        // The first deal of the day carries section 02, the trading day and sequence 001.
        QCOMPARE(deal.value(0, 0).toString(), "02/" + today() + "-001");
        // The expected buyer repeats bidOn's num % 3 choice for this lot.
        QCOMPARE(deal.value(0, 1).toLongLong(), f.firmOf(num % 3 == 1 ? "buyer2" : num % 3 == 2 ? "buyer3" : "buyer1"));
        QCOMPARE(deal.value(0, 2).toLongLong(), deal.value(0, 8).toLongLong());
        const int dec = f.decimals(num);
        QCOMPARE(amountOf(deal.value(0, 3), dec), cost);
        double rate = 0;
        bool numeric = false;
        // vat_rate may be text that is not a number. In that case, or at a zero rate, the sum
        // equals the cost; otherwise it exceeds it.
        rate = deal.value(0, 9).toString().toDouble(&numeric);
        if (!numeric || rate == 0)
            QCOMPARE(amountOf(deal.value(0, 4), dec), cost);
        else
            QVERIFY(amountOf(deal.value(0, 4), dec) > cost);
        QCOMPARE(deal.value(0, 6).toInt(), 1); // sold
        QCOMPARE(deal.value(0, 7).toInt(), 3); // won
        // The deal has one deal_sorts row for each of the lot's sorts.
        QCOMPARE(f.sql("SELECT COUNT(*) FROM deal_sorts").scalar().toInt(), f.sorts(num).size());
        // A sold lot takes no more bids, and the deal is not made twice.
        QVERIFY(!f.bid(num, "buyer1", 1, true).result());
        // Another call after the deal exists must leave the deal count at 1.
        QVERIFY(sched().result());
        QCOMPARE(f.sql("SELECT COUNT(*) FROM deals").scalar().toInt(), 1);
    }

    // Several auctioneer terminals ask at once: each deal is created exactly once and
    // the numbers run without gaps.
    void concurrentCreationMakesEachDealOnce()
    {
        // 12 lots, with the clock moved past 301 seconds so all are due at once. The 8 threads
        // alternate between broker for even i and makler for odd i.
        const QVector<int> nums = bidOn(12);
        f.clock.advance(301 * 1000);
        f.key("makler");
        f.key("broker");
        std::vector<std::thread> threads;
        std::atomic<int> failed{0};
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&, i] {
                if (!f.trade(i % 2 ? "makler" : "broker", "Create_Deals_For_Sched", Fixture::request({})).result())
                    ++failed;
            });
        for (auto &t : threads)
            t.join();
        QCOMPARE(failed.load(), 0);
        QCOMPARE(f.sql("SELECT COUNT(*) FROM deals").scalar().toInt(), nums.size());
        QCOMPARE(f.sql("SELECT COUNT(DISTINCT lot_id) FROM deals").scalar().toInt(), nums.size());
        // Sequences must run 1 to 12 with no gaps, each number padded to three digits after the
        // trading day.
        const SqlResult seqs = f.sql("SELECT seq, reg_number FROM deals ORDER BY seq");
        for (int i = 0; i < seqs.size(); ++i) {
            QCOMPARE(seqs.value(i, 0).toInt(), i + 1);
            QCOMPARE(seqs.value(i, 1).toString(),
                     QStringLiteral("02/%1-%2").arg(today()).arg(i + 1, 3, 10, QLatin1Char('0')));
        }
        // The counter row ends at the number of deals made, so no sequence was taken and then
        // thrown away.
        QCOMPARE(f.sql("SELECT last_seq FROM deal_counters").scalar().toInt(), nums.size());
    }

    void registrationNumbers_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<int>("seq");
        QTest::addColumn<QString>("number");
        // The date comes in as ISO and goes out as ddMMyyyy. The sequence is padded to three
        // digits but not cut, so 42 gives 042 and 1000 keeps all four digits.
        QTest::newRow("first of the day") << "2024-03-05" << 1 << "02/05032024-001";
        QTest::newRow("three digits") << "2024-12-31" << 42 << "02/31122024-042";
        QTest::newRow("beyond 999") << "2024-01-01" << 1000 << "02/01012024-1000";
    }
    void registrationNumbers()
    {
        QFETCH(QString, date);
        QFETCH(int, seq);
        QFETCH(QString, number);
        QCOMPARE(Deals::registrationNumber("02", date, seq), number);
    }

    // Numbers continue the day's counter and start again on another trading day.
    void numbersPerSectionAndDay()
    {
        const QVector<int> nums = bidOn(3);
        // Seeds section 2's counter for this trading day at 41, so the next deal that day must
        // take 042.
        f.sql("INSERT INTO deal_counters (section_id, trade_date, last_seq) VALUES (2, ?, 41)",
              {f.sql("SELECT trading_date FROM sessions WHERE id = 1").scalar()});
        QString number;
        bool created = false;
        QVERIFY(Deals::createDeal(f.db(), f.lotId(nums.at(0)), f.clock.nowMs(), &created, &number));
        QVERIFY(created);
        QCOMPARE(number, "02/" + today() + "-042");
        // Moving the session to another trading day starts a new counter at 001.
        f.sql("UPDATE sessions SET trading_date = '2031-07-01' WHERE id = 1");
        QVERIFY(Deals::createDeal(f.db(), f.lotId(nums.at(1)), f.clock.nowMs(), &created, &number));
        QCOMPARE(number, QStringLiteral("02/01072031-001"));
        // A lot that has its deal gets none again.
        QVERIFY(Deals::createDeal(f.db(), f.lotId(nums.at(1)), f.clock.nowMs(), &created, &number));
        QVERIFY(!created);
    }

    void fixedDealsForEveryTradedLot()
    {
        bidOn(3);
        // With 3 lots bid on and no deals yet, NoDemandForDeal for period 2 fails and its message
        // contains 3.
        const Answer pending = f.trade("makler", "NoDemandForDeal", Fixture::request({{"ID_TYPE_PERIOD", "2"}}));
        QVERIFY(!pending.result());
        QVERIFY(pending.errMsg().contains(u'3'));
        // A buyer calling FixedDeals is refused with code 3.
        QCOMPARE(f.trade("buyer1", "FixedDeals", Fixture::request({})).errCode(), 3);
        // The auctioneer's FixedDeals makes the 3 deals and reports 3 in its message. After it,
        // NoDemandForDeal succeeds, and a second FixedDeals adds nothing.
        const Answer fixed = f.trade("makler", "FixedDeals", Fixture::request({{"ID_TYPE_PERIOD", "2"}}));
        QVERIFY(fixed.result());
        QVERIFY(fixed.errMsg().contains(u'3'));
        QCOMPARE(f.sql("SELECT COUNT(*) FROM deals").scalar().toInt(), 3);
        QVERIFY(f.trade("makler", "NoDemandForDeal", Fixture::request({})).result());
        QVERIFY(f.trade("makler", "FixedDeals", Fixture::request({})).result());
        QCOMPARE(f.sql("SELECT COUNT(*) FROM deals").scalar().toInt(), 3);
    }
};

QTEST_GUILESS_MAIN(TestDeals)
#include "tst_deals.moc"
