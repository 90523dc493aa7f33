/*
 * Tests the buy-panel logic without a GUI. The tests cover the wire text of a bid or counter
 * demand, input checks, the submit loop with its leading-buyer question, dirty flags, list
 * helpers, slot editability, the finance-source rule, and how shippers reset sort volumes. bid(),
 * shippers() and money() give every test the same baseline, and data rows then vary it one field
 * at a time. FakeService replays scripted TradeCall answers and records each operation and request
 * text. Expected wire texts are written with '|' and turned into the real delimiter by wireText
 * before comparison.
 */
#include "common/ReferenceLists.h"
#include "market/BidPanelRules.h"
#include "market/BuyDemandRequest.h"
#include "market/DemandPrices.h"
#include "market/LotPanelLists.h"
#include "market/LotSelection.h"
#include "market/ShippersRules.h"
#include "service/ServiceGateway.h"

#include "WireText.h"

#include <QtTest>

using namespace terminal;

// Declaring these types lets them serve as QTest data columns and QFETCH arguments.
Q_DECLARE_METATYPE(terminal::BuyDemandInput)
Q_DECLARE_METATYPE(terminal::BidMode)
using Flags = QVector<bool>;
// SortFigures is a data column in shippersSetCounterVolumes_data, so it needs the same
// declaration.
Q_DECLARE_METATYPE(terminal::SortFigures)

namespace {

// The result of parse is unwrapped with value() unchecked, so callers must pass a literal that
// parses; the second argument is passed as 2 every time.
wire::Money money(const char *text)
{
    return wire::Money::parse(QString::fromLatin1(text), 2).value();
}

// A bid on a lot with two priced slots (0 and 2; slot 1 carries no good).
BuyDemandInput bid()
{
    BuyDemandInput in;
    in.demandIdText = QStringLiteral("17");
    in.termText = QStringLiteral("Месяц");
    in.methodText = QStringLiteral("В течение срока");
    // The space-grouped, comma-decimal text is expected on the wire as LOT_VALUE=1250.5, so the
    // request builder normalises it.
    in.lotValueText = QStringLiteral("1 250,5");
    in.sectionId = 2;
    in.sessionId = 9;
    in.cost = money("31262.5");
    // The padding is deliberate: the expected head has DELIVERY_CONDITION=FCA Минск, trimmed at
    // both ends.
    in.deliveryCondition = QStringLiteral("  FCA Минск ");
    // This text is already in key=value form and shows up verbatim in the head between ID_NAPRAV
    // and DELIVERIES_CUR.
    in.deliveryRequest = QStringLiteral("STAT_TERM=3\x7f" "DELIVERY_METHOD=1\x7f");
    in.payCondition.DeliveryValue = 1;
    in.payCondition.Prepayment = 100;
    in.payCondition.PrepaymentPeriod = 5;
    in.payCondition.PrepaymentMoment = 2;
    // Both fields are -1 and have no key in the expected head, while the four non-negative payment
    // fields each produce a *_CUR key.
    in.payCondition.PrepaymentDays = -1;
    in.payCondition.Delay = -1;
    in.payCondition.PayCondition = QStringLiteral("Предоплата 100%");
    in.goodBasisId = 44;
    // The leading space, CRLF and trailing LF must come out as ADD_INFORMATION=первая вторая, with
    // breaks joined by a space and the ends trimmed.
    in.addInformation = QStringLiteral(" первая\r\nвторая\n");
    in.branchId = 7;
    // Only slots with a non-zero good id are sent, with the slot index as the key suffix: ID_GOOD0
    // and ID_GOOD2, never 1.
    in.goodIds = {101, 0, 103, 0, 0, 0};
    in.prices = {money("25.1"), money("0"), money("24"), money("0"), money("0"), money("0")};
    in.values = {1000, 0, 250.5, 0, 0, 0};
    in.clientId = QStringLiteral("55");
    return in;
}

ShipperList shippers()
{
    // Entry 0 stays default and is never sent. Entry 2 has State 1, so the counter row expects
    // only 901 and 903, renumbered 1 and 2 without a gap.
    ShipperList s(4);
    s[1].ID = 901;
    s[1].Volume = 600;
    s[2].ID = 902;
    s[2].Volume = 400.25;
    s[2].State = 1; // excluded
    s[3].ID = 903;
    s[3].Volume = 250.25;
    return s;
}

QString wireText(QString text)
{
    // text is a by-value copy, so replacing each '|' with wire::kDel leaves the caller's literal
    // readable and untouched.
    return text.replace(QStringLiteral("|"), QString(QChar(wire::kDel)));
}

// A service that answers from a script and remembers what it was sent.
struct FakeService
{
    // Answers are consumed front-first. Once the queue is empty, each call returns a default
    // TradeCall, which tests use as "no answer".
    QVector<TradeCall> answers;
    QStringList operations;
    QStringList requests;
    BuyDemandRequest::Send send()
    {
        // The lambda captures this, so the FakeService must outlive the returned Send. Each call
        // logs the operation and the full request text.
        return [this](const QString &op, const wire::RequestWriter &w, const QString &afterTerminator) {
            operations << op;
            // afterTerminator is appended after the closing '#', so a resend can be compared as
            // the first text plus its suffix.
            requests << wire::requestText(op, w) + afterTerminator;
            return answers.isEmpty() ? TradeCall() : answers.takeFirst();
        };
    }
};

// Marks the call as answered. A false result with code 85 is how the tests script the
// leading-buyer question.
TradeCall answer(bool result, int code, const QString &msg)
{
    TradeCall c;
    c.called = true;
    c.result = result;
    c.ErrCode = code;
    c.ErrMsg = msg;
    return c;
}

} // namespace

