// The deals page on the exchange: who sees which deal (list, card, document data), the
// sums a deal reports, cancelling a deal in both modes, lots that cannot be settled,
// and the exchange's own deal scheduler with its lease.
#include "BiddingFixture.h"

#include "engine/DealScheduler.h"
#include "engine/Deals.h"

using namespace bidtest;

// Reads deals back from the exchange: which logins get the per-deal reading calls, the GetDeals
// list and GetDealsEdIzm. It also checks how deal sums are rounded, how stored figures and page
// totals agree, and amounts shown in another currency. Further tests cancel a deal in either
// START_CUR_SIGN mode, skip a lot whose leading bid has no lines, and run two DealScheduler
// instances under a lease. Deals are made by dealOn, which bids twice, advances the fixture clock
// past the countdown and runs a scheduler once. Each test reopens the fixture in init with period
// 2 in state 3 and closes it in cleanup.
class TestDealsRead : public QObject
{
    Q_OBJECT

    Fixture f;

    // An open lot of seller1 nobody has bid on yet.
    int freshLot()
    {
        // Picks the lowest-numbered open lot without a leader. Once dealOn has sold a lot it no
        // longer matches, so successive calls move on to new lots.
        return f.sql("SELECT l.num_lot FROM lots l WHERE l.session_id = 1 AND l.seller_firm_id = ? AND l.status = 0 "
                     "AND l.leader_bid_id IS NULL ORDER BY l.num_lot",
                     {f.firmOf("seller1")})
            .scalar()
            .toInt();
    }

    // buyer1 bids, buyer2 outbids; the countdown runs out and the exchange makes the deal.
    qint64 dealOn(int num)
    {
        // buyer1 bids and buyer2 outbids, so buyer2 wins. After 301 seconds one scheduler run
        // named test makes the deal, and the id of the lot's live deal is returned.
        if (!f.bid(num, "buyer1", 0).result() || !f.bid(num, "buyer2", 1).result())
            qFatal("bids on lot %d refused", num);
        f.clock.advance(301 * 1000);
        DealScheduler(f.clock, "test").runOnce(f.db());
        return f.sql("SELECT id FROM deals WHERE lot_id = ? AND status = 0", {f.lotId(num)}).scalar().toLongLong();
    }

    QString dealRequest(qint64 id) { return Fixture::request({{"ID_DEAL", QString::number(id)}}); }

    QString list(const QString &login, Items extra = {})
    {
        // SELF_DEAL 0 goes first, ahead of any extra items. The raw response text is returned so
        // callers can search it as text.
        extra.prepend({"SELF_DEAL", "0"});
        return f.trade(login, "GetDeals", Fixture::request(extra)).response();
    }

