// The list pages' models without widgets: paging through a list, the selection that
// follows its row's identifier across reloads, and what each page's request and rows
// are for the filter the user set.
#include "app/SessionContext.h"
#include "common/ListPageModel.h"
#include "common/ReferenceLists.h"
#include "deals/DealPageModel.h"
#include "demands/OwnDemandsModel.h"
#include "market/AddressPageModel.h"
#include "market/DemandPrices.h"
#include "market/LotListModel.h"
#include "market/LotPageModel.h"
#include "trading/TradingState.h"

#include "WireText.h"

#include <QSignalSpy>
#include <QtTest>

using namespace terminal;

namespace {

// Requests and answers are written here with '|' for the DEL separator.
QString del(QString text)
{
    // Every '|' in the text becomes wire::kDel. The argument is taken by value, so the caller's
    // string keeps its '|'. Example: "A=1|B=2#" becomes A=1, the DEL character, B=2#.
    return text.replace(u'|', QChar(wire::kDel));
}

// "id:lot" records of a list answer, each a lot of the given number.
QString lots(const QStringList &rows)
{
    // Each record ends in '#', so the records of a list answer follow one another with nothing
    // between them.
    QString text;
    for (const QString &r : rows) {
        // "11:1" splits into "11" and "1", which give ID_DEMAND=11 and NUM_LOT=1. Every record
        // gets the same good, currency and price.
        const QStringList parts = r.split(u':');
        text += del(QStringLiteral("ID_DEMAND=%1|NUM_LOT=%2|NAME_GOOD=Брус|VALUTA=BYN|PRICE=10#").arg(parts[0], parts[1]));
    }
    return text;
}

// Reads "8,9,11" as {8, 9, 11}. SkipEmptyParts makes "" an empty vector, which is how a reload
// with no rows is written in the data tables.
QVector<int> ids(const QString &list)
{
    QVector<int> all;
    for (const QString &id : list.split(u',', Qt::SkipEmptyParts))
        all << id.toInt();
    return all;
}

} // namespace

// ctx and lists belong to the whole test object. initTestCase fills them once, and every page
// model built below reads them.
class TestPageModels : public QObject
{
    Q_OBJECT

    SessionContext ctx;
    ReferenceLists lists;

private slots:
    void initTestCase()
    {
        // Section 2 and session 7 open every request in lotRequest, addressRequest and dealRequest
        // as "ID_SECTION=2|…ID_SESSION=7|".
        ctx.iSectionID = 2;
        ctx.iSessionID = 7;
        // One flat list with 933 next to BYN and 840 next to USD, five values to each. The models
        // that take `lists` read it.
        lists.slCurrencies.append(QStringList{"933", "BYN", "2", "1", "0", "840", "USD", "2", "0", "1"});
    }

