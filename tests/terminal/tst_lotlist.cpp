// The lot list and lot card without a window: the list request per filter, sort and
// page; the paging captions; the rows and row states an answer gives; the lots'
// countdown; the card's texts; the selection handler's choices.
#include "app/SessionContext.h"
#include "common/Misc.h"
#include "common/ReferenceLists.h"
#include "market/LotCardData.h"
#include "market/LotListModel.h"
#include "market/LotListRequest.h"
#include "market/LotMarketService.h"
#include "common/ListPaging.h"
#include "market/LotSelection.h"
#include "market/SortSums.h"
#include "market/DemandPrices.h"
#include "market/TemplateCaptions.h"

#include "WireText.h"

#include <QSignalSpy>
#include <QtTest>

using namespace terminal;

// Registered so these types can serve as QTest data columns in dispatch_data and sortAmounts_data.
Q_DECLARE_METATYPE(LotPanelTarget)
Q_DECLARE_METATYPE(SortFigures)

namespace {

// Requests are written here with '|' for the DEL separator.
QString del(QString text)
{
    // Every '|' becomes the DEL separator, so an expected "A=1|B=2#" compares with the real text
    // "A=1<DEL>B=2#".
    return text.replace(u'|', QChar(wire::kDel));
}

// Nine empty search values, one per search position. The rows fill positions 0, 1, 6 and 8.
QStringList nineEmpty()
{
    QStringList l;
    for (int i = 0; i < 9; ++i)
        l << QString();
    return l;
}

// Replaces the list's lines with the given ones.
void fill(RefList &list, const QStringList &lines)
{
    list.clear();
    list.append(lines);
}

// Each set appends "NAME=value" and returns the lot so calls chain. Fields keep the order they
// were set in, and setting a name twice writes it twice.
struct Lot
{
    QStringList fields;
    Lot &set(const char *name, const QString &value)
    {
        fields << QLatin1String(name) + u'=' + value;
        return *this;
    }
};

// Joins each lot's fields with DEL and ends each lot with '#', so two lots give
// "A=1<DEL>B=2#C=3#".
QString answer(const QVector<Lot> &lots)
{
    QString text;
    for (const Lot &l : lots)
        text += l.fields.join(QChar(wire::kDel)) + u'#';
    return text;
}

// A demand-information answer: two sort slots of a national-currency lot.
wire::ResponseRecord lotInfo(const QString &act, const QString &pcc)
{
    // Lot 17 holds 120.5 m3 in two slots: 70.5 at 100.5 (start price 95) and 50 at 80.25. It
    // belongs to template 2, and the VAT rate and price-correction flag come from the caller.
    return wire::ResponseRecord({QStringLiteral("NUM_LOT=17"), QStringLiteral("NAME_GOOD=Пиловочник"),
                                 QStringLiteral("LOT_VALUE=120.5"), QStringLiteral("ED_IZM=м3"),
                                 QStringLiteral("SIZE_GOOD=6"), QStringLiteral("SORT=1, 2"), QStringLiteral("WOOD=Сосна"),
                                 QStringLiteral("DIAMETER=14-18"), QStringLiteral("VALUTA=BYN"), QStringLiteral("ACT=") + act,
                                 QStringLiteral("PCC=") + pcc, QStringLiteral("ID_TEMPL=2"), QStringLiteral("IS_FIRMS_CARGO=1"),
                                 QStringLiteral("DELIVERY_CONDITION=FCA ст. Сосновка"),
                                 QStringLiteral("DELIVERY_PERIOD=в течение 30 календарных дней"),
                                 QStringLiteral("USL_OPL=Предоплата 100%"), QStringLiteral("ADD_INFORMATION=Погрузка силами продавца."),
                                 QStringLiteral("NAME_SALER=Лесторг"), QStringLiteral("NAME_CLIENT_SALER=Лесторг ООО"),
                                 QStringLiteral("NAME_FIRM_BRANCH_SALER=Головной офис"),
                                 QStringLiteral("LOT_VALUE1=70.5"), QStringLiteral("PRICE1=100.5"),
                                 QStringLiteral("START_PRICE1=95"), QStringLiteral("LOT_VALUE2=50"),
                                 QStringLiteral("PRICE2=80.25"), QStringLiteral("START_PRICE2=80.25")});
}

} // namespace

class TestLotList : public QObject
{
    Q_OBJECT

    ReferenceLists lists;

private slots:
    // Three currencies of five fields each, plus cross rates between BYN and USD, kept for the
    // whole class. The card test's dollar prices come out at a third of the BYN ones.
    void initTestCase()
    {
        ReferenceLists &r = lists;
        fill(r.slCurrencies, {"933", "BYN", "2", "1", "0", "840", "USD", "2", "0", "1", "392", "JPY", "0", "0", "0"});
        fill(r.slCrossCourses, {"BYN", "USD", "3", "1", "USD", "BYN", "1", "3"});
    }

    void listRequest_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QStringList>("search");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("market");
        QTest::addColumn<int>("certificate");
        QTest::addColumn<bool>("update");
        QTest::addColumn<int>("sortBy");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("request");