    int liveDeals(int num)
    {
        // Counts only deals at status 0; cancel sets a deal to status 1, so cancelled deals drop
        // out.
        return f.sql("SELECT COUNT(*) FROM deals WHERE lot_id = ? AND status = 0", {f.lotId(num)}).scalar().toInt();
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

    void visibility_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("sees");
        // buyer2 wins in dealOn, so buyer1 is the losing buyer.
        QTest::newRow("buyer of the deal") << "buyer2" << true;
        QTest::newRow("losing buyer") << "buyer1" << false;
        QTest::newRow("seller of the lot") << "seller1" << true;
        QTest::newRow("other seller") << "seller2" << false;
        QTest::newRow("auctioneer") << "makler" << true;
        QTest::newRow("broker") << "broker" << true;
        QTest::newRow("regulator") << "regulator" << true;
        QTest::newRow("observer") << "observer" << true;
    }
    // Whoever may not see a deal is told exactly what a deal that does not exist gets.
    void visibility()
    {
        QFETCH(QString, login);
        QFETCH(bool, sees);
        const int num = freshLot();
        const qint64 id = dealOn(num);
        QVERIFY(id > 0);
        const QString idText = QString::number(id);
        // Each reading call is paired with the auctioneer asking for id + 1000, a deal that does
        // not exist. A login that may not see the deal must get the same message and code as that
        // call, and its response text must not contain the deal id.
        for (const char *op : {"GetGoodByDeal", "GetFirmsParamsByDeal", "GetTradersParamsByDeal",
                               "GetCargoParamsByDeal", "GetDealParamsByID"}) {
            const Answer a = f.trade(login, op, dealRequest(id));
            const Answer none = f.trade("makler", op, dealRequest(id + 1000));
            QVERIFY(!none.result());
            QVERIFY2(a.result() == sees, op);
            if (!sees) {
                QCOMPARE(a.errMsg(), none.errMsg());
                QCOMPARE(a.errCode(), none.errCode());
                QVERIFY(!a.response().contains(idText));
            }
        }
        // The deal is listed only for those who see it. Anyone else gets code 6 instead of an
        // empty page.
        const Answer page = f.trade(login, "GetDeals", Fixture::request({{"SELF_DEAL", "0"}}));
        bool listed = false;
        for (const wire::ResponseRecord &r : page.records())
            listed = listed || r.value("ID_DEAL") == idText;
        QCOMPARE(listed, sees);
        if (!sees)
            QCOMPARE(page.errCode(), 6);
        // SELF_DEAL reads 1 for the deal's buyer and seller and 0 for other viewers; the first
        // record is the only deal made here.
        const bool party = login == "buyer2" || login == "seller1";
        const bool staff = login == "makler" || login == "broker" || login == "regulator";
        if (sees)
            QCOMPARE(page.records().first().value("SELF_DEAL"), QString(party ? "1" : "0"));
        // Counterparties' names are for the staff's card only; an observer follows every
        // deal but learns neither firm nor trader of it.
        const Answer card = f.trade(login, "GetGoodByDeal", dealRequest(id));
        // NAME_BUYER is expected filled for makler, broker and regulator and empty for every other
        // login in the table.
        QCOMPARE(card.one().value("NAME_BUYER").isEmpty(), !staff);
        // A viewer who is neither party nor staff, the observer in this table, gets no firm
        // records and an empty FIO on every trader record.
        if (sees && !staff && !party) {
            QVERIFY(f.trade(login, "GetFirmsParamsByDeal", dealRequest(id)).records().isEmpty());
            for (const wire::ResponseRecord &r : f.trade(login, "GetTradersParamsByDeal", dealRequest(id)).records())
                QVERIFY(r.value("FIO").isEmpty());
        }
        // GetDealsEdIzm gives one record to those who see the deal and none to the others.
        QCOMPARE(f.trade(login, "GetDealsEdIzm", Fixture::request({{"SELF_DEAL", "0"}})).records().size(),
                 sees ? 1 : 0);
    }

    // A deal's sums: each line rounded, VAT per line, the VAT the difference.
    void dealSums_data()
    {
        // Each line is written as price*quantity. The price is parsed as money at the row's
        // decimals and the quantity as a double.
        QTest::addColumn<QString>("rate");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QStringList>("lines"); // price*quantity
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("vatSum");
        QTest::addColumn<QString>("sum");
        // 2317.50 + 99.993333 → 99.99; with VAT 2781.00 + 119.988 → 119.99
        QTest::newRow("two lines") << "20" << 2 << QStringList{"185.40*12.5", "33.33*3.0001"} << "2417.49" << "483.50"
                                   << "2900.99";
        // 10.01 × 0.5 = 5.005 rounds up to 5.01. A rate that is not a number gives no VAT.
        QTest::newRow("half of a unit up") << QString::fromUtf8("без НДС") << 2 << QStringList{"10.01*0.5"} << "5.01"
                                           << "0.00" << "5.01";
        // Each 1.005 rounds up before the sum: 2.02, not round(2.01).
        QTest::newRow("lines rounded before the sum") << "0" << 2 << QStringList{"0.67*1.5", "0.67*1.5"} << "2.02"
                                                      << "0.00" << "2.02";
        // 0.055 → 0.06 per line; on the total it would be 0.165 → 0.17.
        QTest::newRow("VAT per line") << "10" << 2 << QStringList{"0.05*1", "0.05*1", "0.05*1"} << "0.15" << "0.03"
                                      << "0.18";
        // 1235 × 7.25 = 8953.75 rounds to 8954. Times 1.2 that is 10744.8, which rounds to 10745,
        // and the VAT is the difference, 1791.
        QTest::newRow("whole units") << "20" << 0 << QStringList{"1235*7.25"} << "8954" << "1791" << "10745";
        // 70798.65 × 762.371 rounds at 4 decimals to 53974837.5992. Times 1.18 that rounds to
        // 63690308.3671, and the difference is 9715470.7679.
        QTest::newRow("large at 4") << "18" << 4 << QStringList{"70798.65*762.371"} << "53974837.5992"
                                    << "9715470.7679" << "63690308.3671";
    }
    void dealSums()
    {
        QFETCH(QString, rate);
        QFETCH(int, decimals);
        QFETCH(QStringList, lines);
        QVector<DealLine> in;
        for (const QString &l : lines) {
            // A price that fails to parse at the row's decimals fails the test before sums is
            // called.
            const auto price = wire::Money::parse(l.section(QLatin1Char('*'), 0, 0), decimals);
            QVERIFY(price);
            in.append({*price, l.section(QLatin1Char('*'), 1).toDouble()});
        }
        const auto sums = Deals::sums(rate, in, decimals);
        QVERIFY(sums);
        // QTEST compares each text against the data column of the same name.
        QTEST(sums->cost.toText(), "cost");
        QTEST(sums->vatSum.toText(), "vatSum");
        QTEST(sums->sum.toText(), "sum");
    }