class TestBuyPanel : public QObject
{
    Q_OBJECT
private slots:
    void requestText_data();
    void requestText();
    void checks_data();
    void checks();
    void leadingBuyerQuestion_data();
    void leadingBuyerQuestion();
    void refusalsAreNotAsked();
    void dirtyFlag();
    void lists();
    void slotStates_data();
    void slotStates();
    void financeWanted_data();
    void financeWanted();
    void shippersSetCounterVolumes_data();
    void shippersSetCounterVolumes();
};

void TestBuyPanel::requestText_data()
{
    QTest::addColumn<BuyDemandInput>("input");
    QTest::addColumn<QString>("expected");

    // Common prefix of every row. Fields from ID_FINANCE on depend on the row, with sort lines and
    // the client id last.
    const QString head = QStringLiteral(
        "ID_DEMAND=17|ID_SECTION=2|ID_SESSION=9|LOT_VALUE=1250.5|PRICE=31262.5|ID_NAPRAV=1|"
        "DELIVERY_CONDITION=FCA Минск|STAT_TERM=3|DELIVERY_METHOD=1|DELIVERIES_CUR=1|PREPAYMENT_CUR=100|"
        "PREPAYMENT_TERM_CUR=5|PREPAYMENT_MOMENT_CUR=2|USL_OPL=Предоплата 100%|");
    const QString sorts = QStringLiteral("ID_GOOD0=101|CUR_PRICE0=25.1|LOT_VALUE0=1000|"
                                         "ID_GOOD2=103|CUR_PRICE2=24|LOT_VALUE2=250.5|");
    // Finance hidden gives ID_FINANCE=-1 and no PCC key.
    QTest::newRow("bid, no finance source, no sale condition")
        << bid()
        << wireText(head + QStringLiteral("ID_FINANCE=-1|ID_GOOD_BASIS=44|ADD_INFORMATION=первая вторая|"
                                          "ID_FIRM_BRANCH=7|")
                    + sorts + QStringLiteral("ID_CLIENT=55#"));

    // A visible finance source sends its id. A visible sale condition adds PCC right after
    // ADD_INFORMATION. Shippers stay out even when visible, because counter is false.
    BuyDemandInput withFinance = bid();
    withFinance.financeVisible = true;
    withFinance.financeId = 3;
    withFinance.saleConditionVisible = true;
    withFinance.saleCondition = 1;
    withFinance.shippersVisible = true; // a bid never names its shippers
    withFinance.shippers = shippers();
    QTest::newRow("bid with finance source and sale condition")
        << withFinance
        << wireText(head + QStringLiteral("ID_FINANCE=3|ID_GOOD_BASIS=44|ADD_INFORMATION=первая вторая|PCC=1|"
                                          "ID_FIRM_BRANCH=7|")
                    + sorts + QStringLiteral("ID_CLIENT=55#"));

    // The only difference from the first row is the cargo pairs, placed between the sort lines and
    // ID_CLIENT.
    BuyDemandInput counter = bid();
    counter.counter = true;
    counter.shippersVisible = true;
    counter.shippers = shippers();
    QTest::newRow("counter demand: included shippers numbered from 1")
        << counter
        << wireText(head + QStringLiteral("ID_FINANCE=-1|ID_GOOD_BASIS=44|ADD_INFORMATION=первая вторая|"
                                          "ID_FIRM_BRANCH=7|")
                    + sorts
                    + QStringLiteral("ID_FIRM_CARGO1=901|CARGO_VALUE1=600|ID_FIRM_CARGO2=903|CARGO_VALUE2=250.25|"
                                     "ID_CLIENT=55#"));

    // The shipper list is still filled, but shippersVisible false alone suppresses every cargo
    // key.
    BuyDemandInput hiddenShippers = counter;
    hiddenShippers.shippersVisible = false;
    QTest::newRow("counter demand of a lot without shippers")
        << hiddenShippers
        << wireText(head + QStringLiteral("ID_FINANCE=-1|ID_GOOD_BASIS=44|ADD_INFORMATION=первая вторая|"
                                          "ID_FIRM_BRANCH=7|")
                    + sorts + QStringLiteral("ID_CLIENT=55#"));
}

