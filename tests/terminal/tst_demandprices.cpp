/*
 * Checks DemandPrices, which keeps a demand's per-slot prices, quantities, steps and comparison
 * prices in the lot's currency and shows them converted into a display currency. Each test builds
 * an answer record from a Lot, constructs a DemandPrices from it with the reference lists and a
 * display currency, then calls loading, stepping, typing, update or currency-switch methods and
 * compares the figures. The Lot stays the reference: after each change invariantError recomputes
 * every shown figure from its lot-currency value through ReadMoney and ConvertMoney and demands
 * exact equality, so a display figure that drifts from its conversion fails. init rebuilds the
 * lists before every test, so no test sees another's changes.
 */
#include "common/Misc.h"
#include "common/ReferenceLists.h"
#include "market/DemandPrices.h"

#include "WireText.h"

#include <QtTest>

#include <array>

using Slots = std::array<double, DemandPrices::kGoodsCount>;
using SlotVector = QVector<double>;

// The ways the step helper moves prices: ChangePriceByStep, or ChangeBuyPriceByStep without or
// with the floor control.
enum class StepMode { Correction, BidFree, BidControlled };
Q_DECLARE_METATYPE(StepMode)

// Readable failures of price-vector comparisons (found by QCOMPARE through ADL).
static char *toString(const SlotVector &v)
{
    // QTest::toString returns a string allocated with new[], which QtTest frees after printing; 17
    // significant digits show any difference between two doubles.
    QStringList parts;
    for (const double x : v)
        parts << QString::number(x, 'g', 17);
    return QTest::toString(u'{' + parts.join(QStringLiteral(", ")) + u'}');
}

namespace {

double n(const wire::Money &m)
{
    return m.toDouble();
}

void fill(RefList &list, const QStringList &lines)
{
    list.clear();
    list.append(lines);
}

// The lot-currency side of a demand as the service sends it; the test keeps it as
// the reference the display side must always be derived from.
struct Lot
{
    // The defaults model a BYN lot with a 20 % rate; a null currency leaves VALUTA out of the
    // answer.
    QString currency = QStringLiteral("BYN");
    QString act = QStringLiteral("20");
    Slots start{};
    Slots price{};
    Slots value{};
    Slots step{};
    Slots compare{};

