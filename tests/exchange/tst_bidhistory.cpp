// A lot's bid history (GetBidHistory): every accepted bid in order with its figures as
// stored, the caller's own marked, other firms anonymous to traders and named to the
// staff; pages and a display currency; refusals that name no other firm's data.
#include "BiddingFixture.h"

#include "engine/SessionKeys.h"

using namespace bidtest;

// Each test sets num to its lot and then asks GetBidHistory for that lot through history(); init
// reopens the fixture before every test and cleanup closes it after.
class TestBidHistory : public QObject
{
    Q_OBJECT

    Fixture f;
    // history() sends f.lotId(num), so every test must set this before its first history() call.
    int num = 0; // the lot of the current test

    // An open lot of seller1 in BYN nobody has bid on yet.
    int freshLot()
    {
        // Picks the lowest-numbered open (status 0), non-address lot of seller1 in session 1 in
        // currency 933 with no leading bid. Callers check for a result above 0, so a fixture
        // without such a lot fails at that check instead of later.
        return f.sql("SELECT num_lot FROM lots WHERE session_id = 1 AND seller_firm_id = ? AND status = 0 "
                     "AND leader_bid_id IS NULL AND is_address = 0 AND currency_code = 933 ORDER BY num_lot",
                     {f.firmOf("seller1")})
            .scalar()
            .toInt();
    }

    Answer history(const QString &login, const Items &extra = {})
    {
        // Any extra paging or currency items are merged with the current lot's ID_DEMAND into one
        // request, sent under the given login.
        return f.trade(login, "GetBidHistory",
                       Fixture::request(Fixture::merged({{"ID_DEMAND", QString::number(f.lotId(num))}}, extra)));
    }

    QString firmName(const QString &login)
    {
        // The caller's firm short name, used both to compare NAME_FIRM and to check that another
        // firm's name is absent from the raw answer.
        return f.sql("SELECT name_sh FROM firms WHERE id = ?", {f.firmOf(login)}).scalar().toString();
    }

    static QString money(const QVariant &units, int decimals)
    {
        // Prints exactly `decimals` places, so prices are compared as text with the same rounding
        // the answer uses; with 2 decimals, 1234.5 prints as "1234.50".
        return QString::number(amountOf(units, decimals), 'f', decimals);
    }

    // buyer1, buyer2, buyer1 again, one second apart; the auctioneer removes the last one.
    void threeBidsOneRemoved()
    {
        // The lot must exist before anything is bid, or every later lotId(num) would point
        // nowhere.
        num = freshLot();
        QVERIFY(num > 0);
        QVERIFY(f.bid(num, "buyer1", 0).result());
        // Bids land one second apart on the fixture clock, because TIME_DEMAND carries whole
        // seconds only.
        f.clock.advance(1000);
        // buyer2 writes his own words as the basis: only the lot's basis name is shown.
        QVERIFY(f.trade("buyer2", "AddEngDemand",
                        f.bidRequest(num, "buyer2", f.prices(num, 1), 0, false,
                                     {{"DELIVERY_CONDITION", QStringLiteral("звоните Петрову")}}))
                    .result());
        f.clock.advance(1000);
        QVERIFY(f.bid(num, "buyer1", 2).result());
        // Removes the last buy bid, which is buyer1's second one; it stays in the history with
        // status 2.
        QVERIFY(f.trade("makler", "DelEngLastBuyDemandById",
                        Fixture::request({{"ID_DEMAND", QString::number(f.lotId(num))}}))
                    .result());
    }

private slots:
    void initTestCase()
    {
        QString error;
        // Runs once for the whole class; the fixture's own error text is shown if preparation
        // fails.
        QVERIFY2(f.prepare(&error), qPrintable(error));
    }
    void init()
    {
        QString error;
        // Opened again for every test, so each test starts its lot and bids from the state open()
        // gives.
        QVERIFY2(f.open(&error), qPrintable(error));
        QVERIFY(f.setPeriod(2, 3));
    }
    void cleanup() { f.close(); }

