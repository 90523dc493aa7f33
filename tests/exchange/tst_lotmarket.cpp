// The lot market of the exchange (lot list, lot information, bases, observed lots)
// called directly on the demo data, with a clock the tests move. Expected rows are worked out here from the stored lots, independently of
// the server's query.
#include "ExchangeFixture.h"
#include "metrics/ExchangeMetrics.h"

#include "engine/TradeLimits.h"
#include "engine/LotPricing.h"

#include <functional>

using namespace exchange;
using namespace exchangetest;
using wire::SoapValue;

namespace {

// A stored lot as the tests judge it.
struct Lot
{
    // Row id of the lot, used to compare against the server's answers and the bids table.
    qint64 id = 0;
    int num = 0;
    QString name, wood, diameter, size, sort, location, market, vat;
    double value = 0;
    // Converted by amountOf with the currency's decimals (column 18), not the raw stored figure.
    double curCost = 0;
    bool certificate = false;
    int pcc = 0;
    qint64 sellerFirm = 0;
    // Count of lot_bases rows; the multi-basis filter expects more than one.
    int bases = 0;
    // Count of lot_sorts rows.
    int sorts = 0;
    int currency = 0;
};

// Case-insensitive and е/ё alike, as a trader reads Russian.
QString folded(const QString &s)
{
    // Lowercases first, so Ё also becomes ё and is then replaced. For example, "Берёза" and
    // "БЕРЕЗА" both become "береза".
    return s.toLower().replace(QChar(0x451), QChar(0x435));
}

bool containsFolded(const QString &text, const QString &typed)
{
    // An empty typed text is contained in any string, so it matches every lot.
    return folded(text).contains(folded(typed));
}

double leadingNumber(QString s)
{
    // A decimal comma is read as a point, so "6,0" gives 6.0.
    s.replace(u',', u'.');
    int end = 0;
    while (end < s.size() && (s.at(end).isDigit() || s.at(end) == u'.'))
        ++end;
    // Only the leading run of digits and points is read. For example, "24-26" gives 24, and text
    // that starts with a letter gives 0.
    return s.left(end).toDouble();
}

} // namespace

// Also inherits ExchangeFixture, whose trade, sql, request, clock, services and login helpers the
// tests call directly.
class TestLotMarket : public QObject, public ExchangeFixture
{
    Q_OBJECT

    Answer list(const QString &login, const Items &items, int first = 1, int count = 30,
                const QString &op = QStringLiteral("GetSaleDemands"))
    {
        Items all = items;
        // Paging items go after the caller's own items. CUR_DEMAND is the 1-based number of the
        // first row, and COUNT_DEMANDS is the page size.
        all << qMakePair(QStringLiteral("UPDATE"), QStringLiteral("1"))
            << qMakePair(QStringLiteral("CUR_DEMAND"), QString::number(first))
            << qMakePair(QStringLiteral("COUNT_DEMANDS"), QString::number(count));
        return trade(login, op, request(all));
    }

    // Every page of a list, in order; empty when the exchange finds nothing (ErrCode 6).
    QVector<wire::ResponseRecord> listAll(const QString &login, const Items &items,
                                          const QString &op = QStringLiteral("GetSaleDemands"))
    {
        QVector<wire::ResponseRecord> rows;
        // Pages of 100 starting at 1, 101, 201 and so on.
        for (int first = 1;; first += 100) {
            const Answer a = list(login, items, first, 100, op);
            if (!a.result()) {
                // Any refusal ends the loop with the rows so far; only codes other than 6 are
                // logged. A refused filter therefore shows up as a short or empty list in the
                // caller's comparison.
                if (a.errCode() != 6)
                    qWarning("refused: %d %s", a.errCode(), qPrintable(a.errMsg()));
                return rows;
            }
            rows += a.records();
            // Stops on a short page or once allCount rows are in. With 200 lots, the second page
            // brings the total to 200 and no third request is made, because it would only return
            // code 6.
            if (a.findCount() < 100 || rows.size() >= a.allCount())
                return rows;
        }
    }

    static QSet<int> lotNumbers(const QVector<wire::ResponseRecord> &rows)
    {
        // A set, so a lot listed twice collapses; filters also compares the row count to catch
        // that. A row without NUM_LOT adds -1.
        QSet<int> nums;
        for (const auto &r : rows)
            nums.insert(r.intValue("NUM_LOT", -1));
        return nums;
    }

    QVector<Lot> storedLots(int session = 1)
    {
        // The currency join supplies the decimals needed to turn cur_cost into an amount. The rows
        // are ordered by number, so at(6) is the seventh lot.
        const SqlResult q = sql(
            "SELECT l.id, l.num_lot, l.name_good, l.wood, l.diameter, l.size_good, l.sort, l.location, "
            "COALESCE(l.market_type, ''), l.vat_rate, l.lot_value, l.cur_cost, l.has_certificate, l.pcc, "
            "l.seller_firm_id, (SELECT COUNT(*) FROM lot_bases b WHERE b.lot_id = l.id), "
            "(SELECT COUNT(*) FROM lot_sorts s WHERE s.lot_id = l.id), l.currency_code, c.decimals "
            // Address lots are never in this list.
            "FROM lots l JOIN currencies c ON c.code = l.currency_code WHERE l.session_id = ? AND l.is_address = 0 "
            "ORDER BY l.num_lot",
            {session});
        QVector<Lot> lots;
        for (const QVariantList &r : q.rows) {
            Lot l;
            l.id = r.at(0).toLongLong();
            l.num = r.at(1).toInt();
            l.name = r.at(2).toString();
            l.wood = r.at(3).toString();
            l.diameter = r.at(4).toString();
            l.size = r.at(5).toString();
            l.sort = r.at(6).toString();
            l.location = r.at(7).toString();
            l.market = r.at(8).toString();
            l.vat = r.at(9).toString();
            l.value = r.at(10).toDouble();
            l.curCost = amountOf(r.at(11), r.at(18).toInt());
            l.certificate = r.at(12).toInt() != 0;
            l.pcc = r.at(13).toInt();
            l.sellerFirm = r.at(14).toLongLong();
            l.bases = r.at(15).toInt();
            l.sorts = r.at(16).toInt();
            l.currency = r.at(17).toInt();
            lots << l;
        }
        return lots;
    }

    qint64 addBid(int num, const QString &login, int status)
    {
        // Stores a session-1 bid on lot num, with value and cost copied from the lot and
        // finance_id 2. It takes the lot's basis with the highest id and returns the new bid's id.
        return sql("INSERT INTO bids (lot_id, session_id, type_period, firm_id, client_id, trader_id, basis_id, "
                   "lot_value, cost, finance_id, status, created_ms) "
                   "SELECT l.id, 1, 2, ?, ?, ?, (SELECT id FROM lot_bases b WHERE b.lot_id = l.id ORDER BY b.id DESC "
                   "LIMIT 1), l.lot_value, l.cur_cost, 2, ?, ? FROM lots l WHERE l.session_id = 1 AND l.num_lot = ? "
                   "RETURNING id",
                   {firmOf(login), clientOf(login), traderId(login), status, clock.nowMs(), num})
            .scalar()
            .toLongLong();
    }

    void lead(int num, const QString &login, qint64 bidId, int bidCount, qint64 countdownMs)
    {
        // Writes the leader fields and bid_count directly, as the trading engine would. The
        // countdown ends countdownMs after the fixture clock's current time, which is what
        // TIME_LIFE later counts down from.
        sql("UPDATE lots SET leader_firm_id = ?, leader_client_id = ?, leader_bid_id = ?, bid_count = ?, "
            "time_life_end_ms = ? WHERE session_id = 1 AND num_lot = ?",
            {firmOf(login), clientOf(login), bidId, bidCount, clock.nowMs() + countdownMs, num});
    }

    void addCounterDemand(int num, const QString &login, int status)
    {
        // Adds a counter demand at the lot's own value and current cost, with the given status.
        sql("INSERT INTO alter_demands (lot_id, session_id, firm_id, client_id, trader_id, lot_value, cost, status, "
            "created_ms) SELECT id, 1, ?, ?, ?, lot_value, cur_cost, ?, ? FROM lots WHERE session_id = 1 AND num_lot = ?",
            {firmOf(login), clientOf(login), traderId(login), status, clock.nowMs(), num});
    }

    // Trading so far: buyer2 was outbid by buyer1 on lot 3; buyer2 leads lot 8; buyer2
    // has a queued counter demand on lot 10 (seller1's) and an answered one on lot 11;
    // lot 5 was corrected.
    void marketActivity()
    {
        // buyer2's bid goes in first, so buyer1's bid is the later one and the one that lot 3
        // records as leader.
        addBid(3, "buyer2", 1);
        // The inner addBid runs first, and its id becomes leader_bid_id.
        lead(3, "buyer1", addBid(3, "buyer1", 0), 2, 300000);
        lead(8, "buyer2", addBid(8, "buyer2", 0), 1, 120000);
        addCounterDemand(10, "buyer2", 0);
        addCounterDemand(11, "buyer2", 1);
        sql("UPDATE lots SET corrected = 1 WHERE session_id = 1 AND num_lot = 5");
    }