    wire::ResponseRecord response() const
    {
        // All five figures are written for every slot, zeros included, through formatDecimal, so
        // the record has the shape of a full answer.
        QStringList fields{QStringLiteral("ACT=") + act,
                           QStringLiteral("BASE_DELIVERY_CONDITIONS=FCA Минск")};
        if (!currency.isNull())
            fields << QStringLiteral("VALUTA=") + currency;
        for (int i = 0; i < DemandPrices::kGoodsCount; ++i) {
            const QString n = QString::number(i);
            fields << QStringLiteral("START_PRICE") + n + u'=' + wire::formatDecimal(start[i])
                   << QStringLiteral("PRICE") + n + u'=' + wire::formatDecimal(price[i])
                   << QStringLiteral("LOT_VALUE") + n + u'=' + wire::formatDecimal(value[i])
                   << QStringLiteral("PRICE_STEP") + n + u'=' + wire::formatDecimal(step[i])
                   << QStringLiteral("COMPARE_PRICE") + n + u'=' + wire::formatDecimal(compare[i]);
        }
        return wire::ResponseRecord(fields);
    }
};

// A lot with sorts only in slots 1 and 5; the other slots have steps but no price.
Lot twoSortLot()
{
    // Slots 0 and 2 have steps but no price, to show that a step alone never makes a price appear.
    Lot lot;
    lot.start = {0, 90, 0, 0, 0, 30};
    lot.price = {0, 100, 0, 0, 0, 40};
    lot.value = {0, 10, 0, 0, 0, 10};
    lot.step = {1, 5, 3, 0, 0, 2};
    lot.compare = {0, 95, 0, 0, 0, 41};
    return lot;
}

Slots toSlots(const SlotVector &v)
{
    // Copies at most kGoodsCount values; slots the vector does not reach stay 0.
    Slots s{};
    for (int i = 0; i < DemandPrices::kGoodsCount && i < v.size(); ++i)
        s[i] = v.at(i);
    return s;
}

SlotVector demandPrices(const DemandPrices &d)
{
    // The stored lot-currency prices, which stepping changes and currency switches must leave
    // alone.
    SlotVector v;
    for (int i = 0; i < DemandPrices::kGoodsCount; ++i)
        v << n(d.GetDemandPrice(i));
    return v;
}

// Every shown figure must be the conversion of its lot-currency figure.
QString invariantError(const DemandPrices &d, const Lot &lot)
{
    // CurrencyIn is the lot's currency, Currency the shown one.
    const QString in = d.CurrencyIn();
    const QString out = d.Currency();
    // Reads the lot value at the lot currency's precision, converts it and compares exactly; the
    // message gives both numbers to 17 digits.
    auto check = [&](const char *what, int i, const wire::Money &shownMoney, double lotValue) -> QString {
        const wire::Money lotMoney = ReadMoney(d.Lists(), in, wire::formatDecimal(lotValue));
        const double expected = n(ConvertMoney(d.Lists(), in, out, lotMoney).value());
        const double shown = n(shownMoney);
        if (shown == expected)
            return {};
        return QStringLiteral("%1[%2]: shown %3, conversion of %4 is %5")
            .arg(QLatin1String(what))
            .arg(i)
            .arg(shown, 0, 'g', 17)
            .arg(lotValue, 0, 'g', 17)
            .arg(expected, 0, 'g', 17);
    };
    for (int i = 0; i < DemandPrices::kGoodsCount; ++i) {
        // The shown price is checked against the stored demand price, since steps and typed prices
        // change it; start, step and compare are checked against the Lot, which the tests update
        // when an answer changes them.
        for (const QString &e : {check("start", i, d.GetStartPrice(i), lot.start[i]),
                                 check("price", i, d.GetPrice(i), n(d.GetDemandPrice(i))),
                                 check("step", i, d.GetPriceStep(i), lot.step[i]),
                                 check("compare", i, d.GetComparePrice(i), lot.compare[i])}) {
            if (!e.isEmpty())
                return e;
        }
    }
    return {};
}

// A macro rather than a function, so a failing QVERIFY2 returns from the calling test; do/while
// makes it one statement.
#define VERIFY_INVARIANT(demand, lot)                                                      \
    do {                                                                                   \
        const QString e_ = invariantError(demand, lot);                                    \
        QVERIFY2(e_.isEmpty(), qPrintable(e_));                                            \
    } while (false)

// Everything the panels read from a demand, for exact before/after comparisons.
SlotVector shownFigures(const DemandPrices &d)
{
    SlotVector v;
    for (int i = 0; i < DemandPrices::kGoodsCount; ++i)
        v << n(d.GetStartPrice(i)) << n(d.GetPrice(i)) << n(d.GetPriceStep(i)) << n(d.GetComparePrice(i))
          << d.GetValue(i) << n(d.GetVat(d.GetPrice(i), d.GetValue(i)));
    // The totals follow the per-slot figures, so a single QCOMPARE of two vectors covers
    // everything a panel reads.
    v << n(d.StartPrice()) << n(d.CurPrice()) << n(d.ComparePrice()) << n(d.CompareCost()) << n(d.Cost())
      << d.LotValue();
    return v;
}

DemandPrices::Step step(DemandPrices &d, StepMode mode, int direction)
{
    // The two bid modes differ only in the control flag passed to ChangeBuyPriceByStep.
    if (mode == StepMode::Correction)
        return d.ChangePriceByStep(direction);
    return d.ChangeBuyPriceByStep(direction, mode == StepMode::BidControlled);
}

} // namespace

class TestDemandPrices : public QObject
{
    Q_OBJECT

    ReferenceLists lists;

private slots:
    void init()
    {
        // The assignment drops anything a test changed before the lists are filled again.
        lists = ReferenceLists();
        ReferenceLists &r = lists;
        fill(r.slCurrencies, {"933", "BYN", "2", "1", "0",
                              "840", "USD", "2", "0", "1",
                              "392", "JPY", "0", "0", "0"});
        // BYN -> USD divides by 3, USD -> JPY multiplies by 150; BYN <-> JPY has no course.
        fill(r.slCrossCourses, {"BYN", "USD", "3", "1",
                                "USD", "BYN", "1", "3",
                                "USD", "JPY", "1", "150",
                                "JPY", "USD", "150", "1"});
    }