    // Every bid in order with the figures the database holds, the statuses the bidding
    // left, and the lot's start figures first; the first buyer sees his own bids named and
    // the other firm's bid with no names at all.
    void bidsInOrderAsTheDatabaseHoldsThem()
    {
        threeBidsOneRemoved();
        const int dec = f.decimals(num);
        const Answer a = history("buyer1");
        QVERIFY2(a.result(), qPrintable(a.errMsg()));
        // allCount and findCount both count only the three bids. The records add the lot's own
        // record in front, hence four.
        QCOMPARE(a.allCount(), 3);
        QCOMPARE(a.findCount(), 3);
        const auto records = a.records();
        QCOMPARE(records.size(), 4);

        const wire::ResponseRecord &lot = records.at(0);
        const SqlResult l = f.sql("SELECT num_lot, start_cost FROM lots WHERE id = ?", {f.lotId(num)});
        QCOMPARE(lot.value("ID_DEMAND"), QString::number(f.lotId(num)));
        QCOMPARE(lot.value("NUM_LOT"), l.value(0, 0).toString());
        QCOMPARE(lot.value("START_PRICE"), money(l.value(0, 1), dec));
        QCOMPARE(lot.value("VALUTA"), QStringLiteral("BYN"));
        QCOMPARE(lot.value("CODE_VAL"), QStringLiteral("933"));
        // Each sort slot adds numbered keys to the lot record; slot 1, for example, gives ID_GOOD1
        // and START_PRICE1.
        for (const QVariantList &s : f.sql("SELECT slot, id, start_price FROM lot_sorts WHERE lot_id = ?", {f.lotId(num)}).rows) {
            QCOMPARE(lot.value("ID_GOOD" + s.at(0).toString()), s.at(1).toString());
            QCOMPARE(lot.value("START_PRICE" + s.at(0).toString()), money(s.at(2), dec));
        }

        // Ordering by id matches NUM_BID 1..3, so row i of the query is compared with record i+1.
        const SqlResult bids =
            f.sql("SELECT id, cost, created_ms, status FROM bids WHERE lot_id = ? ORDER BY id", {f.lotId(num)});
        QCOMPARE(bids.rows.size(), 3);
        // buyer1 placed bids 1 and 3; bid 2 is buyer2's.
        const QStringList own{"1", "0", "1"};
        for (int i = 0; i < 3; ++i) {
            const wire::ResponseRecord &r = records.at(i + 1);
            QCOMPARE(r.value("NUM_BID"), QString::number(i + 1));
            QCOMPARE(r.value("PRICE"), money(bids.value(i, 1), dec));
            const QDateTime at = QDateTime::fromString(r.value("TIME_DEMAND"), "dd.MM.yyyy hh:mm:ss");
            // Both sides are cut to whole seconds before comparing; a stored 12345 ms and a shown
            // time at second 12 both give 12.
            QCOMPARE(at.toMSecsSinceEpoch() / 1000, bids.value(i, 2).toLongLong() / 1000);
            QCOMPARE(r.value("STATUS"), bids.value(i, 3).toString());
            QCOMPARE(r.value("OWN"), own.at(i));
            for (const QVariantList &s :
                 f.sql("SELECT slot, price FROM bid_sorts WHERE bid_id = ?", {bids.value(i, 0)}).rows)
                QCOMPARE(r.value("PRICE" + s.at(0).toString()), money(s.at(1), dec));
        }
        // Outbid, leading again after the removal, removed by the auctioneer.
        QCOMPARE(records.at(1).value("STATUS"), QStringLiteral("1"));
        // The second bid leads again once the third is removed, although the third had outbid it.
        QCOMPARE(records.at(2).value("STATUS"), QStringLiteral("0"));
        QCOMPARE(records.at(3).value("STATUS"), QStringLiteral("2"));

        QCOMPARE(records.at(1).value("NAME_FIRM"), firmName("buyer1"));
        QVERIFY(!records.at(1).value("NAME_CLIENT").isEmpty());
        QCOMPARE(records.at(1).value("FIO"),
                 f.sql("SELECT full_name FROM traders WHERE login = 'buyer1'").scalar().toString());
        // The name fields of the other firm's bid must be present but empty, not left out.
        for (const char *name : {"NAME_FIRM", "NAME_CLIENT", "FIO"}) {
            QVERIFY(records.at(2).has(QLatin1String(name)));
            QCOMPARE(records.at(2).value(QLatin1String(name)), QString());
        }
        // Only the lot's basic basis name is expected on every bid, whatever DELIVERY_CONDITION a
        // bidder sent.
        const QString basis =
            f.sql("SELECT name FROM lot_bases WHERE lot_id = ? AND is_basic = 1", {f.lotId(num)}).scalar().toString();
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(records.at(i).value("DELIVERY_CONDITION"), basis);
        // Nothing of the other firm anywhere in the answer.
        QVERIFY(!a.response().contains(QStringLiteral("Петров")));
        QVERIFY(!a.response().contains(firmName("buyer2")));
        QVERIFY(!a.response().contains(
            f.sql("SELECT full_name FROM traders WHERE login = 'buyer2'").scalar().toString()));
    }

