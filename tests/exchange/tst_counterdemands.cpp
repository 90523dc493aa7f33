// Counter demands as their queue and card show them, to whom, in which order, and what
// a period-3 correction that meets one does.
#include "BiddingFixture.h"

#include <atomic>
#include <thread>

using namespace bidtest;

// Runs the exchange's trade calls through a shared Fixture to check counter demands on seller1's
// lots. It covers who sees them in the GetBuyDemands queue and on the GetCrossDemandInfo card, and
// the queue's order and paging when AddEngAlterDemand calls arrive concurrently. It also covers
// how a period-3 EditEngCombinedDemand correction that matches a counter demand turns it into the
// lot's leading bid and then into a deal. The fixture is prepared once in initTestCase. Each test
// then reopens it with period 2 in state 3 and closes it in cleanup. State is read back both from
// trade answers and by direct SQL on the fixture's database, and the two are compared.
class TestCounterDemands : public QObject
{
    Q_OBJECT

    Fixture f;

    // A lot of seller1 in the national currency, untraded and without counter demands.
    int freshLot()
    {
        // ORDER BY num_lot LIMIT 1 picks the lowest-numbered matching lot. Once a counter demand
        // is placed on it, the NOT EXISTS clause excludes it, so a later call moves on to another
        // lot.
        return f.sql("SELECT l.num_lot FROM lots l WHERE l.session_id = 1 AND l.currency_code = 933 "
                     "AND l.seller_firm_id = ? AND l.leader_bid_id IS NULL AND l.status = 0 AND l.may_correct = 1 "
                     "AND NOT EXISTS (SELECT 1 FROM alter_demands a WHERE a.lot_id = l.id) ORDER BY l.num_lot LIMIT 1",
                     {f.firmOf("seller1")})
            .scalar()
            .toInt();
    }

    Answer queue(const QString &login, int num, int first = 1, int count = 40)
    {
        // Asks for the lot by its id, not its number. CUR_DEMAND is the 1-based position of the
        // first record and COUNT_DEMANDS the page size, as the paging loop in
        // queueOrderUnderConcurrentAdditions uses them. The default of 40 exceeds the 12 demands
        // that test places, so one call returns the whole queue.
        return f.trade(login, "GetBuyDemands",
                       Fixture::request({{"ID_DEMAND", QString::number(f.lotId(num))},
                                         {"CUR_DEMAND", QString::number(first)},
                                         {"UPDATE", "1"},
                                         {"COUNT_DEMANDS", QString::number(count)}}));
    }

    static QVector<qint64> ids(const Answer &a)
    {
        // Keeps the answer's record order, so callers can compare queue order directly; an answer
        // without records gives an empty vector.
        QVector<qint64> all;
        for (const wire::ResponseRecord &r : a.records())
            all << r.value("ID_DEMAND").toLongLong();
        return all;
    }

    QVector<qint64> countersOf(int num, const QString &login)
    {
        QVector<qint64> all;
        // Reads alter_demands directly by the login's firm, not by trader, ordered by id.
        // constFirst() on the result is therefore the firm's earliest counter demand on the lot.
        for (const QVariantList &r : f.sql("SELECT id FROM alter_demands WHERE lot_id = ? AND firm_id = ? ORDER BY id",
                                           {f.lotId(num), f.firmOf(login)})
                                         .rows)
            all << r.value(0).toLongLong();
        return all;
    }