void TestBuyPanel::requestText()
{
    QFETCH(BuyDemandInput, input);
    QFETCH(QString, expected);
    // Exact string comparison, so any change in key order or separators fails every row.
    QCOMPARE(BuyDemandRequest::text(input), expected);
}

void TestBuyPanel::checks_data()
{
    QTest::addColumn<BuyDemandInput>("input");
    QTest::addColumn<QString>("message");

    // The baseline input passes all checks, and an empty message means accepted.
    QTest::newRow("complete") << bid() << QString();
    BuyDemandInput in = bid();
    // Both a negative and an empty demand id give the same resubmit message.
    in.demandIdText = QStringLiteral("-1");
    QTest::newRow("negative lot") << in << QStringLiteral("Повторите, пожалуйста, подачу заявки!");
    in.demandIdText = QString();
    QTest::newRow("no lot") << in << QStringLiteral("Повторите, пожалуйста, подачу заявки!");
    in = bid();
    in.methodText.clear();
    QTest::newRow("no method") << in << QStringLiteral("Необходимо указать срок поставки!");
    in = bid();
    in.termText.clear();
    // Term and quantity are both wrong here, yet the term message is expected, so the term is
    // checked before the quantity.
    in.lotValueText = QStringLiteral("0"); // the earlier check wins
    QTest::newRow("no term") << in << QStringLiteral("Необходимо указать срок поставки!");
    in = bid();
    in.datesVisible = true;
    // Equal start and end dates pass; only an end strictly before the start is rejected.
    in.dateFrom = QDate(2026, 3, 10);
    in.dateTo = QDate(2026, 3, 10);
    QTest::newRow("same day accepted") << in << QString();
    in.dateTo = QDate(2026, 3, 9);
    QTest::newRow("end before start")
        << in << QStringLiteral("Дата окончания поставки должна быть больше даты начала поставки!");
    // The reversed dates from the previous row pass once hidden.
    in.datesVisible = false;
    QTest::newRow("hidden dates are not compared") << in << QString();
    in = bid();
    // Zero written with a decimal comma and non-numeric text both count as a bad quantity.
    in.lotValueText = QStringLiteral("0,0");
    QTest::newRow("zero quantity") << in << QStringLiteral("Неверно введен объём лота!");
    in.lotValueText = QStringLiteral("abc");
    QTest::newRow("unreadable quantity") << in << QStringLiteral("Неверно введен объём лота!");
    in = bid();
    // With the source shown, the default financeId is rejected, while 0 counts as a choice.
    in.financeVisible = true;
    QTest::newRow("finance source shown, none chosen") << in << QStringLiteral("Заполните источник финансирования!");
    in.financeId = 0;
    QTest::newRow("finance source chosen") << in << QString();
}

void TestBuyPanel::checks()
{
    QFETCH(BuyDemandInput, input);
    QFETCH(QString, message);
    QCOMPARE(BuyDemandRequest::check(input), message);
}

void TestBuyPanel::leadingBuyerQuestion_data()
{
    // Replies are the user's answers to the question in order, and sent is how many times the
    // service is called.
    QTest::addColumn<QVector<bool>>("replies");
    QTest::addColumn<int>("sent");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("statusText");

    // "Yes" sends a second time, and the status text comes from the second scripted answer.
    QTest::newRow("yes resends as leader") << QVector<bool>{true} << 2 << true << QStringLiteral("принята");
    // "No" stops after one call; the outcome still reports accepted, with an empty message.
    QTest::newRow("no ends silently") << QVector<bool>{false} << 1 << true << QString();
}