    // A list of `total` rows by `count`, moved through `moves` (n next, p previous,
    // f first page, s a search's first page, a after the search's answer): where the
    // paging stands.
    void paging_data()
    {
        // Worked trace for "through the middle": 100 rows by 30, and "nnn" moves the start 1 → 31
        // → 61 → 91. The range becomes "91-100", only << shows, and >> hides on the last, shorter
        // page.
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("moves");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("range");
        QTest::addColumn<bool>("prev");
        QTest::addColumn<bool>("next");
        QTest::newRow("as it starts") << 0 << 30 << "" << 1 << "1-30" << false << true;
        QTest::newRow("nothing to page while the total is 0") << 0 << 30 << "np" << 1 << "1-30" << false << true;
        QTest::newRow("to the last, shorter page") << 45 << 30 << "n" << 31 << "31-45" << true << false;
        QTest::newRow("no page after the last") << 45 << 30 << "nn" << 31 << "31-45" << true << false;
        QTest::newRow("and back") << 45 << 30 << "np" << 1 << "1-30" << false << true;
        QTest::newRow("a middle page leaves >> as it is") << 100 << 30 << "n" << 31 << "31-60" << true << true;
        QTest::newRow("through the middle") << 100 << 30 << "nnn" << 91 << "91-100" << true << false;
        QTest::newRow("back to the first") << 100 << 30 << "nnf" << 1 << "1-30" << false << true;
        // "nsa" with 30 rows: the 'n' is refused because 1-30 already holds all 30, so it does not
        // count as a move. 's' and 'a' then go to the first page, and >> stays hidden because
        // nothing follows. With 31 rows, as in the next row, >> shows.
        QTest::newRow("a search hides >> when all rows fit") << 30 << 30 << "nsa" << 1 << "1-30" << false << false;
        QTest::newRow("a search shows >> when more follow") << 31 << 30 << "sa" << 1 << "1-30" << false << true;
        // previousPage on the first page returns false, so the refused move counts nothing and the
        // spy must stay at 0.
        QTest::newRow("<< on the first page stays there") << 100 << 30 << "p" << 1 << "1-30" << false << true;
    }
    void paging()
    {
        QFETCH(int, total);
        QFETCH(int, count);
        QFETCH(QString, moves);
        // The model keeps `start` and writes each page's first row back into it. The QTEST on
        // start below relies on this, because no getter is read.
        int start = 1;
        ListPageModel m(start, count);
        m.setTotal(total);
        // The spy is made after setTotal, so any signal that setTotal sends is not counted against
        // the moves.
        QSignalSpy changed(&m, &ListPageModel::pagingChanged);
        // nextPage and previousPage report whether they moved. firstPage, searchFirstPage and
        // afterSearch always count as one move each. Letters other than these five are ignored.
        int moved = 0;
        for (const QChar move : moves) {
            switch (move.unicode()) {
            // nextPage(true) asks for the next page with rows shown; pagingWithoutRows shows false
            // being refused.
            case 'n': moved += m.nextPage(true) ? 1 : 0; break;
            case 'p': moved += m.previousPage() ? 1 : 0; break;
            case 'f': m.firstPage(); ++moved; break;
            case 's': m.searchFirstPage(); ++moved; break;
            case 'a': m.afterSearch(); ++moved; break;
            }
        }
        QCOMPARE(changed.count(), moved); // the controls hear of every move, and only of moves
        QTEST(start, "start");            // the window-wide start follows the page
        QTEST(m.paging().range(), "range");
        QTEST(m.paging().previousVisible(), "prev");
        QTEST(m.paging().nextVisible(), "next");
    }

    void pagingWithoutRows()
    {
        int start = 1;
        int count = 30;
        ListPageModel m(start, count);
        m.setTotal(100);
        // With no rows shown there is no next page, even with 100 in total, and start stays at 1.
        QVERIFY(!m.nextPage(false));
        QCOMPARE(start, 1);
        // A larger page size after paging: back to the first row, not below it.
        QVERIFY(m.nextPage(true));
        m.setPageSize(50);
        // From start 31, one 50-row page back would be -19. previousPage clamps this to row 1, so
        // the range is "1-50", not a negative start.
        QVERIFY(m.previousPage());
        QCOMPARE(m.paging().range(), QStringLiteral("1-50"));
        // setPageSize writes through to the `count` the model was built on, just as paging writes
        // `start`.
        QCOMPARE(count, 50); // one page size for every list of the window
    }

