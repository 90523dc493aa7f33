// Changes to demands after they were placed: a seller's correction of his own lot, the
// auctioneer's removal of a lot's last bid, a buyer's withdrawal of his counter demand.
// Every refusal leaves the database as it was.
#include "BiddingFixture.h"

#include "engine/TradeLimits.h"

#include <atomic>
#include <thread>

using namespace bidtest;

class TestCorrections : public QObject
{
    Q_OBJECT

    Fixture f;

    // A lot of seller1 in the national currency with two or more sorts.
    int ownCombinedLot()
    {
        // Picks the seller1 lot with the lowest num_lot in session 1 and currency 933 that has at
        // least two rows in lot_sorts, counted by the sub-select, so every correction test can
        // change one sort and still leave another. Callers check that the number is above 0.
        return f.sql("SELECT l.num_lot FROM lots l WHERE l.session_id = 1 AND l.currency_code = 933 AND "
                     "l.seller_firm_id = ? AND (SELECT COUNT(*) FROM lot_sorts s WHERE s.lot_id = l.id) >= 2 "
                     "ORDER BY l.num_lot LIMIT 1",
                     {f.firmOf("seller1")})
            .scalar()
            .toInt();
    }

    // Everything a correction or a removal may touch.
    QVector<QVariantList> state(int num)
    {
        // The snapshot is a flat list of rows from several tables, compared with == before and
        // after a refused request. The deposits part covers every client of session 1, not only
        // the lot's bidders, so a stray lock or release anywhere also shows up.
        const qint64 id = f.lotId(num);
        QVector<QVariantList> all = f.sql("SELECT * FROM lots WHERE id = ?", {id}).rows;
        all += f.sql("SELECT * FROM lot_sorts WHERE lot_id = ? ORDER BY slot", {id}).rows;
        all += f.sql("SELECT * FROM lot_corrections WHERE lot_id = ? ORDER BY id", {id}).rows;
        // Only the bid columns that a removal changes are read, so the check stays on status,
        // deposit lock and removal time.
        all += f.sql("SELECT id, status, deposit_locked, removed_ms FROM bids WHERE lot_id = ? ORDER BY id", {id}).rows;
        all += f.sql("SELECT client_id, free_amount, locked_amount FROM deposits WHERE session_id = 1 ORDER BY client_id")
                   .rows;
        all += f.sql("SELECT id, status FROM alter_demands WHERE lot_id = ? ORDER BY id", {id}).rows;
        all += f.sql("SELECT id, volume, excluded_ms FROM lot_shippers WHERE lot_id = ? ORDER BY id", {id}).rows;
        return all;
    }

    // The correction panel's request for the lot as its card shows it; `extra` items
    // replace the panel's own of that name or are added.
    QString correction(int num, const QString &login, const Items &extra = {})
    {
        // The card is always read as seller1, even when seller2 sends the correction, so both
        // sellers send the same request body and only the sender differs.
        const wire::ResponseRecord info =
            f.trade(login == "seller1" || login == "seller2" ? "seller1" : login, "GetDemandInfo",
                    Fixture::request({{"ID_DEMAND", QString::number(f.lotId(num))}}))
                .one();
        // PRICE is filled from the card's CUR_PRICE, so an unchanged request repeats the lot's
        // current price and volume exactly, which the "nothing changed" row relies on.
        Items items{{"ID_PERIOD", "1"},
                    {"ID_DEMAND", QString::number(f.lotId(num))},
                    {"LOT_VALUE", info.value("LOT_VALUE")},
                    {"PRICE", info.value("CUR_PRICE")},
                    {"ID_NAPRAV", "2"},
                    {"DELIVERY_CONDITION", info.value("DELIVERY_CONDITION")},
                    {"STAT_TERM", info.value("STAT_TERM")},
                    {"DELIVERY_METHOD", info.value("DELIVERY_METHOD")}};
        // Delivery dates are sent only when the card has a start date, and then both bounds are
        // sent together.
        if (!info.value("DELIVERY_DATE_BEGIN").isEmpty())
            items << qMakePair(QStringLiteral("DELIVERY_DATE_BEGIN"), info.value("DELIVERY_DATE_BEGIN"))
                  << qMakePair(QStringLiteral("DELIVERY_DATE_END"), info.value("DELIVERY_DATE_END"));
        // Only payment fields whose integer value is above 0 go into the request; a missing field
        // reads as -1 and a zero share is left out, which keeps the request as the card shows it.
        for (const char *k : {"DELIVERIES_CUR", "PREPAYMENT_CUR", "PREPAYMENT_TERM_CUR", "PREPAYMENT_MOMENT_CUR",
                              "PREPAYMENT_DAY_CUR", "DEFERRED_1_CUR", "DEFERRED_TERM_1_CUR", "DEFERRED_MOMENT_CUR",
                              "DEFERRED_DAY_CUR"})
            if (info.intValue(QLatin1String(k), -1) > 0)
                items << qMakePair(QString::fromLatin1(k), info.value(QLatin1String(k)));
        items << qMakePair(QStringLiteral("USL_OPL"), info.value("USL_OPL"))
              << qMakePair(QStringLiteral("ADD_INFORMATION"), info.value("ADD_INFORMATION"))
              << qMakePair(QStringLiteral("PCC"), info.value("PCC"));
        // Sort slots 0 to 5 are scanned, and only slots with a nonzero ID_GOOD send their
        // LOT_VALUEn and PRICEn, so empty slots never appear in the request.
        for (int i = 0; i < 6; ++i) {
            if (info.intValue("ID_GOOD" + QString::number(i), 0) == 0)
                continue;
            items << qMakePair("LOT_VALUE" + QString::number(i), info.value("LOT_VALUE" + QString::number(i)))
                  << qMakePair("PRICE" + QString::number(i), info.value("PRICE" + QString::number(i)));
        }
        // The client is always seller1's client. The "client" row overrides it with seller2's
        // client through `extra`.
        items << qMakePair(QStringLiteral("ID_CLIENT"), QString::number(f.clientOf("seller1")));
        // Fixture::merged lets `extra` replace items of the same name. For example, key("PRICE",
        // 1) in `extra` overrides the PRICE1 taken from the card.
        return Fixture::request(Fixture::merged(items, extra));
    }

