// Bids and counter demands on the demo session: who may bid when, the minimum price,
// the leader's confirmation, deposit control, one winner among concurrent bids, pause
// of the lots' countdowns, and a bid that survives a crash of the real program.
#include "BiddingFixture.h"
#include "ExchangeClient.h"

#include "engine/TradeLimits.h"

#include "ExchangeProcess.h"
#include "HttpClient.h"
#include "Operations.h"

#include <QCryptographicHash>

#include <atomic>
#include <future>
#include <thread>

using namespace bidtest;

// Every test runs on Fixture f. It is prepared once, opened before each test with period 2 running
// (state 3), and closed after the test.
class TestBidding : public QObject
{
    Q_OBJECT

    Fixture f;

    // A lot of session 1 in the given currency (and with shippers when asked).
    int lotIn(int currency, bool withShippers = false)
    {
        // The second parameter doubles as a flag. With 0 the EXISTS part is irrelevant; with 1 the
        // lot needs at least one shipper. Lots are ordered by num_lot, so repeated calls pick the
        // same lot.
        return f.sql("SELECT l.num_lot FROM lots l WHERE l.session_id = 1 AND l.currency_code = ? AND "
                     "(? = 0 OR EXISTS (SELECT 1 FROM lot_shippers s WHERE s.lot_id = l.id)) ORDER BY l.num_lot "
                     "LIMIT 1",
                     {currency, withShippers ? 1 : 0})
            .scalar()
            .toInt();
    }

    // A lot of session 1 in the national currency with exactly two sorts.
    int twoSortLot()
    {
        // Lots are counted by their rows in lot_sorts, and the lowest-numbered match is taken.
        return f.sql("SELECT l.num_lot FROM lots l WHERE l.session_id = 1 AND l.currency_code = 933 AND "
                     "(SELECT COUNT(*) FROM lot_sorts s WHERE s.lot_id = l.id) = 2 ORDER BY l.num_lot LIMIT 1")
            .scalar()
            .toInt();
    }

    // What a refused counter demand must leave as it was.
    QVector<QVariantList> counterState(int num)
    {
        // The three counts cover every counter-demand row in the database, not only this lot's, so
        // a refused request that wrote anything shows up. The lot's cost, bid count and leader
        // must also stay.
        return f.sql("SELECT (SELECT COUNT(*) FROM alter_demands), (SELECT COUNT(*) FROM alter_demand_sorts), "
                     "(SELECT COUNT(*) FROM alter_demand_shippers), cur_cost, bid_count, leader_firm_id "
                     "FROM lots WHERE id = ?",
                     {f.lotId(num)})
            .rows;
    }

private slots:
    void initTestCase()
    {
        QString error;
        // The database folder must be known before the fixture prepares its data.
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

    void rules_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("login");
        // Steps are price steps above the current price, passed to f.prices. Leading is the
        // confirmation flag passed to bidRequest.
        QTest::addColumn<int>("steps");
        QTest::addColumn<bool>("leading");
        QTest::addColumn<int>("errCode"); // 0: accepted

        QTest::newRow("first bid at the current cost") << "" << "buyer1" << 0 << false << 0;
        QTest::newRow("first bid below the current cost") << "" << "buyer1" << -1 << false << 1;
        QTest::newRow("after a bid: the current price again") << "bid" << "buyer1" << 0 << false << 1;
        QTest::newRow("after a bid: one step up") << "bid" << "buyer1" << 1 << false << 0;
        // After the setup bid buyer2 leads. Raising its own lead is refused unless the request
        // confirms it.
        QTest::newRow("leader raises without confirming") << "bid" << "buyer2" << 1 << false << 85;
        QTest::newRow("leader raises, confirmed") << "bid" << "buyer2" << 1 << true << 0;
        QTest::newRow("seller") << "" << "seller1" << 0 << false << 3;
        QTest::newRow("auctioneer") << "" << "makler" << 0 << false << 3;
        // Period 3 refuses a bid, but period 4 takes it.
        QTest::newRow("period 3") << "period3" << "buyer1" << 0 << false << 5;
        QTest::newRow("period 4") << "period4" << "buyer1" << 0 << false << 0;
        QTest::newRow("paused period") << "pause" << "buyer1" << 0 << false << 5;
        QTest::newRow("stopped period") << "stop" << "buyer1" << 0 << false << 5;
        QTest::newRow("client of another firm") << "foreignClient" << "buyer1" << 0 << false << 7;
        QTest::newRow("deposit not covering") << "noDeposit" << "buyer1" << 0 << false << 1;
        QTest::newRow("deposit covering") << "deposit" << "buyer1" << 0 << false << 0;
        // buyer2 bids, then 301 seconds pass, which is one past the 300-second countdown.
        QTest::newRow("countdown ran out") << "expired" << "buyer1" << 1 << false << 4;
    }