    // The list, the card and the document show the deal's stored figures, and the
    // page totals add them up in the chosen currency and unit.
    void sumsAddUp()
    {
        // Two deals on two lots; the second freshLot call skips the lot that dealOn has just sold.
        const int a = freshLot();
        const qint64 first = dealOn(a);
        const int b = freshLot();
        const qint64 second = dealOn(b);
        QVERIFY(first > 0 && second > 0);
        const int currency = f.sql("SELECT currency_code FROM deals WHERE id = ?", {first}).scalar().toInt();
        const int unit = f.sql("SELECT unit_code FROM lots WHERE id = ?", {f.lotId(a)}).scalar().toInt();
        std::optional<wire::Money> total;
        double volume = 0;
        for (qint64 id : {first, second}) {
            const SqlResult d = f.sql("SELECT c.decimals, d.vat_rate, d.currency_code, l.unit_code, d.lot_value, "
                                      "d.cost, d.vat_sum, d.sum_deal "
                                      "FROM deals d JOIN currencies c ON c.code = d.currency_code "
                                      "JOIN lots l ON l.id = d.lot_id WHERE d.id = ?",
                                      {id});
            const int dec = d.value(0, 0).toInt();
            bool numeric = false;
            // numeric records whether the deal's vat_rate text is a number. The document's SUM_ACT
            // shows the VAT in that case and - otherwise.
            d.value(0, 1).toString().toDouble(&numeric);
            const wire::Money cost = exchange::moneyOf(d.value(0, 5), dec);
            const wire::Money vat = exchange::moneyOf(d.value(0, 6), dec);
            const wire::Money sum = exchange::moneyOf(d.value(0, 7), dec);
            QVERIFY(cost.isPositive());
            // The stored cost plus the stored VAT must equal the stored sum exactly.
            QCOMPARE(cost.plus(vat), std::optional<wire::Money>(sum));
            const wire::ResponseRecord doc = f.trade("makler", "GetDealParamsByID", dealRequest(id)).one();
            QCOMPARE(doc.value("SUM_DEAL"), sum.toText());
            QCOMPARE(doc.value("SUM_ACT"), numeric ? vat.toText() : QStringLiteral("-"));
            const wire::ResponseRecord card = f.trade("makler", "GetGoodByDeal", dealRequest(id)).one();
            QCOMPARE(card.value("PRICE"), cost.toText());
            QCOMPARE(card.value("SUM_DEAL"), sum.toText());
            // Only deals in the first deal's currency count toward the total, and only those in
            // its lot unit toward the volume, matching the CODE_VAL_OUT and CODE_ED_IZM filters
            // below.
            if (d.value(0, 2).toInt() == currency)
                total = total ? total->plus(sum) : sum;
            if (d.value(0, 3).toInt() == unit)
                volume += d.value(0, 4).toDouble();
        }
        QVERIFY(total);
        // One deal per page from position 1: allCount is 2 and findCount is 1, and the records are
        // that deal followed by a totals record.
        const Answer page = f.trade("makler", "GetDeals",
                                    Fixture::request({{"SELF_DEAL", "0"}, {"ORDER", "NUM_DEAL"},
                                                      {"CODE_VAL_OUT", QString::number(currency)},
                                                      {"CODE_ED_IZM", QString::number(unit)}, {"CUR_DEAL", "1"},
                                                      {"COUNT_DEALS", "1"}}));
        QVERIFY(page.result());
        QCOMPARE(page.allCount(), 2);
        QCOMPARE(page.findCount(), 1);
        QCOMPARE(page.records().size(), 2); // one deal and the totals
        QCOMPARE(page.records().first().value("ID_DEAL"), QString::number(first));
        QCOMPARE(page.records().last().value("SUM_DEALS"), total->toText());
        QCOMPARE(page.records().last().value("VOL_DEALS").toDouble(), volume);
        // The second page, and a filter on the lot number.
        const Answer next = f.trade("makler", "GetDeals",
                                    Fixture::request({{"ORDER", "NUM_DEAL"}, {"CUR_DEAL", "2"}, {"COUNT_DEALS", "1"}}));
        QCOMPARE(next.records().first().value("ID_DEAL"), QString::number(second));
        const Answer byLot = f.trade("makler", "GetDeals", Fixture::request({{"NUM_LOT", QString::number(b)}}));
        QCOMPARE(byLot.allCount(), 1);
        // A lot number that is not numeric is refused with code 7.
        QCOMPARE(f.trade("makler", "GetDeals", Fixture::request({{"NUM_LOT", "x1"}})).errCode(), 7);
    }