    // The lot's own delivery and payment terms, as a counter demand or a correction
    // sends them.
    Items lotTerms(int num)
    {
        // Reads the lot's own card as its seller, so a counter demand built from these terms
        // repeats the lot's terms exactly.
        const wire::ResponseRecord card =
            f.trade("seller1", "GetDemandInfo", Fixture::request({{"ID_DEMAND", QString::number(f.lotId(num))}}))
                .one();
        return termsOf(card);
    }
    static Items termsOf(const wire::ResponseRecord &card)
    {
        // The five base terms are copied even when empty. The delivery dates are copied only when
        // present. Each payment field is copied only when it reads above zero, and the default of
        // -1 drops a missing one.
        Items items{{"DELIVERY_CONDITION", card.value("DELIVERY_CONDITION")},
                    {"STAT_TERM", card.value("STAT_TERM")},
                    {"DELIVERY_METHOD", card.value("DELIVERY_METHOD")},
                    {"PCC", card.value("PCC")},
                    {"USL_OPL", card.value("USL_OPL")}};
        for (const char *k : {"DELIVERY_DATE_BEGIN", "DELIVERY_DATE_END"})
            if (!card.value(QLatin1String(k)).isEmpty())
                items << qMakePair(QString::fromLatin1(k), card.value(QLatin1String(k)));
        for (const char *k : {"DELIVERIES_CUR", "PREPAYMENT_CUR", "PREPAYMENT_TERM_CUR", "PREPAYMENT_MOMENT_CUR",
                              "PREPAYMENT_DAY_CUR", "DEFERRED_1_CUR", "DEFERRED_TERM_1_CUR", "DEFERRED_MOMENT_CUR",
                              "DEFERRED_DAY_CUR"})
            if (card.intValue(QLatin1String(k), -1) > 0)
                items << qMakePair(QString::fromLatin1(k), card.value(QLatin1String(k)));
        return items;
    }

    // The period-3 panel's correction of the lot to what a counter demand's card shows.
    QString correctionTo(int num, const wire::ResponseRecord &card, const Items &extra = {})
    {
        // The counter demand's LOT_VALUE and CUR_PRICE become the lot's new quantity and price,
        // and each slot's numbered quantity and price come from the card's fields for the same
        // slot. extra is merged over the result: the dearer correction passes an empty PRICE and a
        // first-slot price one unit above the buyer's.
        Items items{{"ID_PERIOD", "3"},
                    {"ID_DEMAND", QString::number(f.lotId(num))},
                    {"LOT_VALUE", card.value("LOT_VALUE")},
                    {"PRICE", card.value("CUR_PRICE")},
                    {"ID_NAPRAV", "2"}};
        items += termsOf(card);
        for (const Slot &s : f.sorts(num))
            items << qMakePair("LOT_VALUE" + QString::number(s.slot), card.value("LOT_VALUE" + QString::number(s.slot)))
                  << qMakePair("PRICE" + QString::number(s.slot), card.value("PRICE" + QString::number(s.slot)));
        items << qMakePair(QStringLiteral("ID_CLIENT"), QString::number(f.clientOf("seller1")));
        return Fixture::request(Fixture::merged(items, extra));
    }

    bool toPeriod(int type)
    {
        // Sets the previous period type to state 1 before setting the requested one to state 3.
        // For example, toPeriod(3) sets period 2 to 1 and then period 3 to 3. If the first call
        // fails, && skips the second and the result is false.
        return f.setPeriod(type - 1, 1) && f.setPeriod(type, 3);
    }

private slots:
    void initTestCase()
    {
        QString error;
        // Fails at once when no database folder is configured, before prepare tries to build
        // anything in it.
        QVERIFY(!f.dbs.folder().isEmpty());
        QVERIFY2(f.prepare(&error), qPrintable(error));
    }
    void init()
    {
        QString error;
        QVERIFY2(f.open(&error), qPrintable(error));
        // Every test starts in period 2 with state 3, where the buyers place their counter
        // demands.
        QVERIFY(f.setPeriod(2, 3));
    }
    void cleanup() { f.close(); }