    void rules()
    {
        QFETCH(QString, setup);
        QFETCH(QString, login);
        QFETCH(int, steps);
        QFETCH(bool, leading);
        QFETCH(int, errCode);
        // Lots in national currency are chosen so the deposit needs no exchange course.
        const int num = lotIn(933); // national currency: the deposit needs no course
        qint64 client = 0;
        if (setup == "bid" || setup == "expired")
            QVERIFY(f.bid(num, "buyer2", 0).result());
        if (setup == "expired")
            f.clock.advance(301 * 1000);
        // Period 2 is stopped first (state 1), then period 3 or 4 is started running.
        if (setup == "period3" || setup == "period4") {
            QVERIFY(f.setPeriod(2, 1));
            QVERIFY(f.setPeriod(setup == "period3" ? 3 : 4, 3));
        }
        if (setup == "pause")
            QVERIFY(f.setPeriod(2, 2));
        if (setup == "stop")
            QVERIFY(f.setPeriod(2, 1));
        if (setup == "foreignClient")
            client = f.clientOf("buyer2");
        if (setup == "noDeposit" || setup == "deposit") {
            // With a 10% deposit share, need is a tenth of the cost of sorts, rounded to cents.
            // For example, a cost of 1854.00 needs 185.40. noDeposit leaves 185.39 free, and
            // deposit leaves exactly 185.40.
            f.sql("UPDATE sessions SET need_control_deposit = 1, deposit_share_pct = 10 WHERE id = 1");
            const double need = wire::roundMoney(f.costOfSorts(num) * 0.10, 2);
            f.sql("UPDATE deposits SET free_amount = ? WHERE session_id = 1 AND client_id = ?",
                  {unitsOf(setup == "deposit" ? need : need - 0.01, 2), f.clientOf("buyer1")});
        }
        // bid_count before and after is how the test sees whether the request wrote a bid.
        const qint64 before = f.sql("SELECT bid_count FROM lots WHERE id = ?", {f.lotId(num)}).scalar().toLongLong();
        const Answer a = f.trade(login, "AddEngDemand",
                                 f.bidRequest(num, login, f.prices(num, steps), client, leading));
        // The answer's result must be true exactly when the row expects acceptance.
        QCOMPARE(a.result(), errCode == 0);
        const qint64 after = f.sql("SELECT bid_count FROM lots WHERE id = ?", {f.lotId(num)}).scalar().toLongLong();
        if (errCode == 0) {
            QCOMPARE(after, before + 1);
            return;
        }
        QCOMPARE(a.errCode(), errCode);
        QVERIFY(!a.errMsg().isEmpty());
        QCOMPARE(after, before); // a refusal changes nothing
        // This refusal must put its text as a question, with a question mark in it.
        if (errCode == 85)
            QVERIFY(a.errMsg().contains(u'?'));
    }

    // Prices the currency's whole units cannot hold are refused before any arithmetic
    // and leave the lot as it was: it still takes an ordinary bid.
    void amountsOutOfRange_data()
    {
        QTest::addColumn<double>("firstPrice"); // 0: one smallest unit finer than the currency
        QTest::newRow("finer than the currency") << 0.0;
        QTest::newRow("beyond 64-bit units") << 1e17;
        QTest::newRow("near the largest double") << 1.7e308;
    }
    void amountsOutOfRange()
    {
        QFETCH(double, firstPrice);
        const int num = lotIn(933);
        QVector<double> p = f.prices(num, 1);
        // With 0, only the first sort's price changes, made one thousandth finer. For example,
        // 185.40 becomes 185.401, three decimals against a two-decimal currency.
        p[0] = firstPrice > 0 ? firstPrice : p[0] + 0.001;
        const SqlResult before = f.sql("SELECT cur_cost, bid_count FROM lots WHERE id = ?", {f.lotId(num)});
        const Answer a = f.trade("buyer1", "AddEngDemand", f.bidRequest(num, "buyer1", p));
        QVERIFY(!a.result());
        QCOMPARE(a.errCode(), 7);
        QVERIFY2(a.errMsg().contains(QString::fromUtf8("превышать")), qPrintable(a.errMsg()));
        // Whole rows are compared, so any change to the cost or the bid count is caught.
        QCOMPARE(f.sql("SELECT cur_cost, bid_count FROM lots WHERE id = ?", {f.lotId(num)}).rows, before.rows);
        // The same lot still takes an ordinary first bid afterwards.
        QVERIFY(f.bid(num, "buyer1", 0).result());
    }