        // head + tail is the request with no filter: section and session, then certificate,
        // update, sort, and the page's first lot and size.
        const QString sale = QStringLiteral("GetSaleDemands");
        const QString tail = QStringLiteral("CERTIFICATE=0|UPDATE=1|SORTBY=0|CUR_DEMAND=1|COUNT_DEMANDS=30#");
        const QString head = QStringLiteral("ID_SECTION=2|ID_SESSION=7|");
        QTest::newRow("first page") << 0 << QStringList() << "" << "" << 0 << true << 0 << 1 << 30 << sale << head + tail;
        QStringList search = nineEmpty();
        search[0] = QStringLiteral("12");
        search[1] = QStringLiteral("Пиловочник");
        search[8] = QStringLiteral("185,4");
        // Search values go out in their position order under their own keys (0 NUM_LOT, 1
        // NAME_GOOD, 8 PRICE). Empty positions are left out, and "185,4" keeps its comma.
        QTest::newRow("search values in order, empty ones left out")
            << 0 << search << "" << "" << 0 << true << 0 << 1 << 30 << sale
            << head + QStringLiteral("NUM_LOT=12|NAME_GOOD=Пиловочник|PRICE=185,4|") + tail;
        QStringList cutting = nineEmpty();
        // The '#' is dropped and the line break becomes one blank, so typed text cannot end a pair
        // or the record: "ст.#Сосновка\r\nсклад" is sent as "ст.Сосновка склад".
        cutting[6] = QStringLiteral("ст.#Сосновка\r\nсклад");
        QTest::newRow("typed text cannot cut the request")
            << 0 << cutting << "" << "" << 0 << true << 0 << 1 << 30 << sale
            << head + QStringLiteral("LOCATION=ст.Сосновка склад|") + tail;
        // Filter codes index this table. Code 3 adds no key but switches the operation to
        // GetCorrectedDemands, and every other code adds its key with "=1" right after the
        // session.
        const char *const keys[] = {"", "ALL_ALTER_DEMANDS", "ALL_BUY_DEMANDS", "", "SELF_DEMAND", "SELF_BUY_DEMAND",
                                    "OBSERVED_DEMANDS", "MULTIPLE_BASIS_DEMANDS", "PCC"};
        for (int code = 1; code <= 8; ++code) {
            const QString key = QLatin1String(keys[code]);
            QTest::addRow("filter %d", code)
                << code << QStringList() << "" << "" << 0 << true << 0 << 1 << 30
                << (code == 3 ? QStringLiteral("GetCorrectedDemands") : sale)
                << head + (key.isEmpty() ? QString() : key + QStringLiteral("=1|")) + tail;
        }
        // Currency and market type go between UPDATE and SORTBY, and the certificate value is
        // written as given.
        QTest::newRow("currency, market type, certificate")
            << 0 << QStringList() << "840" << "EXPORT" << 2 << true << 0 << 1 << 30 << sale
            << head + QStringLiteral("CERTIFICATE=2|UPDATE=1|CODE_VAL_OUT=840|ID_MARKET_TYPE=EXPORT|SORTBY=0|CUR_DEMAND=1|COUNT_DEMANDS=30#");
        // With update off, UPDATE=1 is left out entirely. The filter key still comes before
        // CERTIFICATE, and the page asks for lots from 121, 60 at a time.
        QTest::newRow("sorted third page of 60, no update")
            << 5 << QStringList() << "" << "" << 1 << false << 7 << 121 << 60 << sale
            << head + QStringLiteral("SELF_BUY_DEMAND=1|CERTIFICATE=1|SORTBY=7|CUR_DEMAND=121|COUNT_DEMANDS=60#");
    }
    // writer() must be valid, and text() gives the whole record including the closing '#'.
    void listRequest()
    {
        QFETCH(int, filter);
        QFETCH(QStringList, search);
        QFETCH(QString, currency);
        QFETCH(QString, market);
        QFETCH(int, certificate);
        QFETCH(bool, update);
        QFETCH(int, sortBy);
        QFETCH(int, start);
        QFETCH(int, count);
        QFETCH(QString, operation);
        QFETCH(QString, request);
        LotListRequest r;
        r.sectionId = 2;
        r.sessionId = 7;
        r.arrSaleFilter = search;
        r.filterCode = filter;
        r.currencyCode = currency;
        r.marketType = market;
        r.certificate = certificate;
        r.update = update;
        r.sortBy = sortBy;
        r.start = start;
        r.count = count;
        QCOMPARE(r.operation(), operation);
        QVERIFY(r.writer().isValid());
        QCOMPARE(r.text(), del(request));
    }

    // Demand info ends with '#', while the observed request ends with DEL and no '#'. The goods
    // basis request separates with '#' alone and always sends ID_GOOD_BASIS=0. For the observed
    // list, false gives ADD_DEL_SIGN=1 and true gives 2.
    void cardRequests()
    {
        SessionContext ctx;
        ctx.iSectionID = 2;
        ctx.iSessionID = 7;
        QCOMPARE(LotMarketService::demandInfoRequest(ctx, 15), del(QStringLiteral("ID_SECTION=2|ID_SESSION=7|ID_DEMAND=15#")));
        // The observed list's pairs are each followed by DEL, without a closing '#'.
        QCOMPARE(LotMarketService::observedRequest(ctx, 15, false), del(QStringLiteral("ID_SESSION=7|ID_DEMAND=15|ADD_DEL_SIGN=1|")));
        QCOMPARE(LotMarketService::observedRequest(ctx, 15, true), del(QStringLiteral("ID_SESSION=7|ID_DEMAND=15|ADD_DEL_SIGN=2|")));
        QCOMPARE(LotMarketService::goodsBasisInfoRequest(15, QStringLiteral("FCA ст. Боровая")),
                 QStringLiteral("ID_DEMAND=15#ID_GOOD_BASIS=0#IN_DELIVERY_CONDITIONS=FCA ст. Боровая#"));
    }

    // 45 lots by 30: ">>" to 31-45 and back; ">>" does nothing on the last page.
    void pagingThroughFortyFive()
    {
        // The first page of 30 shows 1-30 with "<<" hidden. After a search finding 45 lots, ">>"
        // is visible because more lots follow.
        const PageMove first = paging::firstPage(30);
        QCOMPARE(first.range, QStringLiteral("1-30"));
        QCOMPARE(first.prevVisible, std::optional<bool>(false));
        QVERIFY(paging::nextVisibleAfterSearch(30, first.start, 45));

        // ">>" from lot 30 of 45 starts at 31, and the caption stops at the total, 31-45. It then
        // hides ">>" and shows "<<".
        const auto next = paging::next(first.last, 45, 30, first.start, true);
        QVERIFY(next);
        QCOMPARE(next->start, 31);
        QCOMPARE(next->range, QStringLiteral("31-45"));
        QCOMPARE(next->prevVisible, std::optional<bool>(true));
        QCOMPARE(next->nextVisible, std::optional<bool>(false));
        QVERIFY(!paging::next(next->last, 45, 30, next->start, true));

        // "<<" from 31 goes back 30 lots to 1-30 and shows ">>" again.
        const auto back = paging::previous(next->start, 45, 30);
        QVERIFY(back);
        QCOMPARE(back->start, 1);
        QCOMPARE(back->range, QStringLiteral("1-30"));
        QCOMPARE(back->prevVisible, std::optional<bool>(false));
        QCOMPARE(back->nextVisible, std::optional<bool>(true));
    }

    // 30 lots by 30: a search hides ">>"; choosing "30" again shows it, but it does nothing.
    void pagingThroughThirty()
    {
        // With exactly 30 lots one page of 30 holds them all, so the search hides ">>".
        QVERIFY(!paging::nextVisibleAfterSearch(30, 1, 30));
        const PageMove again = paging::firstPage(30);
        // firstPage sees only the page size, so it shows ">>" even here. next then refuses because
        // no lot follows lot 30.
        QCOMPARE(again.nextVisible, std::optional<bool>(true));
        QVERIFY(!paging::next(again.last, 30, 30, again.start, true));
    }

    void pagingEdges()
    {
        // Nothing while the total is 0 or the grid has no rows.
        QVERIFY(!paging::next(30, 0, 30, 1, true));
        QVERIFY(!paging::previous(31, 0, 30));
        // With false as the last argument, for a grid without rows, even a total of 100 gives no
        // next page.
        QVERIFY(!paging::next(30, 100, 30, 1, false));
        // A larger page size after paging: back to the first lot, not below it.
        const auto back = paging::previous(31, 100, 50);
        QVERIFY(back);
        QCOMPARE(back->range, QStringLiteral("1-50"));
        QCOMPARE(back->nextVisible, std::optional<bool>(true));
        // The page after a middle one keeps ">>" as it is.
        const auto middle = paging::next(30, 100, 30, 1, true);
        QVERIFY(middle);
        QCOMPARE(middle->range, QStringLiteral("31-60"));
        QCOMPARE(middle->nextVisible, std::nullopt);
    }

    void answerFillsRows_data()
    {
        QTest::addColumn<QString>("display");
        QTest::newRow("lot currency") << QString();
        QTest::newRow("display currency") << QStringLiteral("USD");
    }
    // Four lots are read but only two rows are made, because the lot without ID_DEMAND and the one
    // with id -4 are skipped. fill returns the row count, and display, when set, replaces the
    // currency column's text.
    void answerFillsRows()
    {
        QFETCH(QString, display);
        Lot own;
        own.set("ID_DEMAND", "11").set("NUM_LOT", "1").set("SELF_DEMAND", "1").set("PR_CORRECT", "1")
            .set("NAME_GOOD", "Пиловочник").set("WOOD", "Сосна").set("DIAMETER", "14-18").set("SIZE_GOOD", "6")
            .set("SORT", "1, 2").set("LOCATION", "  ст. Сосновка  ").set("LOT_VALUE", "120.5")
            .set("GOOD_PRICE", "185.40").set("PRICE", "26800.8").set("VALUTA", "BYN").set("ACT", "20")
            .set("PCC", "1").set("TIME_LIFE", "").set("BUY_COUNT", "3");
        Lot noId;
        noId.set("NUM_LOT", "2");
        Lot negative;
        negative.set("ID_DEMAND", "-4").set("NUM_LOT", "3");
        Lot traded;
        traded.set("ID_DEMAND", "13").set("NUM_LOT", "4").set("BUYING", "1").set("BUY_SELF", "1")
            .set("ALTER_DEMAND", "2").set("OBSERVED_DEMAND", "1").set("VALUTA", "JPY").set("PRICE", "1234567.5")
            .set("PCC", "0").set("TIME_LIFE", " 01.01.2024 00:04:59 ").set("BUY_COUNT", "3");

        LotListModel m;
        QCOMPARE(m.fill(lists, answer({own, noId, negative, traded}), 4, display), 2);
        QCOMPARE(m.rowCount(), 2);
        QVERIFY(m.hasLots());

        const LotRowState &a = m.rowState(0);
        QCOMPARE(a.iDemand, 11);
        QVERIFY(a.bSelfDemand && a.bPrCorrect);
        QVERIFY(!a.bBuying && !a.bSelfBuying && !a.bAlterDemand && !a.bObserved);
        const LotRowState &b = m.rowState(1);
        QCOMPARE(b.iDemand, 13);
        QVERIFY(!b.bSelfDemand && !b.bPrCorrect);
        QVERIFY(b.bBuying && b.bSelfBuying && b.bAlterDemand && b.bObserved);

        // Expected cells of row 0: an empty first column and a trimmed location. "185.40" is kept
        // as written and PCC "1" shows as "+". The price 26800.8 becomes "26 800.80" with a blank
        // thousands separator and two decimals, and an empty TIME_LIFE leaves the last column
        // empty.
        const QStringList first{QString(), "1", "Пиловочник", "Сосна", "14-18", "6", "1, 2", "ст. Сосновка",
                                "120.5", "185.40", display.isEmpty() ? "BYN" : display, "20", "+", "26 800.80",
                                QString()};
        for (int c = 0; c < LotListModel::ColumnCount; ++c)
            QCOMPARE(m.cell(0, c), first.at(c));
        // Whole yen; the cost is formatted by the lot's own currency, the countdown after
        // the number of buy demands.
        QCOMPARE(m.cell(1, LotListModel::ColPrice), QStringLiteral("1 234 568"));
        QCOMPARE(m.cell(1, LotListModel::ColPcc), QString());
        QCOMPARE(m.cell(1, LotListModel::ColTime), QStringLiteral("3/00:04:59"));
        QCOMPARE(m.cell(1, LotListModel::ColCurrency), display.isEmpty() ? QStringLiteral("JPY") : display);
        // The value column is right-aligned and the price column centred, and only the PCC column
        // has a tool tip.
        QCOMPARE(m.data(m.index(0, LotListModel::ColValue), Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignRight | Qt::AlignVCenter));
        QCOMPARE(m.data(m.index(0, LotListModel::ColPrice), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
        QCOMPARE(m.data(m.index(0, LotListModel::ColPcc), Qt::ToolTipRole).toString(),
                 QStringLiteral("Условие корректировки цены"));
        QVERIFY(m.data(m.index(0, LotListModel::ColName), Qt::ToolTipRole).isNull());
    }

    // No lots on the page, or none the grid can show: one empty, unmarked row.
    void emptyAnswerLeavesOneEmptyRow()
    {
        Lot lot;
        lot.set("ID_DEMAND", "5").set("NUM_LOT", "5");
        LotListModel m;
        // The second fill is asked for 0 lots and reads nothing, though the answer holds a lot. It
        // replaces the two earlier rows with a single empty, unmarked row.
        QCOMPARE(m.fill(lists, answer({lot, lot}), 2, QString()), 2);
        QCOMPARE(m.fill(lists, answer({lot}), 0, QString()), 0);
        QCOMPARE(m.rowCount(), 1);
        QVERIFY(m.rowState(0).isEmpty());
        QCOMPARE(m.cell(0, LotListModel::ColLot), QString());
        QVERIFY(!m.hasLots());

        Lot noId;
        noId.set("NUM_LOT", "6");
        // A lot without ID_DEMAND gives 0 rows too, and the single empty row stays.
        QCOMPARE(m.fill(lists, answer({noId}), 1, QString()), 0);
        QCOMPARE(m.rowCount(), 1);
        QVERIFY(m.rowState(0).isEmpty());
        // A row past the end gives an empty state rather than failing.
        QVERIFY(m.rowState(7).isEmpty()); // outside the rows
    }

    void timeCell_data()
    {
        QTest::addColumn<QString>("timeLife");
        QTest::addColumn<int>("buyCount");
        QTest::addColumn<QString>("cell");
        QTest::newRow("no buy demands") << "00:04:59" << 0 << "00:04:59";
        QTest::newRow("three buy demands") << "00:04:59" << 3 << "3/00:04:59";
        QTest::newRow("no time, no count") << "" << 3 << "";
        QTest::newRow("date and blanks dropped") << "  2024-01-01 00:04:59 " << 12 << "12/00:04:59";
    }
    // timeCellText trims the text, drops any date before the time, and puts the buy count and '/'
    // in front when the count is above 0. An empty time gives an empty cell whatever the count.
    void timeCell()
    {
        QFETCH(QString, timeLife);
        QFETCH(int, buyCount);
        QFETCH(QString, cell);
        QCOMPARE(LotListModel::timeCellText(timeLife, buyCount), cell);
    }

    void countdownStep_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("next");
        QTest::newRow("with buy demands") << "3/00:04:59" << "3/00:04:58";
        QTest::newRow("over the hour") << "12/01:00:00" << "12/00:59:59";
        QTest::newRow("last second") << "00:00:01" << "00:00:00";
        QTest::newRow("run out") << "3/00:00:00" << "3/00:00:00";
        QTest::newRow("no time") << "" << "";
        QTest::newRow("no valid time") << "3/--:--:--" << "3/--:--:--";
    }
    // Takes one second off and keeps the "N/" prefix, so 12/01:00:00 borrows to 12/00:59:59.
    // 00:00:00 stays as it is, and an empty or unparseable cell comes back unchanged.
    void countdownStep()
    {
        QFETCH(QString, cell);
        QFETCH(QString, next);
        QCOMPARE(LotListModel::countdownStep(cell), next);
    }

    // The row with no time stays as it is, while the running row ticks from 00:04:58 to
    // 00:04:57... wait, from 00:04:59 to 00:04:58. Exactly one dataChanged is sent, for the time
    // column.
    void countdownTicksOnlyRunningTimes()
    {
        Lot running, none;
        running.set("ID_DEMAND", "1").set("TIME_LIFE", "00:04:59").set("BUY_COUNT", "3");
        none.set("ID_DEMAND", "2").set("TIME_LIFE", "").set("BUY_COUNT", "1");
        LotListModel m;
        m.fill(lists, answer({none, running}), 2, QString());
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        QVERIFY(m.countdownTick());
        QCOMPARE(m.cell(1, LotListModel::ColTime), QStringLiteral("3/00:04:58"));
        QCOMPARE(m.cell(0, LotListModel::ColTime), QString());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().column(), int(LotListModel::ColTime));
    }

    // Slot 1 costs 7085.25 + 1417.05 = 8502.30 and slot 2 costs 4012.50 + 802.50 = 4815.00, so the
    // lot costs 13317.30 with 2219.55 VAT. Without VAT the cost is 7085.25 + 4012.50 = 11097.75.
    // In dollars slot 1 is 70.5 × 33.50 = 2361.75 and slot 2 is 50 × 26.75 = 1337.50, 3699.25 in
    // all.
    void card_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("act");
        QTest::addColumn<QString>("pcc");
        QTest::addColumn<QStringList>("slot1"); // value, price, VAT, cost
        QTest::addColumn<QString>("sumAct");
        QTest::addColumn<QString>("cost");
        // 70.5 x 100.50 = 7085.25 (+20 % = 1417.05); 50 x 80.25 = 4012.50 (+20 % = 802.50)
        QTest::newRow("national currency with VAT")
            << "" << "20" << "0" << QStringList{"70.5", "100.50", "1 417.05", "8 502.30"} << "2 219.55" << "13 317.30";
        QTest::newRow("price correction condition")
            << "" << "20" << "1" << QStringList{"70.5", "100.50", "1 417.05", "8 502.30"} << "2 219.55"
            << "13 317.30 с условием корректировки цены";
        QTest::newRow("rate that is no number") << "" << "без НДС" << "0"
                                                << QStringList{"70.5", "100.50", "-", "7 085.25"} << "-" << "11 097.75";
        // In dollars (a third) no VAT is shown: the rate is the national currency's.
        QTest::newRow("display currency") << "USD" << "20" << "0" << QStringList{"70.5", "33.50", "0.00", "2 361.75"}
                                          << "0.00" << "3 699.25";
    }
    void card()
    {
        QFETCH(QString, display);
        QFETCH(QString, act);
        QFETCH(QString, pcc);
        QFETCH(QStringList, slot1);
        QFETCH(QString, sumAct);
        QFETCH(QString, cost);
        const wire::ResponseRecord info = lotInfo(act, pcc);
        const DemandPrices demand(lists, info, display);
        LotCardInput in;
        in.priceStepText = QStringLiteral("2%");
        in.templateCaptions = QStringList{"1", "lblPoroda", "Порода (шаблон 1)", "2", "lblPoroda", "Порода",
                                          "2", "lblGoodSort1", "1 сорт", "2", "lblFuture", "Никуда"};
        const LotCardData d = LotCardData::build(info, demand, in);
        const auto &t = d.texts;
        QCOMPARE(t.value("lblInfoNumLot"), QStringLiteral("17"));
        QCOMPARE(t.value("lblInfoLotValue"), QStringLiteral("120.5 м3"));
        QCOMPARE(t.value("lblInfoValuta"), display.isEmpty() ? QStringLiteral("BYN") : display);
        QCOMPARE(t.value("lblInfoPriceStep"), QStringLiteral("2%"));
        QCOMPARE(t.value("lblInfoValue1"), slot1.at(0));
        QCOMPARE(t.value("lblInfoPrice1"), slot1.at(1));
        QCOMPARE(t.value("lblInfoAct1"), slot1.at(2));
        QCOMPARE(t.value("lblInfoCost1"), slot1.at(3));
        QCOMPARE(t.value("lblInfoValue0"), QStringLiteral("0"));
        QCOMPARE(t.value("lblInfoSumAct"), sumAct);
        QCOMPARE(t.value("lblInfoCost"), cost);
        QCOMPARE(t.value("meInfoSaler"), QStringLiteral("Лесторг \\ Лесторг ООО \\ Головной офис"));
        QVERIFY(d.sellerVisible);
        QVERIFY(d.shippersVisible);
        // Captions of the lot's own template only, and only for the fields the card has.
        QCOMPARE(d.captions, (QHash<QString, QString>{{"lblFieldInfoPoroda", "Порода"}, {"lblFieldInfoSort1", "1 сорт"}}));
    }

    // hideSeller hides the seller row but leaves its text entry present and empty.
    void cardHidesTheSellerFromSellers()
    {
        const wire::ResponseRecord info = lotInfo(QStringLiteral("20"), QStringLiteral("0"));
        LotCardInput in;
        in.hideSeller = true;
        const LotCardData d = LotCardData::build(info, DemandPrices(lists, info, QString()), in);
        QVERIFY(!d.sellerVisible);
        QVERIFY(d.texts.contains(QStringLiteral("meInfoSaler")));
        QCOMPARE(d.texts.value(QStringLiteral("meInfoSaler")), QString());
    }

    // Template 3 on the Buy panel: LBLSIZE, in capitals, still maps to lblFieldBuySizeGood, and
    // lblGoodSort5 maps to lblFieldBuySort5. lblGoodSort6 gives nothing, and template 4's caption
    // is ignored.
    void templateCaptionsPerPanel()
    {
        const QStringList captions{"3", "LBLSIZE", "Длина, м", "3", "lblDiameter", "Диаметр/фракция",
                                   "3", "lblGoodSort5", "Без класса", "3", "lblGoodSort6", "нет такого", "4", "lblSort", "Класс"};
        QCOMPARE(ApplyTemplateCaptions(captions, QStringLiteral("3"), QStringLiteral("Buy")),
                 (QHash<QString, QString>{{"lblFieldBuySizeGood", "Длина, м"},
                                          {"lblFieldBuyDiameter", "Диаметр/фракция"},
                                          {"lblFieldBuySort5", "Без класса"}}));
    }

    void dispatch_data()
    {
        QTest::addColumn<QString>("open");
        QTest::addColumn<bool>("buyDirty");
        QTest::addColumn<bool>("editDirty");
        QTest::addColumn<QString>("buyLot");
        QTest::addColumn<LotPanelTarget>("target");
        QTest::newRow("nothing open") << "" << false << false << "" << LotPanelTarget::None;
        QTest::newRow("card") << "card" << true << true << "" << LotPanelTarget::Card;
        QTest::newRow("counter demands") << "cross" << false << false << "" << LotPanelTarget::Cross;
        QTest::newRow("clean correction") << "edit" << false << false << "" << LotPanelTarget::Edit;
        QTest::newRow("dirty correction kept") << "edit" << false << true << "" << LotPanelTarget::None;
        QTest::newRow("clean bid") << "buy" << false << false << "17" << LotPanelTarget::Buy;
        QTest::newRow("dirty bid, same lot, kept") << "buy" << true << false << "17" << LotPanelTarget::None;
        QTest::newRow("dirty bid, other lot") << "buy" << true << false << "5" << LotPanelTarget::Buy;
        QTest::newRow("comparison") << "compare" << true << true << "" << LotPanelTarget::Compare;
        QTest::newRow("delivery bases") << "basis" << false << false << "" << LotPanelTarget::Basis;
        QTest::newRow("client list") << "clients" << false << false << "" << LotPanelTarget::None;
    }
    // The open panel decides the target. The card and the comparison are reloaded whatever is
    // dirty, and a dirty correction is kept (None). A dirty bid is kept only when its lot, buyLot,
    // is the newly chosen lot 17, and the client list gets nothing.
    void dispatch()
    {
        QFETCH(QString, open);
        QFETCH(bool, buyDirty);
        QFETCH(bool, editDirty);
        QFETCH(QString, buyLot);
        QFETCH(LotPanelTarget, target);
        LotSidePanels p;
        p.card = open == QLatin1String("card");
        p.cross = open == QLatin1String("cross");
        p.edit = open == QLatin1String("edit");
        p.buy = open == QLatin1String("buy");
        p.compare = open == QLatin1String("compare");
        p.basis = open == QLatin1String("basis");
        p.clients = open == QLatin1String("clients");
        QCOMPARE(p.anyOpen(), !open.isEmpty());
        LotDirtyFlags f;
        f.bBuyDirty = buyDirty;
        f.bEditDirty = editDirty;
        QCOMPARE(LotSelection::dispatch(p, f, buyLot, QStringLiteral("17")), target);
    }

    // A reload keeps the selection on its lot by id; a lot that left closes its panels.
    void reselect_data()
    {
        QTest::addColumn<int>("lot");
        QTest::addColumn<int>("row");
        QTest::addColumn<QVector<int>>("lots");
        QTest::addColumn<bool>("panelOpen");
        QTest::addColumn<int>("newRow");
        QTest::addColumn<bool>("left");
        QTest::addColumn<bool>("close");
        const QVector<int> list{8, 9, 11, 12};
        QTest::newRow("stayed at its row") << 9 << 1 << list << true << 1 << false << false;
        QTest::newRow("moved up: the lot above left") << 9 << 1 << QVector<int>{9, 11, 12} << true << 0 << false
                                                      << false;
        QTest::newRow("moved down: a lot came above") << 9 << 1 << QVector<int>{5, 8, 9, 11} << true << 2 << false
                                                      << false;
        QTest::newRow("left with a panel open") << 9 << 1 << QVector<int>{8, 11, 12} << true << 1 << true << true;
        QTest::newRow("left, nothing open") << 9 << 1 << QVector<int>{8, 11, 12} << false << 1 << true << false;
        QTest::newRow("left from the last row") << 12 << 3 << QVector<int>{8, 9} << true << 1 << true << true;
        QTest::newRow("empty list, panel open") << 9 << 1 << QVector<int>() << true << -1 << true << true;
        QTest::newRow("empty list, nothing chosen") << -1 << -1 << QVector<int>() << false << -1 << false << false;
        QTest::newRow("first load") << -1 << -1 << list << false << 0 << false << false;
    }
    // The lot is found by id in the new list. When it is gone, the row stays where it was, limited
    // to the last row, and panels close only if one was open. An empty list gives row -1, and with
    // nothing chosen before, row 0 is picked without counting as a lot that left.
    void reselect()
    {
        QFETCH(int, lot);
        QFETCH(int, row);
        QFETCH(QVector<int>, lots);
        QFETCH(bool, panelOpen);
        QFETCH(int, newRow);
        QFETCH(bool, left);
        QFETCH(bool, close);
        const LotReselection r = LotSelection::reselect(lot, row, lots, panelOpen);
        QCOMPARE(r.row, newRow);
        QCOMPARE(r.lotLeft, left);
        QCOMPARE(r.closePanels, close);
    }

    // Shippers are read again for a clean bid panel when the third argument is true, but not for a
    // dirty one, and for the card even with a dirty bid. The pay condition is read again for the
    // bid panel but not for the card.
    void answerKeptForPanels()
    {
        LotSidePanels bid;
        bid.buy = true;
        LotDirtyFlags dirty;
        dirty.bBuyDirty = true;
        QVERIFY(LotSelection::rereadShippers(bid, LotDirtyFlags(), true));
        QVERIFY(!LotSelection::rereadShippers(bid, dirty, true));
        QVERIFY(!LotSelection::rereadShippers(bid, LotDirtyFlags(), false));
        QVERIFY(LotSelection::rereadPayCondition(bid, LotDirtyFlags()));
        LotSidePanels card;
        card.card = true;
        QVERIFY(LotSelection::rereadShippers(card, dirty, true));
        QVERIFY(!LotSelection::rereadPayCondition(card, LotDirtyFlags()));

        // Shippers 1 and 2 are read but 4 is not, because reading stops at the missing 3, and
        // entry 0 comes first. Sort values land in the slots their SORT_VALUEn names give, and the
        // other slots stay 0.
        const wire::ResponseRecord info({QStringLiteral("ID_FIRM_CARGO1=7"), QStringLiteral("NAME_FIRM_CARGO1=Северное"),
                                         QStringLiteral("CARGO_LOCATION1=кв. 12"), QStringLiteral("CARGO_VALUE1=42"),
                                         QStringLiteral("CARGO_SORT_VALUE1=\"SORT_VALUE0=0\"~a7d@SORT_VALUE1=12.5~a7d@SORT_VALUE5=29.5"),
                                         QStringLiteral("ID_FIRM_CARGO2=9"), QStringLiteral("NAME_FIRM_CARGO2=Заречное"),
                                         QStringLiteral("ID_FIRM_CARGO4=11"), QStringLiteral("DELIVERIES_CUR=1"),
                                         QStringLiteral("PREPAYMENT_CUR=30"), QStringLiteral("USL_OPL=30% вперёд")});
        const ShipperList s = LotSelection::readShippers(info);
        QCOMPARE(s.size(), 3); // entry 0 and the shippers numbered without a gap
        QCOMPARE(s.at(0).ID, 0);
        QCOMPARE(s.at(1).ID, 7);
        QCOMPARE(s.at(1).Location, QStringLiteral("кв. 12"));
        QCOMPARE(s.at(1).Volume, 42.0);
        QCOMPARE(s.at(1).Values, (std::array<double, 6>{0, 12.5, 0, 0, 0, 29.5}));
        QCOMPARE(s.at(2).Name, QStringLiteral("Заречное"));

        // Fields that are present are read as numbers. PrepaymentPeriod defaults to 0 and the day
        // fields to -1, and the empty condition has DeliveryValue -1.
        const PayConditionData p = LotSelection::readPayCondition(info);
        QCOMPARE(p.DeliveryValue, 1);
        QCOMPARE(p.Prepayment, 30);
        QCOMPARE(p.PrepaymentPeriod, 0);
        QCOMPARE(p.PrepaymentDays, -1); // the day fields default to "not given"
        QCOMPARE(p.DelayDays, -1);
        QCOMPARE(p.PayCondition, QStringLiteral("30% вперёд"));
        QCOMPARE(LotSelection::emptyPayCondition().DeliveryValue, -1);
    }

    void buttonStates_data()
    {
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("costShown");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QStringList>("disabled");
        QTest::newRow("own lot, corrections active") << 1 << 3 << true << true << QStringList{"btnEditDemand"} << QStringList();
        QTest::newRow("own lot, corrections paused") << 1 << 2 << true << true << QStringList() << QStringList{"btnEditDemand"};
        QTest::newRow("someone's lot, trading")
            << 2 << 3 << false << true << QStringList{"btnAddDemand", "btnAddAlterDemand", "btnDelLastBuyDemand"}
            << QStringList();
        QTest::newRow("own lot, trading") << 4 << 3 << true << false << QStringList()
                                          << QStringList{"btnAddDemand", "btnAddAlterDemand", "btnDelLastBuyDemand"};
        QTest::newRow("period 3 leaves them") << 3 << 3 << false << true << QStringList() << QStringList();
    }
    // Each button state is optional, and the number of set ones must equal the buttons named in
    // the row. Period 1 decides only the correction button, enabled in state 3 and disabled in
    // state 2. Periods 2 and 4 decide the three bid buttons, enabled for another's lot with the
    // cost shown and disabled for an own lot with it hidden. Period 3 decides none, and the
    // observed caption follows bObserved.
    void buttonStates()
    {
        QFETCH(int, period);
        QFETCH(int, state);
        QFETCH(bool, own);
        QFETCH(bool, costShown);
        QFETCH(QStringList, enabled);
        QFETCH(QStringList, disabled);
        LotRowState row;
        row.iDemand = 3;
        row.bSelfDemand = own;
        const LotButtonStates b = LotSelection::buttonStates(row, costShown, period, state);
        const QMap<QString, std::optional<bool>> set{{"btnEditDemand", b.editDemand},
                                                     {"btnAddDemand", b.addDemand},
                                                     {"btnAddAlterDemand", b.addAlterDemand},
                                                     {"btnDelLastBuyDemand", b.delLastBuyDemand}};
        int decided = 0;
        for (const auto &on : set)
            decided += on.has_value() ? 1 : 0;
        QCOMPARE(decided, enabled.size() + disabled.size());
        for (const QString &name : enabled)
            QVERIFY2(set.value(name).value_or(false), qPrintable(name));
        for (const QString &name : disabled)
            QVERIFY2(!set.value(name).value_or(true), qPrintable(name));
        QCOMPARE(b.observedCaption, QStringLiteral("Добавить заявку в наблюдаемые"));
        row.bObserved = true;
        QCOMPARE(LotSelection::buttonStates(row, costShown, period, state).observedCaption,
                 QStringLiteral("Убрать заявку из наблюдаемых"));
    }

    // One line's amount, VAT and cost, each rounded once from exact digits.
    void lineAmount_data()
    {
        // 1.005 × 2.5 = 2.5125 gives 2.51, 20 % VAT of 2.51 = 0.502 gives 0.50, and the cost is
        // 3.01. 10.333 × 3 = 30.999 gives 31.00, with VAT 6.20 and cost 37.20. In whole units
        // 2.5125 gives 3 and VAT 0.6 gives 1, so the cost is 4. At 10.5 % an amount of 0.10 gives
        // 0.0105, which rounds to 0.01.
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("price");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("vat"); // empty: no VAT
        QTest::addColumn<QString>("cost");
        QTest::newRow("amount rounded, VAT of the rounded amount")
            << 2 << "20" << "1.005" << 2.5 << "2.51" << "0.50" << "3.01";
        QTest::newRow("cost rounded once") << 2 << "20" << "10.333" << 3.0 << "31.00" << "6.20" << "37.20";
        QTest::newRow("whole currency") << 0 << "20" << "1.005" << 2.5 << "3" << "1" << "4";
        QTest::newRow("rate no number: no VAT, cost is the amount")
            << 2 << "без НДС" << "10.333" << 3.0 << "31.00" << "" << "31.00";
        QTest::newRow("fractional rate, half away from zero")
            << 2 << "10.5" << "0.1" << 1.0 << "0.10" << "0.01" << "0.11";
    }
    void lineAmount()
    {
        QFETCH(int, decimals);
        QFETCH(QString, rate);
        QFETCH(QString, price);
        QFETCH(double, value);
        // Prices are parsed with three decimals, and every price here parses, so value() is taken
        // directly.
        const terminal::LineAmount line =
            terminal::lineAmount(wire::Money::parse(price, 3).value(), value, rate, decimals);
        QTEST(line.amount.toText(), "amount");
        // A rate that is no number gives no VAT at all, compared here as an empty string.
        QTEST(line.vat ? line.vat->toText() : QString(), "vat");
        QTEST(line.cost.toText(), "cost");
    }

    // A panel's sort slots: VAT and cost rounded per slot in the currency, the totals
    // their sums; a rate that is no number shows no VAT and costs without it.
    void sortAmounts_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<bool>("actShown");
        QTest::addColumn<SortFigures>("acts");  // as numbers
        QTest::addColumn<SortFigures>("costs");
        QTest::addColumn<double>("actSum");
        QTest::addColumn<double>("cost");
        // Slots: 2.5 x 1.005, 3 x 10.333, and a price without a volume.
        QTest::newRow("BYN 20%") << "BYN" << "20" << true << SortFigures{0.5, 6.2} << SortFigures{3.01, 37.2} << 6.7
                                 << 40.21;
        QTest::newRow("yen 20%") << "JPY" << "20" << true << SortFigures{1, 6} << SortFigures{4, 37} << 7.0 << 41.0;
        QTest::newRow("no VAT") << "BYN" << "без НДС" << false << SortFigures{} << SortFigures{2.51, 31} << 0.0
                                << 33.51;
        QTest::newRow("0%") << "BYN" << "0" << true << SortFigures{} << SortFigures{2.51, 31} << 0.0 << 33.51;
    }
    // Slots 0 and 1 repeat the lineAmount cases, and slot 4 has a price but volume 0, so it adds
    // nothing. In BYN the VAT is 0.50 + 6.20 = 6.70 and the costs are 3.01 + 37.20 = 40.21. Yen
    // rounds per slot: amounts 3 and 31, VAT 0.6 → 1 and 6.2 → 6, costs 4 and 37, 41 in all.
    // Without VAT the VAT column is hidden and the costs are the amounts, 2.51 + 31 = 33.51, while
    // at 0 % the column is shown with zeros.
    void sortAmounts()
    {
        QFETCH(QString, currency);
        QFETCH(QString, rate);
        SortLines lines;
        lines[0] = {2.5, wire::Money::parse(QStringLiteral("1.005"), 3).value()};
        lines[1] = {3, wire::Money::parse(QStringLiteral("10.333"), 3).value()};
        lines[4] = {0, wire::Money::parse(QStringLiteral("99"), 3).value()};
        const SortAmounts a = terminal::sortAmounts(lists, lines, currency, rate);
        // Converts each slot's money to a double so it can be compared with SortFigures. Unused
        // slots stay 0.
        const auto numbers = [](const terminal::SortMoney &m) {
            SortFigures f{};
            for (size_t i = 0; i < m.size(); ++i)
                f[i] = m[i].toDouble();
            return f;
        };
        QTEST(a.actShown, "actShown");
        QTEST(numbers(a.acts), "acts");
        QTEST(numbers(a.costs), "costs");
        QTEST(a.actSum.toDouble(), "actSum");
        QTEST(a.cost.toDouble(), "cost");
    }
};


QTEST_GUILESS_MAIN(TestLotList)
#include "tst_lotlist.moc"