    void load_data()
    {
        QTest::addColumn<QString>("lotCurrency"); // null: no VALUTA field
        QTest::addColumn<QString>("act");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("shownAct");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("stored"); // held at the lot currency's decimals
        QTest::addColumn<double>("shownPrice");

        // The stored price keeps the lot currency's decimals; the shown price is converted and
        // rounded to the display's.
        QTest::newRow("no display currency: lot currency, national")
            << "BYN" << "20" << "" << "BYN" << "20" << 100.456 << 100.46 << 100.46;
        // 10.005 rounds half away from zero to 10.01; USD is not national, so the shown rate is
        // "0".
        QTest::newRow("lot currency, not national")
            << "USD" << "20" << "USD" << "USD" << "0" << 10.005 << 10.01 << 10.01;
        // JPY has no decimals: 12.5 becomes 13.
        QTest::newRow("precision 0") << "JPY" << "20" << "" << "JPY" << "0" << 12.5 << 13.0 << 13.0;
        // 10.01 USD × 3 = 30.03 BYN, and the rate shows again.
        QTest::newRow("converted into the national currency")
            << "USD" << "20" << "BYN" << "BYN" << "20" << 10.01 << 10.01 << 30.03;
        // 100 BYN / 3 = 33.33 USD.
        QTest::newRow("converted out of the national currency")
            << "BYN" << "20" << "USD" << "USD" << "0" << 100.0 << 100.0 << 33.33;
        // There is no BYN to JPY course: the shown currency is JPY, but the price is only rounded
        // to its precision, 100.5 to 101.
        QTest::newRow("no cross course: only rounded")
            << "BYN" << "20" << "JPY" << "JPY" << "0" << 100.5 << 100.5 << 101.0;
        // A rate that is no number is shown as given.
        QTest::newRow("non-numeric rate kept") << "BYN" << "abc" << "" << "BYN" << "abc" << 1.0 << 1.0 << 1.0;
        // Without VALUTA both currencies are empty, two decimals are kept and no rate is shown.
        QTest::newRow("no VALUTA: both currencies empty")
            << QString() << "20" << "" << "" << "0" << 1.234 << 1.23 << 1.23;
    }
    void load()
    {
        QFETCH(QString, lotCurrency);
        QFETCH(QString, act);
        QFETCH(QString, display);
        QFETCH(QString, currency);
        QFETCH(QString, shownAct);
        QFETCH(double, price);
        QFETCH(double, stored);
        QFETCH(double, shownPrice);

        Lot lot = twoSortLot();
        lot.currency = lotCurrency;
        lot.act = act;
        lot.price[1] = price;
        const DemandPrices d(lists, lot.response(), display);

        QCOMPARE(d.Currency(), currency);
        QCOMPARE(d.CurrencyIn(), lotCurrency);
        QCOMPARE(d.ShownAct(), shownAct);
        QCOMPARE(n(d.GetPrice(1)), shownPrice);
        QCOMPARE(n(d.GetDemandPrice(1)), stored);
        QCOMPARE(d.GetValue(5), 10.0);
        QCOMPARE(d.DemandId(), 1);
        QCOMPARE(d.BaseDeliveryBasis(), QStringLiteral("FCA Минск"));
        // Right after loading, the floor MinCost is the cost of the received prices.
        QCOMPARE(n(d.MinCost()), n(d.Cost()));
        VERIFY_INVARIANT(d, lot);
    }

    void unreadableNumbersReadAsZero()
    {
        // Comma decimals, letters, empty text and grouped digits all read as 0, so slot 1 costs 0
        // although its price is 100.
        const wire::ResponseRecord response({"VALUTA=BYN", "PRICE1=100", "LOT_VALUE1=2,5",
                                             "START_PRICE1=abc", "PRICE_STEP1=", "COMPARE_PRICE1=1 000"});
        const DemandPrices d(lists, response, QString());
        QCOMPARE(n(d.GetPrice(1)), 100.0);
        QCOMPARE(d.GetValue(1), 0.0);
        QCOMPARE(n(d.GetStartPrice(1)), 0.0);
        QCOMPARE(n(d.GetPriceStep(1)), 0.0);
        QCOMPARE(n(d.GetComparePrice(1)), 0.0);
        QCOMPARE(n(d.Cost()), 0.0);
        QCOMPARE(d.LotValue(), 0.0);
    }