    void whoSeesWhom_data()
    {
        // For bids 1..3, own gives the expected OWN flags and firms gives the login whose firm
        // name should appear; an empty entry means no names at all.
        QTest::addColumn<QString>("login");
        QTest::addColumn<QStringList>("own");
        QTest::addColumn<QStringList>("firms");
        const QString none;
        QTest::newRow("second buyer") << "buyer2" << QStringList{"0", "1", "0"} << QStringList{none, "buyer2", none};
        QTest::newRow("third buyer") << "buyer3" << QStringList{"0", "0", "0"} << QStringList{none, none, none};
        QTest::newRow("seller of the lot") << "seller1" << QStringList{"0", "0", "0"} << QStringList{none, none, none};
        QTest::newRow("observer") << "observer" << QStringList{"0", "0", "0"} << QStringList{none, none, none};
        QTest::newRow("auctioneer") << "makler" << QStringList{"0", "0", "0"}
                                    << QStringList{"buyer1", "buyer2", "buyer1"};
        QTest::newRow("regulator") << "regulator" << QStringList{"0", "0", "0"}
                                   << QStringList{"buyer1", "buyer2", "buyer1"};
    }
    // Traders see their own firm only; the staff see every bidder's firm.
    void whoSeesWhom()
    {
        QFETCH(QString, login);
        QFETCH(QStringList, own);
        QFETCH(QStringList, firms);
        threeBidsOneRemoved();
        const Answer a = history(login);
        QVERIFY2(a.result(), qPrintable(a.errMsg()));
        const auto records = a.records();
        QCOMPARE(records.size(), 4);
        for (int i = 0; i < 3; ++i) {
            const wire::ResponseRecord &r = records.at(i + 1);
            QCOMPARE(r.value("OWN"), own.at(i));
            // Logins are turned into firm names here, so the table only needs to hold logins.
            QCOMPARE(r.value("NAME_FIRM"), firms.at(i).isEmpty() ? QString() : firmName(firms.at(i)));
            if (firms.at(i).isEmpty())
                QVERIFY(r.value("NAME_CLIENT").isEmpty() && r.value("FIO").isEmpty());
            else
                QVERIFY(!r.value("FIO").isEmpty());
        }
    }