void TestBuyPanel::leadingBuyerQuestion()
{
    QFETCH(QVector<bool>, replies);
    QFETCH(int, sent);
    QFETCH(bool, accepted);
    QFETCH(QString, statusText);

    FakeService service;
    // The first answer asks the question through code 85 and its message; the second accepts the
    // resend.
    service.answers = {answer(false, 85, QStringLiteral("Вы уже лидируете. Подать?")),
                       answer(true, 0, QStringLiteral("принята"))};
    QStringList asked;
    // takeFirst on a one-element list means the question may be asked only once per row.
    const BuySubmitOutcome out = BuyDemandRequest::submit(bid(), service.send(), [&](const QString &q) {
        asked << q;
        return replies.takeFirst();
    });
    // The service message reaches the question callback unchanged.
    QCOMPARE(asked, QStringList{QStringLiteral("Вы уже лидируете. Подать?")});
    QCOMPARE(out.sent, sent);
    QCOMPARE(out.accepted(), accepted);
    QCOMPARE(out.ErrMsg, statusText);
    // A bid, unlike a counter demand, is sent as AddEngDemand.
    QCOMPARE(service.operations.first(), QStringLiteral("AddEngDemand"));
    const QString first = BuyDemandRequest::text(bid());
    // The first send carries nothing after the terminator, so it equals text(bid()) exactly.
    QCOMPARE(service.requests.first(), first);
    if (sent == 2) {
        QVERIFY(!first.contains(QStringLiteral("LEADING_BUYER")));
        // "Да" resends the same request with the confirmation after its closing '#'.
        QCOMPARE(service.requests.at(1), first + QStringLiteral("LEADING_BUYER=1"));
    }
}

void TestBuyPanel::refusalsAreNotAsked()
{
    // A counter demand goes once, even when the service answers 85.
    BuyDemandInput counter = bid();
    // A counter demand goes as AddEngAlterDemand, and code 85 comes back as a plain refusal with
    // its code kept.
    counter.counter = true;
    FakeService service;
    service.answers = {answer(false, 85, QStringLiteral("?"))};
    bool asked = false;
    BuySubmitOutcome out = BuyDemandRequest::submit(counter, service.send(), [&](const QString &) {
        asked = true;
        return true;
    });
    QVERIFY(!asked);
    QCOMPARE(service.operations, QStringList{QStringLiteral("AddEngAlterDemand")});
    QVERIFY(!out.accepted());
    QCOMPARE(out.ErrCode, 85);

    // Another refusal of a bid is shown, not asked.
    service.operations.clear();
    // Any code other than 85 on a bid ends after one send, and the service message is passed
    // through.
    service.answers = {answer(false, 1, QStringLiteral("Цена ниже текущей"))};
    out = BuyDemandRequest::submit(bid(), service.send(), [&](const QString &) {
        asked = true;
        return true;
    });
    QVERIFY(!asked);
    QCOMPARE(out.sent, 1);
    QVERIFY(!out.accepted());
    QCOMPARE(out.ErrMsg, QStringLiteral("Цена ниже текущей"));

    // A call that got no answer is neither accepted nor repeated.
    service.answers = {TradeCall()};
    out = BuyDemandRequest::submit(bid(), service.send(), [](const QString &) { return true; });
    QCOMPARE(out.sent, 1);
    QVERIFY(!out.accepted());
}

void TestBuyPanel::dirtyFlag()
{
    LotDirtyFlags flags;
    // false marks a change made while filling the panel, which must not set the flag.
    BuyDemandRequest::userChanged(flags, false); // the fill itself
    QVERIFY(!flags.bBuyDirty);
    BuyDemandRequest::userChanged(flags, true);
    QVERIFY(flags.bBuyDirty);
    // Setting the edit flag first shows that cleared touches only bBuyDirty.
    flags.bEditDirty = true;
    BuyDemandRequest::cleared(flags);
    QVERIFY(!flags.bBuyDirty);
    QVERIFY(flags.bEditDirty); // the correction panel's flag is its own
}