    // Totals that would not fit an amount: the answer is refused as a whole, and a
    // change that would overflow them is refused and leaves the demand as it was.
    void figuresTooLargeAreRefused()
    {
        // 9999999999999999 × 1000 does not fit an amount, so the whole answer is refused and every
        // figure stays 0.
        const DemandPrices huge(lists, wire::ResponseRecord({"VALUTA=BYN", "PRICE1=9999999999999999",
                                                             "LOT_VALUE1=1000"}),
                                QString());
        QVERIFY(huge.Refused());
        QCOMPARE(n(huge.GetDemandPrice(1)), 0.0);
        QCOMPARE(n(huge.Cost()), 0.0);

        Lot lot = twoSortLot();
        DemandPrices d(lists, lot.response(), QString());
        QVERIFY(!d.Refused());
        const wire::Money cost = d.Cost();
        // A refused change returns false; the quantity and cost checks below show nothing moved.
        QVERIFY(!d.ChangeValueBySort(1, 1e30));
        QVERIFY(!d.ChangePriceBySort(1, wire::Money::fromUnits(999999999999999999LL, 2).value()));
        QCOMPARE(d.GetValue(1), 10.0);
        QCOMPARE(d.Cost(), cost);
        QVERIFY(!d.ChangePriceBySort(6, d.ShownMoney(1)));
    }

    // Slots 1 and 5 carry the same figures; every total rounds each slot on its own,
    // so two halves of a smallest unit add up to two units, not one.
    void totals_data()
    {
        QTest::addColumn<QString>("lotCurrency");
        QTest::addColumn<QString>("display");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("compare");
        QTest::addColumn<double>("value");
        QTest::addColumn<SlotVector>("expected"); // StartPrice, CurPrice, ComparePrice, Cost, CompareCost, LotValue

        QTest::newRow("precision 2, national VAT")
            << "BYN" << "" << 0.25 << 0.25 << 0.25 << 0.5 << SlotVector{0.26, 0.26, 0.26, 0.26, 0.32, 1};
        // JPY rounds each line to whole units: 0.5, 1.5 and 2.5 become 1, 2 and 3, doubled; JPY is
        // not national, so the compare cost carries no VAT.
        QTest::newRow("precision 0, no VAT")
            << "JPY" << "" << 1.0 << 3.0 << 5.0 << 0.5 << SlotVector{2, 4, 6, 4, 6, 1};
        // Shown in USD, 0.5 / 3 = 0.17, 1 / 3 = 0.33 and 2 / 3 = 0.67 per line, doubled; Cost
        // stays in BYN, 1 × 1 twice.
        QTest::newRow("shown in another currency, cost in the lot's")
            << "BYN" << "USD" << 0.5 << 1.0 << 2.0 << 1.0 << SlotVector{0.34, 0.66, 1.34, 2, 1.34, 2};
        // USD × 150 into JPY turns 0.2, 0.33 and 0.4 into 30, 50 and 60, times 3 and doubled; Cost
        // stays in USD, 0.33 × 3 = 0.99 twice.
        QTest::newRow("lot of precision 2 shown in precision 0")
            << "USD" << "JPY" << 0.2 << 0.33 << 0.4 << 3.0 << SlotVector{180, 300, 360, 1.98, 360, 6};
    }
    void totals()
    {
        QFETCH(QString, lotCurrency);
        QFETCH(QString, display);
        QFETCH(double, start);
        QFETCH(double, price);
        QFETCH(double, compare);
        QFETCH(double, value);
        QFETCH(SlotVector, expected);

        Lot lot;
        lot.currency = lotCurrency;
        for (const int i : {1, 5}) {
            lot.start[i] = start;
            lot.price[i] = price;
            lot.compare[i] = compare;
            lot.value[i] = value;
        }
        const DemandPrices d(lists, lot.response(), display);
        QCOMPARE(n(d.StartPrice()), expected[0]);
        QCOMPARE(n(d.CurPrice()), expected[1]);
        QCOMPARE(n(d.ComparePrice()), expected[2]);
        QCOMPARE(n(d.Cost()), expected[3]);
        QCOMPARE(n(d.CompareCost()), expected[4]);
        QCOMPARE(d.LotValue(), expected[5]);
        VERIFY_INVARIANT(d, lot);
    }