    // Pages by CUR_RECORD / COUNT_RECORDS with the lot first on each; a page past the end
    // is the lot alone; a display currency converts every price and sums line by line.
    void pagesAndDisplayCurrency()
    {
        threeBidsOneRemoved();
        // Asking from record 2 for one record returns bid 2 alone. allCount stays 3, findCount is
        // 1, and the lot record still leads.
        const Answer second = history("buyer1", {{"CUR_RECORD", "2"}, {"COUNT_RECORDS", "1"}});
        QCOMPARE(second.allCount(), 3);
        QCOMPARE(second.findCount(), 1);
        QCOMPARE(second.records().size(), 2);
        QVERIFY(second.records().at(0).has(QStringLiteral("START_PRICE")));
        QCOMPARE(second.records().at(1).value("NUM_BID"), QStringLiteral("2"));
        // Bid 2 is buyer2's, so buyer1 sees it as not his own.
        QCOMPARE(second.records().at(1).value("OWN"), QStringLiteral("0"));

        // Only three bids exist, so starting at 4 still succeeds but yields findCount 0 and the
        // lot record alone.
        const Answer past = history("buyer1", {{"CUR_RECORD", "4"}});
        QVERIFY(past.result());
        QCOMPARE(past.findCount(), 0);
        QCOMPARE(past.records().size(), 1);

        // In the lot's own currency asked by name: the stored figures.
        QCOMPARE(history("buyer1", {{"CODE_VAL_OUT", "933"}}).response(), history("buyer1").response());

        const Answer usd = history("buyer1", {{"CODE_VAL_OUT", "840"}});
        QVERIFY2(usd.result(), qPrintable(usd.errMsg()));
        QCOMPARE(usd.records().at(0).value("VALUTA"), QStringLiteral("USD"));
        const SqlResult course =
            f.sql("SELECT count_in, count_out FROM cross_courses WHERE session_id = 1 AND val_in = 933 AND val_out = 840");
        // The rate is count_out over count_in; with count_in 100 and count_out 30, a price of 10
        // BYN shows as 3 USD.
        const double rate = course.value(0, 1).toDouble() / course.value(0, 0).toDouble();
        const int dec = f.decimals(num);
        const qint64 firstBid =
            f.sql("SELECT MIN(id) FROM bids WHERE lot_id = ?", {f.lotId(num)}).scalar().toLongLong();
        double cost = 0;
        for (const QVariantList &s :
             f.sql("SELECT slot, price, quantity FROM bid_sorts WHERE bid_id = ?", {firstBid}).rows) {
            const double shown = usd.records().at(1).value("PRICE" + s.at(0).toString()).toDouble();
            // Each converted sort price may differ from stored amount times rate by half a cent at
            // most; 1e-9 absorbs floating error at that edge.
            QVERIFY(qAbs(shown - amountOf(s.at(1), dec) * rate) <= 0.005 + 1e-9);
            // The bid total is built from the shown, already rounded prices times quantities, each
            // product rounded to 2 places. It is not the stored total times the rate.
            cost += wire::roundProduct(shown, s.at(2).toDouble(), 2);
        }
        QCOMPARE(usd.records().at(1).value("PRICE"), QString::number(cost, 'f', 2));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<Items>("items");
        QTest::addColumn<int>("code");
        // Code 6 covers lots that do not exist or that the caller may not see; code 7 covers
        // missing or malformed values; code 2 covers a session or section the caller is not in.
        QTest::newRow("unknown lot") << "buyer1" << Items{{"ID_DEMAND", "999999999"}} << 6;
        // "@session2" and "@address" stand for ids that refusals() looks up in the database before
        // sending.
        QTest::newRow("lot of another session") << "buyer1" << Items{{"ID_DEMAND", "@session2"}} << 6;
        // The address lot belongs to buyer1's deal, but buyer2 asks for it.
        QTest::newRow("address lot of another buyer") << "buyer2" << Items{{"ID_DEMAND", "@address"}} << 6;
        QTest::newRow("no lot") << "buyer1" << Items{{"ID_DEMAND", ""}} << 7;
        QTest::newRow("malformed lot") << "buyer1" << Items{{"ID_DEMAND", "12abc"}} << 7;
        QTest::newRow("negative lot") << "buyer1" << Items{{"ID_DEMAND", "-5"}} << 7;
        // The number lies beyond the 64-bit signed range, so it is refused as malformed, not as
        // unknown.
        QTest::newRow("lot beyond any id") << "buyer1" << Items{{"ID_DEMAND", "99999999999999999999999"}} << 7;
        QTest::newRow("malformed session") << "buyer1" << Items{{"ID_SESSION", "x"}} << 7;
        QTest::newRow("unknown session") << "buyer1" << Items{{"ID_SESSION", "77"}} << 2;
        QTest::newRow("other section") << "buyer1" << Items{{"ID_SECTION", "3"}} << 2;
        QTest::newRow("page from 0") << "buyer1" << Items{{"CUR_RECORD", "0"}} << 7;
        // 4000000000 exceeds the 32-bit signed maximum of 2147483647.
        QTest::newRow("page too far") << "buyer1" << Items{{"CUR_RECORD", "4000000000"}} << 7;
        QTest::newRow("empty page") << "buyer1" << Items{{"COUNT_RECORDS", "0"}} << 7;
        QTest::newRow("page too long") << "buyer1" << Items{{"COUNT_RECORDS", "501"}} << 7;
        // Refused even though "1e2" would read as 100 in floating point; only plain digits count.
        QTest::newRow("count as exponent") << "buyer1" << Items{{"COUNT_RECORDS", "1e2"}} << 7;
        QTest::newRow("unknown currency") << "buyer1" << Items{{"CODE_VAL_OUT", "999"}} << 7;
    }
    // Refused with a clear text, naming nothing of the lot.
    void refusals()
    {
        QFETCH(QString, login);
        QFETCH(Items, items);
        QFETCH(int, code);
        num = freshLot();
        // One accepted bid gives the lot a history that a wrong refusal could leak.
        QVERIFY(f.bid(num, "buyer1", 0).result());
        // The section and session first, unless the case gives its own.
        Items request{{"ID_SECTION", "2"}, {"ID_SESSION", "1"}, {"ID_DEMAND", QString::number(f.lotId(num))}};
        // Each case item is merged after the defaults, replacing a default of the same name.
        for (auto i : items) {
            if (i.second == "@session2")
                i.second = f.sql("SELECT MIN(id) FROM lots WHERE session_id = 2").scalar().toString();
            else if (i.second == "@address")
                i.second = f.sql("SELECT MIN(lot_id) FROM address_deals WHERE buyer_firm_id = ?", {f.firmOf("buyer1")})
                               .scalar()
                               .toString();
            request = Fixture::merged(request, {i});
        }
        // The request is written directly rather than through history(), so ID_SECTION and
        // ID_SESSION can be sent and overridden.
        wire::RequestWriter w;
        for (const auto &i : request)
            w.add(i.first, i.second);
        const Answer a = f.trade(login, "GetBidHistory", w.text());
        // A refusal is an ordinary answer with result false and an error code, not a transport
        // fault.
        QVERIFY(!a.raw.isFault);
        QVERIFY(!a.result());
        QCOMPARE(a.errCode(), code);
        QVERIFY(!a.errMsg().isEmpty());
        // An empty response means the refusal carries no lot or bid data.
        QVERIFY(a.response().isEmpty());
    }

    // A caller whose key is gone gets the fault every trading call gets.
    void callerWithoutASessionKey()
    {
        num = freshLot();
        const QString key = f.key("buyer1");
        // Revoking the key right after reading it makes the next trading call arrive with a key
        // the server no longer holds.
        SessionKeys::revoke(f.db(), key);
        const Answer a = history("buyer1");
        // A missing key ends in a fault, unlike the coded refusals above.
        QVERIFY(a.raw.isFault);
        QVERIFY(a.response().isEmpty());
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestBidHistory)
#include "tst_bidhistory.moc"