void TestBuyPanel::lists()
{
    // A flat list of triples: id, name and a "1"/"0" resident flag.
    const QStringList clients{QStringLiteral("55"), QStringLiteral("Клиент А"), QStringLiteral("1"),
                              QStringLiteral("56"), QStringLiteral("Клиент Б"), QStringLiteral("0")};
    QCOMPARE(LotPanelLists::GetClientId(clients, QStringLiteral("Клиент Б")), QStringLiteral("56"));
    // Looking up "1" by name finds nothing, so only the name positions are matched.
    QCOMPARE(LotPanelLists::GetClientId(clients, QStringLiteral("1")), QString());
    QCOMPARE(LotPanelLists::GetClientName(clients, QStringLiteral("55")), QStringLiteral("Клиент А"));
    QVERIFY(LotPanelLists::IsClientResident(clients, QStringLiteral("Клиент А")));
    QVERIFY(!LotPanelLists::IsClientResident(clients, QStringLiteral("Клиент Б")));

    // Tokens alternate id and text; surrounding quotes are stripped, giving 2 items from 4 tokens.
    const ComboItems bases = LotPanelLists::FillDeliveryConditions(QStringLiteral("\"4\"~a7d@\"FCA Минск\"~a7d@5~a7d@CPT"));
    QCOMPARE(bases.size(), 2);
    QCOMPARE(bases.at(0).text, QStringLiteral("FCA Минск"));
    QCOMPARE(bases.at(0).id, 4);
    QCOMPARE(bases.at(1).id, 5);

    ReferenceLists lists;
    // Records of four fields, starting with id and name.
    lists.slDeliveryPeriods.append({QStringLiteral("1"), QStringLiteral("Месяц"), QStringLiteral("0"), QStringLiteral("30"),
                    QStringLiteral("3"), QStringLiteral("Квартал"), QStringLiteral("0"), QStringLiteral("90")});
    // Items follow the order of the id list, and id 2, with no record, is skipped.
    const ComboItems terms = LotPanelLists::FillDeliveryPeriods(lists, QStringLiteral("3,2,1"));
    QCOMPARE(terms.size(), 2); // 2 is unknown
    QCOMPARE(terms.at(0).text, QStringLiteral("Квартал"));
    QCOMPARE(terms.at(1).id, 1);
}


// Slots: 0 offered and priced, 1 offered without a price, 2 not offered but with a
// demanded volume, 3 neither.
void TestBuyPanel::slotStates_data()
{
    QTest::addColumn<BidMode>("mode");
    QTest::addColumn<bool>("withShippers");
    QTest::addColumn<bool>("oneShipper");
    QTest::addColumn<Flags>("priceEditable");
    QTest::addColumn<Flags>("valueEditable");
    QTest::newRow("bid takes the lot as it is") << BidMode::Bid << false << false << Flags{0, 0, 0, 0}
                                                << Flags{0, 0, 0, 0};
    QTest::newRow("counter") << BidMode::Counter << false << false << Flags{1, 0, 1, 0} << Flags{1, 1, 1, 0};
    QTest::newRow("counter, shippers split the volumes")
        << BidMode::Counter << true << false << Flags{1, 0, 1, 0} << Flags{0, 0, 0, 0};
    QTest::newRow("counter, one shipper") << BidMode::Counter << true << true << Flags{1, 0, 1, 0}
                                          << Flags{1, 1, 1, 0};
}

void TestBuyPanel::slotStates()
{
    QFETCH(BidMode, mode);
    QFETCH(bool, withShippers);
    QFETCH(bool, oneShipper);
    QFETCH(Flags, priceEditable);
    QFETCH(Flags, valueEditable);
    // Lot values make slots 0 and 1 offered. Demand gives slot 1 a zero price and slot 2 a volume
    // and price on an unoffered slot.
    const SortFigures lotValues{10, 5, 0, 0, 0, 0};
    SortLines demand;
    demand[0] = {10, money("99.5")};
    demand[1] = {5, money("0")};
    demand[2] = {3, money("12")};
    // Price editability follows a non-zero demand price, slots 0 and 2. Several shippers lock
    // every volume, and a single shipper behaves like none.
    const BidSlotStates st = bidrules::slotStates(mode, lotValues, demand, withShippers, oneShipper);
    // Visibility is the same for every mode: slots 0 to 2 shown, slot 3 hidden.
    const Flags shown{1, 1, 1, 0};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(st[size_t(i)].shown, shown[i]);
        QCOMPARE(st[size_t(i)].priceEditable, priceEditable[i]);
        QCOMPARE(st[size_t(i)].valueEditable, valueEditable[i]);
    }
    // Slot 4 is not checked; slot 5, with nothing offered or demanded, must be fully inert.
    QVERIFY(!st[5].shown && !st[5].priceEditable && !st[5].valueEditable);
}