    void vat_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("act");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("vat");
        QTest::addColumn<double>("compareCost"); // of compare price 10 x 1 in the lot's BYN

        // 0.25 × 0.5 = 0.125 rounds to 0.13 first, and 20 % of that, 0.026, to 0.03; the compare
        // cost is 10 plus its 20 %.
        QTest::newRow("national: line rounded, then its VAT")
            << "" << "20" << 0.25 << 0.5 << 0.03 << 12.0;
        // 10.5 % of 100 is 10.5; the compare cost is 10 + 1.05.
        QTest::newRow("national, fractional rate") << "BYN" << "10.5" << 100.0 << 1.0 << 10.5 << 11.05;
        // A foreign display currency carries no VAT; the compare cost is 10 / 3 = 3.33.
        QTest::newRow("foreign display has no VAT") << "USD" << "20" << 33.33 << 1.0 << 0.0 << 3.33;
        // A rate that is no number reads as 0 in the sums, though ShownAct keeps its text.
        QTest::newRow("non-numeric rate reads as 0") << "" << "abc" << 100.0 << 1.0 << 0.0 << 10.0;
    }
    void vat()
    {
        QFETCH(QString, display);
        QFETCH(QString, act);
        QFETCH(double, price);
        QFETCH(double, value);
        QFETCH(double, vat);
        QFETCH(double, compareCost);

        Lot lot;
        lot.act = act;
        lot.price[1] = 10;
        lot.compare[1] = 10;
        lot.value[1] = 1;
        const DemandPrices d(lists, lot.response(), display);
        QCOMPARE(n(d.GetVat(d.ShownMoney(price), value)), vat);
        QCOMPARE(n(d.CompareCost()), compareCost);
    }

    // Lot in BYN shown in USD: every step moves the lot-currency prices by each slot's
    // own step and the shown prices follow; refused steps change nothing.
    void stepping_data()
    {
        QTest::addColumn<StepMode>("mode");
        QTest::addColumn<int>("direction");
        QTest::addColumn<SlotVector>("prices");
        QTest::addColumn<SlotVector>("expected");
        QTest::addColumn<int>("outcome"); // DemandPrices::Step

        using S = DemandPrices::Step;
        const int taken = int(S::Taken);
        const SlotVector lot{0, 100, 0, 0, 0, 40};
        const SlotVector up{0, 105, 0, 0, 0, 42};
        const SlotVector down{0, 95, 0, 0, 0, 38};
        const SlotVector atStep{0, 100, 0, 0, 0, 2};
        const SlotVector aboveStep{0, 100, 0, 0, 0, 3};

        // twoSortLot's steps are 5 for slot 1 and 2 for slot 5, so up gives 105 and 42, down 95
        // and 38.
        QTest::newRow("correction up") << StepMode::Correction << 1 << lot << up << taken;
        QTest::newRow("correction down") << StepMode::Correction << -1 << lot << down << taken;
        // 2 minus its step of 2 is 0, refused with PriceNotPositive, and no slot moves, not even
        // slot 1.
        QTest::newRow("correction down, a price equals its step: refused")
            << StepMode::Correction << -1 << atStep << atStep << int(S::PriceNotPositive);
        // 3 − 2 = 1 is still positive, so the step is taken.
        QTest::newRow("correction down to a small price")
            << StepMode::Correction << -1 << aboveStep << SlotVector{0, 95, 0, 0, 0, 1} << taken;
        QTest::newRow("bid without control down") << StepMode::BidFree << -1 << lot << down << taken;
        QTest::newRow("bid without control down, a price equals its step: refused")
            << StepMode::BidFree << -1 << atStep << atStep << int(S::PriceNotPositive);
        QTest::newRow("bid with control up") << StepMode::BidControlled << 1 << lot << up << taken;
        // With control, a step down from the received prices would fall below MinCost, so
        // BelowFloor refuses it.
        QTest::newRow("bid with control down from received prices: refused")
            << StepMode::BidControlled << -1 << lot << lot << int(S::BelowFloor);
    }
    void stepping()
    {
        QFETCH(StepMode, mode);
        QFETCH(int, direction);
        QFETCH(SlotVector, prices);
        QFETCH(SlotVector, expected);

        Lot lot = twoSortLot();
        lot.price = toSlots(prices);
        DemandPrices d(lists, lot.response(), QStringLiteral("USD"));
        const DemandPrices::Step outcome = step(d, mode, direction);
        QTEST(int(outcome), "outcome");
        // Only a taken step has no refusal text.
        QCOMPARE(DemandPrices::StepRefusalText(outcome).isEmpty(), outcome == DemandPrices::Step::Taken);
        QCOMPARE(demandPrices(d), expected);
        VERIFY_INVARIANT(d, lot);
        // Slots 0 and 2 have steps but no price and stay at 0.
        for (const int i : {0, 2, 3, 4})
            QCOMPARE(n(d.GetPrice(i)), 0.0);
    }

    void minimumCostControl()
    {
        // MinCost is 0.3 × 7 + 12.1 × 3 = 2.1 + 36.3 = 38.4.
        Lot lot;
        lot.price = {0, 0.3, 0, 0, 0, 12.1};
        lot.step = {0, 0.2, 0, 0, 0, 0.7};
        lot.value = {0, 7, 0, 0, 0, 3};
        DemandPrices d(lists, lot.response(), QString());
        const SlotVector received = demandPrices(d);
        QCOMPARE(n(d.MinCost()), 38.4);

        // At the floor a controlled step down is refused.
        d.ChangeBuyPriceByStep(-1, true);
        QCOMPARE(demandPrices(d), received);

        // Back down to the received prices: allowed, and exactly those prices again.
        for (int n = 0; n < 3; ++n)
            d.ChangeBuyPriceByStep(1, true);
        // Three steps up give 0.3 + 3 × 0.2 = 0.9 and 12.1 + 3 × 0.7 = 14.2; stepping back lands
        // exactly on the received prices, with no drift.
        QCOMPARE(demandPrices(d), (SlotVector{0, 0.9, 0, 0, 0, 14.2}));
        for (int n = 0; n < 3; ++n)
            d.ChangeBuyPriceByStep(-1, true);
        QCOMPARE(demandPrices(d), received);
        QCOMPARE(n(d.Cost()), n(d.MinCost()));
        d.ChangeBuyPriceByStep(-1, true);
        QCOMPARE(demandPrices(d), received);

        // A counter demand may go below the received cost.
        d.ChangeBuyPriceByStep(-1, false);
        // Without control, 0.1 × 7 + 11.4 × 3 = 34.9, below the floor of 38.4.
        QCOMPARE(demandPrices(d), (SlotVector{0, 0.1, 0, 0, 0, 11.4}));
        QVERIFY(n(d.Cost()) < n(d.MinCost()));
        VERIFY_INVARIANT(d, lot);
    }

    // A basis change brings new prices and moves the floor; quantities, comparison
    // prices, currencies and VAT stay.
    void updatePrices()
    {
        Lot lot = twoSortLot();
        DemandPrices d(lists, lot.response(), QStringLiteral("USD"));
        // One step up first, to 105 and 42 in the lot currency, so the update has prices to
        // replace.
        d.ChangeBuyPriceByStep(1, true);

        // The test's Lot takes the new start prices and steps, since the invariant is checked
        // against it.
        lot.start = {0, 80, 0, 0, 0, 20};
        lot.step = {0, 4, 0, 0, 0, 1};
        // CUR_PRICE sets the demand prices, and 90 × 10 + 30 × 10 = 1200 becomes the new floor.
        d.UpdatePrices(wire::ResponseRecord({"START_PRICE1=80", "CUR_PRICE1=90", "PRICE_STEP1=4",
                                             "START_PRICE5=20", "CUR_PRICE5=30", "PRICE_STEP5=1"}));
        const SlotVector basis{0, 90, 0, 0, 0, 30};
        QCOMPARE(demandPrices(d), basis);
        QCOMPARE(n(d.MinCost()), 1200.0);
        QCOMPARE(d.GetValue(1), 10.0);
        QCOMPARE(d.Currency(), QStringLiteral("USD"));
        QCOMPARE(d.ShownAct(), QStringLiteral("0"));
        VERIFY_INVARIANT(d, lot);

        // Down from the new floor is refused; up moves by the new steps 4 and 1.
        d.ChangeBuyPriceByStep(-1, true);
        QCOMPARE(demandPrices(d), basis);
        d.ChangeBuyPriceByStep(1, true);
        QCOMPARE(demandPrices(d), (SlotVector{0, 94, 0, 0, 0, 31}));
        // Slot 5 returns to 30, the price of the last update, while slot 1 keeps 94.
        d.UpdateByOriginalDemand(5);
        QCOMPARE(demandPrices(d), (SlotVector{0, 94, 0, 0, 0, 30}));
        VERIFY_INVARIANT(d, lot);
    }

    void crossDemandKeepsTheFloor()
    {
        Lot lot = twoSortLot();
        DemandPrices d(lists, lot.response(), QString());
        // The floor of the lot answer, 100 × 10 + 40 × 10 = 1400.
        const wire::Money floor = d.MinCost();
        // The counter demand sets quantities and prices of both slots but leaves MinCost alone.
        d.UpdateByCrossDemand(wire::ResponseRecord({"LOT_VALUE1=8", "PRICE1=80", "LOT_VALUE5=10", "PRICE5=30"}));
        QCOMPARE(demandPrices(d), (SlotVector{0, 80, 0, 0, 0, 30}));
        QCOMPARE(d.GetValue(1), 8.0);
        QCOMPARE(d.LotValue(), 18.0);
        QCOMPARE(d.MinCost(), floor);
        VERIFY_INVARIANT(d, lot);

        // Still below the lot's floor after one step: only the uncontrolled step moves.
        d.ChangeBuyPriceByStep(1, true);
        // One step would give 85 × 8 + 32 × 10 = 1000, still under 1400, so the controlled step is
        // refused.
        QCOMPARE(demandPrices(d), (SlotVector{0, 80, 0, 0, 0, 30}));
        d.ChangeBuyPriceByStep(1, false);
        QCOMPARE(demandPrices(d), (SlotVector{0, 85, 0, 0, 0, 32}));

        // Restoring a slot goes back to the price last received, not the counter price.
        d.UpdateByOriginalDemand(1);
        // Slot 1 gets 100 back; slot 5 keeps the stepped 32.
        QCOMPARE(demandPrices(d), (SlotVector{0, 100, 0, 0, 0, 32}));
        VERIFY_INVARIANT(d, lot);
    }

    // A typed price is in the display currency; it is stored rounded in the lot's
    // currency and read back through the conversion.
    void changeBySort_data()
    {
        QTest::addColumn<QString>("lotCurrency");
        QTest::addColumn<QString>("display");
        QTest::addColumn<double>("typed");
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("shown");
        QTest::addColumn<double>("cost"); // slot 1 × 0.3331 and slot 5 (40) × 0.0004, each rounded

        // 12.345 rounds to 12.35; the cost is 12.35 × 0.3331 = 4.11 plus 40 × 0.0004 = 0.016
        // rounded to 0.02.
        QTest::newRow("same currency, precision 2") << "BYN" << "" << 12.345 << 12.35 << 12.35 << 4.13;
        // 12.6 becomes 13; 13 × 0.3331 = 4.33 rounds to 4 and 0.016 to 0.
        QTest::newRow("same currency, precision 0") << "JPY" << "" << 12.6 << 13.0 << 13.0 << 4.0;
        // 10.004 first rounds to 10.00 USD, so the lot gets exactly 30.00 BYN rather than 30.01;
        // 30 × 0.3331 = 9.993 rounds to 9.99, plus 0.02.
        QTest::newRow("typed finer than the display currency") << "BYN" << "USD" << 10.004 << 30.0 << 10.0 << 10.01;
        // 0.333 rounds to 0.33 USD, × 150 = 49.5, stored as 50 and shown as 50 / 150 = 0.33; 50 ×
        // 0.3331 = 16.655 rounds to 17.
        QTest::newRow("into a lot of precision 0") << "JPY" << "USD" << 0.333 << 50.0 << 0.33 << 17.0;
    }
    void changeBySort()
    {
        QFETCH(QString, lotCurrency);
        QFETCH(QString, display);
        QFETCH(double, typed);
        QFETCH(double, stored);
        QFETCH(double, shown);
        QFETCH(double, cost);

        Lot lot = twoSortLot();
        lot.currency = lotCurrency;
        DemandPrices d(lists, lot.response(), display);
        QVERIFY(d.ChangePriceBySort(1, d.ShownMoney(typed)));
        QCOMPARE(n(d.GetDemandPrice(1)), stored);
        QCOMPARE(n(d.GetPrice(1)), shown);
        // Changing slot 1 leaves slot 5 at 40.
        QCOMPARE(n(d.GetDemandPrice(5)), 40.0);
        VERIFY_INVARIANT(d, lot);

        // Quantities are kept as given: the lot's quantity is a plain sum.
        d.ChangeValueBySort(1, 0.3331);
        d.ChangeValueBySort(5, 0.0004);
        // Equality with the plain double sum shows quantities are never rounded.
        QCOMPARE(d.LotValue(), 0.3331 + 0.0004);
        // Cost is in the lot currency, each line rounded before adding.
        QCOMPARE(n(d.Cost()), cost);
        VERIFY_INVARIANT(d, lot);
    }

    // The display side is always recomputed from the lot currency, so any number of
    // switches returns exactly the figures first shown in each currency.
    void currencySwitchRoundTrips()
    {
        Lot lot;
        lot.start = {0, 100.01, 0, 0, 0, 33.34};
        lot.price = {0, 101.02, 0, 0, 0, 35.35};
        lot.step = {0, 0.37, 0, 0, 0, 0.11};
        lot.compare = {0, 99.98, 0, 0, 0, 34.01};
        lot.value = {0, 12.5, 0, 0, 0, 7.25};
        DemandPrices d(lists, lot.response(), QString());
        // Kept to show that no switch touches the stored prices.
        const SlotVector received = demandPrices(d);

        // The sequence repeats currencies and includes the empty display, which means the lot's
        // BYN; three rounds would show any drift between passes.
        const QStringList displays{"USD", "JPY", "", "BYN", "USD", "BYN"};
        QHash<QString, SlotVector> firstSeen;
        for (int round = 0; round < 3; ++round) {
            for (const QString &display : displays) {
                d.ChangeCurrency(display);
                const QString shownIn = display.isEmpty() ? QStringLiteral("BYN") : display;
                QCOMPARE(d.Currency(), shownIn);
                QCOMPARE(d.ShownAct(), shownIn == QLatin1String("BYN") ? QStringLiteral("20") : QStringLiteral("0"));
                QCOMPARE(demandPrices(d), received);
                VERIFY_INVARIANT(d, lot);
                const SlotVector figures = shownFigures(d);
                // The figures first seen in a currency are the reference for every later visit to
                // it.
                if (!firstSeen.contains(shownIn))
                    firstSeen.insert(shownIn, figures);
                QCOMPARE(figures, firstSeen.value(shownIn));
            }
        }

        // A step taken while showing USD is a step of the lot-currency price.
        d.ChangeCurrency(QStringLiteral("USD"));
        // The steps 0.37 and 0.11 are added to the BYN prices, which then read 101.39 and 35.46.
        d.ChangeBuyPriceByStep(1, true);
        d.ChangeCurrency(QString());
        QCOMPARE(n(d.GetPrice(1)), 101.39);
        QCOMPARE(n(d.GetPrice(5)), 35.46);
        VERIFY_INVARIANT(d, lot);
    }
};

// Builds a main with a QCoreApplication and runs every private slot of TestDemandPrices.
QTEST_GUILESS_MAIN(TestDemandPrices)
#include "tst_demandprices.moc"