    // The rows of a reload against those shown: where the selection goes from
    // `current`, following its identifier (or `shown`, the one a panel is open on).
    void reload_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("panelsOpen");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("left");
        QTest::addColumn<bool>("close");
        // Worked trace: current row 1 holds id 9. In 5,8,9,11 id 9 is at row 2, so the selection
        // moves there, and nothing left.
        QTest::newRow("moved down a row") << "8,9,11" << 1 << "5,8,9,11" << true << 0 << 2 << false << false;
        // Id 9 is gone, so the selection stays on row 1 (now id 11). lotLeft is set, and
        // closePanels follows only because panels are open, as the next row shows.
        QTest::newRow("left: the same row, panels close") << "8,9,11" << 1 << "8,11" << true << 0 << 1 << true << true;
        QTest::newRow("left with nothing open") << "8,9,11" << 1 << "8,11" << false << 0 << 1 << true << false;
        // shown 11 overrides the current row's id 8. In 9,11,8 id 11 is at row 1. shown 0 means no
        // panel id, so the current row's id is followed.
        QTest::newRow("the panel's demand, not the current row's") << "8,9,11" << 0 << "9,11,8" << true << 11 << 1
                                                                   << false << false;
        // The panel's id 11 is missing from 8,9, so the current row 0 is kept, and lotLeft and
        // closePanels are both set.
        QTest::newRow("the panel's demand left") << "8,9,11" << 0 << "8,9" << true << 11 << 0 << true << true;
        // An empty reload gives row -1: no row to select.
        QTest::newRow("emptied") << "8,9,11" << 2 << "" << true << 0 << -1 << true << true;
        // Nothing was chosen (-1), so the first new row is selected and nothing counts as left.
        QTest::newRow("first rows, nothing chosen") << "" << -1 << "4,5" << false << 0 << 0 << false << false;
        // Before holds no ids, so current row 0 has no id and its absence after the reload is not
        // a departure.
        QTest::newRow("the empty row is no choice") << "" << 0 << "4,5" << true << 0 << 0 << false << false;
    }
    void reload()
    {
        QFETCH(QString, before);
        QFETCH(int, current);
        QFETCH(QString, after);
        QFETCH(bool, panelsOpen);
        QFETCH(int, shown);
        int start = 1;
        int count = 30;
        ListPageModel m(start, count);
        // The first reload only sets the rows that are shown, with no selection and panels closed.
        // Its Reselection is ignored.
        m.reload(-1, ids(before), false);
        const Reselection r = m.reload(current, ids(after), panelsOpen, shown);
        QTEST(r.row, "row");
        QTEST(r.lotLeft, "left");
        QTEST(r.closePanels, "close");
        // After any reload the model's ids are exactly the new rows, in the answer's order.
        QCOMPARE(m.rowIds(), ids(after));
    }

    void lotRequest_data()
    {
        QTest::addColumn<QStringList>("search");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("market");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("request");
        const QString head = QStringLiteral("ID_SECTION=2|ID_SESSION=7|");
        // With nothing set, only the fixed keys remain. CUR_DEMAND=1 and COUNT_DEMANDS=30 come
        // from the model's own first page of 30 rows.
        QTest::newRow("nothing set") << QStringList() << 0 << "" << "" << 0 << "GetSaleDemands"
                                     << head + "CERTIFICATE=0|UPDATE=1|SORTBY=0|CUR_DEMAND=1|COUNT_DEMANDS=30#";
        // Keys follow in a fixed order: search fields, the filter key, CERTIFICATE, UPDATE,
        // currency, market, SORTBY, then paging. The empty second search field adds no key, filter
        // 6 adds OBSERVED_DEMANDS=1, and one page forward makes CUR_DEMAND=31.
        QTest::newRow("search, filter, currency, market, second page")
            << QStringList{"17", "", "Сосна"} << 6 << "840" << "EXPORT" << 1 << "GetSaleDemands"
            << head + "NUM_LOT=17|WOOD=Сосна|OBSERVED_DEMANDS=1|CERTIFICATE=0|UPDATE=1|CODE_VAL_OUT=840|"
                      "ID_MARKET_TYPE=EXPORT|SORTBY=0|CUR_DEMAND=31|COUNT_DEMANDS=30#";
        // Filter 3 changes the operation name rather than adding a key to the text.
        QTest::newRow("the corrected lots have their own operation")
            << QStringList() << 3 << "" << "" << 0 << "GetCorrectedDemands"
            << head + "CERTIFICATE=0|UPDATE=1|SORTBY=0|CUR_DEMAND=1|COUNT_DEMANDS=30#";
    }
    void lotRequest()
    {
        QFETCH(QStringList, search);
        QFETCH(int, filter);
        QFETCH(QString, currency);
        QFETCH(QString, market);
        QFETCH(int, pages);
        TradingState state;
        LotListModel rows;
        LotPageModel m(rows, ctx, state);
        m.setSearch(search);
        LotListFilter f;
        f.filterCode = filter;
        f.currencyCode = currency;
        f.marketType = market;
        m.setFilter(f);
        // A total is needed before nextPage can move: with total 0 the paging test shows that no
        // page follows.
        m.setTotal(100);
        for (int i = 0; i < pages; ++i)
            m.nextPage(true);
        // Whatever the number of search fields given (0 or 3 here), the model keeps nine.
        QCOMPARE(m.search().size(), 9);
        // request(true) is built twice, and both builds must agree, so building a request does not
        // move the paging.
        QTEST(m.request(true).operation(), "operation");
        QFETCH(QString, request);
        QCOMPARE(m.request(true).text(), del(request));
    }

    // A lot list answer: the total, the rows, and the selection on its lot.
    void lotList()
    {
        TradingState state;
        LotListModel rows;
        LotPageModel m(rows, ctx, state);
        // The arguments are the answer text, 3 rows, a total of 45, and current -1 with panels
        // closed. With nothing chosen the first row is selected.
        Reselection r = m.showList(lists, lots({"11:1", "12:2", "13:3"}), 3, 45, QString(), -1, false);
        QCOMPARE(r.row, 0);
        // The total is mirrored into the shared TradingState as well as kept by the model.
        QCOMPARE(state.iDemandsTotal, 45);
        QCOMPARE(m.total(), 45);
        QCOMPARE(m.rowIds(), (QVector<int>{11, 12, 13}));
        // Lot 12 chosen; a lot came above it.
        r = m.showList(lists, lots({"10:0", "11:1", "12:2", "13:3"}), 4, 46, QString(), 1, true);
        QCOMPARE(r.row, 2);
        QCOMPARE(rows.cell(r.row, LotListModel::ColLot), QStringLiteral("2"));
        // None left: the first page, empty; the lot left with its panels.
        m.nextPage(true);
        // Panels are open, so the lot that left also closes them.
        r = m.showNoLots(2, true);
        QVERIFY(r.lotLeft && r.closePanels);
        QCOMPARE(state.iDemandsStart, 1);
        QCOMPARE(m.total(), 0);
        QVERIFY(!rows.hasLots());
        QVERIFY(m.rowIds().isEmpty());
    }

    void addressRequest_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("key");
        QTest::newRow("all") << 0 << "";
        // Filter codes 9, 10 and 11 each add one key right after the search key. Code 0 adds none.
        QTest::newRow("approved") << 9 << "APPROVED=1|";
        QTest::newRow("not approved") << 10 << "NOTAPPROVED=1|";
        QTest::newRow("not considered") << 11 << "NOTCONSIDERED=1|";
    }
    void addressRequest()
    {
        QFETCH(int, filter);
        QFETCH(QString, key);
        TradingState state;
        AddressPageModel m(ctx, state);
        m.setSearch({"5"});
        LotListFilter f;
        f.filterCode = filter;
        // certificate and sortBy go straight into CERTIFICATE=2 and SORTBY=3. currencyCode 840
        // gives CODE_VAL_OUT.
        f.certificate = 2;
        f.currencyCode = QStringLiteral("840");
        f.marketType = QStringLiteral("EXPORT"); // the address lots have no market type
        f.sortBy = 3;
        m.setFilter(f);
        // requestText(false) still starts at row 1 with 30 rows, and NUM_LOT=5 comes from the one
        // search field.
        QCOMPARE(m.requestText(false), del("ID_SECTION=2|ID_SESSION=7|NUM_LOT=5|" + key
                                           + "CERTIFICATE=2|CODE_VAL_OUT=840|SORTBY=3|CUR_DEMAND=1|COUNT_DEMANDS=30#"));
    }

    void addressRows()
    {
        TradingState state;
        AddressPageModel m(ctx, state);
        // The status and location carry spaces around them, which the cells must not keep. The
        // second record lacks most keys.
        const QString answer =
            del("ID_DEMAND=21|ADDR_STATUS= Одобрена |NUM_LOT=4|NAME_GOOD=Брус|LOCATION= Сосновка |VALUTA=BYN|ACT=20|"
                "PCC=1|PRICE=1234.5#ID_DEMAND=22|NUM_LOT=5|VALUTA=USD|PRICE=7#");
        // Nothing chosen yet: nothing to follow.
        Reselection r = m.showList(lists, answer, 2, QStringLiteral("USD"), -1, false);
        QCOMPARE(r.row, -1);
        QCOMPARE(m.rows().size(), 2);
        const AddressLotRow &row = m.rows().first();
        QCOMPARE(row.id, 21);
        // " Одобрена " is trimmed to "Одобрена".
        QCOMPARE(row.cells[AddressLotRow::ColStatus], QStringLiteral("Одобрена"));
        QCOMPARE(row.cells[7], QStringLiteral("Сосновка"));
        QCOMPARE(row.cells[AddressLotRow::ColCurrency], QStringLiteral("USD"));
        // PCC=1 is shown as "+".
        QCOMPARE(row.cells[AddressLotRow::ColPcc], QStringLiteral("+"));
        // The price 1234.5 is formatted with two decimals and a space between thousands: "1
        // 234.50".
        QCOMPARE(row.cells[AddressLotRow::ColCost], QStringLiteral("1 234.50")); // in the lot's own currency
        // Lot 22 chosen; a record without its lot keeps the row as it was.
        r = m.showList(lists, del("NUM_LOT=9#ID_DEMAND=22|NUM_LOT=5#"), 2, QString(), 1, true);
        QCOMPARE(r.row, 1);
        QCOMPARE(m.rows().first().id, 21);
        // idAt gives the row's demand id.
        QCOMPARE(m.idAt(1), 22);
        // No lots: one empty row; the open card's lot left.
        r = m.showList(lists, QString(), 0, QString(), 1, true);
        QVERIFY(r.closePanels);
        QCOMPARE(m.rows().size(), 1);
        QCOMPARE(m.idAt(0), -1);
    }

    void addressCard_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("buyerShown");
        // Role 1 gets no buyer text, while role 3 gets it. Only these two roles are checked.
        QTest::newRow("observer") << 1 << false;
        QTest::newRow("auctioneer") << 3 << true;
    }
    void addressCard()
    {
        QFETCH(int, role);
        // The record is built from "KEY=value" fields, as a parsed answer would hold them.
        const wire::ResponseRecord info({QStringLiteral("NUM_LOT=4"), QStringLiteral("VALUTA=BYN"),
                                         QStringLiteral("NAME_SALER=Лесторг"), QStringLiteral("NAME_CLIENT_SALER=ООО"),
                                         QStringLiteral("NAME_BRANCH_SALER=Филиал"), QStringLiteral("NAME_BUYER=Древ"),
                                         QStringLiteral("NAME_CLIENT_BUYER=ОАО"), QStringLiteral("NAME_BRANCH_BUYER=Цех")});
        const DemandPrices demand(lists, info, QString());
        const AddressCardData d = AddressCardData::build(info, demand, LotCardInput(), role);
        QCOMPARE(d.lot.texts.value(QStringLiteral("lblInfoNumLot")), QStringLiteral("4"));
        QCOMPARE(d.seller, QStringLiteral("Лесторг \\ ООО \\ Филиал"));
        QTEST(d.buyerShown, "buyerShown");
        // With the buyer hidden, the buyer text is empty, not just unused.
        QCOMPARE(d.buyer, d.buyerShown ? QStringLiteral("Древ \\ ОАО \\ Цех") : QString());
    }

    void dealRequest()
    {
        TradingState state;
        DealListModel rows;
        DealPageModel m(rows, ctx, state);
        // Two unit records give the short names м3 and т their codes 113 and 168. The filter picks
        // a unit by its short name.
        m.setUnits(DealUnits::read(del("NAME_SH=м3|CODE=113#NAME_SH=т|CODE=168#")));
        // The two search fields go out as NUM_LOT and NUM_DEAL.
        m.setSearch({"12", "02/2026"});
        DealListFilter f;
        f.selfDeal = 1;
        f.order = 2;
        f.unit = QStringLiteral("т");
        f.sumCurrency = QStringLiteral("933");
        m.setFilter(f);
        // SELF_DEAL=1 sits between section and session. Order 2 goes out as the name REG_NUM, the
        // unit "т" as code 168, and sumCurrency 933 as CODE_VAL_OUT.
        QCOMPARE(m.request().text(), del("ID_SECTION=2|SELF_DEAL=1|ID_SESSION=7|NUM_LOT=12|NUM_DEAL=02/2026|"
                                         "ORDER=REG_NUM|CODE_ED_IZM=168|CUR_DEAL=1|CODE_VAL_OUT=933|COUNT_DEALS=30#"));
        // A unit the exchange does not list sends no code.
        f.unit = QStringLiteral("шт");
        m.setFilter(f);
        // The key is still sent, but with an empty value.
        QVERIFY(m.request().text().contains(del("|CODE_ED_IZM=|")));
    }

    void dealSortColumn_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("column");
        // Entries 0 and 9 sort by the column of the same number. Entry 10 and no entry (-1) both
        // give -1, so no column is marked.
        QTest::newRow("lot") << 0 << 0;
        QTest::newRow("price") << 9 << 9;
        QTest::newRow("deal number has no column") << 10 << -1;
        QTest::newRow("none chosen") << -1 << -1;
    }
    void dealSortColumn()
    {
        QFETCH(int, entry);
        QTEST(DealPageModel::sortColumnOf(entry), "column");
    }

    // The deals answer's last record carries the totals; the deal stays selected.
    void dealList()
    {
        TradingState state;
        DealListModel rows;
        DealPageModel m(rows, ctx, state);
        DealListFilter f;
        f.sumCurrencyName = QStringLiteral("BYN");
        m.setFilter(f);
        const QString answer = del("ID_DEAL=5|NUM_LOT=1|VALUTA=BYN|SUM_DEAL=10#ID_DEAL=6|NUM_LOT=2|VALUTA=BYN|"
                                   "SUM_DEAL=20#SUM_DEALS=30|VOL_DEALS=1.5#");
        // The arguments are 2 rows, a total of 2, and current -1. SUM_DEALS=30 is formatted with
        // two decimals, and VOL_DEALS keeps "1.5" as sent.
        Reselection r = m.showList(lists, answer, 2, 2, QString(), -1);
        QCOMPARE(r.row, 0);
        QCOMPARE(m.totals().sum, QStringLiteral("30.00"));
        QCOMPARE(m.totals().volume, QStringLiteral("1.5"));
        // Current row 0 held deal 5, which is now second, so the selection follows it to row 1.
        r = m.showList(lists, del("ID_DEAL=6|NUM_LOT=2#ID_DEAL=5|NUM_LOT=1#SUM_DEALS=0#"), 2, 2, QString(), 0);
        QCOMPARE(r.row, 1);
        QVERIFY(!r.closePanels); // the card stays open on the deals page
        // The page moves first so that showNoDeals is seen to reset iDealsStart to 1.
        m.nextPage(true);
        // Even with no deals, the totals record is passed on.
        m.showNoDeals(lists, del("SUM_DEALS=0|VOL_DEALS=0#"));
        QCOMPARE(m.total(), 0);
        QCOMPARE(state.iDealsStart, 1);
        QVERIFY(!rows.hasDeals());
    }

    // Own demands follow the demand of the open correction panel; one that left closes
    // it, named by its lot.
    void ownDemands()
    {
        TradingState state;
        OwnDemandsModel m(ctx, state);
        // "31:7" becomes a row for demand 31 whose second cell is lot 7. leftLot reads that cell
        // back.
        const auto page = [](const QStringList &rows) {
            QVector<SelfDemandRow> all;
            for (const QString &r : rows) {
                SelfDemandRow row;
                row.state.iDemand = r.section(u':', 0, 0).toInt();
                row.cells = QStringList{QString(), r.section(u':', 1, 1)};
                all << row;
            }
            return all;
        };
        // The currency code passed in is carried in the request unchanged.
        QCOMPARE(m.request(true, QStringLiteral("840")).currencyCode, QStringLiteral("840"));
        // The arguments are the rows, a total of 3, current -1, panels closed and no panel demand
        // (0). The first row is selected.
        Reselection r = m.showList(page({"31:7", "32:8", "33:9"}), 3, -1, false, 0);
        QCOMPARE(r.row, 0);
        QCOMPARE(state.iSelfDemandsTotal, 3);
        // The panel is open on demand 33 while row 0 is current.
        r = m.showList(page({"33:9", "31:7"}), 2, 0, true, 33);
        QCOMPARE(r.row, 0);
        QVERIFY(!r.lotLeft);
        // Demand 33 has gone, so the panel closes. leftLot names it by its lot "9", taken from the
        // row that left, and row 0 is now demand 31.
        r = m.showList(page({"31:7"}), 1, 0, true, 33);
        QVERIFY(r.closePanels);
        QCOMPARE(m.leftLot(), QStringLiteral("9"));
        QCOMPARE(m.rowState(0).iDemand, 31);
        // Panels are closed, so the demand in row 0 counts as left without closing anything.
        r = m.showNoDemands(0, false, 0);
        QVERIFY(r.lotLeft && !r.closePanels);
        QCOMPARE(m.rows().size(), 1);
        // One empty placeholder row remains, and its state is empty, as the first placeholder in
        // reload_data is no choice.
        QVERIFY(m.rowState(0).isEmpty());
        QCOMPARE(state.iSelfDemandsTotal, 0);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so none of these models needs
// widgets.
QTEST_GUILESS_MAIN(TestPageModels)
#include "tst_pagemodels.moc"
