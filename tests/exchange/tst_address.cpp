// Address lots of period 5 (who sees them, who approves them, one deal per lot) and the
// first version of a corrected lot as the comparison reads it.
#include "BiddingFixture.h"

using namespace bidtest;

class TestAddress : public QObject
{
    Q_OBJECT

    Fixture f;

    // Builds a list request from the fixed items CUR_DEMAND, COUNT_DEMANDS and UPDATE plus any
    // extra filter items, such as NOTCONSIDERED or APPROVED.
    QString listRequest(const Items &extra = {})
    {
        return Fixture::request(Fixture::merged({{"CUR_DEMAND", "1"}, {"COUNT_DEMANDS", "100"}, {"UPDATE", "1"}}, extra));
    }

    QSet<int> listed(const QString &login, const Items &extra = {})
    {
        // A set, so the order of the answer and any repeated records do not affect comparisons; a
        // record without NUM_LOT counts as lot 0.
        QSet<int> nums;
        const Answer a = f.trade(login, "GetSaleDemandsAddr", listRequest(extra));
        for (const wire::ResponseRecord &r : a.records())
            nums << r.intValue("NUM_LOT", 0);
        return nums;
    }

    // Address lots of session 1 that `firm` sells or is offered (every one for 0).
    QSet<int> addressLots(qint64 firm = 0, const char *where = "1 = 1")
    {
        QSet<int> nums;
        // The firm is bound three times, so "? = 0" lets firm 0 match every lot. The where text is
        // pasted into the SQL as it is. Only lots that have an address_deals row are returned,
        // because of the join.
        const SqlResult q = f.sql(QStringLiteral("SELECT l.num_lot FROM lots l JOIN address_deals ad ON ad.lot_id = l.id "
                                                 "WHERE l.session_id = 1 AND (? = 0 OR l.seller_firm_id = ? OR "
                                                 "ad.buyer_firm_id = ?) AND %1")
                                      .arg(QLatin1String(where)),
                                  {firm, firm, firm});
        for (const QVariantList &r : q.rows)
            nums << r.value(0).toInt();
        return nums;
    }

    // Counts only deals with status 0, which these tests treat as live deals.
    int liveDeals() { return f.sql("SELECT COUNT(*) FROM deals WHERE status = 0").scalar().toInt(); }

    QVector<QVariantList> addressState()
    {
        // Concatenates three ordered snapshots (address rows, address lot statuses, deal ids), so
        // any change in one of them makes two snapshots compare unequal.
        QVector<QVariantList> all = f.sql("SELECT * FROM address_deals ORDER BY lot_id").rows;
        all += f.sql("SELECT id, status FROM lots WHERE is_address = 1 ORDER BY id").rows;
        all += f.sql("SELECT id FROM deals ORDER BY id").rows;
        return all;
    }

    QString demand(qint64 id) { return Fixture::request({{"ID_DEMAND", QString::number(id)}}); }

private slots:
    void initTestCase()
    {
        QString error;
        // The fixture needs a database folder before prepare can build anything.
        QVERIFY(!f.dbs.folder().isEmpty());
        QVERIFY2(f.prepare(&error), qPrintable(error));
    }
    void init()
    {
        QString error;
        // init runs before each test function and cleanup after it, so every test starts from what
        // open gives.
        QVERIFY2(f.open(&error), qPrintable(error));
    }
    void cleanup() { f.close(); }