    // Who sees which of two buyers' counter demands on seller1's lot, in the queue and
    // as a card; whoever may not see one is told it does not exist.
    void visibility_data()
    {
        // Each row gives a login and whether that login should see buyer1's and buyer2's counter
        // demand on the same lot.
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("seesBuyer1");
        QTest::addColumn<bool>("seesBuyer2");
        QTest::newRow("the lot's seller") << "seller1" << true << true;
        QTest::newRow("own buyer") << "buyer1" << true << false;
        QTest::newRow("other buyer") << "buyer2" << false << true;
        QTest::newRow("buyer without one") << "buyer3" << false << false;
        QTest::newRow("other seller") << "seller2" << false << false;
        QTest::newRow("auctioneer") << "makler" << true << true;
        QTest::newRow("regulator") << "regulator" << true << true;
        QTest::newRow("observer") << "observer" << false << false;
    }
    void visibility()
    {
        QFETCH(QString, login);
        QFETCH(bool, seesBuyer1);
        QFETCH(bool, seesBuyer2);
        const int num = freshLot();
        QVERIFY(num > 0);
        // buyer1's counter demand is placed before buyer2's, so the expected list below puts
        // buyer1's id first, matching the queue's arrival order.
        QVERIFY(f.counter(num, "buyer1").result());
        QVERIFY(f.counter(num, "buyer2").result());
        const qint64 one = countersOf(num, "buyer1").constFirst();
        const qint64 two = countersOf(num, "buyer2").constFirst();

        QVector<qint64> expected;
        if (seesBuyer1)
            expected << one;
        if (seesBuyer2)
            expected << two;
        const Answer q = queue(login, num);
        // A login that sees neither demand gets a failed call with code 6, not an empty list.
        if (expected.isEmpty()) {
            QVERIFY(!q.result());
            QCOMPARE(q.errCode(), 6);
        } else {
            QVERIFY2(q.result(), qPrintable(q.errMsg()));
            QCOMPARE(ids(q), expected);
            // allCount must equal the number of visible demands, so hidden ones do not show up in
            // the total either.
            QCOMPARE(q.allCount(), expected.size());
            // ALTER_SELF must be 1 exactly on records belonging to the caller's own firm. The
            // default of -1 makes a missing field fail both possible comparisons.
            for (const wire::ResponseRecord &r : q.records())
                QCOMPARE(r.intValue("ALTER_SELF", -1),
                         countersOf(num, login).contains(r.value("ID_DEMAND").toLongLong()) ? 1 : 0);
        }
        // Each demand's card is requested directly by id. A visible one must name this lot in
        // ID_LOT, and a hidden one fails with the same code 6 the queue uses.
        for (const auto &c : {qMakePair(one, seesBuyer1), qMakePair(two, seesBuyer2)}) {
            const Answer card =
                f.trade(login, "GetCrossDemandInfo", Fixture::request({{"ID_DEMAND", QString::number(c.first)}}));
            QCOMPARE(card.result(), c.second);
            if (!c.second)
                QCOMPARE(card.errCode(), 6);
            else
                QCOMPARE(card.one().intValue("ID_LOT", 0), f.lotId(num));
        }
    }

    // Buyers adding counter demands at once: the queue lists every accepted one once, in
    // arrival order (times never go back), each buyer's own view keeps that order, and
    // pages put together give the whole queue.
    void queueOrderUnderConcurrentAdditions()
    {
        const int num = freshLot();
        const QStringList buyers{"buyer1", "buyer2", "buyer3"};
        // Keys and request texts are prepared on this thread before any worker starts, so each
        // worker only sends a ready request.
        QVector<QString> requests;
        for (const QString &b : buyers) {
            f.key(b);
            requests << f.counterRequest(num, b);
        }
        const int perBuyer = 4;
        // ready acts as a start barrier: each of the 12 threads increments it and spins until all
        // have arrived, so the AddEngAlterDemand calls overlap.
        std::atomic<int> ready{0}, accepted{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < buyers.size() * perBuyer; ++t)
            threads.emplace_back([&, t] {
                ++ready;
                while (ready.load() < buyers.size() * perBuyer)
                    std::this_thread::yield();
                // t % 3 assigns threads 0, 3, 6 and 9 to buyer1 and so on, giving 4 threads per
                // buyer. Each of them sends the same request text.
                const int b = t % buyers.size();
                if (f.trade(buyers.at(b), "AddEngAlterDemand", requests.at(b)).result())
                    ++accepted;
            });
        for (auto &t : threads)
            t.join();
        // All 12 sends must be accepted, so identical requests from one buyer each make a separate
        // counter demand.
        QCOMPARE(accepted.load(), buyers.size() * perBuyer);

        const Answer all = queue("seller1", num);
        QVERIFY2(all.result(), qPrintable(all.errMsg()));
        const QVector<qint64> order = ids(all);
        QCOMPARE(order.size(), accepted.load());
        // Ascending ids with no equal neighbours means every accepted demand appears once, in id
        // order.
        QVERIFY(std::is_sorted(order.begin(), order.end()));
        QCOMPARE(std::adjacent_find(order.begin(), order.end()), order.end());
        // Each TIME_DEMAND is parsed in its dd.MM.yyyy form and re-rendered as ISO text, so string
        // comparison follows time. last starts empty, so the first record always passes.
        QString last;
        for (const wire::ResponseRecord &r : all.records()) {
            const QDateTime at =
                QDateTime::fromString(r.value("TIME_DEMAND"), QStringLiteral("dd.MM.yyyy hh:mm:ss"));
            QVERIFY(at.isValid());
            const QString sortable = at.toString(Qt::ISODate);
            QVERIFY(sortable >= last);
            last = sortable;
        }
        // Each buyer's own queue must equal the full order filtered to that buyer's firm's ids, so
        // the filtering keeps arrival order.
        for (const QString &b : buyers) {
            QVector<qint64> expected;
            for (qint64 id : order)
                if (countersOf(num, b).contains(id))
                    expected << id;
            QCOMPARE(ids(queue(b, num)), expected);
        }
        QVector<qint64> paged;
        // Pages of 5 start at 1, 6 and 11, so the 12 ids come back as pages of 5, 5 and 2. Every
        // page must report the full count of 12, and together the pages must rebuild the whole
        // order.
        for (int first = 1; first <= order.size(); first += 5) {
            const Answer page = queue("makler", num, first, 5);
            QVERIFY(page.result());
            QCOMPARE(page.allCount(), order.size());
            paged += ids(page);
        }
        QCOMPARE(paged, order);
        // Asking from one past the last position fails with code 6, the same code as an unseen
        // demand.
        QCOMPARE(queue("makler", num, order.size() + 1, 5).errCode(), 6);
    }

