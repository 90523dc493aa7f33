// The protocol of a session (GetDealsProtocol): who may read it, each lot's figures and
// what became of its deal on a small traded session, pages; and the reader of its answer
// against hostile texts.
#include "BiddingFixture.h"

#include "ResultsProtocol.h"

using namespace bidtest;

// Tests GetDealsProtocol and the report code that reads, joins, totals and writes its answer.
// tradeADay picks four fresh BYN lots of seller1 and, through bids, a counter demand, FixedDeals
// and DelDeal, leaves them sold, cancelled, countered and untouched; it stores their numbers in
// the four fields. The tests then check who gets an answer, each figure of those lots, that pages
// join into the same protocol as one answer, that malformed answers are refused whole by
// readResultsProtocol, and that writeResultsProtocol leaves a file only for a complete protocol
// whose sums fit.
class TestProtocol : public QObject
{
    Q_OBJECT

    Fixture f;
    // Lot numbers set by tradeADay; they stay 0 in tests that do not call it.
    int sold = 0, cancelled = 0, countered = 0, untouched = 0;

    // Open BYN lots of seller1 nobody has bid on, by number.
    QVector<int> freshLots(int count)
    {
        // Selects open lots with status 0, no leader bid, not address lots, currency 933, ordered
        // by number. LIMIT caps the result at count, and fewer come back if fewer lots match.
        QVector<int> nums;
        for (const QVariantList &r :
             f.sql("SELECT num_lot FROM lots WHERE session_id = 1 AND seller_firm_id = ? AND status = 0 "
                   "AND leader_bid_id IS NULL AND is_address = 0 AND currency_code = 933 ORDER BY num_lot LIMIT ?",
                   {f.firmOf("seller1"), count})
                 .rows)
            nums << r.at(0).toInt();
        return nums;
    }

    Answer protocol(const QString &login, const Items &items = {}, int session = 1)
    {
        return f.trade(login, "GetDealsProtocol", Fixture::request(items, session));
    }

    // One lot sold after two bids, one whose deal the auctioneer cancelled (the lot back
    // at its start price), one with a counter demand met in period 3, one nobody touched.
    void tradeADay()
    {
        const QVector<int> nums = freshLots(4);
        QCOMPARE(nums.size(), 4);
        // Assigned in number order: the lowest becomes the sold lot, then cancelled, countered and
        // untouched.
        sold = nums.at(0);
        cancelled = nums.at(1);
        countered = nums.at(2);
        untouched = nums.at(3);
        // Two bids from different buyers on the sold lot later show as BUY_COUNT=2.
        QVERIFY(f.bid(sold, "buyer1", 0).result());
        QVERIFY(f.bid(sold, "buyer2", 1).result());
        QVERIFY(f.bid(cancelled, "buyer3", 2).result());
        QVERIFY(f.counter(countered, "buyer1").result());
        // The correction that meets a counter demand is tst_counterdemands' business: here
        // the row is simply marked met.
        f.sql("UPDATE alter_demands SET status = 1 WHERE lot_id = ?", {f.lotId(countered)});
        // FixedDeals creates the deals. The cancelled lot's deal is then found by its lot id and
        // deleted with START_CUR_SIGN 1, which its record later shows along with
        // CANCELLED_COUNT=1.
        QVERIFY(f.trade("makler", "FixedDeals", Fixture::request({})).result());
        const qint64 deal =
            f.sql("SELECT id FROM deals WHERE lot_id = ?", {f.lotId(cancelled)}).scalar().toLongLong();
        QVERIFY(f.trade("makler", "DelDeal",
                        Fixture::request({{"ID_DEAL", QString::number(deal)}, {"START_CUR_SIGN", "1"}}))
                    .result());
    }

    // Linear search by NUM_LOT. A lot that is absent returns a default record, so the field checks
    // below fail rather than crash.
    static wire::ResponseRecord lotRecord(const QVector<wire::ResponseRecord> &records, int num)
    {
        for (const wire::ResponseRecord &r : records)
            if (r.value("NUM_LOT") == QString::number(num))
                return r;
        return {};
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(f.prepare(&error), qPrintable(error));
    }
    void init()
    {
        QString error;
        QVERIFY2(f.open(&error), qPrintable(error));
        // Each test reopens the fixture and calls setPeriod(2, 3) before running.
        QVERIFY(f.setPeriod(2, 3));
    }
    void cleanup() { f.close(); }

