// The deals page without a window: its requests, the rows, totals and currency
// conversion an answer gives, the deal card's texts, and the document's layout
// decisions and file names.
#include "app/SessionContext.h"
#include "common/ReferenceLists.h"
#include "deals/DealCardData.h"
#include "deals/DealDocument.h"
#include "deals/DealListModel.h"
#include "deals/DealMoney.h"
#include "deals/DealService.h"

#include "WireText.h"

#include <QtTest>

using namespace terminal;

namespace {

// Texts are written here with '|' for the DEL separator.
QString del(QString text)
{
    return text.replace(u'|', QChar(wire::kDel));
}

// Empties the list before appending, so the given lines replace whatever it held before.
void fill(RefList &list, const QStringList &lines)
{
    list.clear();
    list.append(lines);
}

// A GetDeals answer: two deals (the second the firm's own, in USD) and the totals.
QString dealsAnswer()
{
    return del(QStringLiteral(
        "ID_DEAL=11|REG_NUMBER=02/20261213-001|NUM_LOT=3|NAME_GOOD=Пиловочник|WOOD=Ель|SIZE_GOOD=6|"
        "DIAMETER=14-24|SORT=1|LOCATION= ст. Сосновка |LOT_VALUE=120.5|GOOD_PRICE=100.35|PCC=0|"
        "SUM_DEAL=14510.61|VALUTA=BYN|SELF_DEAL=0#"
        "ID_DEAL=12|REG_NUMBER=02/20261213-002|NUM_LOT=5|NAME_GOOD=Балансы|WOOD=Берёза|SIZE_GOOD=4|"
        "DIAMETER=8-30|SORT=2|LOCATION=Котлас|LOT_VALUE=300|GOOD_PRICE=42|PCC=1|SUM_DEAL=1234567.8|"
        "VALUTA=USD|SELF_DEAL=1#"
        "SUM_DEALS=1248078.41|VOL_DEALS=420.5#"));
}

} // namespace

// Each private slot is a QtTest test function; a slot ending in _data fills the table of rows, and
// the slot of the same name runs once for each row.
class TestDealsPage : public QObject
{
    Q_OBJECT

    ReferenceLists lists;
    // Only the section and session numbers are set; the request builders in otherRequests read
    // them into ID_SECTION and ID_SESSION.
    SessionContext ctx;

private slots:
    // Runs once before all tests, and the lists are shared by every test, so no test may change
    // them. Three currencies take five entries each, and the courses make BYN to USD a division by
    // 3 and USD to BYN a multiplication by 3.2154.
    void initTestCase()
    {
        fill(lists.slCurrencies, {"933", "BYN", "2", "1", "0", "840", "USD", "2", "0", "1", "392", "JPY", "0", "0", "0"});
        fill(lists.slCrossCourses, {"BYN", "USD", "3", "1", "USD", "BYN", "1", "3.2154"});
        ctx.iSectionID = 2;
        ctx.iSessionID = 7;
    }

    // Each row gives the sort choice, the filter cells, the display currency and the whole request
    // expected; head and tail are the parts no row changes, so the rows show where the optional
    // keys go and in which order.
    void listRequest_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("numLot");
        QTest::addColumn<QString>("numDeal");
        QTest::addColumn<QString>("market");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("request");