    // buyer1 asks in period 2 for less of the lot at a lower price on the lot's terms;
    // in period 3 the seller reads his terms and corrects the lot to them: the counter
    // demand becomes the lot's leading bid, buyer2 never saw it, and period 4 ends in
    // buyer1's deal at his prices.
    void correctionMeetingACounterDemand()
    {
        const int num = freshLot();
        const QVector<Slot> sorts = f.sorts(num);
        const int dec = f.decimals(num);
        QStringList prices, quantities;
        for (const Slot &s : sorts) {
            // Each slot asks 90% of its current price, rounded to the lot's decimals, and one unit
            // less quantity when above 1. For example, 10 units at 200.00 become 9 at 180.00,
            // while a quantity of 1 stays 1.
            prices << wire::formatDecimal(wire::roundMoney(s.cur * 0.9, dec));
            quantities << wire::formatDecimal(s.quantity > 1 ? s.quantity - 1 : s.quantity);
        }
        const Answer placed = f.trade("buyer1", "AddEngAlterDemand",
                                      f.counterRequest(num, "buyer1", prices, quantities, lotTerms(num)));
        QVERIFY2(placed.result(), qPrintable(placed.errMsg()));
        // buyer2's counter demand gives the lot a second waiting demand, so later checks can show
        // that the met one leaves the queue while the other stays.
        QVERIFY(f.counter(num, "buyer2").result());
        const qint64 counterId = countersOf(num, "buyer1").constFirst();
        // Checked while still in period 2: buyer2's queue does not include buyer1's demand.
        QVERIFY(!ids(queue("buyer2", num)).contains(counterId));

        QVERIFY(toPeriod(3));
        const Answer q = queue("seller1", num);
        QVERIFY2(q.result(), qPrintable(q.errMsg()));
        // buyer1's demand was placed first, so it heads the seller's queue in period 3.
        QCOMPARE(ids(q).constFirst(), counterId);
        const wire::ResponseRecord card =
            f.trade("seller1", "GetCrossDemandInfo", Fixture::request({{"ID_DEMAND", QString::number(counterId)}}))
                .one();
        for (int i = 0; i < sorts.size(); ++i) {
            const QString n = QString::number(sorts.at(i).slot);
            // The expected price is re-rendered through Decimal at the lot's decimals, so
            // formatting differences do not fail the comparison. Quantities are compared as
            // numbers.
            QCOMPARE(card.value("PRICE" + n), wire::Decimal::fromDouble(prices.at(i).toDouble())->toText(dec));
            QCOMPARE(card.doubleValue("LOT_VALUE" + n, -1), quantities.at(i).toDouble());
        }

        // A correction short of the buyer's price leaves his demand waiting.
        const QString first = QString::number(sorts.first().slot);
        // Raising the first slot's price by 1 and clearing the overall PRICE is still accepted as
        // a correction, but the checks below find the demand at status 0 and the lot without a
        // leading bid.
        const Answer dearer =
            f.trade("seller1", "EditEngCombinedDemand",
                    correctionTo(num, card,
                                 {{"PRICE" + first, wire::formatDecimal(card.doubleValue("PRICE" + first, 0) + 1)},
                                  {"PRICE", QString()}}));
        QVERIFY2(dearer.result(), qPrintable(dearer.errMsg()));
        QCOMPARE(f.sql("SELECT status FROM alter_demands WHERE id = ?", {counterId}).scalar().toInt(), 0);
        QVERIFY(f.sql("SELECT leader_bid_id FROM lots WHERE id = ?", {f.lotId(num)}).scalar().isNull());

        // With the card's exact figures the correction meets the demand, and the answer's message
        // must contain the checked word.
        const Answer met = f.trade("seller1", "EditEngCombinedDemand", correctionTo(num, card));
        QVERIFY2(met.result(), qPrintable(met.errMsg()));
        QVERIFY2(met.errMsg().contains(QStringLiteral("встречной")), qPrintable(met.errMsg()));
        // After the demand is met, the leader must be buyer1's firm and no countdown end time may
        // be set.
        const SqlResult lot = f.sql("SELECT leader_firm_id, time_life_end_ms, leader_bid_id FROM lots WHERE id = ?",
                                    {f.lotId(num)});
        QCOMPARE(lot.value(0, 0).toLongLong(), f.firmOf("buyer1"));
        QVERIFY(lot.value(0, 1).isNull());
        // The demand's status becomes 1, and met_bid_id is the bid that is now the lot's leader.
        QCOMPARE(f.sql("SELECT status, met_bid_id FROM alter_demands WHERE id = ?", {counterId}).rows.constFirst(),
                 (QVariantList{1, lot.value(0, 2)}));
        // The bid is buyer1's, placed by his trader, with his client.
        QCOMPARE(f.sql("SELECT b.firm_id, b.client_id, t.login FROM bids b JOIN traders t ON t.id = b.trader_id "
                       "WHERE b.id = ?",
                       {lot.value(0, 2)})
                     .rows.constFirst(),
                 (QVariantList{f.firmOf("buyer1"), f.clientOf("buyer1"), QStringLiteral("buyer1")}));
        // Met, it leaves the queue; buyer2's stays waiting.
        QVERIFY(!ids(queue("seller1", num)).contains(counterId));
        // buyer2 still sees exactly one demand, his own waiting one.
        QCOMPARE(ids(queue("buyer2", num)).size(), 1);
        // The lot now has a bid: no further correction.
        QCOMPARE(f.trade("seller1", "EditEngCombinedDemand", correctionTo(num, card)).errCode(), 1);

        // In period 4 the auctioneer's FixedDeals must leave exactly one live deal on the lot. It
        // goes to buyer1, and its stored cost, read through amountOf at the lot's decimals, equals
        // the counter demand's CUR_PRICE.
        QVERIFY(toPeriod(4));
        QVERIFY(f.trade("makler", "FixedDeals", Fixture::request({})).result());
        const SqlResult deal =
            f.sql("SELECT buyer_firm_id, cost FROM deals WHERE lot_id = ? AND status = 0", {f.lotId(num)});
        QCOMPARE(deal.size(), 1);
        QCOMPARE(deal.value(0, 0).toLongLong(), f.firmOf("buyer1"));
        QCOMPARE(amountOf(deal.value(0, 1), dec), card.doubleValue("CUR_PRICE", -1));
    }
};

QTEST_GUILESS_MAIN(TestCounterDemands)
#include "tst_counterdemands.moc"