    // CODE_VAL_OUT_DEAL: the list and the card give the deal's amounts in that currency
    // by the session's course, and say so in VALUTA; without a course they stay as stored.
    void amountsInTheDisplayCurrency()
    {
        const qint64 id = dealOn(freshLot());
        QVERIFY(id > 0);
        const int own = f.sql("SELECT currency_code FROM deals WHERE id = ?", {id}).scalar().toInt();
        // Takes session 1's courses from the deal's currency with a nonzero count_in, and uses the
        // lowest val_out as the display currency.
        const SqlResult k = f.sql("SELECT k.val_out, k.count_in, k.count_out, c.name_eng, c.decimals "
                                  "FROM cross_courses k JOIN currencies c ON c.code = k.val_out "
                                  "WHERE k.session_id = 1 AND k.val_in = ? AND k.count_in <> 0 ORDER BY k.val_out",
                                  {own});
        QVERIFY2(!k.isEmpty(), "the demo session has a course from the deal's currency");
        const int to = k.value(0, 0).toInt();
        // Finds a currency with no course from the deal's currency; the checks on it below run
        // only when one is found.
        const int noCourse = f.sql("SELECT code FROM currencies WHERE code <> ? AND code NOT IN "
                                   "(SELECT val_out FROM cross_courses WHERE session_id = 1 AND val_in = ?) "
                                   "ORDER BY code",
                                   {own, own})
                                 .scalar()
                                 .toInt();
        const SqlResult d = f.sql("SELECT d.sum_deal, c.decimals, c.name_eng FROM deals d "
                                  "JOIN currencies c ON c.code = d.currency_code WHERE d.id = ?",
                                  {id});
        const wire::Money stored = exchange::moneyOf(d.value(0, 0), d.value(0, 1).toInt());
        // The expected converted sum comes from convertMoney with the course's count_in and
        // count_out and the target currency's decimals.
        const wire::Money converted =
            wire::convertMoney(stored, *wire::Decimal::fromDouble(k.value(0, 1).toDouble()),
                               *wire::Decimal::fromDouble(k.value(0, 2).toDouble()), k.value(0, 4).toInt())
                .value();

        // Finds the deal in the list by its lot number. CODE_VAL_OUT_DEAL is sent only when
        // display is positive, so row(0) shows the stored amount.
        const auto row = [&](int display) {
            Items items{{"NUM_LOT", f.sql("SELECT l.num_lot FROM deals d JOIN lots l ON l.id = d.lot_id WHERE d.id = ?",
                                           {id}).scalar().toString()}};
            if (display > 0)
                items.append({"CODE_VAL_OUT_DEAL", QString::number(display)});
            return f.trade("makler", "GetDeals", Fixture::request(items)).records().first();
        };
        QCOMPARE(row(0).value("SUM_DEAL"), stored.toText());
        QCOMPARE(row(to).value("SUM_DEAL"), converted.toText());
        QCOMPARE(row(to).value("VALUTA"), k.value(0, 3).toString());
        if (noCourse > 0) {
            QCOMPARE(row(noCourse).value("SUM_DEAL"), stored.toText());
            // Without a course the amount stays as stored, and VALUTA names the deal's own
            // currency.
            QCOMPARE(row(noCourse).value("VALUTA"), d.value(0, 2).toString());
        }
        const wire::ResponseRecord card =
            f.trade("makler", "GetGoodByDeal",
                    Fixture::request({{"CODE_VAL_OUT_DEAL", QString::number(to)}, {"ID_DEAL", QString::number(id)}}))
                .one();
        QCOMPARE(card.value("SUM_DEAL"), converted.toText());
        QCOMPARE(card.value("VALUTA"), k.value(0, 3).toString());
    }