    // Counter demands are held to the ranges of bids: each refusal says what is wrong and
    // changes nothing, and the lot still takes an ordinary counter demand.
    void counterAmountsOutOfRange_data()
    {
        QTest::addColumn<QStringList>("price");    // per sort; empty: its current price
        QTest::addColumn<QStringList>("quantity"); // per sort; empty: the lot's quantity
        QTest::addColumn<QString>("says");         // part of ErrMsg

        const QString priceOrVolume = QString::fromUtf8("цена или объём");
        const QString beyond = QString::fromUtf8("превыша");
        const QString decimals = QString::fromUtf8("знаков после запятой");
        QTest::newRow("price beyond 64-bit units") << QStringList{"1e17"} << QStringList{} << beyond;
        // This is one cent past the largest signed 64-bit count of cents: 92233720368547758.08 ×
        // 100 = 9223372036854775808 = 2^63.
        QTest::newRow("units overflowing 64 bits") << QStringList{"92233720368547758.08"} << QStringList{} << beyond;
        QTest::newRow("huge quantity") << QStringList{} << QStringList{"1e13"} << priceOrVolume;
        QTest::newRow("quantity above the lot's") << QStringList{} << QStringList{"100000"}
                                                  << QString::fromUtf8("больше объёма лота");
        QTest::newRow("negative price") << QStringList{"-185.40"} << QStringList{} << priceOrVolume;
        QTest::newRow("negative quantity") << QStringList{} << QStringList{"-1"} << priceOrVolume;
        QTest::newRow("zero price") << QStringList{"0"} << QStringList{} << QString::fromUtf8("не меньше 0.01");
        QTest::newRow("no quantity at all") << QStringList{} << QStringList{"0", "0"}
                                            << QString::fromUtf8("объём лота");
        // The cost is 0.01 × 0.0001 + 0.01 × 0 = 0.000001, which rounds to zero at two decimals,
        // so the demand has no cost.
        QTest::newRow("cost rounds to zero") << QStringList{"0.01", "0.01"} << QStringList{"0.0001", "0"}
                                             << QString::fromUtf8("больше нуля");
        QTest::newRow("nan price") << QStringList{"nan"} << QStringList{} << priceOrVolume;
        QTest::newRow("inf price") << QStringList{"inf"} << QStringList{} << priceOrVolume;
        // 1e999 is past any double, so it cannot be read as a finite price.
        QTest::newRow("price 1e999") << QStringList{"1e999"} << QStringList{} << priceOrVolume;
        QTest::newRow("nan quantity") << QStringList{} << QStringList{"nan"} << priceOrVolume;
        QTest::newRow("more decimals than the currency") << QStringList{"185.001"} << QStringList{} << decimals;
        // Read from the text, not through a double (which would make it 185.40).
        QTest::newRow("a cent's fraction past a double's digits") << QStringList{"185.40000000000000001"}
                                                                   << QStringList{} << decimals;
        QTest::newRow("quantity finer than four decimals") << QStringList{} << QStringList{"1.00001"} << decimals;
        // Each sort fits, their cost does not.
        QTest::newRow("a huge sort among ordinary ones") << QStringList{"9000000000000000", ""} << QStringList{}
                                                         << beyond;
    }
    void counterAmountsOutOfRange()
    {
        QFETCH(QStringList, price);
        QFETCH(QStringList, quantity);
        QFETCH(QString, says);
        const int num = twoSortLot();
        // The lot must exist, or every row would be checked against no lot at all.
        QVERIFY(num > 0);
        const auto before = counterState(num);
        const Answer a = f.trade("buyer1", "AddEngAlterDemand", f.counterRequest(num, "buyer1", price, quantity));
        QVERIFY(!a.result());
        QCOMPARE(a.errCode(), 7);
        QVERIFY2(a.errMsg().contains(says), qPrintable(a.errMsg()));
        // Nothing changed, neither the counter-demand tables nor the lot.
        QCOMPARE(counterState(num), before);
        // f.counter sends a well-formed counter demand. Its acceptance shows that the refused
        // request left the lot usable.
        const Answer ordinary = f.counter(num, "buyer1");
        QVERIFY2(ordinary.result(), qPrintable(ordinary.errMsg()));
    }