void TestBuyPanel::financeWanted_data()
{
    QTest::addColumn<int>("typeMarket");
    QTest::addColumn<int>("sessionType");
    QTest::addColumn<int>("demandKind");
    QTest::addColumn<bool>("resident");
    QTest::addColumn<bool>("wanted");
    // Only market type 0, session type 10, demand kind 25 and a resident client give true; each
    // other row changes one argument.
    QTest::newRow("resident, domestic, type 10, kind 25") << 0 << 10 << 25 << true << true;
    QTest::newRow("non-resident") << 0 << 10 << 25 << false << false;
    QTest::newRow("foreign market") << 1 << 10 << 25 << true << false;
    QTest::newRow("other session type") << 0 << 11 << 25 << true << false;
    QTest::newRow("other demand kind") << 0 << 10 << 24 << true << false;
}

void TestBuyPanel::financeWanted()
{
    QFETCH(int, typeMarket);
    QFETCH(int, sessionType);
    QFETCH(int, demandKind);
    QFETCH(bool, resident);
    // QTEST compares the call against the "wanted" column of the current row.
    QTEST(bidrules::financeWanted(typeMarket, sessionType, demandKind, resident), "wanted");
}

// The shippers' sums per sort: slot 0 keeps a volume, slot 1 gains one (its price was
// dropped before), slot 2 loses its volume; a single shipper leaves the volumes as they are.
void TestBuyPanel::shippersSetCounterVolumes_data()
{
    QTest::addColumn<bool>("oneShipper");
    QTest::addColumn<SortFigures>("values");
    QTest::newRow("the shippers' sums") << false << SortFigures{700, 40, 0, 0, 0, 0};
    QTest::newRow("one shipper") << true << SortFigures{100, 50, 30, 0, 0, 0};
}

void TestBuyPanel::shippersSetCounterVolumes()
{
    QFETCH(bool, oneShipper);
    QFETCH(SortFigures, values);
    ReferenceLists lists;
    // The currency record is needed because DemandPrices is built from lists and the response's
    // VALUTA field.
    lists.slCurrencies.append(QStringList{"933", "BYN", "2", "1", "0"});
    // Sorts 0 to 2 start with prices 10, 20 and 30 and volumes 100, 50 and 30.
    const wire::ResponseRecord info(QStringList{
        "VALUTA=BYN", "ACT=20", "PRICE0=10", "PRICE1=20", "PRICE2=30", "LOT_VALUE0=100", "LOT_VALUE1=50",
        "LOT_VALUE2=30", "PRICE_STEP0=1", "PRICE_STEP1=1", "PRICE_STEP2=1"});
    DemandPrices demand(lists, info, QString());
    // Dropping sort 1's price to 0 first shows whether the shippers' volume brings the received
    // price back.
    demand.ChangePriceBySort(1, money("0"));
    // Included shippers: 700 of sort 0 and 40 of sort 1; entry 0 carries none.
    ShipperList list(oneShipper ? 2 : 3);
    // A single shipper carries the combined 740, but the lot volumes are expected to stay 100, 50
    // and 30.
    list[1].Values[0] = oneShipper ? 740 : 700;
    if (!oneShipper)
        list[2].Values[1] = 40;
    const ShippersRules::SortChange change = ShippersRules::applyToSorts(demand, list);
    // Volumes are reported as set only when several shippers are involved.
    QCOMPARE(change.volumesSet, !oneShipper);
    // Sort 0 stays price-editable. Sort 1 becomes editable only when the shippers give it a
    // volume, and sort 2 never does.
    QCOMPARE(change.priceEditable, (std::array<bool, 6>{true, !oneShipper, false, false, false, false}));
    for (int i = 0; i < 6; ++i)
        QCOMPARE(demand.GetValue(i), values[size_t(i)]);
    QCOMPARE(demand.GetPrice(0), money("10"));
    QCOMPARE(demand.GetPrice(1), money(oneShipper ? "0" : "20")); // the price last received comes back
    // Sort 2 ends with price 0 in both rows, even when its volume of 30 is kept.
    QCOMPARE(demand.GetPrice(2), money("0"));
}

// Runs under a core application without widgets, so the tests need no display.
QTEST_GUILESS_MAIN(TestBuyPanel)
#include "tst_buypanel.moc"