    void cancel_data()
    {
        // By the row names, sign 1 returns the lot to its start prices and sign 2 keeps the prices
        // the deal reached.
        QTest::addColumn<int>("sign");
        QTest::newRow("start price") << 1;
        QTest::newRow("price reached") << 2;
    }
    // The deal stays on record as cancelled; the lot trades again without a leader and
    // a second round makes exactly one new deal in force.
    void cancel()
    {
        QFETCH(int, sign);
        const int num = freshLot();
        const QVector<Slot> before = f.sorts(num);
        const qint64 id = dealOn(num);
        QVERIFY(id > 0);
        const qint64 bidId = f.sql("SELECT bid_id FROM deals WHERE id = ?", {id}).scalar().toLongLong();
        const QVector<Slot> reached = f.sorts(num);
        const QString req = Fixture::request({{"ID_DEAL", QString::number(id)}, {"START_CUR_SIGN", QString::number(sign)}});

        // The winning buyer and the regulator are refused with code 3, and an unknown sign of 7
        // fails too. The deal stays live through all three.
        QCOMPARE(f.trade("buyer2", "DelDeal", req).errCode(), 3);
        QCOMPARE(f.trade("regulator", "DelDeal", req).errCode(), 3);
        QVERIFY(!f.trade("makler", "DelDeal", Fixture::request({{"ID_DEAL", QString::number(id)},
                                                                 {"START_CUR_SIGN", "7"}}))
                     .result());
        QCOMPARE(liveDeals(num), 1);

        const Answer del = f.trade("makler", "DelDeal", req);
        QVERIFY2(del.result(), qPrintable(del.errMsg()));
        // The deal is kept at status 1, with the cancelling trader's id and a cancel time.
        const SqlResult d = f.sql("SELECT status, cancelled_by, cancelled_ms FROM deals WHERE id = ?", {id});
        QCOMPARE(d.value(0, 0).toInt(), 1);
        QCOMPARE(d.value(0, 1).toLongLong(), f.traderId("makler"));
        QVERIFY(!d.value(0, 2).isNull());
        const SqlResult lot = f.sql("SELECT status, leader_bid_id, time_life_end_ms, cur_cost, start_cost "
                                    "FROM lots WHERE id = ?",
                                    {f.lotId(num)});
        // The lot goes back to status 0 with no leader and no countdown end. The winning bid gets
        // status 2, and its locked deposit drops to 0.
        QCOMPARE(lot.value(0, 0).toInt(), 0);
        QVERIFY(lot.value(0, 1).isNull());
        QVERIFY(lot.value(0, 2).isNull());
        QCOMPARE(f.sql("SELECT status, deposit_locked FROM bids WHERE id = ?", {bidId}).value(0, 0).toInt(), 2);
        QCOMPARE(f.sql("SELECT deposit_locked FROM bids WHERE id = ?", {bidId}).scalar().toLongLong(), 0);
        const QVector<Slot> now = f.sorts(num);
        // Each slot's current price must equal its start price before the deal when sign is 1, or
        // the price reached at the deal otherwise. With sign 1 the lot's cur_cost also returns to
        // start_cost.
        for (int i = 0; i < now.size(); ++i)
            QCOMPARE(now.at(i).cur, sign == 1 ? before.at(i).start : reached.at(i).cur);
        if (sign == 1)
            QCOMPARE(lot.value(0, 3).toLongLong(), lot.value(0, 4).toLongLong());
        // Gone from every reading, and not cancelled twice.
        QVERIFY(!f.trade("makler", "GetGoodByDeal", dealRequest(id)).result());
        QVERIFY(!list("makler").contains("ID_DEAL=" + QString::number(id)));
        // A second cancel of the same deal gets code 6, like a deal that does not exist.
        QCOMPARE(f.trade("makler", "DelDeal", req).errCode(), 6);

        // Trading resumes from the restored price; fixing deals again makes one deal.
        QVERIFY(f.bid(num, "buyer3", 0).result());
        QVERIFY(f.trade("makler", "FixedDeals", Fixture::request({})).result());
        QVERIFY(f.trade("makler", "FixedDeals", Fixture::request({})).result());
        QCOMPARE(liveDeals(num), 1);
        QCOMPARE(f.sql("SELECT COUNT(*) FROM deals WHERE lot_id = ?", {f.lotId(num)}).scalar().toInt(), 2);
        QCOMPARE(f.sql("SELECT buyer_firm_id FROM deals WHERE lot_id = ? AND status = 0", {f.lotId(num)})
                     .scalar()
                     .toLongLong(),
                 f.firmOf("buyer3"));
    }