    // What a filter case needs from the database.
    struct Context
    {
        // seller1's firm id, which the "own for sale" case compares with each lot's seller.
        qint64 seller1Firm = 0;
        // Taken from the seventh stored lot in lot-number order.
        double volume = 0; // of lot 7
    };

    struct FilterCase
    {
        // Both the data-row name and the value shown when a comparison fails.
        const char *name;
        const char *user;
        // Built from the Context, because some values (a firm id, a volume) are only known once
        // the demo data exist.
        std::function<Items(const Context &)> items;
        // Judges a stored Lot; the lots it accepts make the expected set.
        std::function<bool(const Lot &, const Context &)> expect;
    };

    static const QVector<FilterCase> &filterCases()
    {
        using C = const Context &;
        // Wraps fixed items in a function that ignores the context.
        auto fixed = [](Items items) { return [items](C) { return items; }; };
        // Keys are ASCII, while values are UTF-8 literals, many of them Cyrillic.
        auto item = [](const char *k, const char *v) { return qMakePair(QString::fromLatin1(k), QString::fromUtf8(v)); };
        // Built once and shared by filters_data and filters through the row index. Cases with an
        // empty expectation rely on listAll returning nothing on code 6.
        static const QVector<FilterCase> all{
            {"everything", "buyer1", fixed({}), [](const Lot &, C) { return true; }},
            {"name in lower case", "buyer1", fixed({item("NAME_GOOD", "пиловочник")}),
             [](const Lot &l, C) { return containsFolded(l.name, QStringLiteral("пиловочник")); }},
            {"species: е finds ё", "buyer1", fixed({item("WOOD", "береза")}),
             [](const Lot &l, C) { return l.wood == QStringLiteral("Берёза"); }},
            {"location in upper case", "buyer1", fixed({item("LOCATION", "СТ. СОСНОВКА")}),
             [](const Lot &l, C) { return containsFolded(l.location, QStringLiteral("ст. сосновка")); }},
            {"diameter", "buyer1", fixed({item("DIAMETER", "24")}),
             [](const Lot &l, C) { return l.diameter.contains(QLatin1String("24")); }},
            {"length", "buyer1", fixed({item("SIZE_GOOD", "6,0")}),
             [](const Lot &l, C) { return l.size.contains(QLatin1String("6,0")); }},
            {"sort", "buyer1", fixed({item("SORT", "ОТБ")}),
             [](const Lot &l, C) { return containsFolded(l.sort, QStringLiteral("отб")); }},
            {"lot number is exact", "buyer1", fixed({item("NUM_LOT", " 12 ")}), [](const Lot &l, C) { return l.num == 12; }},
            {"volume is exact, decimal comma", "buyer1",
             [](C c) {
                 // One decimal with a comma, as a trader types it. A volume of 12.5 becomes
                 // "12,5".
                 return Items{{QStringLiteral("LOT_VALUE"), QString::number(c.volume, 'f', 1).replace(u'.', u',')}};
             },
             [](const Lot &l, C c) { return qAbs(l.value - c.volume) < 1e-6; }},
            {"with certificate", "buyer1", fixed({item("CERTIFICATE", "1")}), [](const Lot &l, C) { return l.certificate; }},
            {"without certificate", "buyer1", fixed({item("CERTIFICATE", "2")}),
             [](const Lot &l, C) { return !l.certificate; }},
            {"market type", "buyer1", fixed({item("ID_MARKET_TYPE", "EXPORT")}),
             [](const Lot &l, C) { return l.market == QLatin1String("EXPORT"); }},
            {"traded", "observer", fixed({item("ALL_BUY_DEMANDS", "1")}),
             [](const Lot &l, C) { return l.num == 3 || l.num == 8; }},
            {"counter demands, auctioneer", "makler", fixed({item("ALL_ALTER_DEMANDS", "1")}),
             [](const Lot &l, C) { return l.num == 10; }},
            {"counter demands, the lot's seller", "seller1", fixed({item("ALL_ALTER_DEMANDS", "1")}),
             [](const Lot &l, C) { return l.num == 10; }},
            {"counter demands of another buyer stay hidden", "buyer1", fixed({item("ALL_ALTER_DEMANDS", "1")}),
             [](const Lot &, C) { return false; }},
            {"own for sale", "seller1", fixed({item("SELF_DEMAND", "1")}),
             [](const Lot &l, C c) { return l.sellerFirm == c.seller1Firm; }},
            {"own bids, outbid included", "buyer2", fixed({item("SELF_BUY_DEMAND", "1")}),
             [](const Lot &l, C) { return l.num == 3 || l.num == 8; }},
            {"own bids of another firm", "buyer1", fixed({item("SELF_BUY_DEMAND", "1")}),
             [](const Lot &l, C) { return l.num == 3; }},
            {"multi-basis", "buyer1", fixed({item("MULTIPLE_BASIS_DEMANDS", "1")}),
             [](const Lot &l, C) { return l.bases > 1; }},
            {"with correctable price", "buyer1", fixed({item("PCC", "1")}), [](const Lot &l, C) { return l.pcc == 1; }},
            {"search and filters combine", "buyer1",
             fixed({item("NAME_GOOD", "Балансы"), item("CERTIFICATE", "1"), item("MULTIPLE_BASIS_DEMANDS", "1")}),
             [](const Lot &l, C) { return l.name == QStringLiteral("Балансы") && l.certificate && l.bases > 1; }},
        };
        return all;
    }


    // A data row per case, by its name; the test reads the case at "index".
    template <typename Case>
    static void rowPerCase(const QVector<Case> &cases)
    {
        // Only the index goes through QFETCH; the case itself stays in its static vector.
        QTest::addColumn<int>("index");
        for (int n = 0; n < cases.size(); ++n)
            QTest::newRow(cases.at(n).name) << n;
    }

    // What a list answer shows, countdowns aside (they follow the clock, not the data).
    static QStringList shown(const Answer &a)
    {
        // The first entry joins result, error code and total count, so a change in the outcome or
        // in the count also makes the lists differ.
        QStringList out{QStringLiteral("%1 %2 %3").arg(a.result()).arg(a.errCode()).arg(a.allCount())};
        for (const wire::ResponseRecord &r : a.records())
            for (const QString &field : r.fields())
                if (!field.startsWith(QLatin1String("TIME_LIFE=")))
                    out << field;
        return out;
    }

    // The same list from services that have answered nothing yet.
    Answer uncachedList(const QString &login, const Items &items)
    {
        // Moves the fixture's services aside so they can be put back later with whatever they have
        // kept.
        auto kept = std::move(services);
        ServiceConfig config;
        config.sessionIdleMinutes = 600;
        // Fresh services on the same clock have served no page yet, so their answer is built from
        // the database alone.
        services = createServices(config, clock);
        const Answer a = list(login, items);
        // Put back before returning, so later list calls go to the original services and their
        // kept pages.
        services = std::move(kept);
        return a;
    }

    // A change a list shows, made as the exchange or an operator makes it.
    struct WriteCase
    {
        const char *name;
        const char *user;
        Items items;
        // Makes the change either through a trade or by writing to tables directly. The direct
        // writes check that changes the exchange itself never made still reach the next page.
        std::function<void(TestLotMarket &)> write;
    };

    static const QVector<WriteCase> &writeCases()
    {
        using T = TestLotMarket &;
        static const QVector<WriteCase> all{
            {"a bid takes the lead", "buyer1", {}, [](T t) { t.lead(3, "buyer2", t.addBid(3, "buyer2", 0), 1, 60000); }},
            {"a bid of the caller's firm", "buyer2", {{"SELF_BUY_DEMAND", "1"}}, [](T t) { t.addBid(4, "buyer2", 0); }},
            {"an outbid bid removed", "buyer2", {{"SELF_BUY_DEMAND", "1"}},
             [](T t) { t.sql("DELETE FROM bids WHERE firm_id = ? AND lot_id = ?", {t.firmOf("buyer2"), t.lotId(3)}); }},
            {"a lot observed", "buyer1", {},
             [](T t) {
                 wire::RequestWriter w;
                 w.add(QStringLiteral("ID_SESSION"), 1).add(QStringLiteral("ID_DEMAND"), t.lotId(2)).add(QStringLiteral("ADD_DEL_SIGN"), 1);
                 // ADD_DEL_SIGN 1 adds the lot to buyer1's observed lots; the observedLots test
                 // shows 2 removes and 3 is refused.
                 QVERIFY(t.trade("buyer1", "SetObservedDemand", wire::requestText(QStringLiteral("SetObservedDemand"), w)).result());
             }},
            {"a counter demand", "buyer2", {}, [](T t) { t.addCounterDemand(12, "buyer2", 0); }},
            {"a lot corrected", "buyer1", {},
             [](T t) { t.sql("UPDATE lots SET name_good = 'Кряж', corrected = 1 WHERE id = ?", {t.lotId(1)}); }},
            {"a lot taken off", "buyer1", {}, [](T t) { t.sql("UPDATE lots SET status = 1 WHERE id = ?", {t.lotId(1)}); }},
            {"a sort's price", "buyer1", {{"CODE_VAL_OUT", "933"}},
             [](T t) { t.sql("UPDATE lot_sorts SET cur_price = cur_price * 2"); }},
            {"a basis added", "buyer1", {{"MULTIPLE_BASIS_DEMANDS", "1"}},
             [](T t) {
                 // Adds a basis to every session-1 lot, so lots that had one basis now match the
                 // multi-basis filter.
                 t.sql("INSERT INTO lot_bases (lot_id, name, is_basic, sort_order) SELECT id, 'ст. Новая', 0, 9 "
                       "FROM lots WHERE session_id = 1");
             }},
            {"a cross course", "buyer1", {{"CODE_VAL_OUT", "933"}},
             [](T t) { t.sql("UPDATE cross_courses SET count_out = count_out * 2 WHERE session_id = 1"); }},
            {"a currency's name", "buyer1", {}, [](T t) { t.sql("UPDATE currencies SET name_eng = name_eng || 'X'"); }},
            {"a unit's name", "buyer1", {}, [](T t) { t.sql("UPDATE units SET name_sh = name_sh || '.'"); }},
            {"the session's price step", "buyer1", {},
             [](T t) { t.sql("UPDATE sessions SET price_step_pct = price_step_pct + 1 WHERE id = 1"); }},
        };
        return all;
    }

private slots:
    // The demo data are made once (their password verifiers are slow on purpose);
    // every test works on its own copy.
    void initTestCase()
    {
        // The fixture needs its database folder before prepare can write the demo data.
        QVERIFY(!dbs.folder().isEmpty());
        QString error;
        QVERIFY2(prepare(&error), qPrintable(error));
    }