    void whoMayRead_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("answered");
        QTest::newRow("buyer") << "buyer1" << false;
        QTest::newRow("seller") << "seller1" << false;
        QTest::newRow("observer") << "observer" << false;
        QTest::newRow("auctioneer running the session") << "makler" << true;
        QTest::newRow("auctioneer") << "broker" << true;
        QTest::newRow("regulator") << "regulator" << true;
    }
    // The staff read it; every trader is refused before anything of the session is read.
    void whoMayRead()
    {
        QFETCH(QString, login);
        QFETCH(bool, answered);
        const Answer a = protocol(login);
        QCOMPARE(a.result(), answered);
        if (answered) {
            // One session record followed by one record per lot; the demo session has 128 lots.
            QCOMPARE(a.records().size(), 1 + 128);
            return;
        }
        // Traders are refused with code 3 and get no response text at all.
        QCOMPARE(a.errCode(), 3);
        QCOMPARE(a.errMsg(), QStringLiteral("Операция доступна только маклеру и контролирующему органу"));
        QVERIFY(a.response().isEmpty());
    }

    // Every figure of the four lots, as the day left them (the demo's lots are the same on
    // every fill: lots 4, 13, 16 and 55 of seller1, in BYN).
    void lotsAsTheDayLeftThem()
    {
        tradeADay();
        QCOMPARE((QVector<int>{sold, cancelled, countered, untouched}), (QVector<int>{4, 13, 16, 55}));
        const Answer a = protocol("regulator");
        QVERIFY2(a.result(), qPrintable(a.errMsg()));
        const auto records = a.records();
        QCOMPARE(records.size(), 1 + 128);
        const wire::ResponseRecord &head = records.first();
        QCOMPARE(head.value("ID_SESSION"), QStringLiteral("1"));
        QCOMPARE(head.value("NAME_SESSION"), QStringLiteral("Торговая сессия № 1 (внешний рынок)"));
        QCOMPARE(head.value("LOT_COUNT"), QStringLiteral("128"));
        QCOMPARE(head.value("CUR_RECORD"), QStringLiteral("1"));
        // The registration number embeds the trading date as ddMMyyyy; it is read from sessions in
        // ISO form and reformatted.
        const QString day =
            QDate::fromString(f.sql("SELECT trading_date FROM sessions WHERE id = 1").scalar().toString(), Qt::ISODate)
                .toString("ddMMyyyy");
        // Lot-number order, every lot of the session once.
        for (int i = 1; i < records.size(); ++i)
            QCOMPARE(records.at(i).value("NUM_LOT"), QString::number(i));

        // Each lot's expected fields as exact NAME=value texts matched against the record's field
        // list, so an entry such as "NAME_BUYER=" asserts an empty value.
        struct Expected
        {
            int num;
            QStringList fields;
        };
        // BUY_COUNT counts every accepted bid, also the one whose deal was cancelled.
        const QVector<Expected> expected{
            {4, {"LOT_VALUE=315.5", "START_PRICE=112948.68", "FINAL_PRICE=115208.50", "BUY_COUNT=2", "LOT_STATE=1",
                 "DEAL_STATE=1", "REG_NUMBER=02/" + day + "-001", "NAME_BUYER=Деревообработка-Плюс", "CANCELLED_BY=",
                 "START_CUR_SIGN=0", "CANCELLED_COUNT=0", "ALTER_COUNT=0", "ALTER_PRICE=0.00"}},
            {13, {"LOT_VALUE=144.5", "START_PRICE=5025.71", "FINAL_PRICE=5025.71", "BUY_COUNT=1", "LOT_STATE=0",
                  "DEAL_STATE=2", "REG_NUMBER=02/" + day + "-002", "NAME_BUYER=",
                  "CANCELLED_BY=Маклеров Андрей Петрович", "START_CUR_SIGN=1", "CANCELLED_COUNT=1"}},
            {16, {"START_PRICE=182889.67", "FINAL_PRICE=182889.67", "BUY_COUNT=0", "DEAL_STATE=0", "ID_DEAL=0",
                  "REG_NUMBER=", "ALTER_COUNT=1", "ALTER_PRICE=182889.67"}},
            {55, {"LOT_VALUE=430", "START_PRICE=87333.17", "FINAL_PRICE=87333.17", "BUY_COUNT=0", "LOT_STATE=0",
                  "DEAL_STATE=0", "NAME_BUYER=", "ALTER_COUNT=0", "ADDR_COUNT=0", "ADDR_PRICE=0.00"}},
        };
        // Checks the fields shared by seller1's BYN lots first, then each lot's own. The failure
        // message names the lot and the field.
        for (const Expected &e : expected) {
            const wire::ResponseRecord r = lotRecord(records, e.num);
            QCOMPARE(r.value("ID_DEMAND"), QString::number(f.lotId(e.num)));
            for (const QString &field : {QStringLiteral("NAME_SALER=Северолес"), QStringLiteral("CODE_VAL=933"),
                                         QStringLiteral("VALUTA=BYN"), QStringLiteral("PRECISION=2"),
                                         QStringLiteral("ED_IZM=м3")})
                QVERIFY2(r.fields().contains(field), qPrintable(QString::number(e.num) + ": " + field));
            for (const QString &field : e.fields)
                QVERIFY2(r.fields().contains(field),
                         qPrintable(QString::number(e.num) + ": " + field + " in " + r.fields().join(u' ')));
        }
        // The sold lot's final cost is its deal's, as stored.
        QCOMPARE(f.sql("SELECT cost FROM deals WHERE lot_id = ? AND status = 0", {f.lotId(4)}).scalar().toLongLong(),
                 qint64(11520850));
        // The cancel time is checked for format only, dd.MM.yyyy hh:mm:ss, since it depends on the
        // clock at the moment of the cancel.
        const wire::ResponseRecord c = lotRecord(records, 13);
        QVERIFY(QDateTime::fromString(c.value("CANCELLED_TIME"), "dd.MM.yyyy hh:mm:ss").isValid());

        // The reader takes the answer as it is, totals add up exactly.
        QString error;
        const report::ResultsProtocol p = report::readResultsProtocol(a.response(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(p.isComplete());
        QCOMPARE(p.lots.size(), 128);
        // Index 3 is lot 4, the sold one: the stored cost 11520850 in minor units at two decimals
        // reads as 115208.50.
        QCOMPARE(p.lots.at(3).finalCost.toText(), QStringLiteral("115208.50"));
        QVector<report::ProtocolTotal> totals;
        QVERIFY2(report::protocolTotals(p, &totals, &error), qPrintable(error));
        qint64 startUnits = 0;
        int deals = 0;
        // Only totals in currency 933 are summed. Their start costs in minor units must equal the
        // database sum, and one deal remains, since the cancelled one no longer counts.
        for (const report::ProtocolTotal &t : totals) {
            if (t.currencyCode == 933) {
                startUnits += t.startCost.units();
                deals += t.deals;
            }
        }
        QCOMPARE(startUnits, f.sql("SELECT SUM(start_cost) FROM lots WHERE session_id = 1 AND currency_code = 933")
                                 .scalar()
                                 .toLongLong());
        QCOMPARE(deals, 1);
    }

    // Pages of CUR_RECORD / COUNT_RECORDS join into the same protocol as one answer; bounds
    // are refused before anything is read.
    void pagesAndBounds()
    {
        tradeADay();
        QString error;
        // The whole protocol, read once so the pages can be compared against it.
        const report::ResultsProtocol whole = report::readResultsProtocol(protocol("makler").response(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        report::ResultsProtocol paged;
        // Pages start at 1, 51 and 101 with 50 records each, so the last covers lots 101 to 128.
        // The first page seeds paged, and each later one must follow on when appended.
        for (int first = 1; first <= 128; first += 50) {
            const Answer page = protocol("makler", {{"CUR_RECORD", QString::number(first)}, {"COUNT_RECORDS", "50"}});
            QVERIFY2(page.result(), qPrintable(page.errMsg()));
            const report::ResultsProtocol p = report::readResultsProtocol(page.response(), &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            // The page reports the CUR_RECORD it was asked for as its first record.
            QCOMPARE(p.first, first);
            if (first == 1)
                paged = p;
            else
                QVERIFY2(report::appendResultsPage(paged, p, &error), qPrintable(error));
        }
        QVERIFY(paged.isComplete());
        QCOMPARE(paged.lots.size(), whole.lots.size());
        for (int i = 0; i < whole.lots.size(); ++i) {
            QCOMPARE(paged.lots.at(i).numLot, whole.lots.at(i).numLot);
            QCOMPARE(paged.lots.at(i).finalCost, whole.lots.at(i).finalCost);
        }
        // A page that does not follow on is not joined.
        const report::ResultsProtocol again = report::readResultsProtocol(
            protocol("makler", {{"CUR_RECORD", "1"}, {"COUNT_RECORDS", "10"}}).response(), &error);
        // A page starting at 1 again, after all 128 lots, does not follow on and is refused.
        QVERIFY(!report::appendResultsPage(paged, again, &error));

        // Counts of 0 and 501, starts of 0 and 1000001, an exponent, and a count too large for 64
        // bits; each must be refused with code 7.
        const Items bad[] = {{{"COUNT_RECORDS", "0"}},        {{"COUNT_RECORDS", "501"}},
                             {{"CUR_RECORD", "0"}},           {{"CUR_RECORD", "1000001"}},
                             {{"CUR_RECORD", "1e3"}},         {{"COUNT_RECORDS", "99999999999999999999"}}};
        for (const Items &items : bad) {
            const Answer a = protocol("regulator", items);
            QVERIFY2(!a.result(), qPrintable(items.first().second));
            QCOMPARE(a.errCode(), 7);
        }
        // An unknown session gives the regulator code 2, while a trader still gets code 3, so the
        // role check comes before the session lookup.
        const Answer other = protocol("regulator", {}, 77);
        QVERIFY(!other.result());
        QCOMPARE(other.errCode(), 2);
        // A trader learns nothing of a session either way.
        QCOMPARE(protocol("buyer1", {}, 77).errCode(), 3);
    }

    void hostileAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("why");
        // '|' stands for the field separator (DEL) here.
        const QString head = QStringLiteral("ID_SESSION=1|NAME_SESSION=S|TRADE_DATE=14.12.2026|"
                                            "TIME=14.12.2026 10:00:00|LOT_COUNT=2|CUR_RECORD=1#");
        const auto lot = [](int num, const QString &extra = {}) {
            QStringList fields{"NUM_LOT=" + QString::number(num), "ID_DEMAND=" + QString::number(num), "NAME_SALER=F",
                               "CODE_VAL=933", "VALUTA=BYN", "PRECISION=2", "CODE_ED_IZM=113", "ED_IZM=м3",
                               "LOT_VALUE=10.5", "START_PRICE=100.00", "FINAL_PRICE=120.00", "BUY_COUNT=1",
                               "LOT_STATE=1", "DEAL_STATE=1", "ID_DEAL=7", "REG_NUMBER=02/14122026-001",
                               "NAME_BUYER=B", "CANCELLED_BY=", "CANCELLED_TIME=", "START_CUR_SIGN=0",
                               "CANCELLED_COUNT=0", "ALTER_COUNT=0", "ALTER_PRICE=0.00", "ADDR_COUNT=0",
                               "ADDR_PRICE=0.00"};
            // A replacement comes first: the first field of a name wins.
            if (!extra.isEmpty())
                fields.prepend(extra);
            return fields.join(u'|') + u'#';
        };
        // ok holds both lots in order. The well-formed row reads lot 1's quantity back as 10.5 and
        // lot 2's final cost as 12000 minor units, 120.00 at two decimals.
        const QString ok = head + lot(1) + lot(2);
        QTest::newRow("well formed") << ok << QString();
        QTest::newRow("finer than the currency") << head + lot(1, "FINAL_PRICE=120.001") << "FINAL_PRICE";
        QTest::newRow("negative amount") << head + lot(1, "START_PRICE=-1.00") << "START_PRICE";
        QTest::newRow("exponent") << head + lot(1, "START_PRICE=1e5") << "START_PRICE";
        QTest::newRow("comma") << head + lot(1, "START_PRICE=100,00") << "START_PRICE";
        QTest::newRow("nineteen digits") << head + lot(1, "FINAL_PRICE=1234567890123456789") << "FINAL_PRICE";
        QTest::newRow("blank amount") << head + lot(1, "ALTER_PRICE=") << "ALTER_PRICE";
        QTest::newRow("quantity not a number") << head + lot(1, "LOT_VALUE=NaN") << "LOT_VALUE";
        QTest::newRow("precision beyond") << head + lot(1, "PRECISION=19") << "PRECISION";
        QTest::newRow("over-long seller") << head + lot(1, "NAME_SALER=" + QString(256, u'x')) << "NAME_SALER";
        // The over-long name is placed before the whole head, so it is the first NAME_SESSION
        // field and takes precedence over the short one.
        QTest::newRow("over-long session name") << "NAME_SESSION=" + QString(300, u'x') + u'|' + head
                                                << "NAME_SESSION";
        QTest::newRow("signed count") << head + lot(1, "BUY_COUNT=+1") << "BUY_COUNT";
        QTest::newRow("state out of range") << head + lot(1, "DEAL_STATE=3") << "DEAL_STATE";
        // Renaming FINAL_PRICE leaves the lot without it, and the error must name the missing
        // field.
        QTest::newRow("missing field") << head + lot(1).replace(QStringLiteral("FINAL_PRICE"), QStringLiteral("X"))
                                       << "FINAL_PRICE";
        // DEAL_STATE=0 next to a buyer and a deal id contradicts the rest of the lot. The reason
        // is matched by a fragment of the reader's message.
        QTest::newRow("winner without a deal") << head + lot(1, "DEAL_STATE=0") << "противоречива";
        QTest::newRow("lots out of order") << head + lot(2) + lot(1) << "возрастанию";
        QTest::newRow("same lot twice") << head + lot(1) + lot(1) << "возрастанию";
        QTest::newRow("more lots than the session") << head + lot(1) + lot(2) + lot(3) << "больше";
        // A session claiming 100000 lots followed by 100001 extra one-field records; the error
        // must mention 100000.
        QTest::newRow("too many records")
            << QString(head).replace("LOT_COUNT=2", "LOT_COUNT=100000") + QStringLiteral("N=1#").repeated(100001)
            << "100000";
        QTest::newRow("lot count beyond") << QString(head).replace("LOT_COUNT=2", "LOT_COUNT=100001") << "LOT_COUNT";
        // An empty answer has no session record at all.
        QTest::newRow("no session record") << QString() << "записи сессии";
        QTest::newRow("bad time") << QString(head).replace("10:00:00", "25:00:00") + lot(1) << "TIME";
    }
    // Whatever a peer sends, a protocol is read whole or refused with the reason.
    void hostileAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(QString, why);
        answer.replace(u'|', QChar(0x7f));
        QString error;
        const report::ResultsProtocol p = report::readResultsProtocol(answer, &error);
        if (why.isEmpty()) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(p.lots.size(), 2);
            QCOMPARE(p.lots.at(0).quantity.toText(), QStringLiteral("10.5"));
            QCOMPARE(p.lots.at(1).finalCost.units(), qint64(12000));
            return;
        }
        // A refused answer yields an empty protocol, with no lots and session id 0, so no partial
        // data survives.
        QVERIFY2(error.contains(why), qPrintable(error));
        QVERIFY(p.lots.isEmpty());
        QCOMPARE(p.sessionId, 0);
    }

    // The workbook is written only whole: a protocol missing lots, or whose sums do not
    // fit, leaves no file behind (nor its temporary one).
    void writesOnlyAWholeProtocol()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.xlsx");
        report::ResultsProtocol p;
        // lotCount says 2 while only lot 1 is present, so the first write is refused and its error
        // mentions 1.
        p.sessionId = 1;
        p.lotCount = 2;
        report::ProtocolLot l;
        l.numLot = 1;
        l.currency = "BYN";
        l.currencyCode = 933;
        l.decimals = 2;
        // Every amount is set to the largest Money the type holds, so summing two such lots
        // overflows.
        l.startCost = l.finalCost = l.counterCost = l.addressCost = *wire::Money::fromUnits(wire::Decimal::kMaxUnits, 2);
        p.lots << l;
        QString error;
        QVERIFY(!report::writeResultsProtocol(p, path, &error));
        QVERIFY(error.contains("1"));
        l.numLot = 2;
        p.lots << l;
        QVERIFY(!report::writeResultsProtocol(p, path, &error)); // the sum does not fit
        QVERIFY(!QFile::exists(path) && !QFile::exists(path + ".part"));
        // Back to one lot with lotCount 1: a single maximal amount fits, and the file is written
        // with no .part file left behind.
        p.lots.removeLast();
        p.lotCount = 1;
        QVERIFY2(report::writeResultsProtocol(p, path, &error), qPrintable(error));
        QVERIFY(QFile::exists(path) && !QFile::exists(path + ".part"));
    }
};

QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