    // The first entry of f.sorts(num). With ownCombinedLot there are at least two entries.
    Slot firstSort(int num) { return f.sorts(num).constFirst(); }
    // Joins a field name and a slot number, e.g. key("PRICE", 2) gives "PRICE2", the form the card
    // and request use per sort.
    QString key(const char *name, int slot) { return QLatin1String(name) + QString::number(slot); }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY(!f.dbs.folder().isEmpty());
        // prepare runs once for the whole class, while open and close run around each test
        // function.
        QVERIFY2(f.prepare(&error), qPrintable(error));
    }
    void init()
    {
        QString error;
        QVERIFY2(f.open(&error), qPrintable(error));
        // Each test starts with period 1 set to state 3, the state in which the plain correction
        // rows are accepted. The tests that trade move on from there.
        QVERIFY(f.setPeriod(1, 3));
    }
    void cleanup() { f.close(); }

    // Who, when and what → accepted (0) or the refusal's ErrCode; a refusal changes nothing.
    void correctionRules_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("errCode");

        QTest::newRow("seller raises a price") << "seller1" << "" << "price+1" << 0;
        QTest::newRow("seller offers less") << "seller1" << "" << "volume-1" << 0;
        QTest::newRow("seller changes the information") << "seller1" << "" << "info" << 0;
        QTest::newRow("period 3, lot not sold") << "seller1" << "period3" << "price+1" << 0;
        // An empty change sends the card back unchanged, and the expected refusal is code 1.
        QTest::newRow("nothing changed") << "seller1" << "" << "" << 1;
        QTest::newRow("trader of another seller firm") << "seller2" << "" << "price+1" << 3;
        QTest::newRow("buyer") << "buyer1" << "" << "price+1" << 3;
        QTest::newRow("observer") << "observer" << "" << "price+1" << 3;
        QTest::newRow("auctioneer") << "makler" << "" << "price+1" << 3;
        QTest::newRow("period 2") << "seller1" << "period2" << "price+1" << 5;
        QTest::newRow("paused period") << "seller1" << "pause" << "price+1" << 5;
        QTest::newRow("lot with a bid in period 3") << "seller1" << "bid3" << "price+1" << 1;
        QTest::newRow("more than the lot offers") << "seller1" << "" << "volume+1" << 7;
        QTest::newRow("price 0 with a volume") << "seller1" << "" << "price0" << 7;
        QTest::newRow("price finer than the currency") << "seller1" << "" << "price+0.001" << 7;
        QTest::newRow("price beyond the currency's units") << "seller1" << "" << "price1e300" << 7;
        QTest::newRow("price not a number") << "seller1" << "" << "priceNaN" << 7;
        QTest::newRow("negative volume") << "seller1" << "" << "volume-1e6" << 7;
        QTest::newRow("total volume not the sorts' sum") << "seller1" << "" << "total" << 7;
        QTest::newRow("text too long") << "seller1" << "" << "longInfo" << 7;
        QTest::newRow("client of another firm") << "seller1" << "" << "client" << 7;
        QTest::newRow("payment shares not 100 %") << "seller1" << "" << "shares" << 7;
        QTest::newRow("sale condition not 0 or 1") << "seller1" << "" << "pcc" << 7;
        QTest::newRow("terms fixed: price") << "seller1" << "fixed" << "price+1" << 1;
        QTest::newRow("terms fixed: volume") << "seller1" << "fixed" << "volume-1" << 0;
        QTest::newRow("terms fixed: payment") << "seller1" << "fixed" << "uslOpl" << 1;
    }

    void correctionRules()
    {
        QFETCH(QString, login);
        QFETCH(QString, setup);
        QFETCH(QString, change);
        QFETCH(int, errCode);
        const int num = ownCombinedLot();
        QVERIFY(num > 0);
        // Setting period 1 to state 1 and period 2 to state 3 puts the session in period 2. That
        // is where the bid3 bid is placed. For every setup except period2, the session then moves
        // on to period 3 the same way.
        if (setup == "period2" || setup == "period3" || setup == "bid3") {
            QVERIFY(f.setPeriod(1, 1));
            QVERIFY(f.setPeriod(2, 3));
            if (setup == "bid3")
                QVERIFY(f.bid(num, "buyer1", 0).result());
            if (setup != "period2") {
                QVERIFY(f.setPeriod(2, 1));
                QVERIFY(f.setPeriod(3, 3));
            }
        }
        // State 2 for period 1 is the pause that the "paused period" row expects to be refused
        // with code 5.
        if (setup == "pause")
            QVERIFY(f.setPeriod(1, 2));
        // The lot's may_correct flag is written directly. The fixed rows then expect price and
        // payment changes to be refused with code 1, while a lower volume is still accepted.
        if (setup == "fixed")
            f.sql("UPDATE lots SET may_correct = 0 WHERE id = ?", {f.lotId(num)});

        const Slot s = firstSort(num);
        const int n = s.slot;
        const int dec = f.decimals(num);
        const double total = f.sql("SELECT lot_value FROM lots WHERE id = ?", {f.lotId(num)}).scalar().toDouble();
        Items extra;
        if (change == "price+1")
            extra << qMakePair(key("PRICE", n), wire::formatDecimal(wire::roundMoney(s.cur + 1, dec)));
        if (change == "price0")
            extra << qMakePair(key("PRICE", n), QStringLiteral("0"));
        // The price is not rounded here, so with two decimals the value carries a third digit that
        // the currency cannot hold, and the expected refusal is code 7.
        if (change == "price+0.001")
            extra << qMakePair(key("PRICE", n), wire::formatDecimal(s.cur + 0.001));
        if (change == "price1e300")
            extra << qMakePair(key("PRICE", n), QStringLiteral("1e300"));
        if (change == "priceNaN")
            extra << qMakePair(key("PRICE", n), QStringLiteral("nan"));
        // The delta is read after "volume", e.g. "volume-1" gives -1 and "volume-1e6" gives
        // -1000000. The sort and the total change together, so the total stays the sorts' sum and
        // only the volume rule is tested.
        if (change.startsWith("volume")) {
            const double delta = change.mid(6).toDouble();
            extra << qMakePair(key("LOT_VALUE", n), wire::formatDecimal(s.quantity + delta))
                  << qMakePair(QStringLiteral("LOT_VALUE"), wire::formatDecimal(total + delta));
        }
        // Only the total changes here, so it no longer equals the sum of the sorts.
        if (change == "total")
            extra << qMakePair(QStringLiteral("LOT_VALUE"), wire::formatDecimal(total + 1));
        if (change == "info")
            extra << qMakePair(QStringLiteral("ADD_INFORMATION"), QStringLiteral("Отгрузка со склада продавца"));
        // The text is one character longer than limits::kStoredText allows.
        if (change == "longInfo")
            extra << qMakePair(QStringLiteral("ADD_INFORMATION"), QString(limits::kStoredText + 1, u'я'));
        if (change == "uslOpl")
            extra << qMakePair(QStringLiteral("USL_OPL"), QStringLiteral("Оплата по факту поставки"));
        // Two shares of 60 add up to 120, not 100.
        if (change == "shares")
            extra << qMakePair(QStringLiteral("PREPAYMENT_CUR"), QStringLiteral("60"))
                  << qMakePair(QStringLiteral("DEFERRED_1_CUR"), QStringLiteral("60"));
        if (change == "pcc")
            extra << qMakePair(QStringLiteral("PCC"), QStringLiteral("7"));
        if (change == "client")
            extra << qMakePair(QStringLiteral("ID_CLIENT"), QString::number(f.clientOf("seller2")));

        const auto before = state(num);
        const Answer a = f.trade(login, "EditEngCombinedDemand", correction(num, login, extra));
        QCOMPARE(a.result(), errCode == 0);
        if (errCode != 0) {
            QCOMPARE(a.errCode(), errCode);
            QVERIFY(!a.errMsg().isEmpty());
            QCOMPARE(state(num), before);
            return;
        }
        // The accepted answer's message names the lot number. Exactly one correction row is
        // written, and the lot is flagged as corrected.
        QVERIFY2(a.errMsg().contains(QString::number(num)), qPrintable(a.errMsg()));
        QCOMPARE(f.sql("SELECT corrected FROM lots WHERE id = ?", {f.lotId(num)}).scalar().toInt(), 1);
        QCOMPARE(f.sql("SELECT COUNT(*) FROM lot_corrections WHERE lot_id = ?", {f.lotId(num)}).scalar().toInt(), 1);
    }

    // What an accepted correction leaves: the lot's prices, quantities, costs and terms
    // as the buyers' card and list show them, and its first version kept through
    // further corrections.
    void correctionBecomesTheLot()
    {
        const int num = ownCombinedLot();
        const int dec = f.decimals(num);
        const QVector<Slot> sorts = f.sorts(num);
        const Slot &s = sorts.first();
        const double total = f.sql("SELECT lot_value FROM lots WHERE id = ?", {f.lotId(num)}).scalar().toDouble();
        // The first sort's price is raised by 10 % and rounded to the currency's decimals. Its
        // quantity drops by 2, and the total drops by the same 2 so that it still equals the sum
        // of the sorts.
        const double newPrice = wire::roundMoney(s.cur * 1.1, dec);
        const double newQuantity = s.quantity - 2;
        const Answer a = f.trade("seller1", "EditEngCombinedDemand",
                                 correction(num, "seller1",
                                            {{key("PRICE", s.slot), wire::formatDecimal(newPrice)},
                                             {key("LOT_VALUE", s.slot), wire::formatDecimal(newQuantity)},
                                             {"LOT_VALUE", wire::formatDecimal(total - 2)},
                                             {"ADD_INFORMATION", "Исправлено"}}));
        QVERIFY2(a.result(), qPrintable(a.errMsg()));

        const wire::ResponseRecord card =
            f.trade("buyer1", "GetDemandInfo", Fixture::request({{"ID_DEMAND", QString::number(f.lotId(num))}})).one();
        QCOMPARE(card.intValue("PR_CORRECT", 0), 1);
        QCOMPARE(card.doubleValue(key("PRICE", s.slot), 0), newPrice);
        // START_PRICE equals the corrected price, which means a correction resets the base that
        // bidding starts from.
        QCOMPARE(card.doubleValue(key("START_PRICE", s.slot), 0), newPrice);
        QCOMPARE(card.doubleValue(key("LOT_VALUE", s.slot), 0), newQuantity);
        QCOMPARE(card.value("ADD_INFORMATION"), QStringLiteral("Исправлено"));
        // The lot's CUR_PRICE is expected to equal the sum of the sort costs computed by the
        // fixture after the change.
        QCOMPARE(card.doubleValue("CUR_PRICE", 0), f.costOfSorts(num));
        QCOMPARE(card.doubleValue("LOT_VALUE", 0), total - 2);
        // The step is the step percentage of the new price, rounded to the currency's decimals. It
        // is never less than one unit of the last decimal, so with two decimals a step that rounds
        // to 0 becomes 0.01.
        const double step = qMax(wire::roundMoney(newPrice * f.stepPercent() / 100, dec), std::pow(10.0, -dec));
        QCOMPARE(card.doubleValue(key("PRICE_STEP", s.slot), 0), step);

        // The buyers' list marks it; the seller's own list shows it.
        const Answer list = f.trade("buyer1", "GetCorrectedDemands", Fixture::request({}));
        // The raw response is searched for the text "NUM_LOT=<num>", not parsed into records.
        QVERIFY(list.response().contains(QStringLiteral("NUM_LOT=%1").arg(num)));
        const Answer own = f.trade("seller1", "GetSaleDemands",
                                   Fixture::request({{"SELF_DEMAND", "1"}, {"UPDATE", "1"}, {"CUR_DEMAND", "1"},
                                                     {"COUNT_DEMANDS", "60"}}));
        QVERIFY2(own.result(), qPrintable(own.errMsg()));
        bool seen = false;
        for (const wire::ResponseRecord &r : own.records()) {
            // Every record in the seller's own list must carry SELF_DEMAND=1, not only the
            // corrected lot's record.
            QCOMPARE(r.intValue("SELF_DEMAND", 0), 1);
            if (r.intValue("NUM_LOT", 0) == num) {
                seen = true;
                QCOMPARE(r.intValue("PR_CORRECT", 0), 1);
            }
        }
        QVERIFY(seen);

        // A second correction keeps the first version.
        QVERIFY(f.trade("seller1", "EditEngCombinedDemand",
                        correction(num, "seller1", {{"ADD_INFORMATION", "Ещё раз"}}))
                    .result());
        const SqlResult versions =
            f.sql("SELECT before_text, after_text FROM lot_corrections WHERE lot_id = ? ORDER BY id", {f.lotId(num)});
        // Two corrections give two rows in lot_corrections, oldest first.
        QCOMPARE(versions.size(), 2);
        const QString first = versions.value(0, 0).toString();
        // The first row's before_text holds the lot as placed: the original price with `dec`
        // decimals and the original quantity. So each row keeps the version before that
        // correction.
        QVERIFY(first.contains(QStringLiteral("PRICE%1=%2").arg(s.slot).arg(QString::number(s.cur, 'f', dec))));
        QVERIFY(first.contains(QStringLiteral("LOT_VALUE%1=%2").arg(s.slot).arg(wire::formatDecimal(s.quantity))));
        QVERIFY(versions.value(1, 1).toString().contains(QStringLiteral("ADD_INFORMATION=Ещё раз")));
    }

    // Shippers named in a correction are the ones the lot offers from then on, at the
    // volumes named; the others are excluded, not erased, and may be offered again.
    void correctionChoosesTheShippers()
    {
        // Picks seller1's first lot in session 1 that has at least two shippers.
        const int num = f.sql("SELECT l.num_lot FROM lots l WHERE l.session_id = 1 AND l.seller_firm_id = ? AND "
                              "(SELECT COUNT(*) FROM lot_shippers s WHERE s.lot_id = l.id) >= 2 ORDER BY l.num_lot "
                              "LIMIT 1",
                              {f.firmOf("seller1")})
                            .scalar()
                            .toInt();
        QVERIFY(num > 0);
        // Shippers are ordered by position. The first one is kept and the second is left out of
        // the first correction.
        const SqlResult all = f.sql("SELECT id FROM lot_shippers WHERE lot_id = ? ORDER BY position", {f.lotId(num)});
        const QString kept = all.value(0, 0).toString();
        const QString dropped = all.value(1, 0).toString();
        const auto card = [&] {
            return f.trade("buyer1", "GetDemandInfo", Fixture::request({{"ID_DEMAND", QString::number(f.lotId(num))}}))
                .one();
        };
        const auto correct = [&](const Items &shippers) {
            return f.trade("seller1", "EditEngCombinedDemand", correction(num, "seller1", shippers));
        };

        // Naming only the first shipper, at 12.5, excludes the second. The card then has no
        // ID_FIRM_CARGO2.
        const Answer first = correct({{"ID_FIRM_CARGO1", kept}, {"CARGO_VALUE1", "12.5"}});
        QVERIFY2(first.result(), qPrintable(first.errMsg()));
        wire::ResponseRecord c = card();
        QCOMPARE(c.value("ID_FIRM_CARGO1"), kept);
        QCOMPARE(c.doubleValue("CARGO_VALUE1", 0), 12.5);
        QVERIFY(c.value("ID_FIRM_CARGO2").isEmpty());

        const QVector<QVariantList> before = state(num);
        // The refusals in turn: the same shipper and volume as now, an unknown shipper id, a zero
        // volume, and the same shipper named twice. None of them may change the snapshot.
        QVERIFY(!correct({{"ID_FIRM_CARGO1", kept}, {"CARGO_VALUE1", "12.5"}}).result()); // nothing changed
        QVERIFY(!correct({{"ID_FIRM_CARGO1", "999999"}, {"CARGO_VALUE1", "1"}}).result());
        QVERIFY(!correct({{"ID_FIRM_CARGO1", kept}, {"CARGO_VALUE1", "0"}}).result());
        QVERIFY(!correct({{"ID_FIRM_CARGO1", kept}, {"CARGO_VALUE1", "1"}, {"ID_FIRM_CARGO2", kept},
                          {"CARGO_VALUE2", "2"}})
                     .result());
        QCOMPARE(state(num), before);

        // Naming the excluded shipper again brings it back at the new volume. This is why excluded
        // shippers are kept rather than erased.
        QVERIFY(correct({{"ID_FIRM_CARGO1", kept}, {"CARGO_VALUE1", "12.5"}, {"ID_FIRM_CARGO2", dropped},
                         {"CARGO_VALUE2", "3"}})
                    .result());
        c = card();
        QCOMPARE(c.value("ID_FIRM_CARGO2"), dropped);
        QCOMPARE(c.doubleValue("CARGO_VALUE2", 0), 3.0);
    }

    // The auctioneer's removal walks the lot back: the previous leader, its prices and
    // deposit, a fresh countdown; the removed bid stays in the history as removed.
    void removingTheLastBidRestoresTheLot()
    {
        QVERIFY(f.setPeriod(1, 1));
        QVERIFY(f.setPeriod(2, 3));
        // Deposit control is switched on with a 10 % share, so each leading bid locks part of the
        // bidder's deposit and a removal must move it back.
        f.sql("UPDATE sessions SET need_control_deposit = 1, deposit_share_pct = 10 WHERE id = 1");
        const int num = f.sql("SELECT l.num_lot FROM lots l WHERE l.session_id = 1 AND l.currency_code = 933 AND "
                              "(SELECT COUNT(*) FROM lot_sorts s WHERE s.lot_id = l.id) >= 2 ORDER BY l.num_lot LIMIT 1")
                            .scalar()
                            .toInt();
        const qint64 lot = f.lotId(num);
        const auto start = state(num);
        auto lotRow = [&] {
            return f.sql("SELECT cur_cost, leader_firm_id, leader_client_id, leader_bid_id, bid_count FROM lots "
                         "WHERE id = ?",
                         {lot})
                .rows;
        };
        auto prices = [&] { return f.sql("SELECT slot, cur_price FROM lot_sorts WHERE lot_id = ? ORDER BY slot", {lot}).rows; };
        auto deposit = [&](const char *login) {
            return f.sql("SELECT free_amount, locked_amount FROM deposits WHERE session_id = 1 AND client_id = ?",
                         {f.clientOf(login)})
                .rows;
        };
        const auto depositBefore1 = deposit("buyer1");
        const auto depositBefore2 = deposit("buyer2");
        // buyer1 bids first with argument 0 and buyer2 bids second with argument 1. The lot row,
        // prices and buyer1's deposit are recorded between the two bids to check the restore
        // later.
        QVERIFY(f.bid(num, "buyer1", 0).result());
        const auto afterFirst = lotRow();
        const auto pricesFirst = prices();
        const auto depositFirst1 = deposit("buyer1");
        QVERIFY(f.bid(num, "buyer2", 1).result());
        // Once buyer2 outbids him, buyer1's deposit is back to its value before any bid.
        QVERIFY(deposit("buyer1") == depositBefore1);

        // A buyer may not remove the last bid, and the expected refusal is code 3.
        QCOMPARE(f.trade("buyer1", "DelEngLastBuyDemandById", Fixture::request({{"ID_DEMAND", QString::number(lot)}}))
                     .errCode(),
                 3);
        // The clock moves 100 s forward, so the new end time can be told apart from the one set by
        // the bid.
        f.clock.advance(100 * 1000);
        const qint64 removedAt = f.clock.nowMs();
        const Answer a = f.trade("makler", "DelEngLastBuyDemandById", Fixture::request({{"ID_DEMAND", QString::number(lot)}}));
        QVERIFY2(a.result(), qPrintable(a.errMsg()));
        // bid_count counts the bids that stand.
        QCOMPARE(lotRow(), afterFirst);
        QCOMPARE(prices(), pricesFirst);
        // buyer1's share is locked again as it was after his bid, and buyer2's share is released
        // back to its value before he bid.
        QCOMPARE(deposit("buyer1"), depositFirst1);
        QCOMPARE(deposit("buyer2"), depositBefore2);
        const qint64 end = f.sql("SELECT time_life_end_ms FROM lots WHERE id = ?", {lot}).scalar().toLongLong();
        // The end time is 300 s after the removal, within the span of the call, and not kept from
        // the bid.
        QVERIFY(end >= removedAt + 300 * 1000 && end <= f.clock.nowMs() + 300 * 1000);
        const SqlResult history =
            f.sql("SELECT status, removed_by, deposit_locked FROM bids WHERE lot_id = ? ORDER BY id", {lot});
        QCOMPARE(history.size(), 2);
        // Status 0 marks the standing bid and status 2 the removed one. The removed bid records
        // the auctioneer's trader id in removed_by, and its deposit_locked is 0.
        QCOMPARE(history.value(0, 0).toInt(), 0);
        QCOMPARE(history.value(1, 0).toInt(), 2);
        QCOMPARE(history.value(1, 1).toLongLong(), f.traderId("makler"));
        QCOMPARE(history.value(1, 2).toLongLong(), 0);
        // The buyers' card shows the restored leader.
        const wire::ResponseRecord card =
            f.trade("buyer1", "GetDemandInfo", Fixture::request({{"ID_DEMAND", QString::number(lot)}})).one();
        // buyer1 reads BUY_SELF=1 because he leads again.
        QCOMPARE(card.intValue("BUY_SELF", 0), 1);

        // The last one: the lot is back at its start, as before any bid.
        QVERIFY(f.trade("makler", "DelEngLastBuyDemandById", Fixture::request({{"ID_DEMAND", QString::number(lot)}}))
                    .result());
        const auto last = state(num);
        const SqlResult cleared =
            f.sql("SELECT leader_firm_id, leader_bid_id, time_life_end_ms, bid_count FROM lots WHERE id = ?", {lot});
        // The first three columns, leader firm, leader bid and end time, are all NULL. bid_count
        // is checked as 0 separately.
        for (int c = 0; c < 3; ++c)
            QVERIFY(cleared.value(0, c).isNull());
        QCOMPARE(cleared.value(0, 3).toInt(), 0);
        QCOMPARE(f.sql("SELECT COUNT(*) FROM lot_sorts WHERE lot_id = ? AND cur_price <> start_price", {lot})
                     .scalar()
                     .toInt(),
                 0);
        // With no bid standing, buyer1's deposit is back to its value before the first bid.
        QCOMPARE(deposit("buyer1"), depositBefore1);
        QCOMPARE(f.sql("SELECT cur_cost FROM lots WHERE id = ?", {lot}).scalar(),
                 f.sql("SELECT start_cost FROM lots WHERE id = ?", {lot}).scalar());
        // Nothing left to remove; nothing changes.
        const Answer none =
            f.trade("makler", "DelEngLastBuyDemandById", Fixture::request({{"ID_DEMAND", QString::number(lot)}}));
        // With no standing bid left, removal is refused with code 6.
        QCOMPARE(none.errCode(), 6);
        QCOMPARE(state(num), last);
        QVERIFY(start != last); // the history keeps both bids
    }

    // A deal made and cancelled ends the history: removing the first bid after it
    // leaves the lot without a leader, not with a bid from before the deal.
    void removalStopsAtACancelledDeal()
    {
        QVERIFY(f.setPeriod(1, 1));
        QVERIFY(f.setPeriod(2, 3));
        const int num = f.sql("SELECT num_lot FROM lots WHERE session_id = 1 AND currency_code = 840 ORDER BY num_lot "
                              "LIMIT 1")
                            .scalar()
                            .toInt();
        const QString lot = QString::number(f.lotId(num));
        QVERIFY(f.bid(num, "buyer1", 0).result());
        QVERIFY(f.bid(num, "buyer2", 1).result());
        // The clock moves 301 s, just past the 300 s countdown, so Create_Deals_For_Sched makes a
        // deal for the lot.
        f.clock.advance(301 * 1000);
        QVERIFY(f.trade("makler", "Create_Deals_For_Sched", Fixture::request({})).result());
        const QString deal = f.sql("SELECT id FROM deals WHERE lot_id = ?", {lot}).scalar().toString();
        QVERIFY(f.trade("makler", "DelDeal", Fixture::request({{"ID_DEAL", deal}, {"START_CUR_SIGN", "1"}})).result());
        // After the deal is cancelled, buyer3 bids anew. Removing his bid must not bring back the
        // bids of buyer1 or buyer2 from before the deal.
        QVERIFY(f.bid(num, "buyer3", 0).result());
        QVERIFY(f.trade("makler", "DelEngLastBuyDemandById", Fixture::request({{"ID_DEMAND", lot}})).result());
        const SqlResult l = f.sql("SELECT leader_bid_id, time_life_end_ms FROM lots WHERE id = ?", {lot});
        QVERIFY(l.value(0, 0).isNull());
        QVERIFY(l.value(0, 1).isNull());
        // No bid of the lot is left with status 0.
        QCOMPARE(f.sql("SELECT COUNT(*) FROM bids WHERE lot_id = ? AND status = 0", {lot}).scalar().toInt(), 0);
    }

    // The restored leader takes his deposit share again; when his free deposit went
    // elsewhere meanwhile the removal is refused and nothing moves.
    void removalNeedsTheRestoredLeadersDeposit()
    {
        QVERIFY(f.setPeriod(1, 1));
        QVERIFY(f.setPeriod(2, 3));
        f.sql("UPDATE sessions SET need_control_deposit = 1, deposit_share_pct = 10 WHERE id = 1");
        const int num = f.sql("SELECT num_lot FROM lots WHERE session_id = 1 AND currency_code = 933 ORDER BY num_lot "
                              "LIMIT 1")
                            .scalar()
                            .toInt();
        QVERIFY(f.bid(num, "buyer1", 0).result());
        QVERIFY(f.bid(num, "buyer2", 1).result());
        // buyer1's free deposit is set to zero after he was outbid. Restoring him as leader would
        // have to lock his share again, so the removal is refused with code 1 and a message
        // containing "задатка".
        f.sql("UPDATE deposits SET free_amount = 0 WHERE session_id = 1 AND client_id = ?", {f.clientOf("buyer1")});
        const auto before = state(num);
        const Answer a = f.trade("makler", "DelEngLastBuyDemandById",
                                 Fixture::request({{"ID_DEMAND", QString::number(f.lotId(num))}}));
        QVERIFY(!a.result());
        QCOMPARE(a.errCode(), 1);
        QVERIFY2(a.errMsg().contains(QStringLiteral("задатка")), qPrintable(a.errMsg()));
        QCOMPARE(state(num), before);
    }

    // Removal is the auctioneer's, in the trading periods only.
    void removalRules_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("errCode");
        QTest::newRow("auctioneer, period 2") << "makler" << 2 << 0;
        QTest::newRow("second auctioneer role") << "broker" << 2 << 0;
        QTest::newRow("auctioneer, period 4") << "makler" << 4 << 0;
        QTest::newRow("seller") << "seller1" << 2 << 3;
        QTest::newRow("buyer") << "buyer2" << 2 << 3;
        QTest::newRow("regulator") << "regulator" << 2 << 3;
        QTest::newRow("auctioneer, period 3") << "makler" << 3 << 5;
    }

    void removalRules()
    {
        QFETCH(QString, login);
        QFETCH(int, period);
        QFETCH(int, errCode);
        const int num = f.sql("SELECT num_lot FROM lots WHERE session_id = 1 AND currency_code = 840 ORDER BY num_lot "
                              "LIMIT 1")
                            .scalar()
                            .toInt();
        QVERIFY(f.setPeriod(1, 1));
        // Row period 4 opens period 4 directly. Every other row opens period 2, where the bid is
        // placed.
        QVERIFY(f.setPeriod(period == 4 ? 4 : 2, 3));
        QVERIFY(f.bid(num, "buyer1", 0).result());
        // For the period 3 row, the session moves on after the bid, so the removal arrives outside
        // a trading period.
        if (period == 3) {
            QVERIFY(f.setPeriod(2, 1));
            QVERIFY(f.setPeriod(3, 3));
        }
        const auto before = state(num);
        const Answer a =
            f.trade(login, "DelEngLastBuyDemandById", Fixture::request({{"ID_DEMAND", QString::number(f.lotId(num))}}));
        QCOMPARE(a.result(), errCode == 0);
        // Accepted removals are covered by the tests above. Here only refusals are checked against
        // the snapshot.
        if (errCode == 0)
            return;
        QCOMPARE(a.errCode(), errCode);
        QCOMPARE(state(num), before);
    }

    // A counter demand is withdrawn by its own firm only, once.
    void counterDemandWithdrawnByItsOwner()
    {
        QVERIFY(f.setPeriod(1, 1));
        QVERIFY(f.setPeriod(2, 3));
        const int num = f.sql("SELECT num_lot FROM lots WHERE session_id = 1 AND currency_code = 840 ORDER BY num_lot "
                              "LIMIT 1")
                            .scalar()
                            .toInt();
        QVERIFY(f.counter(num, "buyer1").result());
        const QString id =
            f.sql("SELECT id FROM alter_demands WHERE lot_id = ?", {f.lotId(num)}).scalar().toString();
        const QString req = Fixture::request({{"ID_DEMAND", id}});
        const auto before = state(num);
        // The other buyer, the seller and the auctioneer are each refused with code 3. An unknown
        // demand id gives code 6. None of these refusals may change the snapshot.
        for (const char *other : {"buyer2", "seller1", "makler"}) {
            const Answer a = f.trade(other, "DelAlterDemand", req);
            QVERIFY(!a.result());
            QCOMPARE(a.errCode(), 3);
        }
        QCOMPARE(f.trade("buyer1", "DelAlterDemand", Fixture::request({{"ID_DEMAND", "999999"}})).errCode(), 6);
        QCOMPARE(state(num), before);
        const Answer a = f.trade("buyer1", "DelAlterDemand", req);
        QVERIFY2(a.result(), qPrintable(a.errMsg()));
        // Withdrawal sets the counter demand's status to 2 rather than deleting the row. A second
        // withdrawal is refused with code 4.
        QCOMPARE(f.sql("SELECT status FROM alter_demands WHERE id = ?", {id}).scalar().toInt(), 2);
        QCOMPARE(f.trade("buyer1", "DelAlterDemand", req).errCode(), 4);
        // The lot no longer shows a counter demand.
        QCOMPARE(f.trade("buyer1", "GetSaleDemands", Fixture::request({{"ALL_ALTER_DEMANDS", "1"}})).errCode(), 6);
    }

    // Corrections racing the switch to trading and a bid at the prices then stored: the
    // lot stays consistent, and no correction lands after the period closed.
    void correctionRacingABid()
    {
        const int num = ownCombinedLot();
        const qint64 lot = f.lotId(num);
        const Slot s = firstSort(num);
        const int dec = f.decimals(num);
        QVector<QString> requests;
        // Eight requests are built before any thread starts, each raising the first price by i +
        // 1. correction() reads the card, so this must happen while period 1 is still open.
        for (int i = 0; i < 8; ++i)
            requests << correction(num, "seller1",
                                   {{key("PRICE", s.slot), wire::formatDecimal(wire::roundMoney(s.cur + i + 1, dec))}});
        f.key("makler");
        f.key("buyer1");
        std::atomic<int> ready{0};
        std::atomic<int> accepted{0};
        std::atomic<int> unexpected{0};
        std::atomic<bool> bidAccepted{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&, i] {
                // All nine threads, eight corrections and one switch-and-bid, spin until every one
                // has arrived, so they start as close together as possible.
                ++ready;
                while (ready.load() < 9)
                    std::this_thread::yield();
                const Answer a = f.trade("seller1", "EditEngCombinedDemand", requests.at(i));
                if (a.result())
                    ++accepted;
                else if (a.errCode() != 5) // only the closed period refuses
                    ++unexpected;
            });
        threads.emplace_back([&] {
            ++ready;
            while (ready.load() < 9)
                std::this_thread::yield();
            // This thread closes period 1, opens period 2 and then bids at the prices stored at
            // that moment.
            if (f.setPeriod(1, 1) && f.setPeriod(2, 3))
                bidAccepted = f.bid(num, "buyer1", 0).result();
        });
        for (auto &t : threads)
            t.join();
        QVERIFY(bidAccepted.load());
        QCOMPARE(unexpected.load(), 0);
        // Each accepted correction wrote exactly one row, so the row count must equal the accepted
        // count.
        QCOMPARE(f.sql("SELECT COUNT(*) FROM lot_corrections WHERE lot_id = ?", {lot}).scalar().toInt(), accepted.load());
        // The costs are the sums of the sorts' prices, the bid paid at least the start.
        QCOMPARE(amountOf(f.sql("SELECT cur_cost FROM lots WHERE id = ?", {lot}).scalar(), dec), f.costOfSorts(num));
        // Lot 4 starts at 134 × 391.25 = 52427.50 for its first sort and 181.5 × 333.45 = 60521.175
        // → 60521.18 for its second; the correction that landed last adds 1 … 8 to the first price.
        QCOMPARE(num, 4);
        // Each price raise of 1 on the first sort adds 134 to the start cost. For example, 392.25
        // gives 52561.50 + 60521.18 = 113082.68, and the key 399.25 gives 114020.68.
        const QHash<QString, QString> startCosts{
            {"391.25", "112948.68"}, {"392.25", "113082.68"}, {"393.25", "113216.68"},
            {"394.25", "113350.68"}, {"395.25", "113484.68"}, {"396.25", "113618.68"},
            {"397.25", "113752.68"}, {"398.25", "113886.68"}, {"399.25", "114020.68"}};
        // The first sort's stored start price, formatted with the currency's decimals, shows which
        // correction landed last.
        const QString firstStart =
            exchange::moneyOf(f.sql("SELECT start_price FROM lot_sorts WHERE id = ?", {s.goodId}).scalar(), dec)
                .toText(dec);
        QVERIFY2(startCosts.contains(firstStart), qPrintable(firstStart));
        // The start price stays at 391.25 exactly when no correction was accepted.
        QCOMPARE(firstStart == "391.25", accepted.load() == 0);
        QCOMPARE(exchange::moneyOf(f.sql("SELECT start_cost FROM lots WHERE id = ?", {lot}).scalar(), dec).toText(dec),
                 startCosts.value(firstStart));
        // The current cost after the bid is at least the start cost for the price that landed.
        QVERIFY(f.costOfSorts(num) >= startCosts.value(firstStart).toDouble());
    }
};

QTEST_GUILESS_MAIN(TestCorrections)
#include "tst_corrections.moc"