    void init()
    {
        QString error;
        // Each test opens a fresh copy, so tables that a test alters or renames do not reach the
        // next test.
        QVERIFY2(open(&error), qPrintable(error));
    }

    void cleanup() { close(); }

    void filters_data() { rowPerCase(filterCases()); }
    void filters()
    {
        QFETCH(int, index);
        // Several cases expect the bids and counter demands made here, so this runs before
        // expectations are computed.
        marketActivity();
        const FilterCase &c = filterCases().at(index);
        Context context;
        context.seller1Firm = firmOf("seller1");
        // The volume of the seventh stored lot, in lot-number order.
        context.volume = storedLots().at(6).value;
        const Items items = c.items(context);
        // The expected lot numbers come from the stored rows and the case's own predicate, never
        // from the server's query.
        QSet<int> expected;
        for (const Lot &l : storedLots())
            if (c.expect(l, context))
                expected.insert(l.num);
        const QVector<wire::ResponseRecord> rows = listAll(c.user, items);
        QCOMPARE(lotNumbers(rows), expected);
        // Equal sets with different sizes would mean a lot listed twice.
        QCOMPARE(rows.size(), expected.size());
        // An empty result is code 6 and carries no counts, so the page checks apply only when
        // something was found.
        if (!expected.isEmpty()) {
            const Answer first = list(c.user, items);
            QCOMPARE(first.allCount(), expected.size());
            // The page size defaults to 30. With 45 matching lots, allCount is 45 and findCount is
            // 30.
            QCOMPARE(first.findCount(), qMin(30, expected.size()));
        }
    }

    void sortOrders_data()
    {
        QTest::addColumn<int>("sortBy");
        const char *const names[] = {"lot number", "name", "sort", "volume", "species", "diameter", "length",
                                     "unit price"};
        // SORTBY values 0 to 7, in the order of the names above.
        for (int s = 0; s < 8; ++s)
            QTest::newRow(names[s]) << s;
    }
    void sortOrders()
    {
        QFETCH(int, sortBy);
        // Unit prices compare across currencies only when shown in one of them.
        const QVector<wire::ResponseRecord> rows =
            listAll("buyer1", {{"SORTBY", QString::number(sortBy)}, {"CODE_VAL_OUT", "933"}});
        // No filter is set, so every lot of the trading session must be listed, whatever the
        // order.
        QCOMPARE(rows.size(), demo::kTradingSessionLots);
        auto key = [sortBy](const wire::ResponseRecord &r) -> QVariant {
            switch (sortBy) {
            // Text keys for name, sort and species. Diameter and length use their leading number;
            // volume and price use their numeric value.
            case 1: return r.value("NAME_GOOD");
            case 2: return r.value("SORT");
            case 3: return r.doubleValue("LOT_VALUE", 0);
            case 4: return r.value("WOOD");
            case 5: return leadingNumber(r.value("DIAMETER"));
            case 6: return leadingNumber(r.value("SIZE_GOOD"));
            case 7: return r.doubleValue("GOOD_PRICE", 0);
            default: return r.intValue("NUM_LOT", 0);
            }
        };
        for (int n = 1; n < rows.size(); ++n) {
            const QVariant a = key(rows.at(n - 1));
            const QVariant b = key(rows.at(n));
            // Text keys are compared in QString's code-unit order, so the server must sort the
            // same way.
            const bool text = a.userType() == QMetaType::QString;
            // Shown prices are rounded after the order was taken: a cent either way.
            const double slack = sortBy == 7 ? 0.011 : 0;
            // With the slack, a row showing 12.35 may come before one showing 12.34, since 12.35 ≤
            // 12.34 + 0.011.
            const bool ordered = text ? a.toString() <= b.toString() : a.toDouble() <= b.toDouble() + slack;
            QVERIFY2(ordered, qPrintable(QStringLiteral("row %1: %2 before %3").arg(n).arg(a.toString(), b.toString())));
            const bool tie = text ? a.toString() == b.toString() : a.toDouble() == b.toDouble();
            // Equal keys must fall back to lot number. That is not checked for diameter, length
            // and price, where "24" and "24-26" both read 24 and a rounded price may hide a real
            // difference.
            if (tie && sortBy != 5 && sortBy != 6 && sortBy != 7)
                QVERIFY(rows.at(n - 1).intValue("NUM_LOT", 0) < rows.at(n).intValue("NUM_LOT", 0));
        }
    }

    void paging_data()
    {
        QTest::addColumn<int>("pageSize");
        QTest::newRow("30") << 30;
        QTest::newRow("40") << 40;
        QTest::newRow("60") << 60;
    }
    void paging()
    {
        QFETCH(int, pageSize);
        const int total = demo::kTradingSessionLots;
        QSet<int> seen;
        int previousLast = 0;
        // first runs 1, 1+pageSize and so on. The last page holds total − first + 1 rows.
        for (int first = 1; first <= total; first += pageSize) {
            const Answer a = list("buyer2", {}, first, pageSize);
            QVERIFY(a.result());
            QCOMPARE(a.allCount(), total);
            QCOMPARE(a.findCount(), qMin(pageSize, total - first + 1));
            const QVector<wire::ResponseRecord> rows = a.records();
            QCOMPARE(rows.size(), a.findCount());
            // The unfiltered list is in lot-number order and the demo lots are numbered from 1
            // without gaps, so each page must start right after the previous one ended.
            QCOMPARE(rows.first().intValue("NUM_LOT", 0), previousLast + 1); // no gap, no overlap
            previousLast = rows.last().intValue("NUM_LOT", 0);
            seen += lotNumbers(rows);
        }
        QCOMPARE(seen.size(), total);
        // Past the end: nothing to show, which resets the terminal to the first page.
        QCOMPARE(list("buyer2", {}, total + 1, pageSize).errCode(), 6);
    }

    void nothingFoundIsErrCode6()
    {
        // No demo lot has this name, so the answer is code 6 with a message rather than an empty
        // success.
        const Answer none = list("buyer1", {{"NAME_GOOD", "Красное дерево"}});
        QVERIFY(!none.result());
        QCOMPARE(none.errCode(), 6);
        QVERIFY(none.errMsg().contains(QStringLiteral("не найдены")));
        // marketActivity has not run here, so no lot is marked corrected and the corrected list is
        // empty.
        const Answer corrected = list("buyer1", {}, 1, 30, "GetCorrectedDemands");
        QCOMPARE(corrected.errCode(), 6);

        QCOMPARE(trade("buyer1", "GetSaleDemands", request({}, 77)).errCode(), 2); // no such session
        // A lot number that is not a number is refused with 7 and a message, not treated as "not
        // found".
        const Answer badNumber = list("buyer1", {{"NUM_LOT", "12a"}});
        QCOMPARE(badNumber.errCode(), 7);
        QVERIFY(!badNumber.errMsg().isEmpty());
        // A display currency that the exchange does not accept is also a refusal (7).
        QCOMPARE(list("buyer1", {{"CODE_VAL_OUT", "999"}}).errCode(), 7);
    }

    void unreadableListIsSilent()
    {
        // The terminal keeps its page on 101 and asks again at the next refresh.
        sql("ALTER TABLE observed_lots RENAME TO observed_lots_moved");
        const Answer a = list("buyer1", {});
        QVERIFY(!a.result());
        // A database failure is 101, not 6, so the terminal does not take it for an empty market.
        QCOMPARE(a.errCode(), 101);
    }

    void correctedList()
    {
        marketActivity();
        // marketActivity marks lot 5 only, so the corrected list must hold that lot and nothing
        // else.
        const QVector<wire::ResponseRecord> rows = listAll("buyer1", {}, "GetCorrectedDemands");
        QCOMPARE(lotNumbers(rows), QSet<int>{5});
        QCOMPARE(rows.first().intValue("PR_CORRECT", 0), 1);
        // Its other filters still apply.
        QCOMPARE(list("buyer1", {{"NUM_LOT", "6"}}, 1, 30, "GetCorrectedDemands").errCode(), 6);
    }