    // A lot whose leading bid lost its lines cannot be settled: the others still get
    // their deals and the run reports both.
    void unsettleableLotIsSkipped()
    {
        QVector<int> nums;
        for (int i = 0; i < 3; ++i) {
            nums << freshLot();
            QVERIFY(f.bid(nums.last(), "buyer1", 0).result());
        }
        // Removes the lines of the second lot's leading bid, so only that lot lacks the data a
        // deal needs.
        f.sql("DELETE FROM bid_sorts WHERE bid_id = (SELECT leader_bid_id FROM lots WHERE id = ?)",
              {f.lotId(nums.at(1))});
        f.clock.advance(301 * 1000);
        // The run does not fail as a whole: it makes the other 2 deals and lists only the broken
        // lot among skippedLots. That lot stays at status 0.
        const DealRun run = Deals::createDeals(f.db(), 1, f.clock.nowMs(), false);
        QVERIFY(!run.failed);
        QCOMPARE(run.made, 2);
        QCOMPARE(run.skippedLots, QVector<qint64>{f.lotId(nums.at(1))});
        QCOMPARE(liveDeals(nums.at(0)), 1);
        QCOMPARE(liveDeals(nums.at(1)), 0);
        QCOMPARE(liveDeals(nums.at(2)), 1);
        QCOMPARE(f.sql("SELECT status FROM lots WHERE id = ?", {f.lotId(nums.at(1))}).scalar().toInt(), 0);
        const Answer fixed = f.trade("makler", "FixedDeals", Fixture::request({}));
        QVERIFY(fixed.result());
        // A later FixedDeals still succeeds, and its message contains 1.
        QVERIFY(fixed.errMsg().contains(u'1'));
    }

    // Nobody logged in: the exchange makes each due deal once, only while the period
    // runs, and of two instances only the lease holder works.
    void schedulerMakesDueDealsUnderALease()
    {
        for (int i = 0; i < 2; ++i)
            QVERIFY(f.bid(freshLot(), "buyer1", 0).result());
        // Both instances use a lease of 10000 clock milliseconds; the test later moves the clock
        // by 10001 to let it run out.
        DealScheduler a(f.clock, "instance-a", 10000), b(f.clock, "instance-b", 10000);
        DealScheduler::Report r = a.runOnce(f.db());
        // The first run takes the lease even though it makes nothing.
        QVERIFY(r.leased);
        QCOMPARE(r.made, 0); // countdowns still run
        f.clock.advance(301 * 1000);
        QVERIFY(f.setPeriod(2, 2)); // paused: countdowns held
        // With period 2 in state 2 the due countdowns are held, so no deal is made even though the
        // clock is past them.
        QCOMPARE(a.runOnce(f.db()).made, 0);
        QVERIFY(f.setPeriod(2, 3));
        QVERIFY(!b.runOnce(f.db()).leased); // a's lease is renewed by each run
        r = a.runOnce(f.db());
        QVERIFY(r.leased);
        // Back in state 3, a makes both due deals, and its next run makes none again.
        QCOMPARE(r.made, 2);
        QCOMPARE(a.runOnce(f.db()).made, 0);
        QCOMPARE(f.sql("SELECT COUNT(*) FROM deals").scalar().toInt(), 2);
        // The auctioneer's call finds nothing left.
        QCOMPARE(f.trade("makler", "Create_Deals_For_Sched", Fixture::request({})).errMsg(),
                 QString::fromUtf8("Сделок к созданию нет"));
        // a stops; b takes over once the lease has run out.
        QVERIFY(!b.runOnce(f.db()).leased);
        // a has not run for longer than the lease, so b takes the lease and a is refused from then
        // on.
        f.clock.advance(10001);
        QVERIFY(b.runOnce(f.db()).leased);
        QVERIFY(!a.runOnce(f.db()).leased);
    }
};

QTEST_GUILESS_MAIN(TestDealsRead)
#include "tst_dealsread.moc"