        const QString head = QStringLiteral("ID_SECTION=2|SELF_DEAL=1|ID_SESSION=7|");
        const QString tail = QStringLiteral("CODE_ED_IZM=113|CUR_DEAL=31|CODE_VAL_OUT=933|COUNT_DEALS=30#");
        // Empty cells leave NUM_LOT, NUM_DEAL, ID_MARKET_TYPE and CODE_VAL_OUT_DEAL out entirely
        // rather than sending them empty.
        QTest::newRow("empty filter cells send no keys")
            << 1 << "" << "" << "" << "" << head + "ORDER=NUM_LOT|" + tail;
        // Order 2 maps to REG_NUM, and the display currency's key comes after ORDER, just before
        // the fixed tail.
        QTest::newRow("filter values, market and display currency in their places")
            << 2 << "12" << "02/2026" << "EXPORT" << "840"
            << head + "NUM_LOT=12|NUM_DEAL=02/2026|ID_MARKET_TYPE=EXPORT|ORDER=REG_NUM|CODE_VAL_OUT_DEAL=840|" + tail;
        // '#' ends a record on the wire, so it is dropped from the lot number ("1#2" becomes
        // "12"), and the CR LF pair inside the deal number becomes one blank; order 11 sorts by
        // NUM_DEAL.
        QTest::newRow("typed text cannot cut the request")
            << 11 << "1#2" << "a\r\nb" << "" << "" << head + "NUM_LOT=12|NUM_DEAL=a b|ORDER=NUM_DEAL|" + tail;
        QTest::newRow("price order") << 10 << "" << "" << "" << "" << head + "ORDER=PRICE_DEAL|" + tail;
        // Any order without a key of its own, here 12 and 0, falls back to NUM_LOT.
        QTest::newRow("unknown order sorts by lot") << 12 << "" << "" << "" << "" << head + "ORDER=NUM_LOT|" + tail;
        QTest::newRow("no order sorts by lot") << 0 << "" << "" << "" << "" << head + "ORDER=NUM_LOT|" + tail;
    }
    void listRequest()
    {
        QFETCH(int, order);
        DealListRequest r;
        r.sessionId = 7;
        r.selfDeal = 1;
        QFETCH(QString, numLot);
        QFETCH(QString, numDeal);
        QFETCH(QString, market);
        QFETCH(QString, display);
        r.numLot = numLot;
        r.numDeal = numDeal;
        r.marketType = market;
        r.order = order;
        r.displayCurrency = display;
        // These three fields are the same in every row and make the fixed tail: unitCode goes to
        // CODE_ED_IZM, start to CUR_DEAL and sumCurrency to CODE_VAL_OUT.
        r.unitCode = QStringLiteral("113");
        r.start = 31;
        r.sumCurrency = QStringLiteral("933");
        QFETCH(QString, request);
        // The expected text is written with '|' and converted here, while text() must produce the
        // DEL separators itself.
        QCOMPARE(r.text(), del(request));
    }

    void otherRequests()
    {
        // The unit list request ends after its last separator, without '#'.
        QCOMPARE(DealService::unitsRequest(ctx, 0), del("ID_SESSION=7|SELF_DEAL=0|"));
        // The flag picks START_CUR_SIGN: true sends 1, false sends 2.
        QCOMPARE(DealService::delDealRequest(ctx, 44, true), del("ID_SECTION=2|ID_SESSION=7|ID_DEAL=44|START_CUR_SIGN=1#"));
        QCOMPARE(DealService::delDealRequest(ctx, 44, false), del("ID_SECTION=2|ID_SESSION=7|ID_DEAL=44|START_CUR_SIGN=2#"));
        // A display currency comes first in the goods request, ahead of the section; an empty one
        // leaves the key out.
        QCOMPARE(DealService::goodByDealRequest(ctx, 44, QStringLiteral("840")),
                 del("CODE_VAL_OUT_DEAL=840|ID_SECTION=2|ID_SESSION=7|ID_DEAL=44#"));
        QCOMPARE(DealService::goodByDealRequest(ctx, 44, {}), del("ID_SECTION=2|ID_SESSION=7|ID_DEAL=44#"));
        QCOMPARE(DealService::dealRequest(ctx, 44), del("ID_SECTION=2|ID_SESSION=7|ID_DEAL=44#"));
    }

    void units()
    {
        // The third record has a code but no short name, and it is left out of the names.
        const DealUnits u = DealUnits::read(del("NAME_SH=м3|CODE=113#NAME_SH=т|CODE=168#CODE=5#"));
        QCOMPARE(u.names(), (QStringList{QStringLiteral("м3"), QStringLiteral("т")}));
        QCOMPARE(u.codeOf(QStringLiteral("т")), QStringLiteral("168"));
        // A name the answer does not hold gives a null QString.
        QCOMPARE(u.codeOf(QStringLiteral("шт")), QString());
    }

    // Amounts go in and come out as text; an empty result means no conversion was made.
    void conversion_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("result");
        // 100 / 3 = 33.333…, rounded to the two decimals of USD.
        QTest::newRow("by the course, rounded to the target") << "BYN" << "USD" << "100" << "33.33";
        // 0.015 / 3 = 0.005 exactly, half of the smallest USD unit, which goes up to 0.01.
        QTest::newRow("half a cent rounds away from zero") << "BYN" << "USD" << "0.015" << "0.01";
        // With no course needed the amount is still rounded to two places; as a binary double
        // 1.005 lies just below itself and would give 1.00, so 1.01 shows the arithmetic is
        // decimal.
        QTest::newRow("exact where a binary product is not") << "BYN" << "BYN" << "1.005" << "1.01";
        // 123456789012.35 × 3.2154 = 396962959390.313…, which needs more digits than a double
        // keeps exactly.
        QTest::newRow("fractional course, large amount")
            << "USD" << "BYN" << "123456789012.35" << "396962959390.31";
        // −10 × 3.2154 = −32.154, rounded to −32.15.
        QTest::newRow("negative") << "USD" << "BYN" << "-10" << "-32.15";
        // The lists hold no USD to JPY course, so nothing comes out.
        QTest::newRow("no course") << "USD" << "JPY" << "10" << "";
        // A comma as decimal separator does not read as a number.
        QTest::newRow("no number") << "USD" << "BYN" << "1,5" << "";
        // Nineteen digits are refused as too long to convert exactly.
        QTest::newRow("too long to be exact") << "USD" << "BYN" << "1234567890123456789" << "";
    }
    void conversion()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, amount);
        QTEST(dealmoney::convert(lists, from, to, amount), "result");
    }

    // fill takes the lists, the answer, the most rows to show and a display currency, and returns
    // how many deal rows it made.
    void rowsOfAnAnswer()
    {
        DealListModel m;
        QCOMPARE(m.fill(lists, dealsAnswer(), 2, QString()), 2);
        QCOMPARE(m.rowCount(), 2);
        // The first row's cells in column order: LOCATION loses its outer blanks, PCC 0 shows as
        // an empty cell, and SUM_DEAL is grouped in threes with a blank and given two decimals.
        const QStringList first{"3", "02/20261213-001", "Пиловочник", "Ель", "14-24", "6", "1", "ст. Сосновка",
                                "120.5", "100.35", "BYN", "", "14 510.61"};
        for (int c = 0; c < DealListModel::ColumnCount; ++c)
            QCOMPARE(m.cell(0, c), first.at(c));
        // PCC 1 shows as "+", and 1234567.8 gets its second decimal.
        QCOMPARE(m.cell(1, DealListModel::ColPcc), QStringLiteral("+"));
        QCOMPARE(m.cell(1, DealListModel::ColSum), QStringLiteral("1 234 567.80"));
        QCOMPARE(m.rowState(0).iDeal, 11);
        QCOMPARE(m.rowState(0).bSelfDeal, 0);
        QCOMPARE(m.rowState(1).bSelfDeal, 1);
        // A deal the model does not hold gives −1.
        QCOMPARE(m.rowOfDeal(12), 1);
        QCOMPARE(m.rowOfDeal(99), -1);
        // Numeric columns align right; the currency column is centred.
        for (int c : {DealListModel::ColLot, DealListModel::ColValue, DealListModel::ColGoodPrice, DealListModel::ColPcc})
            QVERIFY(DealListModel::alignment(c) & Qt::AlignRight);
        QCOMPARE(DealListModel::alignment(DealListModel::ColCurrency), Qt::Alignment(Qt::AlignCenter));

        // FindCount bounds the rows; the totals record is never a row.
        QCOMPARE(m.fill(lists, dealsAnswer(), 1, QString()), 1);
        QCOMPARE(m.fill(lists, dealsAnswer(), 50, QString()), 2);
        // Without deals one empty row stays.
        QCOMPARE(m.fill(lists, del("SUM_DEALS=0|VOL_DEALS=0#"), 0, QString()), 0);
        QCOMPARE(m.rowCount(), 1);
        QVERIFY(m.rowState(0).isEmpty());
        QVERIFY(!m.hasDeals());
    }

    void displayCurrency()
    {
        DealListModel m;
        // A display currency passed to fill converts each deal held in another currency.
        m.fill(lists, dealsAnswer(), 2, QStringLiteral("USD"));
        // BYN converts at 3:1; the USD deal stays as it is.
        QCOMPARE(m.cell(0, DealListModel::ColCurrency), QStringLiteral("USD"));
        // 14510.61 / 3 = 4836.87 and 100.35 / 3 = 33.45.
        QCOMPARE(m.cell(0, DealListModel::ColSum), QStringLiteral("4 836.87"));
        QCOMPARE(m.cell(0, DealListModel::ColGoodPrice), QStringLiteral("33.45"));
        QCOMPARE(m.cell(1, DealListModel::ColSum), QStringLiteral("1 234 567.80"));
        // No course to yen: each deal keeps its own currency rather than a wrong label.
        m.fill(lists, dealsAnswer(), 2, QStringLiteral("JPY"));
        QCOMPARE(m.cell(0, DealListModel::ColCurrency), QStringLiteral("BYN"));
        QCOMPARE(m.cell(0, DealListModel::ColSum), QStringLiteral("14 510.61"));
    }

    // The record is one totals record; the currency decides how many decimals the sum gets.
    void totals_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("sum");
        QTest::addColumn<QString>("volume");
        QTest::newRow("formatted") << "SUM_DEALS=1248078.41|VOL_DEALS=420.5" << "BYN" << "1 248 078.41" << "420.5";
        // JPY has no decimals, so the sum is "5"; the volume is rounded to four places, 0.123456
        // to 0.1235.
        QTest::newRow("volume to four decimals") << "SUM_DEALS=5|VOL_DEALS=0.123456" << "JPY" << "5" << "0.1235";
        // Without the keys the sum is a zero with two decimals and the volume a plain 0.
        QTest::newRow("absent") << "" << "BYN" << "0.00" << "0";
        // Text that is no number, and 1e400, which is beyond the range of a double, both give the
        // zero totals.
        QTest::newRow("malformed") << "SUM_DEALS=x|VOL_DEALS=1e400" << "USD" << "0.00" << "0";
    }
    void totals()
    {
        QFETCH(QString, record);
        QFETCH(QString, currency);
        const DealTotals t = DealTotals::read(lists, wire::readOneList(del(record)), currency);
        QTEST(t.sum, "sum");
        QTEST(t.volume, "volume");
    }

    // Two cards, one with a 20 % rate and one with no VAT rate, a price correction, party names
    // shown and two shippers; sumAct, cost and the shipper count are what must differ between
    // them.
    void card_data()
    {
        QTest::addColumn<QString>("act");
        QTest::addColumn<QString>("pcc");
        QTest::addColumn<bool>("parties");
        QTest::addColumn<QString>("sumAct");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("cargo");
        QTest::addColumn<int>("shippers");
        // The VAT is 20 % of 11097.75, 2219.55, and the cost is sum plus VAT, 13317.30.
        QTest::newRow("VAT 20 %") << "20" << "0" << false << "2 219.55" << "13 317.30" << "IS_FIRMS_CARGO=0" << 0;
        // With no numeric rate the VAT sum is "-", the cost is the sum alone, and PCC 1 appends
        // the price-correction note.
        QTest::newRow("no VAT rate, price correction, staff, two shippers")
            << "без НДС" << "1" << true << "-" << "11 097.75 с условием корректировки цены"
            << "IS_FIRMS_CARGO=1|ID_FIRM_CARGO1=4|NAME_FIRM_CARGO1=Лесторг|CARGO_VALUE1=70.5|"
               "ID_FIRM_CARGO2=5|NAME_FIRM_CARGO2=Тайга|CARGO_VALUE2=50"
            << 2;
    }
    void card()
    {
        QFETCH(QString, act);
        QFETCH(QString, pcc);
        QFETCH(bool, parties);
        QFETCH(QString, cargo);
        QFETCH(int, shippers);
        // The record carries two sort lines, LOT_VALUE1/PRICE1 and LOT_VALUE2/PRICE2; sort 0 is
        // absent.
        const wire::ResponseRecord info = wire::readOneList(del(
            "REG_NUMBER=02/20261213-001|NUM_LOT=3|NAME_GOOD=Пиловочник|LOT_VALUE=120.5|PRICE_ED_IZM=м3|SIZE_GOOD=6|"
            "SORT=1, 2|WOOD=Ель|DIAMETER=14-24|VALUTA=BYN|PCC=" + pcc + "|ACT=" + act + "|ID_TEMPL=2|"
            "DELIVERY_CONDITION=FCA|DELIVERY_PERIOD=Январь|USL_OPL=Предоплата|ADD_INFORMATION=Нет|"
            "LOT_VALUE1=70.5|PRICE1=100.5|LOT_VALUE2=50|PRICE2=80.25|NAME_SALER=Лесторг|NAME_BUYER=Балтлес|"
            + cargo + "#"));
        DealCardInput in;
        // Party names appear only when showParties is set; otherwise their texts are empty.
        in.showParties = parties;
        const DealCardData d = DealCardData::build(lists, info, in);
        QCOMPARE(d.texts.value("lblNumDeal"), QStringLiteral("02/20261213-001"));
        QCOMPARE(d.texts.value("lblDealLotValue"), QStringLiteral("120.5 м3"));
        QCOMPARE(d.texts.value("lblDealValuta"), QStringLiteral("BYN"));
        QCOMPARE(d.texts.value("meDealPayCondition"), QStringLiteral("Предоплата"));
        QCOMPARE(d.texts.value("lblDealValue1"), QStringLiteral("70.5"));
        // Prices get two decimals, quantities stay as written, and the absent sort 0 reads 0.
        QCOMPARE(d.texts.value("lblDealPrice1"), QStringLiteral("100.50"));
        QCOMPARE(d.texts.value("lblDealValue0"), QStringLiteral("0"));
        // 70.5 × 100.5 = 7085.25 and 50 × 80.25 = 4012.50, rounded per sort, then added.
        QCOMPARE(d.texts.value("lblDealSumDeal"), QStringLiteral("11 097.75"));
        QTEST(d.texts.value("lblDealSumAct"), "sumAct");
        QTEST(d.texts.value("lblDealCost"), "cost");
        QCOMPARE(d.texts.value("meDealNameSaler"), parties ? QStringLiteral("Лесторг") : QString());
        QCOMPARE(d.texts.value("meDealNameBuyer"), parties ? QStringLiteral("Балтлес") : QString());
        // Entry 0 of the shippers' list carries no shipper.
        QCOMPARE(d.shippersVisible, shippers > 0);
        // With shippers the list holds one entry more than there are shippers, so the second
        // shipper sits at index 2; without them the list is empty and hidden.
        QCOMPARE(d.shippers.size(), shippers > 0 ? shippers + 1 : 0);
        if (shippers > 0)
            QCOMPARE(d.shippers.at(2).Name, QStringLiteral("Тайга"));
    }

    // The card converts each sort's price to the display currency, then sums per sort: 3 / 3 =
    // 1.00, 1.5 / 3 = 0.50, and 10 × 1.00 + 1 × 0.50 = 10.50.
    void cardInTheDisplayCurrency()
    {
        const wire::ResponseRecord info =
            wire::readOneList(del("VALUTA=BYN|ACT=0|LOT_VALUE1=10|PRICE1=3|LOT_VALUE2=1|PRICE2=1.5#"));
        DealCardInput in;
        in.displayCurrency = QStringLiteral("USD");
        const DealCardData d = DealCardData::build(lists, info, in);
        QCOMPARE(d.texts.value("lblDealValuta"), QStringLiteral("USD"));
        QCOMPARE(d.texts.value("lblDealPrice1"), QStringLiteral("1.00"));
        QCOMPARE(d.texts.value("lblDealPrice2"), QStringLiteral("0.50"));
        QCOMPARE(d.texts.value("lblDealSumDeal"), QStringLiteral("10.50"));
    }

    // price and vat are the texts of cells (18, 6) and (18, 8); closingRow is the row of the
    // closing sentence, which moves down one when a shippers row is added.
    void documentLayout_data()
    {
        QTest::addColumn<QString>("deal");
        QTest::addColumn<QString>("cargo");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("vat");
        QTest::addColumn<int>("closingRow");
        const QString base = QStringLiteral("NUM_DEAL=5|VALUTA=BYN|SUM_ACT=2.1|SUM_DEAL=12.6|");
        QTest::newRow("one sort, VAT, shippers")
            << base + "PRICE=10.5|COMBINED_LOT=0|ACT=20#" << "CARGO=Лесторг#" << "10.50 BYN" << "2.10 BYN" << 23;
        // A combined lot's price is the lot's as a whole, still a price without VAT.
        QTest::newRow("combined lot, no VAT rate, no shippers")
            << base + "PRICE=10.5|COMBINED_LOT=1|ACT=без НДС#" << "" << "10.50 BYN" << "-" << 22;
        // A blank PRICE and a SUM_ACT of "н/д" both show as "-".
        QTest::newRow("no price, a VAT sum that is no number")
            << "NUM_DEAL=5|VALUTA=BYN|ACT=20|SUM_ACT=н/д|PRICE= #" << "" << "-" << "-" << 22;
    }
    void documentLayout()
    {
        QFETCH(QString, deal);
        QFETCH(QString, cargo);
        QFETCH(int, closingRow);
        DealDocumentInput in;
        in.deal = del(deal);
        in.cargo = del(cargo);
        // A fixed date keeps the layout independent of the day the test runs.
        in.today = QDate(2027, 1, 9);
        const DealDocumentLayout doc = DealDocument::layout(lists, in);
        QTEST(doc.at(18, 6)->text, "price");
        QTEST(doc.at(18, 8)->text, "vat");
        // Row 22 starts with the shippers' text exactly when there is cargo.
        QCOMPARE(doc.at(22, 1) != nullptr && doc.at(22, 1)->text.startsWith(QStringLiteral("Грузоотправители")),
                 closingRow == 23);
        QVERIFY(doc.at(closingRow, 1)->text.startsWith(QStringLiteral("Совершенная биржевая сделка")));
        // Two rows below the closing sentence the cell has format F5, while automatic row fitting
        // stops at the closing sentence.
        QCOMPARE(doc.at(closingRow + 2, 1)->format, DealDocumentCell::F5);
        QCOMPARE(doc.lastAutoFitRow, closingRow);
        // Without firms and traders the party rows are still there, their cells empty.
        for (int row = 10; row <= 15; ++row)
            for (int col : {2, 6})
                QVERIFY2(doc.at(row, col) && doc.at(row, col)->text.isEmpty(), qPrintable(doc.at(row, col)->text));
    }

    // Each side's client row names the client the answer carries: another firm, or the
    // party itself on its own account; blanks count as none.
    void documentClients()
    {
        // The first two firm records are the parties; the last two carry ID_FIRM_TYPE and are the
        // clients, and the buyer's client holds only blanks, so it fills nothing.
        DealDocumentInput in;
        in.firms = del(QStringLiteral("PARTICIPANT=ООО Продавец|REG_NUMBER=S-1#"
                                      "PARTICIPANT=ЗАО Покупатель|REG_NUMBER=B-2#"
                                      "ID_FIRM_TYPE=4|PARTICIPANT=ООО Продавец|REG_NUMBER=S-1#"
                                      "ID_FIRM_TYPE=3|PARTICIPANT=   |REG_NUMBER=  #"));
        // The second trader has an empty FIO, so the buyer's trader cell holds just the number;
        // the seller's joins name and number with a comma and two blanks.
        in.traders = del(QStringLiteral("FIO=Иванов И. И.|REG_NUMBER=T-1#FIO=|REG_NUMBER=T-2#"));
        const DealDocumentLayout doc = DealDocument::layout(lists, in);
        // Rows 10, 12, 13 and 15 of columns 2 and 6 hold the registration number, client number,
        // client name and trader of seller and buyer.
        const QStringList seller{doc.at(10, 2)->text, doc.at(12, 2)->text, doc.at(13, 2)->text, doc.at(15, 2)->text};
        const QStringList buyer{doc.at(10, 6)->text, doc.at(12, 6)->text, doc.at(13, 6)->text, doc.at(15, 6)->text};
        QCOMPARE(seller, (QStringList{"S-1", "S-1", "ООО Продавец", "Иванов И. И.,  T-1"}));
        QCOMPARE(buyer, (QStringList{"B-2", "", "", "T-2"}));
        // The abbreviation in the opening line is Cyrillic throughout.
        QVERIFY(doc.at(8, 1)->text.startsWith(QStringLiteral("На биржевых торгах в \u041e\u0410\u041e ")));
    }

    // The file is named by the registration number; NUM_DEAL only stands in for a missing one.
    void documentFileName_data()
    {
        QTest::addColumn<QString>("deal");
        QTest::addColumn<QString>("file");
        // Slashes in the registration number become '-'.
        QTest::newRow("registration number") << "NUM_DEAL=1|REG_NUMBER=02/13122026-5#" << "02-13122026-5.xlsx";
        // A registration number of blanks counts as none.
        QTest::newRow("none: the deal's number") << "NUM_DEAL=17|REG_NUMBER=  #" << "17.xlsx";
        // With neither key the name falls back to "deal".
        QTest::newRow("neither") << "VALUTA=BYN#" << "deal.xlsx";
    }
    void documentFileName()
    {
        QFETCH(QString, deal);
        DealDocumentInput in;
        in.deal = del(deal);
        QTEST(DealDocument::layout(lists, in).fileName, "file");
    }

    // fileName and sheetName clean the same deal number by different rules: the file name keeps at
    // most 100 characters before ".xlsx", the sheet name at most 31, and each replaces the
    // characters its target refuses.
    void fileNames_data()
    {
        QTest::addColumn<QString>("numDeal");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("plain") << "17" << "17.xlsx" << "17";
        // '/' becomes '-' in the file name but '_' in the sheet name.
        QTest::newRow("registration number with slashes")
            << "02/20261213-007" << "02-20261213-007.xlsx" << "02_20261213-007";
        QTest::newRow("reserved characters")
            << "a<b>c:d\"e\\f|g?h*i" << "a_b_c_d_e-f_g_h_i.xlsx" << "a<b>c_d\"e_f|g_h_i";
        // The path separators become '-', and the name starting with a dot gets "deal" in front,
        // so no folder part is left.
        QTest::newRow("climbing out") << "../../etc/passwd" << "deal..-..-etc-passwd.xlsx" << ".._.._etc_passwd";
        // Tab, line feed and DEL each become '_'.
        QTest::newRow("control characters") << "a\tb\nc\x7f" << "a_b_c_.xlsx" << "a_b_c_";
        // The invisible direction mark becomes '_', so the name cannot display reversed.
        QTest::newRow("right-to-left override") << "\u202exslx.exe" << "_xslx.exe.xlsx" << "_xslx.exe";
        // Device names, with or without an extension, get a leading '_' in the file name only;
        // sheet names keep them.
        QTest::newRow("device name") << "CON" << "_CON.xlsx" << "CON";
        QTest::newRow("device name with a dot") << "nul.1" << "_nul.1.xlsx" << "nul.1";
        // A leading dot gets "deal" in front, so the file is not hidden.
        QTest::newRow("hidden file") << ".1" << "deal.1.xlsx" << ".1";
        // Trailing dots and blanks go from the file name; the sheet name loses only its trailing
        // blank.
        QTest::newRow("trailing dots and blanks") << "12. . " << "12.xlsx" << "12. .";
        // ".." alone leaves nothing, so the default "deal" is used; an empty number gives the
        // sheet "Сделка".
        QTest::newRow("parent folder") << ".." << "deal.xlsx" << "..";
        QTest::newRow("nothing") << "" << "deal.xlsx" << "Сделка";
        // 200 digits are cut to 100 for the file and to 31 for the sheet.
        QTest::newRow("long") << QString(200, u'7') << QString(100, u'7') + ".xlsx" << QString(31, u'7');
        // 99 characters and a character outside the basic plane: it is not cut in two.
        QTest::newRow("long, a pair of surrogates at the end")
            << QString(99, u'7') + QStringLiteral("\U0001F332") << QString(99, u'7') + ".xlsx"
            << QString(31, u'7');
        // An unpaired high surrogate is replaced like any other character that cannot be written.
        QTest::newRow("a lone surrogate") << QStringLiteral("a") + QChar(0xd83c) + "b" << "a_b.xlsx" << "a_b";
    }
    void fileNames()
    {
        QFETCH(QString, numDeal);
        QTEST(DealDocument::fileName(numDeal), "file");
        QTEST(DealDocument::sheetName(numDeal), "sheet");
    }

    // A document written before is never replaced: the next name is " (2)", " (3)"…
    void freePaths()
    {
        // The temporary folder is removed with its files when dir goes out of scope.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.path();
        // Creates an empty file of that name and returns whether it opened for writing.
        auto touch = [&folder](const QString &name) {
            QFile f(QDir(folder).filePath(name));
            return f.open(QIODevice::WriteOnly);
        };
        const QString name = QStringLiteral("02-13122026-5.xlsx");
        // While nothing of that name exists, freePath returns the folder joined with the name
        // unchanged.
        QCOMPARE(DealDocument::freePath(folder, name), folder + "/02-13122026-5.xlsx");
        QVERIFY(touch(name));
        QCOMPARE(DealDocument::freePath(folder, name), folder + "/02-13122026-5 (2).xlsx");
        QVERIFY(touch(QStringLiteral("02-13122026-5 (2).xlsx")));
        // A link that leads nowhere is taken as well: writing would follow it.
        QVERIFY(QFile::link(QStringLiteral("/nonexistent/x"), QDir(folder).filePath("02-13122026-5 (3).xlsx")));
        // "(3)" is taken by the dangling link, so the next free name is "(4)".
        QCOMPARE(DealDocument::freePath(folder, name), folder + "/02-13122026-5 (4).xlsx");
        // Another deal's name is free.
        QCOMPARE(DealDocument::freePath(folder, QStringLiteral("02-13122026-6.xlsx")), folder + "/02-13122026-6.xlsx");
    }

    void datedFolder()
    {
        // Year, day, month.
        QCOMPARE(DealDocument::folder(QStringLiteral("/home/u/Documents"), QDate(2027, 1, 9)),
                 QStringLiteral("/home/u/Documents/2027.09.01_Лесоматериалы (внешний рынок)"));
    }
};

// Builds a main with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestDealsPage)
#include "tst_dealspage.moc"