    void searchValuesAreText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("findsMarked");
        // Only typed values that literally occur in lot 9's new name find it. As a LIKE pattern,
        // "_" would match every name, so expecting no match shows it is taken as plain text.
        QTest::newRow("quote and statement") << "'; DROP TABLE lots; --" << false;
        QTest::newRow("always true") << "' OR '1'='1" << false;
        QTest::newRow("underscore") << "_" << false;
        QTest::newRow("percent") << "%" << true;
        QTest::newRow("star") << "*" << true;
        QTest::newRow("question mark") << "?" << false;
        QTest::newRow("bracket") << "[" << true;
        QTest::newRow("the whole marked name") << "ДОСКА 50% [сорт*]" << true;
    }
    void searchValuesAreText()
    {
        QFETCH(QString, typed);
        QFETCH(bool, findsMarked);
        // Set per test row on this test's own copy; the name holds %, [ and *, all of which are
        // pattern characters in some syntax.
        sql("UPDATE lots SET name_good = ? WHERE session_id = 1 AND num_lot = 9", {QStringLiteral("Доска 50% [сорт*]")});
        const QVector<wire::ResponseRecord> rows = listAll("buyer1", {{"NAME_GOOD", typed}});
        QCOMPARE(lotNumbers(rows), findsMarked ? QSet<int>{9} : QSet<int>{});
        // The lot count still equals all three demo groups, so no typed text ran as a statement.
        QCOMPARE(sql("SELECT COUNT(*) FROM lots").scalar().toInt(),
                 demo::kTradingSessionLots + demo::kTradingSessionAddressLots + demo::kPendingSessionLots);
    }

    // Every typed filter value is bounded: one over the bound is a plain refusal (7) the
    // trader sees, never the silent "try again" (101) a database error would give.
    void searchValuesBounded_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("length");
        for (const char *key : {"NAME_GOOD", "WOOD", "DIAMETER", "SIZE_GOOD", "SORT", "LOCATION", "NUM_LOT",
                                "LOT_VALUE", "PRICE", "ID_MARKET_TYPE"})
            QTest::addRow("%s one over", key) << key << limits::kSearchText + 1;
        // A far longer value must also be a refusal, not a database error.
        QTest::newRow("NAME_GOOD of 50001 characters") << "NAME_GOOD" << 50001;
    }
    void searchValuesBounded()
    {
        QFETCH(QString, key);
        QFETCH(int, length);
        // A run of digits, so the value is valid for numeric keys too and only its length can be
        // refused.
        const Answer over = list("buyer1", {{key, QString(length, u'7')}});
        QVERIFY(!over.result());
        QCOMPARE(over.errCode(), 7);
        // The message must name the bound so the trader knows the limit.
        QVERIFY2(over.errMsg().contains(QString::number(limits::kSearchText)), qPrintable(over.errMsg()));
        // At the bound a search text is searched for (and, here, not found).
        if (key == "NAME_GOOD") {
            // ё is two bytes in UTF-8, so a bound counted in UTF-8 bytes would refuse this value
            // with 7 instead of searching it.
            const Answer at = list("buyer1", {{key, QString(limits::kSearchText, QChar(0x451))}}); // ё
            QCOMPARE(at.errCode(), 6);
        }
    }

    // Figures worked out by hand from the demo lots (exact decimals, halves rounded up) and
    // compared as text, so the places count too. Courses are national units per unit:
    // USD 3.271, EUR 3.548, JPY 0.02185. A sort's price is converted and rounded first, then
    // multiplied by its quantity and rounded, then VAT is added per sort and rounded once more.
    // A combined lot's unit price is its stored cost / volume, converted and rounded once.
    void displayCurrency_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("lotCurrency");
        QTest::addColumn<int>("display"); // 0: the lot's own
        QTest::addColumn<QString>("vat"); // set on the lot first unless empty
        QTest::addColumn<QString>("valuta");
        QTest::addColumn<QString>("act");
        QTest::addColumn<QString>("price");
        // PRICE is the lot's cost as shown; GOOD_PRICE is the unit price, the cost divided by the
        // volume.
        QTest::addColumn<QString>("goodPrice");

        // 134 × 391.25 = 52427.50 → × 1.2 = 62913.00; 181.5 × 333.45 = 60521.175 → 60521.18
        // → × 1.2 = 72625.416 → 72625.42. Unit 112948.68 / 315.5 = 357.999 → 358.00, no VAT.
        QTest::newRow("national lot 4, own currency: VAT per sort")
            << 4 << 933 << 0 << QString() << "BYN" << "20" << "135538.42" << "358.00";
        // 391.25 / 3.271 = 119.6117 → 119.61 × 134 = 16027.74; 333.45 / 3.271 = 101.9413 → 101.94
        // × 181.5 = 18502.11. Unit 357.999 / 3.271 = 109.446 → 109.45.
        QTest::newRow("national lot 4 in dollars: no VAT")
            << 4 << 933 << 840 << QString() << "USD" << "0" << "34529.85" << "109.45";
        // 27.48 × 3.271 = 89.88708 → 89.89 × 27.5 = 2471.975 → 2471.98; 24.18 → 79.09 × 57.5
        // = 4547.68; 20.61 → 67.42 × 96.5 = 6506.03; 16.49 → 53.94 × 159.5 = 8603.43.
        // Unit 6765.08 / 341 × 3.271 = 64.893 → 64.89.
        QTest::newRow("dollar lot 2, several sorts, in the national currency")
            << 2 << 840 << 933 << QString() << "BYN" << "0" << "22129.12" << "64.89";
        // The sorts above with VAT: 2966.376 → 2966.38, 5457.216 → 5457.22, 7807.236 → 7807.24,
        // 10324.116 → 10324.12 (VAT on the sum would give 26554.94).
        QTest::newRow("dollar lot 2 with VAT, in the national currency")
            << 2 << 840 << 933 << "20" << "BYN" << "20" << "26554.96" << "64.89";
        // The rate text is shown and counts as 0. 476.69 × 3.271 = 1559.25299 → 1559.25 × 160.5
        // = 250259.625 → 250259.63; 419.49 → 1372.15 × 195.5 = 268255.325 → 268255.33; 381.35
        // → 1247.40 × 153 = 190852.20; 335.59 → 1097.71 × 38.5 = 42261.835 → 42261.84; 286.01
        // → 935.54 × 46.5 = 43502.61; 228.81 → 748.44 × 8 = 5987.52. Unit 244915.77 / 602
        // × 3.271 = 1330.763 → 1330.76.
        QTest::newRow("dollar lot 5 without VAT, in the national currency")
            << 5 << 840 << 933 << QString() << "BYN" << "без НДС" << "801119.13" << "1330.76";
        // 27.48 × 3.271 / 0.02185 = 4113.8 → 4114 × 27.5 = 113135; 24.18 → 3620 × 57.5 = 208150;
        // 20.61 → 3085 × 96.5 = 297702.5 → 297703; 16.49 → 2469 × 159.5 = 393805.5 → 393806.
        // Unit 6765.08 / 341 × 3.271 / 0.02185 = 2969.94 → 2970.
        QTest::newRow("dollar lot 2 in yen: no decimals")
            << 2 << 840 << 392 << QString() << "JPY" << "0" << "1012794" << "2970";
        // 39.95 × 3.271 / 3.548 = 36.831 → 36.83 × 131 = 4824.73 (the converted amount
        // 5233.45 would give 4824.86).
        QTest::newRow("dollar lot 58, one sort, in euros")
            << 58 << 840 << 978 << QString() << "EUR" << "0" << "4824.73" << "36.83";
        // 30.19 × 3.548 = 107.11412 → 107.11 × 52 = 5569.72; 26.56 → 94.23488 → 94.23 × 55.5
        // = 5229.765 → 5229.77; 24.15 → 85.68 × 176.5 = 15122.52; 21.25 × 3.548 = 75.395
        // → 75.40 × 29 = 2186.60. Unit 7922.69 / 313 × 3.548 = 89.807 → 89.81.
        QTest::newRow("euro lot 69 in the national currency: halves")
            << 69 << 978 << 933 << QString() << "BYN" << "0" << "28108.61" << "89.81";
        // The stored cost; unit 12537.98 / 539 = 23.2616 → 23.26.
        QTest::newRow("euro lot 1 in euros")
            << 1 << 978 << 978 << QString() << "EUR" << "0" << "12537.98" << "23.26";
        // The stored cost (its 20.61 × 96.5 = 1988.865 counted as 1988.87); unit 6765.08 / 341
        // = 19.839 → 19.84.
        QTest::newRow("dollar lot 2, several sorts, own currency")
            << 2 << 840 << 0 << QString() << "USD" << "0" << "6765.08" << "19.84";
        // Unit 167243 / 267 = 626.38 → 626.
        QTest::newRow("yen lot 9, own currency")
            << 9 << 392 << 0 << QString() << "JPY" << "0" << "167243" << "626";
    }
    void displayCurrency()
    {
        QFETCH(int, num);
        QFETCH(int, lotCurrency);
        QFETCH(int, display);
        QFETCH(QString, vat);
        QFETCH(QString, valuta);
        QFETCH(QString, act);
        QFETCH(QString, price);
        QFETCH(QString, goodPrice);
        // The figures hold for the demo lots as generated; say so when those change.
        const SqlResult stored = sql("SELECT l.currency_code, (SELECT COUNT(*) FROM lot_sorts s WHERE s.lot_id = l.id) "
                                     "FROM lots l WHERE l.session_id = 1 AND l.num_lot = ?",
                                     {num});
        // Stops at the lot's currency when the demo data change, before any figure is compared.
        QCOMPARE(stored.value(0, 0).toInt(), lotCurrency);
        // The rate is written before listing, so the VAT row uses the new rate.
        if (!vat.isEmpty())
            sql("UPDATE lots SET vat_rate = ? WHERE session_id = 1 AND num_lot = ?", {vat, num});

        Items items{{"NUM_LOT", QString::number(num)}};
        // Display 0 sends no CODE_VAL_OUT, so the lot is shown in its own currency.
        if (display)
            items << qMakePair(QStringLiteral("CODE_VAL_OUT"), QString::number(display));
        const Answer a = list("buyer1", items);
        QVERIFY(a.result());
        const wire::ResponseRecord row = a.one();
        QCOMPARE(row.value("VALUTA"), valuta);
        QCOMPARE(row.value("ACT"), act);
        QCOMPARE(row.value("PRICE"), price);
        QCOMPARE(row.value("GOOD_PRICE"), goodPrice);
        // COMBINED_LOT is 1 exactly when the lot has more than one sort.
        QCOMPARE(row.intValue("COMBINED_LOT", -1), stored.value(0, 1).toInt() > 1 ? 1 : 0);

        // The typed price is the price the list shows.
        items << qMakePair(QStringLiteral("PRICE"), QString(goodPrice).replace(u'.', u','));
        // mid(1) drops NUM_LOT but keeps any CODE_VAL_OUT and the PRICE, so every lot is searched
        // by that price in the same display currency.
        const QVector<wire::ResponseRecord> byPrice = listAll("buyer1", items.mid(1));
        QVERIFY(lotNumbers(byPrice).contains(num));
        for (const auto &r : byPrice)
            QCOMPARE(r.value("GOOD_PRICE"), goodPrice);
    }

    void rowFlagsPerTrader()
    {
        marketActivity();
        auto row = [this](const char *user, int num) {
            const Answer a = list(user, {{"NUM_LOT", QString::number(num)}});
            // Aborts the run, because a missing row would make every later flag check meaningless.
            if (!a.result())
                qFatal("lot %d for %s: %s", num, user, qPrintable(a.errMsg()));
            return a.one();
        };
        // Lot 1 is seller1's, lot 2 seller2's.
        QCOMPARE(row("seller1", 1).intValue("SELF_DEMAND", -1), 1);
        QCOMPARE(row("seller1", 2).intValue("SELF_DEMAND", -1), 0);
        QCOMPARE(row("buyer1", 1).intValue("SELF_DEMAND", -1), 0);

        // Lot 3: buyer1 leads, buyer2 was outbid; two bids, a countdown of five minutes.
        QCOMPARE(row("buyer1", 3).intValue("BUY_SELF", -1), 1);
        QCOMPARE(row("buyer1", 3).intValue("BUYING", -1), 1);
        QCOMPARE(row("buyer2", 3).intValue("BUY_SELF", -1), 0);
        QCOMPARE(row("buyer2", 3).intValue("BUYING", -1), 1);
        // Lot 4 has no bids, so nobody is buying it.
        QCOMPARE(row("buyer1", 4).intValue("BUYING", -1), 0);
        QCOMPARE(row("buyer1", 3).intValue("BUY_COUNT", -1), 2);
        QCOMPARE(row("buyer1", 3).value("TIME_LIFE"), QStringLiteral("00:05:00"));
        QCOMPARE(row("buyer1", 4).value("TIME_LIFE"), QString());
        clock.advance(61 * 1000);
        // The countdown was 300 s. After 61 s, 239 s remain, which is 00:03:59.
        QCOMPARE(row("buyer1", 3).value("TIME_LIFE"), QStringLiteral("00:03:59"));
        clock.advance(10 * 60 * 1000);
        // The countdown is now 10 minutes past its end and is shown as zero, not as a negative
        // time.
        QCOMPARE(row("buyer1", 3).value("TIME_LIFE"), QStringLiteral("00:00:00"));

        // Lot 10's counter demand is buyer2's, to seller1.
        QCOMPARE(row("buyer2", 10).intValue("ALTER_DEMAND", -1), 1);
        QCOMPARE(row("seller1", 10).intValue("ALTER_DEMAND", -1), 1);
        QCOMPARE(row("makler", 10).intValue("ALTER_DEMAND", -1), 1);
        QCOMPARE(row("buyer1", 10).intValue("ALTER_DEMAND", -1), 0);
        // Lot 11's counter demand has status 1, and that status is not flagged.
        QCOMPARE(row("makler", 11).intValue("ALTER_DEMAND", -1), 0); // answered already

        QCOMPARE(row("buyer1", 5).intValue("PR_CORRECT", -1), 1);
        QCOMPARE(row("buyer1", 6).intValue("PR_CORRECT", -1), 0);
    }

    // The staff (auctioneers and the regulator) see sellers' limit prices and every
    // firm's counter demands; the observer, like a trader, sees neither beyond his own.
    void staffSeesTheWholeMarket_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("limits");
        QTest::addColumn<bool>("counterDemands");
        // Each row gives the login and whether it sees threshold prices and other firms' counter
        // demands.
        QTest::newRow("observer (1)") << "observer" << false << false;
        QTest::newRow("regulator (10)") << "regulator" << true << true;
        QTest::newRow("auctioneer (3)") << "broker" << true << true;
        QTest::newRow("auctioneer (4)") << "makler" << true << true;
        QTest::newRow("the lot's seller") << "seller1" << true << true;
        QTest::newRow("another seller") << "seller2" << false << false;
        QTest::newRow("a buyer") << "buyer1" << false << false;
    }
    void staffSeesTheWholeMarket()
    {
        QFETCH(QString, login);
        QFETCH(bool, limits);
        QFETCH(bool, counterDemands);
        // Threshold prices: a lot of seller1's in session 2, which has them.
        const SqlResult lot = sql("SELECT l.id, b.id FROM lots l JOIN lot_bases b ON b.lot_id = l.id AND b.is_basic = 1 "
                                  "WHERE l.session_id = 2 AND l.seller_firm_id = ? ORDER BY l.num_lot LIMIT 1",
                                  {firmOf("seller1")});
        QVERIFY(!lot.isEmpty());
        wire::RequestWriter w;
        w.add(QStringLiteral("ID_DEMAND"), lot.value(0, 0).toLongLong())
            .add(QStringLiteral("ID_GOOD_BASIS"), lot.value(0, 1).toLongLong())
            .add(QStringLiteral("SHOW_LIMIT_PRICES"), 1)
            .add(QStringLiteral("IN_DELIVERY_CONDITIONS"), 0);
        const Answer basis = trade(login, "GetGoodsBasisInfo", w.text());
        QVERIFY2(basis.result(), qPrintable(basis.errMsg()));
        // LIMIT_PRICE0 must be present exactly when this login may see threshold prices.
        QCOMPARE(basis.one().has("LIMIT_PRICE0"), limits);

        // Lot 10 is seller1's, with buyer2's counter demand.
        marketActivity();
        const Answer row = list(login, {{"NUM_LOT", "10"}});
        QVERIFY2(row.result(), qPrintable(row.errMsg()));
        QCOMPARE(row.one().intValue("ALTER_DEMAND", -1), counterDemands ? 1 : 0);
        // The counter-demand filter must follow the same rule as the row flag.
        QCOMPARE(lotNumbers(listAll(login, {{"ALL_ALTER_DEMANDS", "1"}})).contains(10), counterDemands);
    }

    void observedLots()
    {
        auto observe = [this](const char *user, int num, int sign) {
            wire::RequestWriter w;
            // Session 1 and the lot's row id; ADD_DEL_SIGN chooses between adding and removing.
            w.add(QStringLiteral("ID_SESSION"), 1)
                .add(QStringLiteral("ID_DEMAND"), lotId(num))
                .add(QStringLiteral("ADD_DEL_SIGN"), sign);
            return trade(user, "SetObservedDemand", wire::requestText(QStringLiteral("SetObservedDemand"), w));
        };
        const Items observed{{"OBSERVED_DEMANDS", "1"}};
        // Nobody observes anything at first, so the list is code 6.
        QCOMPARE(list("buyer1", observed).errCode(), 6);
        QVERIFY(observe("buyer1", 1, 1).result());
        QVERIFY(observe("buyer1", 2, 1).result());
        // Adding the same lot again still succeeds.
        QVERIFY(observe("buyer1", 2, 1).result()); // twice is once
        QCOMPARE(lotNumbers(listAll("buyer1", observed)), (QSet<int>{1, 2}));
        QCOMPARE(list("buyer1", {{"NUM_LOT", "2"}}).one().intValue("OBSERVED_DEMAND", -1), 1);
        // Per trader, not per firm or for everybody.
        QCOMPARE(list("buyer2", observed).errCode(), 6);
        // buyer2 shares nothing of buyer1's observed lots, not even the row flag.
        QCOMPARE(list("buyer2", {{"NUM_LOT", "2"}}).one().intValue("OBSERVED_DEMAND", -1), 0);

        const Answer removed = observe("buyer1", 1, 2);
        QVERIFY(removed.result());
        // Removal succeeds and still returns a message.
        QVERIFY(!removed.errMsg().isEmpty());
        QCOMPARE(lotNumbers(listAll("buyer1", observed)), QSet<int>{2});

        // Only 1 and 2 are valid signs.
        QCOMPARE(observe("buyer1", 1, 3).errCode(), 7);
        wire::RequestWriter other;
        other.add(QStringLiteral("ID_SESSION"), 2).add(QStringLiteral("ID_DEMAND"), lotId(1)).add(QStringLiteral("ADD_DEL_SIGN"), 1);
        // A session-1 lot named under session 2 is not found.
        QCOMPARE(trade("buyer1", "SetObservedDemand", other.text()).errCode(), 6); // not a lot of session 2
    }

    // Pages are served again until something they show changes: every kind of change
    // is in the next answer, exactly as an exchange that never answered before gives it.
    void everyChangeReachesTheNextList_data() { rowPerCase(writeCases()); }
    void everyChangeReachesTheNextList()
    {
        QFETCH(int, index);
        const WriteCase &c = writeCases().at(index);
        marketActivity();
        // The first call builds the page, which the second call is served again.
        const QStringList before = shown(list(c.user, c.items));
        QCOMPARE(shown(list(c.user, c.items)), before); // served again
        // The change is made after the page is kept, so only a kept page that notices the change
        // can pass.
        c.write(*this);
        const QStringList after = shown(list(c.user, c.items));
        QVERIFY2(after != before, "the change does not show");
        // The new page must equal what fresh services build from the database.
        QCOMPARE(after, shown(uncachedList(c.user, c.items)));
    }

    // One request from the lot's seller, two buyers, the auctioneer and an observer:
    // the page is read once for all of them, and each gets his own flags, however the
    // calls interleave.
    void onePageReadServesEveryCaller()
    {
        marketActivity();
        wire::RequestWriter w;
        w.add(QStringLiteral("ID_SESSION"), 1).add(QStringLiteral("ID_DEMAND"), lotId(10)).add(QStringLiteral("ADD_DEL_SIGN"), 1);
        // buyer2 observes lot 10, so OBSERVED_DEMAND differs between the two buyers on the same
        // page.
        QVERIFY(trade("buyer2", "SetObservedDemand", wire::requestText(QStringLiteral("SetObservedDemand"), w)).result());
        const Items all{{"NUM_LOT", "10"}};
        const QStringList users{"buyer2", "seller1", "buyer1", "makler", "observer"};
        // Counts the times the exchange had to read the page from the database.
        const metrics::Counter &reads = metrics::exchangeMetrics().listCacheMisses.plain();
        const quint64 readsBefore = reads.value();
        QHash<QString, QStringList> first;
        for (const QString &u : users)
            first.insert(u, shown(list(u, all)));
        // Five callers with different rights cause one read in total, so the rows are shared and
        // each caller's flags are added per call.
        QCOMPARE(reads.value() - readsBefore, quint64(1));
        for (int round = 0; round < 2; ++round)
            for (const QString &u : users)
                QCOMPARE(shown(list(u, all)), shown(uncachedList(u, all)));
        const auto flag = [&](const char *user, const char *name) {
            return list(QLatin1String(user), all).one().intValue(QLatin1String(name), -1);
        };
        QCOMPARE(flag("seller1", "SELF_DEMAND"), 1);
        QCOMPARE(flag("buyer2", "SELF_DEMAND"), 0);
        QCOMPARE(flag("buyer2", "OBSERVED_DEMAND"), 1);
        QCOMPARE(flag("buyer1", "OBSERVED_DEMAND"), 0);
        QCOMPARE(flag("buyer2", "ALTER_DEMAND"), 1);
        QCOMPARE(flag("buyer1", "ALTER_DEMAND"), 0);
        QCOMPARE(flag("makler", "ALTER_DEMAND"), 1);
    }

    void demandInfoOfACombinedLot()
    {
        // A lot with several sorts, several bases and two shippers.
        const SqlResult pick = sql(
            "SELECT l.id FROM lots l WHERE l.session_id = 1 "
            "AND (SELECT COUNT(*) FROM lot_sorts s WHERE s.lot_id = l.id) >= 2 "
            "AND (SELECT COUNT(*) FROM lot_bases b WHERE b.lot_id = l.id) >= 2 "
            "AND EXISTS (SELECT 1 FROM lot_shippers h WHERE h.lot_id = l.id) ORDER BY l.num_lot LIMIT 1");
        QVERIFY2(!pick.isEmpty(), "the demo data has no such lot");
        const qint64 id = pick.scalar().toLongLong();
        const int num = sql("SELECT num_lot FROM lots WHERE id = ?", {id}).scalar().toInt();
        // The 5 % used for the expected steps below.
        sql("UPDATE sessions SET price_step_pct = 5 WHERE id = 1"); // steps follow the session's setting
        // buyer1's bid is made the leader and given the client's highest branch id, which is what
        // the bid panel preselects from.
        const qint64 ownBid = addBid(num, "buyer1", 1);
        sql("UPDATE bids SET branch_id = (SELECT MAX(b.id) FROM branches b WHERE b.client_id = bids.client_id) "
            "WHERE id = ?",
            {ownBid});
        sql("UPDATE lots SET leader_bid_id = ?, leader_firm_id = ? WHERE id = ?", {ownBid, firmOf("buyer1"), id});

        // GetDemandInfo for the chosen lot in session 1, aborting the run if it is refused.
        auto info = [&](const QString &user) {
            wire::RequestWriter w;
            w.add(QStringLiteral("ID_SECTION"), 2).add(QStringLiteral("ID_SESSION"), 1).add(QStringLiteral("ID_DEMAND"), id);
            const Answer a = trade(user, "GetDemandInfo", w.text());
            if (!a.result())
                qFatal("GetDemandInfo: %s", qPrintable(a.errMsg()));
            return a.one();
        };
        const wire::ResponseRecord r = info("buyer1");
        const SqlResult lot = sql("SELECT l.num_lot, l.name_good, c.name_eng, c.decimals, l.vat_rate, l.template_id, "
                                  "l.term_ids, l.stat_term, l.usl_opl, l.seller_firm_id, l.lot_value "
                                  "FROM lots l JOIN currencies c ON c.code = l.currency_code WHERE l.id = ?",
                                  {id});
        // Decimals of the lot's currency, used to turn stored prices into amounts.
        const int dec = lot.value(0, 3).toInt();
        QCOMPARE(r.intValue("NUM_LOT", -1), num);
        QCOMPARE(r.value("NAME_GOOD"), lot.value(0, 1).toString());
        QCOMPARE(r.value("VALUTA"), lot.value(0, 2).toString());
        QCOMPARE(r.value("ACT"), lot.value(0, 4).toString());
        QCOMPARE(r.intValue("ID_TEMPL", -1), lot.value(0, 5).toInt());
        QCOMPARE(r.value("TERM_ID"), lot.value(0, 6).toString());
        QCOMPARE(r.intValue("STAT_TERM", -2), lot.value(0, 7).toInt());
        QCOMPARE(r.value("USL_OPL"), lot.value(0, 8).toString());
        QCOMPARE(r.doubleValue("LOT_VALUE", -1), lot.value(0, 10).toDouble());
        QVERIFY(!r.value("DELIVERY_PERIOD").isEmpty());

        // Slots: offered ones with their ids, quantities, prices and steps; the others 0.
        const SqlResult sorts = sql("SELECT slot, id, quantity, start_price, cur_price FROM lot_sorts WHERE lot_id = ?", {id});
        QSet<int> offered;
        for (const QVariantList &s : sorts.rows) {
            const QString i = s.at(0).toString();
            offered.insert(s.at(0).toInt());
            QCOMPARE(r.value("ID_GOOD" + i).toLongLong(), s.at(1).toLongLong());
            QCOMPARE(r.doubleValue("LOT_VALUE" + i, -1), s.at(2).toDouble());
            QCOMPARE(r.doubleValue("START_PRICE" + i, -1), amountOf(s.at(3), dec));
            QCOMPARE(r.doubleValue("PRICE" + i, -1), amountOf(s.at(4), dec));
            // 5 % of the start price rounded to the currency, but never below one unit of its last
            // place. At 2 places, a start of 0.08 gives 0.004, rounded to 0.00, so the step is
            // 0.01.
            const double step = qMax(wire::roundMoney(amountOf(s.at(3), dec) * 5 / 100, dec), std::pow(10.0, -dec));
            QCOMPARE(r.doubleValue("PRICE_STEP" + i, -1), step);
        }
        // Six slots are always present; the ones the lot does not offer read 0.
        for (int slot = 0; slot < 6; ++slot) {
            if (offered.contains(slot))
                continue;
            const QString i = QString::number(slot);
            QCOMPARE(r.intValue("ID_GOOD" + i, -1), 0);
            QCOMPARE(r.doubleValue("PRICE" + i, -1), 0.0);
            QCOMPARE(r.doubleValue("LOT_VALUE" + i, -1), 0.0);
        }

        // Bases: id and name alternate, the base basis first.
        const SqlResult bases = sql("SELECT id, name FROM lot_bases WHERE lot_id = ? ORDER BY is_basic DESC, sort_order",
                                    {id});
        const QStringList idsAndNames = wire::SplitListValue(r.value("ID_GOOD_BASIS"));
        // The list alternates id and name, so it has two entries per basis.
        QCOMPARE(idsAndNames.size(), 2 * bases.size());
        QStringList names;
        for (int b = 0; b < bases.size(); ++b) {
            QCOMPARE(idsAndNames.at(2 * b).toLongLong(), bases.value(b, 0).toLongLong());
            QCOMPARE(idsAndNames.at(2 * b + 1), bases.value(b, 1).toString());
            names << bases.value(b, 1).toString();
        }
        QCOMPARE(wire::SplitListValue(r.value("DELIVERY_CONDITIONS")), names);
        QCOMPARE(r.value("BASE_DELIVERY_CONDITIONS"), names.first());
        QCOMPARE(r.value("DELIVERY_CONDITION"), names.first());
        // The leading bid is on the last basis.
        QCOMPARE(r.value("ID_GOOD_BASIS_BUY").toLongLong(), bases.value(bases.size() - 1, 0).toLongLong());

        // Shippers, with their quantities per slot.
        QCOMPARE(r.intValue("IS_FIRMS_CARGO", -1), 1);
        const SqlResult shippers = sql("SELECT id, name, volume FROM lot_shippers WHERE lot_id = ? ORDER BY position", {id});
        double perSlot[6] = {};
        // Shippers are numbered from 1 in position order.
        for (int n = 1; n <= shippers.size(); ++n) {
            const QString k = QString::number(n);
            QCOMPARE(r.value("ID_FIRM_CARGO" + k).toLongLong(), shippers.value(n - 1, 0).toLongLong());
            QCOMPARE(r.value("NAME_FIRM_CARGO" + k), shippers.value(n - 1, 1).toString());
            QCOMPARE(r.doubleValue("CARGO_VALUE" + k, -1), shippers.value(n - 1, 2).toDouble());
            const QStringList values = wire::SplitListValue(r.value("CARGO_SORT_VALUE" + k));
            QCOMPARE(values.size(), 6);
            // Each shipper's slot quantities arrive as six SORT_VALUEn pairs, read back as a
            // record.
            const wire::ResponseRecord slotsOf(values);
            for (int slot = 0; slot < 6; ++slot)
                perSlot[slot] += slotsOf.doubleValue("SORT_VALUE" + QString::number(slot), -1);
        }
        // No shipper beyond the stored ones is reported.
        QVERIFY(!r.has("ID_FIRM_CARGO" + QString::number(shippers.size() + 1)));
        for (const QVariantList &s : sorts.rows)
            QCOMPARE(perSlot[s.at(0).toInt()], s.at(2).toDouble());

        // Payment terms the lot leaves open read -1, as the terminal keeps "none".
        QVERIFY(r.has("DEFERRED_DAY_CUR") && r.has("PREPAYMENT_DAY_CUR"));
        const SqlResult pay = sql("SELECT prepayment_cur, deferred_1_cur FROM lots WHERE id = ?", {id});
        // A null term in the lot is sent as -1.
        QCOMPARE(r.intValue("PREPAYMENT_CUR", -2), pay.value(0, 0).isNull() ? -1 : pay.value(0, 0).toInt());
        QCOMPARE(r.intValue("DEFERRED_1_CUR", -2), pay.value(0, 1).isNull() ? -1 : pay.value(0, 1).toInt());

        // The bid panel preselects what buyer1 bid with last.
        QCOMPARE(r.value("NAME_CLIENT").toLongLong(), clientOf("buyer1"));
        QVERIFY(r.intValue("ID_FIRM_BRANCH_BUYER", 0) > 0);
        // addBid stored finance_id 2.
        QCOMPARE(r.intValue("ID_FINANCE", -1), 2);
        // buyer2 has no bid on this lot, so there is nothing to preselect.
        QVERIFY(!info("buyer2").has("NAME_CLIENT"));

        // The seller by name: to buyers and to the seller itself, not to other sellers.
        const QString seller = sql("SELECT name_sh FROM firms WHERE id = ?", {lot.value(0, 9)}).scalar().toString();
        QCOMPARE(r.value("NAME_SALER"), seller);
        QVERIFY(!r.value("NAME_CLIENT_SALER").isEmpty());
        // Works out which demo seller owns the lot, so the other seller is the one who must not
        // see its name.
        const QString sellerLogin = lot.value(0, 9).toLongLong() == firmOf("seller1") ? "seller1" : "seller2";
        const QString otherSeller = sellerLogin == QLatin1String("seller1") ? "seller2" : "seller1";
        QCOMPARE(info(sellerLogin).value("NAME_SALER"), seller);
        QCOMPARE(info(otherSeller).value("NAME_SALER"), QString());
        QCOMPARE(info(otherSeller).value("NAME_CLIENT_SALER"), QString());

        wire::RequestWriter wrongSession;
        wrongSession.add(QStringLiteral("ID_SESSION"), 2).add(QStringLiteral("ID_DEMAND"), id);
        // The right lot under the wrong session is not found.
        QCOMPARE(trade("buyer1", "GetDemandInfo", wrongSession.text()).errCode(), 6);
    }

    void basisPrices()
    {
        // The first session-1 lot with at least two bases; the second basis in base-first order is
        // the one asked for.
        const SqlResult pick = sql("SELECT l.id, c.decimals, l.vat_rate FROM lots l "
                                   "JOIN currencies c ON c.code = l.currency_code WHERE l.session_id = 1 "
                                   "AND (SELECT COUNT(*) FROM lot_bases b WHERE b.lot_id = l.id) >= 2 "
                                   "ORDER BY l.num_lot LIMIT 1");
        const qint64 id = pick.value(0, 0).toLongLong();
        const int dec = pick.value(0, 1).toInt();
        const SqlResult bases = sql("SELECT id, name FROM lot_bases WHERE lot_id = ? ORDER BY is_basic DESC, sort_order",
                                    {id});
        const qint64 second = bases.value(1, 0).toLongLong();

        // The basis frame asks by id.
        wire::RequestWriter byId;
        byId.add(QStringLiteral("ID_DEMAND"), id)
            .add(QStringLiteral("ID_GOOD_BASIS"), second)
            .add(QStringLiteral("SHOW_LIMIT_PRICES"), 0)
            .add(QStringLiteral("IN_DELIVERY_CONDITIONS"), 0);
        const wire::ResponseRecord r = trade("buyer1", "GetGoodsBasisInfo", byId.text()).one();
        QCOMPARE(r.value("DELIVERY_CONDITIONS"), bases.value(1, 1).toString());
        const SqlResult prices = sql("SELECT s.slot, s.start_price, s.cur_price, p.price_diff FROM lot_sorts s "
                                     "JOIN lot_basis_prices p ON p.slot = s.slot AND p.basis_id = ? WHERE s.lot_id = ?",
                                     {second, id});
        QVERIFY(!prices.isEmpty());
        for (const QVariantList &p : prices.rows) {
            const QString i = p.at(0).toString();
            // The check expects the second basis to cost more than the base one, so a zero
            // difference cannot pass unnoticed.
            QVERIFY(p.at(3).toLongLong() > 0); // a dearer basis
            // The stored minor units are added before conversion. At 2 decimals, 18540 + 500 reads
            // as 190.40.
            QCOMPARE(r.doubleValue("START_PRICE" + i, -1), amountOf(p.at(1).toLongLong() + p.at(3).toLongLong(), dec));
            QCOMPARE(r.doubleValue("CUR_PRICE" + i, -1), amountOf(p.at(2).toLongLong() + p.at(3).toLongLong(), dec));
            QVERIFY(r.doubleValue("PRICE_STEP" + i, 0) > 0);
        }
        // SHOW_LIMIT_PRICES 0, and buyer1 is not the seller, so no threshold prices are sent.
        QVERIFY(!r.has("LIMIT_PRICE0"));

        // The bid panel's form: by the basis text, pairs closed by '#'.
        const QString byName = QStringLiteral("ID_DEMAND=%1#ID_GOOD_BASIS=0#IN_DELIVERY_CONDITIONS=%2#")
                                   .arg(id)
                                   .arg(bases.value(1, 1).toString().toUpper());
        const Answer named = trade("buyer1", "GetGoodsBasisInfo", byName);
        QVERIFY2(named.result(), qPrintable(named.errMsg()));
        // Asking by name resolves to the same basis id, and the answer shows the same price as
        // asking by id.
        QCOMPARE(named.one().value("ID_GOOD_BASIS").toLongLong(), second);
        QCOMPARE(named.one().value("CUR_PRICE0"), r.value("CUR_PRICE0"));
        const QString unknown = QStringLiteral("ID_DEMAND=%1#ID_GOOD_BASIS=0#IN_DELIVERY_CONDITIONS=EXW Луна#").arg(id);
        // A basis name that the lot does not have is not found.
        QCOMPARE(trade("buyer1", "GetGoodsBasisInfo", unknown).errCode(), 6);

        // The basis list itself.
        const QVector<wire::ResponseRecord> list =
            trade("buyer1", "GetGoodsBasis", QStringLiteral("ID_DEMAND=%1#").arg(id)).records();
        QCOMPARE(list.size(), bases.size());
        // The base basis comes first, marked 1; the next basis is marked 0.
        QCOMPARE(list.first().intValue("PR_BASIC", -1), 1);
        QCOMPARE(list.at(1).intValue("PR_BASIC", -1), 0);

        // Threshold prices (session 2): for the lot's seller, never for a buyer.
        const SqlResult limited = sql("SELECT l.id, t.login, b.id FROM lots l JOIN traders t ON t.firm_id = l.seller_firm_id "
                                      "JOIN lot_bases b ON b.lot_id = l.id AND b.is_basic = 1 "
                                      "WHERE l.session_id = 2 ORDER BY l.num_lot LIMIT 1");
        wire::RequestWriter withLimits;
        withLimits.add(QStringLiteral("ID_DEMAND"), limited.value(0, 0).toLongLong())
            .add(QStringLiteral("ID_GOOD_BASIS"), limited.value(0, 2).toLongLong())
            .add(QStringLiteral("SHOW_LIMIT_PRICES"), 1)
            .add(QStringLiteral("IN_DELIVERY_CONDITIONS"), 0);
        const wire::ResponseRecord own = trade(limited.value(0, 1).toString(), "GetGoodsBasisInfo", withLimits.text()).one();
        double limits = 0;
        for (int slot = 0; slot < 6; ++slot)
            limits += own.doubleValue("LIMIT_PRICE" + QString::number(slot), 0);
        // The seller asking about its own lot gets at least one non-zero threshold price.
        QVERIFY(limits > 0);
        // The same request from a buyer returns no threshold prices at all.
        QVERIFY(!trade("buyer1", "GetGoodsBasisInfo", withLimits.text()).one().has("LIMIT_PRICE0"));
    }

    void basisCostInDisplayCurrency_data()
    {
        QTest::addColumn<int>("display");
        QTest::addColumn<QString>("shown");
        // PRICE_BASIS is the sum of the sorts. With VAT, 2781.00 + 119.99 = 2900.99. In dollars,
        // 708.50 + 30.57 = 739.07, with no VAT added.
        QTest::addColumn<QString>("expected");
        // 185.40 × 12.5 = 2317.50 → 2781.00; 33.33 × 3.0001 = 99.993333 → 99.99 → 119.988
        QTest::newRow("own currency, VAT counted") << 0 << "BYN" << "2900.99";
        // At 3.271 BYN a dollar: 56.68 × 12.5 = 708.50; 10.19 × 3.0001 = 30.571019
        QTest::newRow("in dollars, no VAT") << 840 << "USD" << "739.07";
    }
    void basisCostInDisplayCurrency()
    {
        QFETCH(int, display);
        QFETCH(QString, shown);
        QFETCH(QString, expected);
        // A national-currency lot with 20 % VAT and two sorts at least, on its base
        // basis; its sorts are set to known figures for the check and put back after.
        const qint64 id = sql("SELECT id FROM lots l WHERE session_id = 1 AND currency_code = 933 AND vat_rate = '20' "
                              "AND (SELECT COUNT(*) FROM lot_sorts s WHERE s.lot_id = l.id) >= 2 "
                              "ORDER BY num_lot LIMIT 1")
                              .scalar()
                              .toLongLong();
        // The demo data must have such a lot, or the pinned figures below would have nothing to
        // apply to.
        QVERIFY(id > 0);
        const SqlResult before = sql("SELECT id, quantity, cur_price FROM lot_sorts WHERE lot_id = ? ORDER BY slot", {id});
        // The first two sorts get quantity 12.5 at 185.40 and quantity 3.0001 at 33.33; any
        // further sorts are set to zero, so only these two count.
        const QVector<QPair<double, qint64>> pinned{{12.5, 18540}, {3.0001, 3333}};
        for (int i = 0; i < before.size(); ++i) {
            const auto set = i < pinned.size() ? pinned.at(i) : qMakePair(0.0, qint64(0));
            QVERIFY(sql("UPDATE lot_sorts SET quantity = ?, cur_price = ? WHERE id = ?",
                        {set.first, set.second, before.value(i, 0)})
                        .ok);
        }
        wire::RequestWriter w;
        w.add(QStringLiteral("ID_DEMAND"), id)
            .add(QStringLiteral("ID_GOOD_BASIS"), 0)
            .add(QStringLiteral("SHOW_LIMIT_PRICES"), 0)
            .add(QStringLiteral("IN_DELIVERY_CONDITIONS"), 0);
        // Without CODE_VAL_OUT the lot's own currency is used, and VAT is counted.
        if (display)
            w.add(QStringLiteral("CODE_VAL_OUT"), display);
        const wire::ResponseRecord r = trade("buyer1", "GetGoodsBasisInfo", w.text()).one();
        // The stored sorts are restored before any comparison, so a failing check cannot leave the
        // pinned figures behind.
        for (const QVariantList &row : before.rows)
            QVERIFY(sql("UPDATE lot_sorts SET quantity = ?, cur_price = ? WHERE id = ?", {row.at(1), row.at(2), row.at(0)})
                        .ok);
        // VALUTA stays the lot's own currency, and VALUTA_OUT names the currency used for display.
        QCOMPARE(r.value("VALUTA"), QStringLiteral("BYN"));
        QCOMPARE(r.value("VALUTA_OUT"), shown);
        QCOMPARE(r.value("PRICE_BASIS"), expected);
    }

    // A sort's cost with VAT: price × quantity exact and rounded once, then the rate; the
    // terminal's FormatCostWithAct gives the same figures.
    void lineCost_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("price");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("expected");
        // 70798.65 × 762.371 = 53974837.59915
        QTest::newRow("large amount at 4") << "0" << 4 << "70798.65" << 762.371 << "53974837.5992";
        // 861823.75 × 5897.172 = 5082322887.435
        QTest::newRow("large amount at 2") << "0" << 2 << "861823.75" << 5897.172 << "5082322887.44";
        // 0.67 × 1.5 = 1.005 → 1.01, then 1.01 × 1.5 = 1.515 (1.005 × 1.5 would give 1.51)
        QTest::newRow("amount rounded before the rate") << "50" << 2 << "0.67" << 1.5 << "1.52";
        // A rate that is not a number counts as 0: 12.34 × 10.5 = 129.57, with nothing added.
        QTest::newRow("rate not a number") << QString::fromUtf8("без НДС") << 2 << "12.34" << 10.5 << "129.57";
        // 0.05 × 1.1 = 0.055, a half at two places, which rounds to 0.06.
        QTest::newRow("VAT half rounds away from zero") << "10" << 2 << "0.05" << 1.0 << "0.06";
        // −0.055 rounds to −0.06, away from zero rather than upward.
        QTest::newRow("negative half too") << "10" << 2 << "-0.05" << 1.0 << "-0.06";
        // 100.10 × 1.005 = 100.6005
        QTest::newRow("fractional rate") << "0.5" << 2 << "100.10" << 1.0 << "100.60";
        // The comma is read as a decimal point: 80 × 1.125 = 90.00.
        QTest::newRow("rate with a comma") << "12,5" << 2 << "80" << 1.0 << "90.00";
    }
    void lineCost()
    {
        QFETCH(QString, rate);
        QFETCH(int, decimals);
        QFETCH(QString, price);
        QFETCH(double, quantity);
        QFETCH(QString, expected);
        // The price is parsed at the given number of places, so "861823.75" at 2 is exact.
        const auto exact = wire::Money::parse(price, decimals);
        QVERIFY(exact);
        const auto cost = LotPricing::lineCost(rate, *exact, quantity);
        QVERIFY(cost);
        // The cost keeps the price's number of places, whatever the rate and quantity.
        QCOMPARE(cost->decimals(), decimals);
        QCOMPARE(cost->toText(), expected);
    }

    void financeSourcesOfALot()
    {
        // A single pair closed by the wire delimiter rather than by '#'.
        const QString ofLot = QStringLiteral("ID_DEMAND=%1").arg(lotId(1)) + QChar(wire::kDel);
        const Answer a = trade("buyer1", "GetAllFinance", ofLot);
        QVERIFY(a.result());
        // Three finance sources are listed, the first with id 1 and a name.
        QCOMPARE(a.records().size(), 3);
        QCOMPARE(a.records().first().intValue("ID_FINANCE", -1), 1);
        QVERIFY(!a.records().first().value("NAME_FINANCE").isEmpty());
        // A lot id that does not exist is not found.
        QCOMPARE(trade("buyer1", "GetAllFinance", QStringLiteral("ID_DEMAND=999999") + QChar(wire::kDel)).errCode(), 6);
        // ID_DEMAND 0 is answered, not refused.
        QVERIFY(trade("buyer1", "GetAllFinance", QStringLiteral("ID_DEMAND=0") + QChar(wire::kDel)).result());
    }
};

QTEST_GUILESS_MAIN(TestLotMarket)
#include "tst_lotmarket.moc"