    // Texts a trader stores are bounded alike for bids and counter demands; a text at
    // the bound is stored as it is.
    void storedTextsBounded_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("length");
        // Each pair is a request field and the column it is stored in; DELIVERY_CONDITION is
        // stored as basis_name.
        const char *const fields[][2] = {
            {"ADD_INFORMATION", "add_information"}, {"USL_OPL", "usl_opl"}, {"DELIVERY_CONDITION", "basis_name"}};
        // Three fields, two operations, each at the bound and one over: twelve rows, plus the
        // large row below.
        for (const char *op : {"AddEngDemand", "AddEngAlterDemand"})
            for (const auto &fc : fields) {
                QTest::addRow("%s %s at the bound", op, fc[0]) << op << fc[0] << fc[1] << limits::kStoredText;
                QTest::addRow("%s %s one over", op, fc[0]) << op << fc[0] << fc[1] << limits::kStoredText + 1;
            }
        // The large row checks a text far past the bound, for counter demands only.
        QTest::newRow("counter demand, 400000 characters") << "AddEngAlterDemand" << "ADD_INFORMATION"
                                                            << "add_information" << 400000;
    }
    void storedTextsBounded()
    {
        QFETCH(QString, op);
        QFETCH(QString, field);
        QFETCH(QString, column);
        QFETCH(int, length);
        const int num = lotIn(933);
        // Each character takes two bytes in UTF-8, so a text at the bound is twice as many bytes.
        // The stored value must still come back equal.
        const QString value(length, QChar(0x44F)); // я
        const bool isBid = op == "AddEngDemand";
        const QString table = isBid ? "bids" : "alter_demands";
        // Rows of the whole table are counted, so a refusal that wrote any row is caught.
        const int before = f.sql("SELECT COUNT(*) FROM " + table).scalar().toInt();
        const Items extra{{field, value}};
        const Answer a = f.trade("buyer1", op,
                                 isBid ? f.bidRequest(num, "buyer1", f.prices(num, 0), 0, false, extra)
                                       : f.counterRequest(num, "buyer1", {}, {}, extra));
        // At or under the bound, the newest row of the table must hold the text exactly as sent.
        if (length <= limits::kStoredText) {
            QVERIFY2(a.result(), qPrintable(a.errMsg()));
            QCOMPARE(f.sql("SELECT " + column + " FROM " + table + " ORDER BY id DESC LIMIT 1").scalar().toString(),
                     value);
            return;
        }
        QVERIFY(!a.result());
        QCOMPARE(a.errCode(), 7);
        // The refusal message must state the bound.
        QVERIFY2(a.errMsg().contains(QString::number(limits::kStoredText)), qPrintable(a.errMsg()));
        QCOMPARE(f.sql("SELECT COUNT(*) FROM " + table).scalar().toInt(), before);
    }

    // A buyer firm keeps a bounded number of counter demands waiting on a lot; others
    // firms are not held up by it, and one that is no longer waiting frees its place.
    void liveCounterDemandsBounded()
    {
        const int num = lotIn(933);
        // buyer1 fills its allowance of waiting counter demands on one lot, and each of them is
        // accepted.
        for (int i = 0; i < limits::kLiveCounterDemands; ++i) {
            const Answer a = f.counter(num, "buyer1");
            QVERIFY2(a.result(), qPrintable(a.errMsg()));
        }
        const auto before = counterState(num);
        const Answer over = f.counter(num, "buyer1");
        QVERIFY(!over.result());
        QCOMPARE(over.errCode(), 1);
        QVERIFY2(over.errMsg().contains(QString::number(limits::kLiveCounterDemands)), qPrintable(over.errMsg()));
        QCOMPARE(counterState(num), before);
        // buyer1's full allowance does not hold up another firm.
        QVERIFY(f.counter(num, "buyer2").result());
        // Setting status 2 on buyer1's oldest counter demand takes it out of the waiting ones, and
        // that frees the place for the next demand.
        f.sql("UPDATE alter_demands SET status = 2 WHERE id = (SELECT MIN(id) FROM alter_demands WHERE firm_id = ?)",
              {f.firmOf("buyer1")});
        QVERIFY(f.counter(num, "buyer1").result());
    }

    // A lot whose countdown has run out takes no counter demand, as it takes no bid.
    void counterDemandAfterCountdown()
    {
        const int num = lotIn(933);
        QVERIFY(f.bid(num, "buyer2", 0).result());
        // 299 seconds after the bid, one second of the 300-second countdown is left, so the
        // counter demand is taken. Two more seconds put the clock one second past the end.
        f.clock.advance(299 * 1000);
        QVERIFY(f.counter(num, "buyer1").result());
        f.clock.advance(2 * 1000);
        const auto before = counterState(num);
        const Answer a = f.counter(num, "buyer1");
        QVERIFY(!a.result());
        QCOMPARE(a.errCode(), 4);
        QCOMPARE(a.errMsg(), QString::fromUtf8("Время торгов по лоту истекло"));
        QCOMPARE(counterState(num), before);
    }

    // What an accepted bid leaves: the lot's prices, cost, leader and countdown, and the
    // history with the outbid bid.
    void acceptedBidBecomesTheLotsPrice()
    {
        // A lot with at least three sorts, so the per-sort checks cover several sorts.
        const int num = f.sql("SELECT l.num_lot FROM lots l WHERE l.session_id = 1 AND "
                              "(SELECT COUNT(*) FROM lot_sorts s WHERE s.lot_id = l.id) >= 3 ORDER BY l.num_lot LIMIT 1")
                            .scalar()
                            .toInt();
        QVERIFY(num > 0);
        QVERIFY(f.bid(num, "buyer2", 0).result());
        // This is two steps above the price left by buyer2's bid.
        const QVector<double> raised = f.prices(num, 2);
        // The clock is read before the bid; the countdown end is then checked between this moment
        // and the moment after the answer, each plus 300 seconds.
        const qint64 now = f.clock.nowMs();
        const Answer a = f.trade("buyer1", "AddEngDemand", f.bidRequest(num, "buyer1", raised));
        QVERIFY2(a.result(), qPrintable(a.errMsg()));
        // The acceptance message names the lot number.
        QVERIFY(a.errMsg().contains(QString::number(num)));

        const QVector<Slot> sorts = f.sorts(num);
        for (int i = 0; i < sorts.size(); ++i)
            QCOMPARE(sorts.at(i).cur, raised.at(i));
        const SqlResult lot = f.sql("SELECT cur_cost, leader_firm_id, leader_client_id, leader_bid_id, bid_count, "
                                    "time_life_end_ms FROM lots WHERE id = ?",
                                    {f.lotId(num)});
        QCOMPARE(amountOf(lot.value(0, 0), f.decimals(num)), f.costOfSorts(num));
        QCOMPARE(lot.value(0, 1).toLongLong(), f.firmOf("buyer1"));
        QCOMPARE(lot.value(0, 2).toLongLong(), f.clientOf("buyer1"));
        // Two bids: buyer2's first one and this one.
        QCOMPARE(lot.value(0, 4).toInt(), 2);
        const qint64 end = lot.value(0, 5).toLongLong();
        QVERIFY(end >= now + 300 * 1000 && end <= f.clock.nowMs() + 300 * 1000);

        const SqlResult history = f.sql("SELECT id, firm_id, status, cost FROM bids WHERE lot_id = ? ORDER BY id",
                                        {f.lotId(num)});
        QCOMPARE(history.size(), 2);
        QCOMPARE(history.value(0, 2).toInt(), 1); // outbid
        QCOMPARE(history.value(1, 2).toInt(), 0); // leading
        QCOMPARE(history.value(1, 0).toLongLong(), lot.value(0, 3).toLongLong());
        QCOMPARE(amountOf(history.value(1, 3), f.decimals(num)), f.costOfSorts(num));
        // The leading bid keeps one bid_sorts row for each sort of the lot.
        QCOMPARE(f.sql("SELECT COUNT(*) FROM bid_sorts WHERE bid_id = ?", {history.value(1, 0)}).scalar().toInt(),
                 sorts.size());

        // A lot never corrected: its first version is the lot as offered, before the bids.
        const QString req = QStringLiteral("ID_DEMAND=%1#").arg(f.lotId(num));
        const Answer original = f.trade("buyer1", "GetOriginalDemandInfo", req);
        QVERIFY2(original.result(), qPrintable(original.errMsg()));
        const wire::ResponseRecord o = original.one();
        // The original version has its current prices equal to its start prices, and each sort's
        // price is below what the bid raised it to.
        QCOMPARE(o.value("CUR_PRICE"), o.value("START_PRICE"));
        for (const Slot &s : sorts) {
            const QString n = QString::number(s.slot);
            QCOMPARE(o.value("PRICE" + n), o.value("START_PRICE" + n));
            QVERIFY(o.doubleValue("PRICE" + n, 0) < s.cur);
        }
    }

    // The deposit a bid locks goes back to its client when the bid is outbid.
    void depositLockedUntilOutbid()
    {
        f.sql("UPDATE sessions SET need_control_deposit = 1, deposit_share_pct = 10 WHERE id = 1");
        const int num = lotIn(933);
        const qint64 c1 = f.clientOf("buyer1");
        // Returns the client's free and locked deposit amounts in session 1, read at two decimals.
        auto deposit = [&](qint64 client) {
            const SqlResult d = f.sql("SELECT free_amount, locked_amount FROM deposits WHERE session_id = 1 AND "
                                      "client_id = ?",
                                      {client});
            return qMakePair(amountOf(d.value(0, 0), 2), amountOf(d.value(0, 1), 2));
        };
        const auto before = deposit(c1);
        QVERIFY(f.bid(num, "buyer1", 0).result());
        // The lock is 10% of the lot's cost after the bid, rounded to cents.
        const double lock = wire::roundMoney(f.costOfSorts(num) * 0.10, 2);
        QCOMPARE(deposit(c1).first, wire::roundMoney(before.first - lock, 2));
        QCOMPARE(deposit(c1).second, wire::roundMoney(before.second + lock, 2));

        const Answer outbid = f.bid(num, "buyer2", 1);
        QVERIFY2(outbid.result(), qPrintable(outbid.errMsg()));
        // Once outbid, both of buyer1's amounts are back exactly as they were before its bid.
        QCOMPARE(deposit(c1), before);
        // buyer2's bid now holds a locked amount.
        QVERIFY(deposit(f.clientOf("buyer2")).second > 0);
    }

    // 32 bids at one price level at once, each on its own connection: one wins.
    void concurrentBidsOneWinner()
    {
        const int num = lotIn(840);
        const QStringList buyers{"buyer1", "buyer2", "buyer3"};
        QVector<QString> requests;
        // All 32 requests are built before any thread starts, for three buyers in turn, each at
        // the current price with the confirmation flag set. That way the flag is never a reason
        // for a refusal.
        for (int i = 0; i < 32; ++i) {
            const QString login = buyers.at(i % 3);
            // Each buyer's key is fetched up front in this thread, not inside the racing threads.
            f.key(login);
            requests << f.bidRequest(num, login, f.prices(num, 0), 0, true);
        }
        std::atomic<int> accepted{0};
        std::atomic<int> ready{0};
        QVector<Answer> answers(32);
        std::vector<std::thread> threads;
        for (int i = 0; i < 32; ++i)
            threads.emplace_back([&, i] {
                // This is a spin barrier: each thread counts itself in and yields until all 32
                // have started, so the trades go out as close together as possible.
                ++ready;
                while (ready.load() < 32)
                    std::this_thread::yield();
                answers[i] = f.trade(buyers.at(i % 3), "AddEngDemand", requests.at(i));
                if (answers[i].result())
                    ++accepted;
            });
        for (auto &t : threads)
            t.join();
        // Exactly one of the 32 bids at the same price level is accepted.
        QCOMPARE(accepted.load(), 1);
        // The refusal names the cost as people read it: thousands apart.
        const QString newCost = wire::Money::rounded(f.costOfSorts(num), f.decimals(num))->toGroupedText();
        for (const Answer &a : answers)
            if (!a.result()) {
                QCOMPARE(a.errCode(), 1);
                QVERIFY2(a.errMsg().contains(newCost), qPrintable(a.errMsg()));
            }
        QCOMPARE(f.sql("SELECT bid_count FROM lots WHERE id = ?", {f.lotId(num)}).scalar().toInt(), 1);
        // Both the counter and the bid rows show only the winner.
        QCOMPARE(f.sql("SELECT COUNT(*) FROM bids WHERE lot_id = ?", {f.lotId(num)}).scalar().toInt(), 1);
    }

    // Buyers each bidding one step above what they just read, all at once on one lot:
    // whatever the interleaving, the accepted bids climb by at least a step each, and
    // the lot's price and leader are its last accepted bid.
    void racingBidsStayAscending()
    {
        const int num = lotIn(840);
        // buyer1 appears twice, so two threads of the same firm compete as well.
        const QStringList buyers{"buyer1", "buyer2", "buyer3", "buyer1"};
        for (const QString &b : buyers)
            f.key(b);
        std::atomic<int> ready{0};
        std::atomic<int> accepted{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < buyers.size(); ++i)
            threads.emplace_back([&, i] {
                ++ready;
                while (ready.load() < buyers.size())
                    std::this_thread::yield();
                // For each of its 25 bids, a thread reads the lot's prices afresh and bids one
                // step above them, with the confirmation flag set.
                for (int n = 0; n < 25; ++n)
                    if (f.trade(buyers.at(i), "AddEngDemand",
                                f.bidRequest(num, buyers.at(i), f.prices(num, 1), 0, true))
                            .result())
                        ++accepted;
            });
        for (auto &t : threads)
            t.join();
        // More than one bid must be accepted, or the climb below would not be checked at all.
        QVERIFY(accepted.load() > 1);

        const int dec = f.decimals(num);
        const SqlResult bids = f.sql("SELECT id, cost FROM bids WHERE lot_id = ? ORDER BY id", {f.lotId(num)});
        // Every bid row is an accepted bid; no refused request left one.
        QCOMPARE(bids.rows.size(), accepted.load());
        double minStep = 0; // the smallest step of any sort: a climb below it is a fault
        for (const Slot &s : f.sorts(num))
            minStep += qMax(wire::roundMoney(s.start * f.stepPercent() / 100, dec), std::pow(10.0, -dec)) * s.quantity;
        for (int i = 1; i < bids.rows.size(); ++i) {
            const double before = amountOf(bids.rows.at(i - 1).at(1), dec);
            const double now = amountOf(bids.rows.at(i).at(1), dec);
            // One smallest unit of slack is allowed for rounding.
            QVERIFY2(now >= before + minStep - std::pow(10.0, -dec),
                     qPrintable(QStringLiteral("bid %1: %2 after %3").arg(i).arg(now).arg(before)));
        }
        const SqlResult lot = f.sql("SELECT leader_bid_id, cur_cost, bid_count FROM lots WHERE id = ?", {f.lotId(num)});
        // The lot's leader, cost and bid count must all match the last accepted bid.
        QCOMPARE(lot.value(0, 0).toLongLong(), bids.rows.constLast().at(0).toLongLong());
        QCOMPARE(lot.value(0, 1).toLongLong(), bids.rows.constLast().at(1).toLongLong());
        QCOMPARE(lot.value(0, 2).toInt(), accepted.load());
        QCOMPARE(f.costOfSorts(num), amountOf(lot.value(0, 1), dec));
    }

    // A connection the database server drops mid-session: the call that meets it answers
    // "storage unavailable" (never "not registered" or a rule's refusal), the next works.
    void lostConnectionIsNotARefusal_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("poll") << "GetPeriodState";
        QTest::newRow("bid") << "AddEngDemand";
    }
    void lostConnectionIsNotARefusal()
    {
        if (f.db().driver() != SqlDriver::PostgreSql)
            QSKIP("only a database server drops connections");
        QFETCH(QString, operation);
        const int num = lotIn(840);
        const QString text = operation == QLatin1String("AddEngDemand")
                                 ? f.bidRequest(num, "buyer1", f.prices(num, 0))
                                 : Fixture::request({});
        f.key("buyer1");
        // The worker makes one call first so its own database connection exists. It then reports
        // that connection's server pid and waits until the connection has been dropped.
        std::promise<qint64> backend;
        std::promise<void> dropped;
        Answer met, next;
        std::thread worker([&] {
            f.trade("buyer1", "GetPeriodState", Fixture::request({}));
            backend.set_value(f.db().exec(QStringLiteral("SELECT pg_backend_pid()")).scalar().toLongLong());
            dropped.get_future().wait();
            met = f.trade("buyer1", operation, text);
            next = f.trade("buyer1", operation, text);
        });
        const qint64 pid = backend.get_future().get();
        f.sql("SELECT pg_terminate_backend(?)", {pid});
        // The test waits until the server no longer lists the killed backend, so the next call
        // surely meets the dropped connection.
        QTRY_VERIFY(f.sql("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = ?", {pid}).scalar().toInt() == 0);
        dropped.set_value();
        worker.join();
        // The first call after the drop must come back as a fault with the storage text, not as an
        // answer carrying a refusal code.
        QVERIFY(met.raw.isFault);
        QCOMPARE(met.raw.fault.string, TradingService::storageUnavailableText());
        // The call after that must succeed.
        QVERIFY2(next.result(), qPrintable(next.errMsg() + next.raw.fault.string));
    }

    // The wall clock set back an hour: the exchange's time runs on at the steady clock's
    // pace and rejoins the wall clock once it has caught up.
    void clockNeverGoesBack()
    {
        // These are static so the lambdas below can reach them without captures. They serve as the
        // wall and steady clock sources.
        static qint64 wall, steady;
        wall = 1'700'000'000'000;
        steady = 0;
        Clock c;
        c.setSourcesForTest([] { return wall; }, [] { return steady; });
        QCOMPARE(c.nowMs(), wall);
        const qint64 start = wall;
        // The wall clock goes back an hour while the steady clock runs one second, so time goes on
        // by that second to start + 1000.
        wall -= 3600 * 1000;
        steady += 1000;
        QCOMPARE(c.nowMs(), start + 1000);
        // A negative advance does not set the time back either, so the steady second brings it to
        // start + 2000.
        c.advance(-5000); // the test clock set back too
        steady += 1000;
        QCOMPARE(c.nowMs(), start + 2000);
        c.advance(5000);
        // The wall clock now reads start + 9000, ahead of the time run so far, so the time rejoins
        // it.
        wall = start + 9000;
        steady += 1000;
        QCOMPARE(c.nowMs(), start + 9000);
        // A small step back of the wall clock does not eat into a test's advance.
        wall -= 300;
        steady += 100;
        QCOMPARE(c.nowMs(), start + 9100);
        // The 600-second advance adds fully on top of the next steady 100 ms.
        c.advance(600 * 1000);
        steady += 100;
        QCOMPARE(c.nowMs(), start + 9200 + 600 * 1000);
    }

    // A countdown that has run out stays out when the clock is set back: the lot takes no
    // further bid.
    void countdownEndIsFinal()
    {
        const int num = lotIn(840);
        QVERIFY(f.bid(num, "buyer1", 0).result());
        const qint64 end = f.sql("SELECT time_life_end_ms FROM lots WHERE id = ?", {f.lotId(num)}).scalar().toLongLong();
        // The clock moves to one second past the countdown's end.
        f.clock.advance(end - f.clock.nowMs() + 1000);
        const qint64 ended = f.clock.nowMs();
        // Setting the clock back an hour must not bring time back before the end.
        f.clock.advance(-3600 * 1000);
        QVERIFY(f.clock.nowMs() >= ended);
        const Answer late = f.bid(num, "buyer2", 1);
        // The clock is put forward again before the checks, which return from the test if they
        // fail.
        f.clock.advance(3600 * 1000);
        QVERIFY(!late.result());
        QCOMPARE(late.errMsg(), QStringLiteral("Время торгов по лоту истекло"));
    }

    // While the period is paused the lots' countdowns stand still.
    void pauseHoldsCountdowns()
    {
        const int num = lotIn(840);
        QVERIFY(f.bid(num, "buyer1", 0).result());
        const qint64 end = f.sql("SELECT time_life_end_ms FROM lots WHERE id = ?", {f.lotId(num)}).scalar().toLongLong();
        // 100 of the 300 countdown seconds are used, so 200 are left.
        f.clock.advance(100 * 1000);
        QVERIFY(f.setPeriod(2, 2));
        f.clock.advance(600 * 1000);
        // Making deals during the pause must succeed as a call.
        QVERIFY(f.trade("makler", "Create_Deals_For_Sched", Fixture::request({})).result());
        QVERIFY(f.setPeriod(2, 3));
        const qint64 shifted =
            f.sql("SELECT time_life_end_ms FROM lots WHERE id = ?", {f.lotId(num)}).scalar().toLongLong();
        // Shifted by the pause (the real milliseconds the calls took count as pause too;
        // the clock's wall and steady milliseconds tick out of phase by up to one).
        QVERIFY2(shifted >= end + 600 * 1000 - 1 && shifted < end + 601 * 1000, qPrintable(QString::number(shifted - end)));
        // After the pause, 200 countdown seconds are still left, so no deal is made.
        QVERIFY(f.trade("makler", "Create_Deals_For_Sched", Fixture::request({})).result());
        QCOMPARE(f.sql("SELECT COUNT(*) FROM deals").scalar().toInt(), 0);
        // 201 seconds is one past the remaining 200, so the lot's deal is made.
        f.clock.advance(201 * 1000);
        QVERIFY(f.trade("makler", "Create_Deals_For_Sched", Fixture::request({})).result());
        QCOMPARE(f.sql("SELECT COUNT(*) FROM deals").scalar().toInt(), 1);
    }

    // Counter demands queue per lot in arrival order, with their sorts and shippers.
    void counterDemandsQueueInOrder()
    {
        const int num = lotIn(840, true);
        QVERIFY(num > 0);
        // The lot's first shipper by position, with its volume.
        const SqlResult shipper = f.sql("SELECT id, volume FROM lot_shippers WHERE lot_id = ? ORDER BY position LIMIT 1",
                                        {f.lotId(num)});
        const QVector<Slot> sorts = f.sorts(num);
        // Builds a counter demand: each sort at its current price times factor, rounded to cents,
        // for its full quantity, plus the first shipper with its whole volume.
        auto counter = [&](const QString &login, double factor) {
            Items items{{"ID_DEMAND", QString::number(f.lotId(num))}, {"ID_NAPRAV", "1"},
                        {"DELIVERY_CONDITION", "FCA"}, {"USL_OPL", ""}, {"ID_FINANCE", "-1"}};
            for (const Slot &s : sorts) {
                const QString n = QString::number(s.slot);
                items << qMakePair("ID_GOOD" + n, QString::number(s.goodId))
                      << qMakePair("CUR_PRICE" + n, wire::formatDecimal(wire::roundMoney(s.cur * factor, 2)))
                      << qMakePair("LOT_VALUE" + n, wire::formatDecimal(s.quantity));
            }
            items << qMakePair(QStringLiteral("ID_FIRM_CARGO1"), shipper.value(0, 0).toString())
                  << qMakePair(QStringLiteral("CARGO_VALUE1"), shipper.value(0, 1).toString())
                  << qMakePair(QStringLiteral("ID_CLIENT"), QString::number(f.clientOf(login)));
            return f.trade(login, "AddEngAlterDemand", Fixture::request(items));
        };
        // buyer3, buyer1, buyer2 is not name order, so the ids must follow arrival.
        for (const char *login : {"buyer3", "buyer1", "buyer2"}) {
            const Answer a = counter(login, 0.9);
            QVERIFY2(a.result(), qPrintable(a.errMsg()));
        }
        const SqlResult queue = f.sql("SELECT id, firm_id FROM alter_demands WHERE lot_id = ? ORDER BY id",
                                      {f.lotId(num)});
        QCOMPARE(queue.size(), 3);
        QCOMPARE(queue.value(0, 1).toLongLong(), f.firmOf("buyer3"));
        QCOMPARE(queue.value(1, 1).toLongLong(), f.firmOf("buyer1"));
        QCOMPARE(queue.value(2, 1).toLongLong(), f.firmOf("buyer2"));
        // The first counter demand holds one row per sort of the lot.
        QCOMPARE(f.sql("SELECT COUNT(*) FROM alter_demand_sorts WHERE alter_id = ?", {queue.value(0, 0)})
                     .scalar()
                     .toInt(),
                 sorts.size());
        // The last counter demand holds the shipper's volume as it was sent.
        QCOMPARE(f.sql("SELECT volume FROM alter_demand_shippers WHERE alter_id = ?", {queue.value(2, 0)})
                     .scalar()
                     .toDouble(),
                 shipper.value(0, 1).toDouble());
        // Not a bid: the lot's price and leader stay.
        QCOMPARE(f.sql("SELECT bid_count FROM lots WHERE id = ?", {f.lotId(num)}).scalar().toInt(), 0);
        // Only in period 2.
        QVERIFY(f.setPeriod(2, 1));
        // Period 4 running: a counter demand is refused with code 5, the code a bid outside its
        // period gets in rules.
        QVERIFY(f.setPeriod(4, 3));
        QCOMPARE(counter("buyer1", 0.9).errCode(), 5);
    }

    void paymentConditionText_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("text"); // empty: refused
        // The request's fields are separated by wire::kDel.
        const QString d = QString(QChar(wire::kDel));
        QTest::newRow("all prepaid, bank days")
            << "DELIVERIES_CUR=1" + d + "PREPAYMENT_CUR=100" + d + "PREPAYMENT_TERM_CUR=5" + d
                   + "PREPAYMENT_MOMENT_CUR=1" + d + "PREPAYMENT_DAY_CUR=1" + d + "ID_APPLICATION=4" + d
            << QString::fromUtf8("Предоплата в размере 100% стоимости каждой партии товара в течение 5 банковских "
                                 "дней с даты регистрации договора на Бирже.");
        QTest::newRow("split")
            << "DELIVERIES_CUR=1" + d + "PREPAYMENT_CUR=30" + d + "PREPAYMENT_TERM_CUR=1" + d
                   + "PREPAYMENT_MOMENT_CUR=1" + d + "PREPAYMENT_DAY_CUR=1" + d + "DEFERRED_1_CUR=70" + d
                   + "DEFERRED_TERM_1_CUR=21" + d + "DEFERRED_MOMENT_CUR=3" + d + "ID_APPLICATION=4" + d
            << QString::fromUtf8("Предоплата в размере 30% стоимости каждой партии товара в течение 1 банковского "
                                 "дня с даты регистрации договора на Бирже; оплата 70% стоимости каждой партии "
                                 "товара с отсрочкой платежа в течение 21 календарного дня с даты поставки товара.");
        // There is no text for this combination, so it is refused and the response is empty.
        QTest::newRow("combination not in the table")
            << "DELIVERIES_CUR=2" + d + "PREPAYMENT_CUR=100" + d + "PREPAYMENT_MOMENT_CUR=4" + d
                   + "ID_APPLICATION=4" + d
            << QString();
    }

    void paymentConditionText()
    {
        QFETCH(QString, request);
        QFETCH(QString, text);
        const Answer a = f.trade("buyer1", "GetPaymentCondTxt", request);
        // When a text is expected, the response must equal it exactly. A refusal must leave the
        // response empty.
        QCOMPARE(a.result(), !text.isEmpty());
        QCOMPARE(a.response(), text);
    }

    // A bid the real program acknowledged is there after kill -9.
    void acknowledgedBidSurvivesKill()
    {
        // The bid is built on this test's own copy of the demo data: same seed, same lots.
        const int num = lotIn(840);
        // The request, prices and client id are read from the fixture's database before it is
        // closed.
        const QString bidText = f.bidRequest(num, "buyer1", f.prices(num, 0));
        const QString buyerClient = QString::number(f.clientOf("buyer1"));
        // The fixture stays closed while the real program runs and is reopened at the end.
        f.close();

        ExchangeProcess exchange;
        QVERIFY2(exchange.start(), qPrintable(exchange.errorText()));
        ExchangeClient client(exchange.baseUrl());
        const QString makler = client.login(QStringLiteral("makler"));
        const QString buyer = client.login(QStringLiteral("buyer1"));
        QVERIFY(!makler.isEmpty() && !buyer.isEmpty());
        // The auctioneer starts period 2 running (state 3), so the bid is taken.
        QVERIFY(client.trade(makler, QStringLiteral("SetPeriodState"), Fixture::request({{"ID_PERIOD", "2"}, {"STATE", "3"}}))
                    .ok);
        QVERIFY(client.trade(buyer, QStringLiteral("AddEngDemand"), bidText).ok);
        // The process is killed right after the bid is acknowledged, before its database is read.
        exchange.kill();

        QString error;
        auto pool = DatabasePool::open(exchange.dbUrl(), &error);
        QVERIFY2(pool, qPrintable(error));
        Database &db = *pool->forThisThread();
        // The lot's leading bid is found by joining on leader_bid_id.
        const SqlResult lot = db.exec(QStringLiteral("SELECT l.bid_count, b.client_id FROM lots l JOIN bids b "
                                                     "ON b.id = l.leader_bid_id WHERE l.session_id = 1 AND l.num_lot = ?"),
                                      {num});
        // The one acknowledged bid leads the lot, and it belongs to buyer1's client.
        QCOMPARE(lot.value(0, 0).toInt(), 1);
        QCOMPARE(lot.value(0, 1).toString(), buyerClient);
        QVERIFY2(f.open(&error), qPrintable(error)); // for cleanup()
    }
};

// A main without a GUI application, since nothing here needs widgets.
QTEST_GUILESS_MAIN(TestBidding)
#include "tst_bidding.moc"