    // The staff and observers see every address lot, a firm only those it sells or is
    // offered; a lot it may not see is not found, in the address card and the lot card.
    void whoSeesAddressLots_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("seesAll");
        QTest::addColumn<bool>("seesBuyer");
        QTest::newRow("auctioneer") << "makler" << true << true;
        QTest::newRow("regulator") << "regulator" << true << true;
        // The observer sees every address lot but not who the named buyer is; every other row sees
        // the buyer.
        QTest::newRow("observer") << "observer" << true << false;
        QTest::newRow("seller") << "seller1" << false << true;
        QTest::newRow("named buyer") << "buyer1" << false << true;
        QTest::newRow("another buyer") << "buyer3" << false << true;
    }
    void whoSeesAddressLots()
    {
        QFETCH(QString, login);
        QFETCH(bool, seesAll);
        QFETCH(bool, seesBuyer);
        // The expected set comes straight from the database: every address lot for the staff and
        // the observer, and otherwise only the lots of the login's firm.
        const QSet<int> mine = addressLots(seesAll ? 0 : f.firmOf(login));
        // Without this check, an empty list would equal an empty expectation and the test would
        // pass without testing anything.
        QVERIFY(!mine.isEmpty());
        QCOMPARE(listed(login), mine);
        // The ordinary lot list never shows them.
        const Answer lots = f.trade(login, "GetSaleDemands", listRequest());
        for (const wire::ResponseRecord &r : lots.records())
            QVERIFY(!addressLots().contains(r.intValue("NUM_LOT", 0)));

        for (const int num : addressLots()) {
            const Answer card = f.trade(login, "GetDemandInfoAddr", demand(f.lotId(num)));
            const Answer plain = f.trade(login, "GetDemandInfo", demand(f.lotId(num)));
            // A lot the login may not see must give error code 6 in both the address card and the
            // plain card, exactly as a lot that does not exist would.
            if (!mine.contains(num)) {
                QCOMPARE(card.errCode(), 6);
                QCOMPARE(plain.errCode(), 6);
                continue;
            }
            QVERIFY2(card.result(), qPrintable(card.errMsg()));
            const wire::ResponseRecord info = card.one();
            QCOMPARE(info.intValue("NUM_LOT", 0), num);
            QCOMPARE(info.value("ADDR_STATUS"), QStringLiteral("Не рассмотрена"));
            const QString buyer = f.sql("SELECT f.name_sh FROM address_deals ad JOIN firms f ON f.id = ad.buyer_firm_id "
                                        "WHERE ad.lot_id = ?",
                                        {f.lotId(num)})
                                      .scalar()
                                      .toString();
            // Compares the buyer's short name when the row sees buyers, and an empty string for
            // the observer.
            QCOMPARE(info.value("NAME_BUYER"), seesBuyer ? buyer : QString());
        }
        // An ordinary lot is no address lot.
        QCOMPARE(f.trade(login, "GetDemandInfoAddr", demand(f.lotId(1))).errCode(), 6);
    }

    // Who may approve and when; a refusal changes nothing.
    void approvalRules_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("errCode");
        QTest::newRow("auctioneer") << "makler" << 5 << 3 << 0;
        QTest::newRow("second auctioneer") << "broker" << 5 << 3 << 0;
        QTest::newRow("regulator") << "regulator" << 5 << 3 << 0;
        // Error code 3 is a refused role and 5 is a wrong period or state. For example, "paused"
        // first starts period 5 with state 3 and then sets state 2.
        QTest::newRow("named buyer") << "buyer1" << 5 << 3 << 3;
        QTest::newRow("seller") << "seller1" << 5 << 3 << 3;
        QTest::newRow("observer") << "observer" << 5 << 3 << 3;
        QTest::newRow("trading period") << "makler" << 2 << 3 << 5;
        QTest::newRow("paused") << "makler" << 5 << 2 << 5;
        QTest::newRow("stopped") << "makler" << 5 << 1 << 5;
    }
    void approvalRules()
    {
        QFETCH(QString, login);
        QFETCH(int, period);
        QFETCH(int, state);
        QFETCH(int, errCode);
        QVERIFY(f.setPeriod(period, 3));
        // The period is always started with state 3 first; a second call then moves it to the
        // state under test.
        if (state != 3)
            QVERIFY(f.setPeriod(period, state));
        const auto before = addressState();
        const Answer a = f.trade(login, "SetAddressDeals", Fixture::request({}));
        if (errCode != 0) {
            QVERIFY(!a.result());
            QCOMPARE(a.errCode(), errCode);
            QVERIFY(!a.errMsg().isEmpty());
            // A refused approval must leave address rows, lot statuses and deals exactly as they
            // were.
            QCOMPARE(addressState(), before);
            return;
        }
        QVERIFY2(a.result(), qPrintable(a.errMsg()));
        // After approval there is one live deal per lot whose buyer accepted.
        QCOMPARE(liveDeals(), addressLots(0, "ad.buyer_accepted = 1").size());
    }

    // Approval makes the deal of each accepted lot once, at its prices, between its
    // seller and its named buyer; the others are "not approved". Approving again, or
    // two approvals at once, adds nothing.
    void approvalMakesOneDealPerLot()
    {
        QVERIFY(f.setPeriod(5, 3));
        const QSet<int> accepted = addressLots(0, "ad.buyer_accepted = 1");
        const QSet<int> declined = addressLots(0, "ad.buyer_accepted = 0");
        // Both groups must be non-empty, or the approved and not-approved lists below could not be
        // told apart.
        QVERIFY(!accepted.isEmpty() && !declined.isEmpty());
        QCOMPARE(listed("makler", {{"NOTCONSIDERED", "1"}}), accepted + declined);

        const Answer a = f.trade("makler", "SetAddressDeals", Fixture::request({}));
        QVERIFY2(a.result(), qPrintable(a.errMsg()));
        // The answer's message reports how many deals were made, so it must contain the number of
        // accepted lots.
        QVERIFY(a.errMsg().contains(QString::number(accepted.size())));
        QCOMPARE(liveDeals(), accepted.size());
        QCOMPARE(listed("makler", {{"APPROVED", "1"}}), accepted);
        QCOMPARE(listed("makler", {{"NOTAPPROVED", "1"}}), declined);
        // Once every lot is decided, the not-considered list is empty, and an empty list answers
        // with error code 6.
        QCOMPARE(f.trade("makler", "GetSaleDemandsAddr", listRequest({{"NOTCONSIDERED", "1"}})).errCode(), 6);

        for (const int num : accepted) {
            const qint64 lot = f.lotId(num);
            // Columns 0 to 5 come from the deal and 6 to 8 from the address row and the lot; 9 is
            // the lot status, 10 is the address row's deal id and 11 is the deal id. The pairs are
            // checked against each other below.
            const SqlResult d = f.sql(
                "SELECT d.buyer_firm_id, d.buyer_client_id, d.seller_firm_id, d.cost, d.is_address, d.bid_id, "
                "ad.buyer_firm_id, ad.buyer_client_id, l.seller_firm_id, l.status, ad.deal_id, d.id "
                "FROM deals d JOIN address_deals ad ON ad.lot_id = d.lot_id JOIN lots l ON l.id = d.lot_id "
                "WHERE d.lot_id = ? AND d.status = 0",
                {lot});
            QCOMPARE(d.size(), 1);
            QCOMPARE(d.value(0, 0), d.value(0, 6));
            QCOMPARE(d.value(0, 1), d.value(0, 7));
            QCOMPARE(d.value(0, 2), d.value(0, 8));
            QCOMPARE(d.value(0, 4).toInt(), 1);
            // An address deal comes from no bid, so its bid id is null.
            QVERIFY(d.value(0, 5).isNull());
            QCOMPARE(d.value(0, 9).toInt(), 1); // sold
            // The address row must point back at the very deal that was made for it.
            QCOMPARE(d.value(0, 10), d.value(0, 11));
            QCOMPARE(amountOf(d.value(0, 3), f.decimals(num)), f.costOfSorts(num));
            // Its card reads as any deal's, to its buyer.
            for (const char *op : {"GetGoodByDeal", "GetFirmsParamsByDeal", "GetTradersParamsByDeal",
                                   "GetCargoParamsByDeal", "GetDealParamsByID"}) {
                // Picks whichever of the three buyers belongs to the deal's buyer firm, falling
                // back to buyer3.
                const QString login = f.firmOf("buyer1") == d.value(0, 0).toLongLong()   ? QStringLiteral("buyer1")
                                      : f.firmOf("buyer2") == d.value(0, 0).toLongLong() ? QStringLiteral("buyer2")
                                                                                         : QStringLiteral("buyer3");
                const Answer card =
                    f.trade(login, op, Fixture::request({{"ID_DEAL", d.value(0, 11).toString()}}));
                QVERIFY2(card.result(), op);
            }
            // Both parties see it on their deals page; a firm outside it does not.
            const qint64 buyer = d.value(0, 0).toLongLong(), seller = d.value(0, 2).toLongLong();
            for (const QString &login : {"seller1", "seller2", "buyer1", "buyer2", "buyer3"}) {
                const Answer deals = f.trade(login, "GetDeals", Fixture::request({{"SELF_DEAL", "0"}, {"COUNT_DEALS", "100"}}));
                const bool party = f.firmOf(login) == buyer || f.firmOf(login) == seller;
                // The byte after the number makes the match exact, so lot 1 does not match the
                // text NUM_LOT=12.
                QCOMPARE(deals.response().contains(QStringLiteral("NUM_LOT=%1\x7f").arg(num)), party);
            }
        }
        const wire::ResponseRecord card =
            f.trade("makler", "GetDemandInfoAddr", demand(f.lotId(*accepted.begin()))).one();
        QCOMPARE(card.value("ADDR_STATUS"), QStringLiteral("Одобрена"));

        const auto after = addressState();
        // A second approval, by the other auctioneer, must leave every snapshot unchanged.
        const Answer again = f.trade("broker", "SetAddressDeals", Fixture::request({}));
        QVERIFY(again.result());
        QCOMPARE(addressState(), after);

        // Cancelling an address deal puts its lot back before the auctioneer, once more.
        const qint64 dealId = f.sql("SELECT id FROM deals WHERE status = 0 ORDER BY id LIMIT 1").scalar().toLongLong();
        QVERIFY(f.trade("makler", "DelDeal",
                        Fixture::request({{"ID_DEAL", QString::number(dealId)}, {"START_CUR_SIGN", "1"}}))
                    .result());
        // Exactly one address row is back at status 0, so approving again makes exactly one deal
        // and restores the count.
        QCOMPARE(f.sql("SELECT COUNT(*) FROM address_deals WHERE status = 0").scalar().toInt(), 1);
        QVERIFY(f.trade("makler", "SetAddressDeals", Fixture::request({})).result());
        QCOMPARE(liveDeals(), accepted.size());
    }

    // No bid and no correction reaches an address lot, not even from its own parties.
    void addressLotsAreNotTraded()
    {
        // Any address lot of buyer1's firm; period 2 with state 3 is a trading period, so only the
        // lot's kind can cause the refusal.
        const int num = *addressLots(f.firmOf("buyer1")).begin();
        QVERIFY(f.setPeriod(2, 3));
        const Answer bid = f.trade("buyer1", "AddEngDemand",
                                   f.bidRequest(num, "buyer1", f.prices(num, 0)));
        QVERIFY(!bid.result());
        QCOMPARE(bid.errCode(), 6);
        QCOMPARE(f.sql("SELECT COUNT(*) FROM bids").scalar().toInt(), 0);
    }

    // The first version after no, one and two corrections: the lot as published.
    void originalVersion_data()
    {
        QTest::addColumn<int>("corrections");
        QTest::newRow("never corrected") << 0;
        QTest::newRow("corrected once") << 1;
        QTest::newRow("corrected twice") << 2;
    }
    void originalVersion()
    {
        QFETCH(int, corrections);
        // The seller's lowest-numbered ordinary lot with at least two sorts, so one sort can
        // change while the others stay as published.
        const int num = f.sql("SELECT l.num_lot FROM lots l WHERE l.session_id = 1 AND l.is_address = 0 AND "
                              "l.seller_firm_id = ? AND (SELECT COUNT(*) FROM lot_sorts s WHERE s.lot_id = l.id) >= 2 "
                              "ORDER BY l.num_lot LIMIT 1",
                              {f.firmOf("seller1")})
                            .scalar()
                            .toInt();
        const QString req = demand(f.lotId(num));
        // Read before any correction; this is what the original version must reproduce.
        const wire::ResponseRecord published = f.trade("buyer1", "GetDemandInfo", req).one();
        QVERIFY(f.setPeriod(1, 3));
        // The first slot is taken from this snapshot. The loop re-reads the sorts on each pass, so
        // every correction changes the current values again: quantity 10 becomes 9 and then 8, and
        // the price is multiplied by 1.05 and rounded each time.
        const QVector<Slot> sorts = f.sorts(num);
        const int dec = f.decimals(num);
        for (int k = 1; k <= corrections; ++k) {
            // The seller's panel sends every sort; the first one changes price and volume.
            Items items{{"ID_PERIOD", "1"},
                        {"ID_DEMAND", QString::number(f.lotId(num))},
                        {"ID_NAPRAV", "2"},
                        {"DELIVERY_CONDITION", published.value("DELIVERY_CONDITION")},
                        {"ADD_INFORMATION", QStringLiteral("Редакция %1").arg(k)},
                        {"ID_CLIENT", QString::number(f.clientOf("seller1"))}};
            double total = 0;
            for (const Slot &s : f.sorts(num)) {
                const bool first = s.slot == sorts.first().slot;
                const double q = first ? s.quantity - 1 : s.quantity;
                const double p = first ? wire::roundMoney(s.cur * 1.05, dec) : s.cur;
                total += q;
                items << qMakePair("LOT_VALUE" + QString::number(s.slot), wire::formatDecimal(q))
                      << qMakePair("PRICE" + QString::number(s.slot), wire::formatDecimal(p));
            }
            // The lot total is the sum of the quantities sent, including the reduced first sort.
            items << qMakePair(QStringLiteral("LOT_VALUE"), wire::formatDecimal(total));
            const Answer a = f.trade("seller1", "EditEngCombinedDemand", Fixture::request(items));
            QVERIFY2(a.result(), qPrintable(a.errMsg()));
        }

        const Answer original = f.trade("buyer1", "GetOriginalDemandInfo", req);
        QVERIFY2(original.result(), qPrintable(original.errMsg()));
        const wire::ResponseRecord o = original.one();
        const wire::ResponseRecord now = f.trade("buyer1", "GetDemandInfo", req).one();
        for (const char *key : {"NUM_LOT", "LOT_VALUE", "START_PRICE", "CUR_PRICE", "ADD_INFORMATION", "USL_OPL",
                                "DELIVERY_PERIOD", "NAME_SALER", "NAME_CLIENT_SALER", "PCC"})
            QCOMPARE(o.value(QLatin1String(key)), published.value(QLatin1String(key)));
        // The original version is never marked as corrected, whatever the current version says.
        QCOMPARE(o.intValue("PR_CORRECT", -1), 0);
        // All six sort slots are compared, the unused ones included, so an empty slot must also
        // stay empty.
        for (int i = 0; i < 6; ++i)
            for (const char *key : {"ID_GOOD", "LOT_VALUE", "PRICE", "START_PRICE", "COMPARE_PRICE", "PRICE_STEP"}) {
                const QString k = QLatin1String(key) + QString::number(i);
                QCOMPARE(o.value(k), published.value(k));
            }
        // What the comparison paints red: the current version differs exactly when corrected.
        const QString first = "LOT_VALUE" + QString::number(sorts.first().slot);
        QCOMPARE(now.value(first) != o.value(first), corrections > 0);
        QCOMPARE(now.value("ADD_INFORMATION") != o.value("ADD_INFORMATION"), corrections > 0);
        // Another firm's address lot is no more found here than elsewhere.
        const int foreign = *(addressLots() - addressLots(f.firmOf("buyer1"))).begin();
        QCOMPARE(f.trade("buyer1", "GetOriginalDemandInfo", demand(f.lotId(foreign))).errCode(), 6);
    }
};

QTEST_GUILESS_MAIN(TestAddress)
#include "tst_address.moc"
