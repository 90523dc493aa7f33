/*
 * Qt Test suite that pins down the money rounding rules of the wire namespace: the double
 * functions roundMoney, roundProduct, toMoneyUnits and convertAmount, the exact Decimal type
 * (parse, fromDouble, arithmetic, units and text) and the Money type built on it. Most slots are
 * data-driven: each X_data slot declares columns and rows, and QtTest then runs slot X once per
 * row, with QFETCH reading each column. Many rows are checked on two roads, once through doubles
 * read from the text and once through the exact Decimal of the same text, so both must reach the
 * same answer. An empty expected column marks input that must be refused, with an empty optional
 * or false.
 */
#include "Money.h"

#include <QtTest>

#include <cmath>
#include <limits>

using wire::Decimal;
using wire::Money;

namespace {

// NaN and infinity serve both as inputs and as expected results; sameDouble lets a NaN expectation
// match a NaN result.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Same double, and zero is never -0.
bool sameDouble(double a, double b)
{
    // NaN never compares equal with ==, so it is handled first: a NaN result matches only a NaN
    // expectation.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    // -0.0 == 0.0 is true, so the sign bit is compared as well; a -0.0 result fails against an
    // expected 0.0, which is how rows such as "tiny negative is plain zero" insist on a positive
    // zero.
    return a == b && std::signbit(a) == std::signbit(b);
}

QString describe(double v)
{
    // 17 significant digits print every double distinctly, so a failure shows the value actually
    // got, e.g. 2.6749999999999998 rather than 2.675.
    return QString::number(v, 'g', 17);
}

// Aborts the whole run with qFatal when a literal meant to be valid does not parse, so an empty
// optional is never dereferenced by a row.
Decimal dec(const char *text)
{
    const std::optional<Decimal> d = Decimal::parse(QString::fromLatin1(text));
    if (!d)
        qFatal("bad literal %s", text);
    return *d;
}

// Same as dec, but for Money::parse at the currency's decimals.
Money money(const QString &text, int decimals)
{
    const std::optional<Money> m = Money::parse(text, decimals);
    if (!m)
        qFatal("bad amount %s", qPrintable(text));
    return *m;
}

} // namespace

// Each private slot is one test; a slot named X_data supplies the rows for slot X.
class TestMoney : public QObject
{
    Q_OBJECT
private slots:
    // The currency rule: each row holds for a double (read from the text by Qt) and
    // for the exact decimal of the same text.
    void roundMoney_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        // As a double, 2.675 lies slightly below 2.675, yet it must still round to 2.68, as the
        // exact decimal does.
        QTest::newRow("binary below half") << "2.675" << 2 << "2.68";
        QTest::newRow("1.005") << "1.005" << 2 << "1.01";
        QTest::newRow("half up") << "2.345" << 2 << "2.35";
        QTest::newRow("negative half away") << "-2.345" << 2 << "-2.35";
        QTest::newRow("below half") << "2.344" << 2 << "2.34";
        // 2.3449999999 is 2.345000 at six places and then goes half away to 2.35, whereas 2.34499
        // is 2.344990 at six places and stays 2.34.
        QTest::newRow("noise dropped at six places") << "2.3449999999" << 2 << "2.35";
        QTest::newRow("not noise") << "2.34499" << 2 << "2.34";
        // At six places both rows are exact ties, resolved to even: 2.3449995 goes to 2.345000
        // (even 0 beats odd 9), then 2.35; 2.3449985 goes to 2.344998 (even 8), then 2.34.
        QTest::newRow("tie at six places to even, up") << "2.3449995" << 2 << "2.35";
        QTest::newRow("tie at six places to even, down") << "2.3449985" << 2 << "2.34";
        QTest::newRow("precision 0 half") << "2.5" << 0 << "3";
        QTest::newRow("precision 0 negative half") << "-2.5" << 0 << "-3";
        // At 0 decimals the first step is four places: 0.49999 becomes 0.5000 and then 1, while
        // 0.4999 stays 0.4999 and goes to 0.
        QTest::newRow("precision 0 four places first") << "0.49999" << 0 << "1";
        QTest::newRow("precision 0 below") << "0.4999" << 0 << "0";
        QTest::newRow("precision 3") << "1.0005" << 3 << "1.001";
        QTest::newRow("precision 4 smallest half") << "0.00005" << 4 << "0.0001";
        QTest::newRow("precision 4") << "0.12345" << 4 << "0.1235";
        QTest::newRow("precision 4 negative") << "-0.12344" << 4 << "-0.1234";
        // -0.001 rounds to zero and must come back as +0.00, with no minus sign and no -0.0
        // double.
        QTest::newRow("tiny negative is plain zero") << "-0.001" << 2 << "0.00";
        QTest::newRow("whole number") << "7" << 2 << "7.00";
        // Rounding can carry into a new leading digit: 999999.995 becomes 1000000.00.
        QTest::newRow("carry into a new digit") << "999999.995" << 2 << "1000000.00";
        QTest::newRow("large amount") << "123456789.125" << 2 << "123456789.13";
        // 70368744177663.5 is 2^46 − 0.5, exactly representable, so this is a true tie at 0
        // decimals and it goes up.
        QTest::newRow("large half at 0") << "70368744177663.5" << 0 << "70368744177664";
        QTest::newRow("large amount at 4") << "53974837.59915" << 4 << "53974837.5992";
    }
    void roundMoney()
    {
        QFETCH(QString, value);
        QFETCH(int, decimals);
        QFETCH(QString, expected);

        const double got = wire::roundMoney(value.toDouble(), decimals);
        QVERIFY2(sameDouble(got, expected.toDouble()), qPrintable(describe(got)));

        // Exact road: the same text is parsed as a Decimal, rounded, and printed with exactly
        // `decimals` decimals for a text compare.
        QCOMPARE(dec(value.toLatin1()).roundMoney(decimals).toText(decimals), expected);

        qint64 units = 0;
        // Unit road: the same double must convert to an integer count of smallest units, e.g.
        // 2.675 at 2 decimals to 268.
        QVERIFY(wire::toMoneyUnits(value.toDouble(), decimals, &units));
        // Expected units are the expected text with its point removed: "1000000.00" gives
        // 100000000 and "-0.1234" gives "-01234", i.e. -1234. The copy keeps `expected` itself
        // unaltered by remove.
        QCOMPARE(units, QString(expected).remove(u'.').toLongLong());
    }

    // Values only a double can hold: beyond any precision, below the smallest unit,
    // with binary noise of a product, or not numbers at all.
    void roundMoneyDoubles_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("expected");
        // 0.1 + 0.2 is 0.30000000000000004 in doubles; the noise must be dropped and exactly the
        // double 0.3 returned.
        QTest::newRow("binary sum") << 0.1 + 0.2 << 2 << 0.3;
        // The double product carries binary error around the exact 53974837.59915, yet it must
        // round as the exact value does, to 53974837.5992.
        QTest::newRow("binary product") << 70798.65 * 762.371 << 4 << 53974837.5992;
        // Values far below a unit, of either sign and down to the smallest subnormal, must give
        // +0.0, never -0.0.
        QTest::newRow("far below a unit") << 1e-30 << 2 << 0.0;
        QTest::newRow("negative far below a unit") << -1e-30 << 2 << 0.0;
        QTest::newRow("smallest double") << 5e-324 << 2 << 0.0;
        QTest::newRow("negative zero") << -0.0 << 2 << 0.0;
        // At 2^53 neighbouring doubles are 2 apart, so there is no fraction to round and the value
        // comes back unchanged.
        QTest::newRow("no decimals left at 2^53") << 9007199254740992.0 << 2 << 9007199254740992.0;
        // Huge finite values pass through unchanged rather than being refused.
        QTest::newRow("huge") << 1e300 << 2 << 1e300;
        QTest::newRow("huge negative") << -1.5e300 << 0 << -1.5e300;
        // decimals outside 0..18 are clamped: -3 acts as 0, so 2.5 goes half away to 3; 40 acts as
        // 18, which leaves 0.1 as it is.
        QTest::newRow("negative decimals count as 0") << 2.5 << -3 << 3.0;
        QTest::newRow("decimals above 18 count as 18") << 0.1 << 40 << 0.1;
        // Every non-finite input gives NaN; infinities are turned into NaN, not passed through.
        QTest::newRow("nan") << kNaN << 2 << kNaN;
        QTest::newRow("infinity") << kInf << 2 << kNaN;
        QTest::newRow("minus infinity") << -kInf << 2 << kNaN;
    }
    void roundMoneyDoubles()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(double, expected);
        const double got = wire::roundMoney(value, decimals);
        QVERIFY2(sameDouble(got, expected), qPrintable(describe(got)));
    }

    // price × quantity multiplied exactly and rounded once; the double product of the
    // first two rows rounds to the other side of the half.
    void roundProduct_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        // 70798.65 × 762.371 = 53974837.59915
        QTest::newRow("large at 4") << "70798.65" << "762.371" << 4 << "53974837.5992";
        // 861823.75 × 5897.172 = 5082322887.435; as doubles 5082322887.434999
        QTest::newRow("large at 2") << "861823.75" << "5897.172" << 2 << "5082322887.44";
        QTest::newRow("binary below half") << "2.675" << "1" << 2 << "2.68";
        QTest::newRow("negative half away") << "-1.5" << "1.5" << 0 << "-2";
        QTest::newRow("negative operand") << "2.5" << "-1" << 0 << "-3";
        // 0.333 × 1.5 = 0.4995, which rounds up to 0.50.
        QTest::newRow("half at 2") << "0.333" << "1.5" << 2 << "0.50";
        // 40 × 0.0004 = 0.016, rounded to 0.02.
        QTest::newRow("small quantity") << "40" << "0.0004" << 2 << "0.02";
        // 0.0001 × 0.0004 = 0.00000004, far below a cent, so 0.00.
        QTest::newRow("below a unit") << "0.0001" << "0.0004" << 2 << "0.00";
        QTest::newRow("zero") << "12.345" << "0" << 2 << "0.00";
        // Mirrors the roundMoney row: 0.49999 becomes 0.5000 at four places, then 1.
        QTest::newRow("four places first") << "0.49999" << "1" << 0 << "1";
    }
    void roundProduct()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, decimals);
        QFETCH(QString, expected);

        // Double road: both operands are read by Qt, then multiplied and rounded inside
        // roundProduct.
        const double got = wire::roundProduct(a.toDouble(), b.toDouble(), decimals);
        QVERIFY2(sameDouble(got, expected.toDouble()), qPrintable(describe(got)));
        // Swapping the operands must give the identical double; otherwise the row fails with
        // "order matters".
        QVERIFY2(sameDouble(wire::roundProduct(b.toDouble(), a.toDouble(), decimals), got), "order matters");

        // Exact road: multiplyMoney multiplies the two Decimals exactly and rounds once; every row
        // here must produce a value.
        const std::optional<Decimal> exact = dec(a.toLatin1()).multiplyMoney(dec(b.toLatin1()), decimals);
        QVERIFY(exact);
        QCOMPARE(exact->toText(decimals), expected);
    }

    void roundProductRefusals_data()
    {
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<double>("expected");
        // 1e300 × 1e300 overflows to infinity and gives NaN; 1e-300 × 1e-300 underflows and is
        // simply 0; 1e150 × 2e150 = 2e300 stays finite and passes through.
        QTest::newRow("nan") << kNaN << 2.0 << kNaN;
        QTest::newRow("infinity") << 2.0 << kInf << kNaN;
        QTest::newRow("overflows a double") << 1e300 << 1e300 << kNaN;
        QTest::newRow("below the smallest double") << 1e-300 << 1e-300 << 0.0;
        QTest::newRow("huge but fine") << 1e150 << 2e150 << 2e300;
    }
    void roundProductRefusals()
    {
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(double, expected);
        const double got = wire::roundProduct(a, b, 2);
        QVERIFY2(sameDouble(got, expected), qPrintable(describe(got)));
    }

    // Texts as they come off the wire; an empty `units` column means refused.
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("units");
        QTest::addColumn<int>("scale");
        QTest::newRow("plain") << "70798.65" << "7079865" << 2;
        // ',' is accepted as the decimal separator: -0,005 becomes units -5 at scale 3.
        QTest::newRow("comma, negative") << "-0,005" << "-5" << 3;
        QTest::newRow("plus and blanks") << " +12 " << "12" << 0;
        QTest::newRow("no whole part") << ".5" << "5" << 1;
        QTest::newRow("bare point at the end") << "5." << "5" << 0;
        // Trailing fraction zeros are dropped from the scale, so 185.40 is stored as 1854 at scale
        // 1 and equal values share one form.
        QTest::newRow("trailing zeros dropped") << "185.40" << "1854" << 1;
        QTest::newRow("leading zeros dropped") << "000123.4500" << "12345" << 2;
        // -0.000 normalises to units 0 at scale 0, so no negative zero survives.
        QTest::newRow("negative zero") << "-0.000" << "0" << 0;
        // The limit is 18 digits of units whatever the split between whole and fraction; 19 digits
        // are refused even when they fit in qint64, as int64 max does.
        QTest::newRow("18 digits") << "999999999999999999" << "999999999999999999" << 0;
        QTest::newRow("18 decimals") << "0.000000000000000001" << "1" << 18;
        QTest::newRow("18 digits, all decimals") << "-0.999999999999999999" << "-999999999999999999" << 18;
        // Leading and trailing zeros do not count toward the 18 digits: 11 at scale 1.
        QTest::newRow("many zeros around") << "0000000000000000000001.1000000000000000000000" << "11" << 1;
        QTest::newRow("19 digits") << "1234567890123456789" << "" << 0;
        QTest::newRow("int64 max") << "9223372036854775807" << "" << 0;
        QTest::newRow("19 digits with decimals") << "1234567890.123456789" << "" << 0;
        QTest::newRow("19 decimals") << "0.0000000000000000001" << "" << 0;
        // Empty or blank text, a lone sign or point, exponents, inf, nan, hex, inner blanks, two
        // separators, two signs and non-ASCII digits are refused.
        QTest::newRow("empty") << "" << "" << 0;
        QTest::newRow("blanks") << "   " << "" << 0;
        QTest::newRow("sign only") << "-" << "" << 0;
        QTest::newRow("point only") << "." << "" << 0;
        QTest::newRow("exponent") << "1e3" << "" << 0;
        QTest::newRow("upper exponent") << "1E3" << "" << 0;
        QTest::newRow("inf") << "inf" << "" << 0;
        QTest::newRow("nan") << "nan" << "" << 0;
        QTest::newRow("garbage") << "abc" << "" << 0;
        QTest::newRow("trailing letter") << "12a" << "" << 0;
        QTest::newRow("hex") << "0x10" << "" << 0;
        QTest::newRow("blank inside") << "1 000" << "" << 0;
        QTest::newRow("two separators") << "1,000.5" << "" << 0;
        QTest::newRow("two signs") << "+-1" << "" << 0;
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("١٢") << "" << 0;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, units);
        QFETCH(int, scale);
        const std::optional<Decimal> d = Decimal::parse(text);
        // Success must match a non-empty units column; units and scale are compared only on
        // success.
        QCOMPARE(bool(d), !units.isEmpty());
        if (d) {
            QCOMPARE(d->units(), units.toLongLong());
            QCOMPARE(d->scale(), scale);
        }
    }

    void fromDouble_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text"); // empty: refused
        // fromDouble takes the shortest decimal that reads back as the same double, so 2.675 stays
        // 2.675 rather than its long binary expansion.
        QTest::newRow("shortest, not the binary expansion") << 2.675 << "2.675";
        QTest::newRow("one tenth") << 0.1 << "0.1";
        // 0.1 + 0.2 is a different double from 0.3, and its shortest form needs 17 digits.
        QTest::newRow("binary sum keeps its 17 digits") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("negative") << -70798.65 << "-70798.65";
        QTest::newRow("whole") << 1e17 << "100000000000000000";
        QTest::newRow("18 decimals") << 1e-18 << "0.000000000000000001";
        QTest::newRow("negative zero") << -0.0 << "0";
        // 1e18 needs 19 digits and 1e-19 needs 19 decimals; 1/3000.0 has 16 significant digits
        // that start at the fourth decimal and so reach 19 decimals. All three are refused.
        QTest::newRow("19 digits") << 1e18 << "";
        QTest::newRow("19 decimals") << 1e-19 << "";
        QTest::newRow("16 digits, 19 decimals") << 1 / 3000.0 << "";
        QTest::newRow("nan") << kNaN << "";
        QTest::newRow("infinity") << -kInf << "";
    }
    void fromDouble()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        const std::optional<Decimal> d = Decimal::fromDouble(value);
        QCOMPARE(bool(d), !text.isEmpty());
        if (d) {
            QCOMPARE(d->toText(), text);
            // The Decimal must convert back to the same double; -0.0 is expected back as +0.0,
            // because a zero Decimal carries no sign.
            QVERIFY(sameDouble(d->toDouble(), value == 0 ? 0.0 : value));
        }
    }

    // Exact arithmetic; an empty `expected` means refused.
    void arithmetic_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sum of tenths") << "0.1" << "+" << "0.2" << "0.3";
        QTest::newRow("sum across signs") << "-0.5" << "+" << "0.25" << "-0.25";
        // Scales are aligned before adding: 999999999999 + 0.000001 needs 18 digits at scale 6 and
        // still fits.
        QTest::newRow("sum across scales") << "999999999999" << "+" << "0.000001" << "999999999999.000001";
        QTest::newRow("sum at the limit") << "999999999999999998" << "+" << "1" << "999999999999999999";
        QTest::newRow("sum over the limit") << "999999999999999999" << "+" << "1" << "";
        // 99999999999.00000001 needs 19 digits, 11 whole and 8 fraction, so it is refused even
        // though its size is far from the limit.
        QTest::newRow("sum needs 19 digits") << "99999999999" << "+" << "0.00000001" << "";
        QTest::newRow("difference") << "1" << "-" << "0.000000000000000001" << "0.999999999999999999";
        QTest::newRow("difference under the limit") << "-999999999999999999" << "-" << "1" << "";
        // An exact zero prints as plain "0".
        QTest::newRow("difference to zero") << "185.40" << "-" << "185.4" << "0";
        QTest::newRow("product") << "70798.65" << "*" << "762.371" << "53974837.59915";
        QTest::newRow("product of signs") << "-1.5" << "*" << "-2" << "3";
        QTest::newRow("product, 18 decimals") << "0.000000001" << "*" << "0.000000001" << "0.000000000000000001";
        // The product would need 19 decimals; multiply is exact, so it refuses rather than
        // rounding.
        QTest::newRow("product, 19 decimals") << "0.000000001" << "*" << "0.0000000001" << "";
        QTest::newRow("product, 18 digits") << "999999999" << "*" << "999999999" << "999999998000000001";
        QTest::newRow("product, 19 digits") << "1000000000" << "*" << "1000000000" << "";
        // Both operands fit, but their 36-digit product does not, and it is refused rather than
        // wrapped.
        QTest::newRow("product, 36 digits inside") << "999999999999999999" << "*" << "999999999999999999" << "";
        // 0.000000000000000002 × 500000000000000000 is exactly 1; dropping trailing zeros leaves
        // units 1 at scale 0.
        QTest::newRow("product, extra zeros dropped") << "0.000000000000000002" << "*" << "500000000000000000" << "1";
    }
    void arithmetic()
    {
        QFETCH(QString, a);
        QFETCH(QString, op);
        QFETCH(QString, b);
        QFETCH(QString, expected);
        const Decimal x = dec(a.toLatin1());
        const Decimal y = dec(b.toLatin1());
        // "+" and "-" select add and subtract; any other op, here only "*", multiplies.
        const std::optional<Decimal> r = op == "+" ? x.add(y) : op == "-" ? x.subtract(y) : x.multiply(y);
        QCOMPARE(bool(r), !expected.isEmpty());
        if (r)
            QCOMPARE(r->toText(), expected);
    }

    // The rounded product near the limits: a 36-digit exact product rounds into 18.
    void multiplyMoneyLimits_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        // (10^9 − 10^-9)² = 999999999999999998.000000000000000001
        QTest::newRow("36 digits rounded to 18") << "999999999.999999999" << "999999999.999999999" << 0
                                                 << "999999999999999998";
        // The rounded product is 999999999999999998 at scale 0, which fits; toText(2) only appends
        // the two zeros.
        QTest::newRow("zeros at 2 still fit") << "999999999.999999999" << "999999999.999999999" << 2
                                              << "999999999999999998.00";
        // 432809599 × 2310484800.45 = 999999999978359519.55
        QTest::newRow("one decimal too many") << "432809599" << "2310484800.45" << 1 << "";
        // 432809599 × 2310484800.5 = 999999999999999999.5
        QTest::newRow("rounds past the limit") << "432809599" << "2310484800.5" << 0 << "";
    }
    void multiplyMoneyLimits()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        const std::optional<Decimal> x = Decimal::parse(a);
        const std::optional<Decimal> y = Decimal::parse(b);
        // Parsed directly rather than through dec, so a bad literal fails only this row instead of
        // aborting the run.
        QVERIFY(x && y);
        const std::optional<Decimal> r = x->multiplyMoney(*y, decimals);
        QCOMPARE(bool(r), !expected.isEmpty());
        if (r)
            QCOMPARE(r->toText(decimals), expected);
    }

    // Stored money: integer units at the currency's decimals and back, texts with
    // exactly the currency's decimals.
    void unitsAndText_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("units"); // empty: does not fit or needs rounding
        QTest::addColumn<QString>("text");
        QTest::newRow("pads decimals") << "185.4" << 2 << "18540" << "185.40";
        QTest::newRow("whole currency") << "7" << 0 << "7" << "7";
        // 185.456 at 2 decimals needs rounding: toUnits refuses, while toText still prints the
        // rounded 185.46.
        QTest::newRow("more decimals than the currency") << "185.456" << 2 << "" << "185.46";
        QTest::newRow("extra zeros are not decimals") << "185.4500" << 2 << "18545" << "185.45";
        // -0.005 goes half away to -0.01; -0.004 rounds to zero and prints with no minus sign.
        QTest::newRow("negative half") << "-0.005" << 2 << "" << "-0.01";
        QTest::newRow("negative rounds to plain zero") << "-0.004" << 2 << "" << "0.00";
        QTest::newRow("carry") << "999999999999999.999" << 2 << "" << "1000000000000000.00";
        // 9999999999999999.99 at 2 decimals is 999999999999999999 units, the 18-digit maximum;
        // 10^16 would be 10^18 units and is refused, though its text still prints.
        QTest::newRow("largest count") << "9999999999999999.99" << 2 << "999999999999999999" << "9999999999999999.99";
        QTest::newRow("count above the limit") << "10000000000000000" << 2 << "" << "10000000000000000.00";
        // 0.1 at 18 decimals is 10^17 units, still 18 digits.
        QTest::newRow("18 decimals") << "0.1" << 18 << "100000000000000000" << "0.100000000000000000";
    }
    void unitsAndText()
    {
        QFETCH(QString, value);
        QFETCH(int, decimals);
        QFETCH(QString, units);
        QFETCH(QString, text);
        const Decimal d = dec(value.toLatin1());
        QCOMPARE(d.toText(decimals), text);
        // u starts at -1, a value no row expects, so the compare below catches a success that left
        // u unwritten.
        qint64 u = -1;
        QCOMPARE(d.toUnits(decimals, &u), !units.isEmpty());
        if (units.isEmpty())
            return;
        QCOMPARE(u, units.toLongLong());
        const std::optional<Decimal> back = Decimal::fromUnits(u, decimals);
        QVERIFY(back);
        // Round trip: units back to a Decimal must equal the original exactly; 185.4500 and
        // fromUnits(18545, 2) compare equal after normalisation.
        QVERIFY(*back == d);
        QCOMPARE(back->toText(decimals), text);
    }

    void unitsRefusals()
    {
        qint64 u = 0;
        // decimals must lie in 0..18 in both directions, so 19 and -1 are refused by toUnits and
        // by fromUnits.
        QVERIFY(!dec("1").toUnits(19, &u));
        QVERIFY(!dec("1").toUnits(-1, &u));
        // kMaxUnits + 1 is one past the largest allowed count; the qint64 minimum is refused as
        // well.
        QVERIFY(!Decimal::fromUnits(Decimal::kMaxUnits + 1, 0));
        QVERIFY(!Decimal::fromUnits(std::numeric_limits<qint64>::min(), 2));
        QVERIFY(!Decimal::fromUnits(1, 19));
        QVERIFY(!Decimal::fromUnits(1, -1));
        QVERIFY(!wire::toMoneyUnits(kNaN, 2, &u));
        QVERIFY(!wire::toMoneyUnits(kInf, 2, &u));
        QVERIFY(!wire::toMoneyUnits(1e300, 2, &u));
        // 1.0 at 18 decimals would be 10^18 units, one digit past the limit.
        QVERIFY(!wire::toMoneyUnits(1.0, 18, &u)); // 10^18 units
        QVERIFY(!wire::toMoneyUnits(1.0, 19, &u));
        // The smallest subnormal rounds to zero units; this is accepted, with u set to 0.
        QVERIFY(wire::toMoneyUnits(5e-324, 2, &u));
        QCOMPARE(u, qint64(0));
    }

    // The double functions take a short road where binary error cannot matter; over
    // amounts of every size, ties and near-ties, they must agree with the exact decimal.
    void shortRoadAgreesWithExact()
    {
        // A fixed seed makes every run check the same 20000 cases.
        quint64 seed = 20261213;
        // Linear congruential step; the high bits are returned because the low bits of such a
        // generator repeat in short cycles.
        const auto next = [&seed] {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            return seed >> 33;
        };
        // Nudges of ±1e-12 and ±1e-9 place values just beside a tie on either side, so near-ties
        // are tested as well as exact ones.
        const double nudges[] = {0, 1e-12, -1e-12, 1e-9, -1e-9};
        int checked = 0;
        for (int i = 0; i < 20000; ++i) {
            // decimals (0..4) is the currency precision; places (0..7) is how many decimals the
            // generated amount carries.
            const int decimals = int(next() % 5);
            const int places = int(next() % 8);
            // Amounts of 1 to 13 digits, either sign.
            const qint64 span = qint64(std::pow(10.0, 1 + int(next() % 13)));
            const qint64 units = qint64(next() % quint64(2 * span)) - span;
            // units 12345 with places 3 gives v = 12.345.
            double v = double(units) / std::pow(10.0, places);
            if (i % 4 == 0) // a tie at the currency's precision
                v = (std::floor(v * std::pow(10.0, decimals)) + 0.5) / std::pow(10.0, decimals);
            // The nudge is scaled by max(1, |v|): amounts below 1 get an absolute shift, larger
            // ones a relative one. i % 5 cycles through the five nudges.
            v += nudges[i % 5] * std::max(1.0, std::fabs(v));
            const auto exact = Decimal::fromDouble(v);
            if (!exact)
                continue; // more than 18 decimals: only the exact road takes it
            ++checked;
            // The double road must return the identical double as rounding the exact Decimal of
            // the same shortest text.
            QVERIFY2(sameDouble(wire::roundMoney(v, decimals), exact->roundMoney(decimals).toDouble()),
                     qPrintable(QStringLiteral("%1 at %2").arg(v, 0, 'g', 17).arg(decimals)));
            // q is a quantity below 10^6 with 0 to 3 decimals.
            const double q = double(next() % 1000000) / std::pow(10.0, int(next() % 4));
            const auto product = exact->multiplyMoney(*Decimal::fromDouble(q), decimals);
            // The exact product can be refused near the limits; such cases skip the product
            // compare.
            if (product)
                QVERIFY2(sameDouble(wire::roundProduct(v, q, decimals), product->toDouble()),
                         qPrintable(QStringLiteral("%1 x %2 at %3").arg(v, 0, 'g', 17).arg(q, 0, 'g', 17).arg(decimals)));
        }
        // At least 15000 of the 20000 cases must have had an exact form, so skipped cases cannot
        // empty the test.
        QVERIFY(checked > 15000);
    }

    // An amount from wire text and back: exact at the currency's decimals or refused
    // (empty `expected`).
    void moneyText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<qint64>("units");
        QTest::newRow("padded to the currency") << "185.4" << 2 << "185.40" << qint64(18540);
        QTest::newRow("comma") << "185,40" << 2 << "185.40" << qint64(18540);
        QTest::newRow("whole, negative") << "-3" << 2 << "-3.00" << qint64(-300);
        // Trailing zeros beyond the currency are not finer digits: 1.500 at 1 decimal is accepted
        // as 1.5.
        QTest::newRow("trailing zeros beyond the currency") << "1.500" << 1 << "1.5" << qint64(15);
        QTest::newRow("no decimals") << "70" << 0 << "70" << qint64(70);
        QTest::newRow("four decimals") << "0.0001" << 4 << "0.0001" << qint64(1);
        // -0.00 becomes a plain 0.00.
        QTest::newRow("negative zero") << "-0.00" << 2 << "0.00" << qint64(0);
        QTest::newRow("largest") << "9999999999999999.99" << 2 << "9999999999999999.99" << qint64(999999999999999999);
        // Money::parse refuses rather than rounds when the text has digits finer than the
        // currency, such as 0.005 at 2 decimals or 1.5 at 0.
        QTest::newRow("finer than the currency") << "0.005" << 2 << "" << qint64(0);
        QTest::newRow("finer at no decimals") << "1.5" << 0 << "" << qint64(0);
        // 10^16 at 2 decimals would be 10^18 units, past the limit.
        QTest::newRow("out of range") << "10000000000000000" << 2 << "" << qint64(0);
        QTest::newRow("exponent") << "1e3" << 2 << "" << qint64(0);
        QTest::newRow("garbage") << "12a" << 2 << "" << qint64(0);
        QTest::newRow("empty") << "" << 2 << "" << qint64(0);
    }
    void moneyText()
    {
        QFETCH(QString, text);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        QFETCH(qint64, units);
        const std::optional<Money> m = Money::parse(text, decimals);
        QCOMPARE(bool(m), !expected.isEmpty());
        if (!m)
            return;
        QCOMPARE(m->toText(), expected);
        QCOMPARE(m->units(), units);
        QCOMPARE(m->decimals(), decimals);
        // fromUnits with the same units and decimals must print the same text; the optional is
        // dereferenced because each accepted row is in range.
        QCOMPARE(Money::fromUnits(units, decimals)->toText(), expected);
    }

    void groupedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        // Whole digits are grouped in threes with a space; the fraction and the minus sign are not
        // grouped, and below 1000 no space appears.
        QTest::newRow("thousands") << "13427.18" << 2 << "13 427.18";
        QTest::newRow("under a thousand") << "999.5" << 2 << "999.50";
        QTest::newRow("negative millions") << "-1000000" << 2 << "-1 000 000.00";
        QTest::newRow("no decimals") << "1234567" << 0 << "1 234 567";
        QTest::newRow("negative, three digits") << "-123" << 0 << "-123";
    }
    void groupedText()
    {
        QFETCH(QString, text);
        QFETCH(int, decimals);
        // QTEST fetches the "expected" column and compares in one step; every row parses, so the
        // optional is dereferenced directly.
        QTEST(Money::parse(text, decimals)->toGroupedText(), "expected");
    }

    // Sums exact; products with a quantity or percentage rounded once by the currency
    // rule at the amount's decimals; refusals instead of wrapping.
    void moneyArithmetic_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("b"); // an amount at its own decimals ("1.5@1") or a factor
        QTest::addColumn<QString>("expected");
        QTest::newRow("sum of tenths") << "0.10" << 2 << "+" << "0.20@2" << "0.30";
        // A sum takes the finer decimals: 1.5 at 1 plus 0.25 at 2 prints 1.75 at 2.
        QTest::newRow("sum to the finer decimals") << "1.5" << 1 << "+" << "0.25@2" << "1.75";
        QTest::newRow("difference below zero") << "1.00" << 2 << "-" << "2.50@2" << "-1.50";
        QTest::newRow("sum over the limit") << "9999999999999999.99" << 2 << "+" << "0.01@2" << "";
        QTest::newRow("difference under the limit") << "-9999999999999999.99" << 2 << "-" << "0.01@2" << "";
        // 70798.65 × 762.371 = 53974837.59915, rounded once at the amount's 2 decimals to
        // 53974837.60.
        QTest::newRow("price x quantity") << "70798.65" << 2 << "*" << "762.371" << "53974837.60";
        // 0.05 × 0.5 = 0.025 is a tie at 2 decimals and goes half away: 0.03, and -0.03 for the
        // negative.
        QTest::newRow("half away at the currency") << "0.05" << 2 << "*" << "0.5" << "0.03";
        QTest::newRow("negative half away") << "-0.05" << 2 << "*" << "0.5" << "-0.03";
        QTest::newRow("tie at six places to even, up") << "1.00" << 2 << "*" << "2.3449995" << "2.35";
        QTest::newRow("tie at six places to even, down") << "1.00" << 2 << "*" << "2.3449985" << "2.34";
        QTest::newRow("product at no decimals") << "7" << 0 << "*" << "0.5" << "4";
        QTest::newRow("product over the limit") << "9999999999999999.99" << 2 << "*" << "10" << "";
        // The rows fit amount × p / 100 rounded once: 12.34 at 7.5 gives 0.9255, so 0.93; 0.05 at
        // 10 gives 0.005, so 0.01; 0.04 at 10 gives 0.004, so 0.00; 0.0125 at 1 gives 0.000125, so
        // 0.0001 at 4 decimals.
        QTest::newRow("percent") << "12.34" << 2 << "%" << "7.5" << "0.93";
        QTest::newRow("percent, a half") << "0.05" << 2 << "%" << "10" << "0.01";
        QTest::newRow("percent under half a unit") << "0.04" << 2 << "%" << "10" << "0.00";
        QTest::newRow("percent at four decimals") << "0.0125" << 4 << "%" << "1" << "0.0001";
    }
    void moneyArithmetic()
    {
        QFETCH(QString, a);
        QFETCH(int, decimals);
        QFETCH(QString, op);
        QFETCH(QString, b);
        QFETCH(QString, expected);
        const Money x = money(a, decimals);
        std::optional<Money> r;
        if (op == "+" || op == "-") {
            // b in the form "value@decimals" is split so that the second Money keeps its own
            // decimals.
            const QStringList parts = b.split(u'@');
            const Money y = money(parts.at(0), parts.at(1).toInt());
            r = op == "+" ? x.plus(y) : x.minus(y);
        } else if (op == "*") {
            // times is checked with both a Decimal factor and a double factor; the two must agree
            // on refusal and on the resulting text.
            r = x.times(dec(b.toLatin1()));
            QCOMPARE(bool(x.times(b.toDouble())), bool(r));
            if (r)
                QCOMPARE(x.times(b.toDouble())->toText(), r->toText());
        } else {
            // Any op other than +, - or * is percent, with the factor read as a double.
            r = x.percent(b.toDouble());
        }
        QCOMPARE(bool(r), !expected.isEmpty());
        if (r)
            QCOMPARE(r->toText(), expected);
    }

    // Conversion by a cross course (amount × out / in) and a deposit's share through it,
    // rounded once at the target's decimals.
    void moneyConvert_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("share"); // per cent; < 0: plain conversion
        QTest::addColumn<QString>("countIn");
        QTest::addColumn<QString>("countOut");
        QTest::addColumn<int>("toDecimals");
        QTest::addColumn<QString>("expected");
        // 100.00 × 1 / 3.2155 = 31.0993…, an endless quotient, rounded once to 31.10.
        QTest::newRow("endless quotient") << "100.00" << 2 << -1.0 << "3.2155" << "1" << 2 << "31.10";
        QTest::newRow("a third") << "1.00" << 2 << -1.0 << "3" << "1" << 2 << "0.33";
        // 4.69 / 2 = 2.345 goes half away to 2.35.
        QTest::newRow("half away") << "4.69" << 2 << -1.0 << "2" << "1" << 2 << "2.35";
        QTest::newRow("negative half away") << "-4.69" << 2 << -1.0 << "2" << "1" << 2 << "-2.35";
        QTest::newRow("tie at six places, up") << "1.00" << 2 << -1.0 << "1" << "2.3449995" << 2 << "2.35";
        QTest::newRow("tie at six places, down") << "1.00" << 2 << -1.0 << "1" << "2.3449985" << 2 << "2.34";
        // 1000 × 2 / 3 = 666.67 at 0 decimals becomes 667.
        QTest::newRow("to no decimals") << "1000.00" << 2 << -1.0 << "3" << "2" << 0 << "667";
        QTest::newRow("to more decimals") << "2.5" << 1 << -1.0 << "1" << "1" << 4 << "2.5000";
        // A zero countIn is refused, and so is a result past 18 digits: 9999999999999999.99 × 10
        // at 2 decimals would need 19.
        QTest::newRow("zero course") << "1.00" << 2 << -1.0 << "0" << "1" << 2 << "";
        QTest::newRow("out of range") << "9999999999999999.99" << 2 << -1.0 << "1" << "10" << 2 << "";
        // shareOf takes the share of the amount and then converts it: 10 of 1234.56 is 123.456, so
        // 123.46; 7.5 of 1234.56 is 92.592, divided by 3.2155 gives 28.7955…, so 28.80.
        QTest::newRow("share, same currency") << "1234.56" << 2 << 10.0 << "1" << "1" << 2 << "123.46";
        QTest::newRow("share through a course") << "1234.56" << 2 << 7.5 << "3.2155" << "1" << 2 << "28.80";
        QTest::newRow("no share") << "1234.56" << 2 << 0.0 << "1" << "1" << 2 << "0.00";
        // A negative course is refused.
        QTest::newRow("negative course") << "1234.56" << 2 << 10.0 << "-1" << "1" << 2 << "";
    }
    void moneyConvert()
    {
        QFETCH(QString, amount);
        QFETCH(int, decimals);
        QFETCH(double, share);
        QFETCH(QString, countIn);
        QFETCH(QString, countOut);
        QFETCH(int, toDecimals);
        QFETCH(QString, expected);
        const Money a = money(amount, decimals);
        // share < 0 selects convertMoney with exact Decimal courses; otherwise shareOf is called
        // with the share and courses as doubles.
        const std::optional<Money> r = share < 0 ? wire::convertMoney(a, dec(countIn.toLatin1()), dec(countOut.toLatin1()), toDecimals)
                                                 : wire::shareOf(a, share, countIn.toDouble(), countOut.toDouble(), toDecimals);
        QCOMPARE(bool(r), !expected.isEmpty());
        if (!r)
            return;
        QCOMPARE(r->toText(), expected);
        QCOMPARE(r->decimals(), toDecimals);
        if (share < 0) // the terminal's doubles give the same
            QVERIFY(sameDouble(wire::convertAmount(a.toDouble(), countIn.toDouble(), countOut.toDouble(), toDecimals),
                               expected.toDouble()));
    }

    void convertAmountEdges()
    {
        // Binary noise of a difference is below any unit, not a refusal.
        QVERIFY(sameDouble(wire::convertAmount(0.1 + 0.2 - 0.3, 3, 1, 2), 0.0));
        // A NaN or infinite amount, or a zero countIn, gives NaN rather than a number.
        QVERIFY(std::isnan(wire::convertAmount(kNaN, 1, 1, 2)));
        QVERIFY(std::isnan(wire::convertAmount(kInf, 1, 1, 2)));
        QVERIFY(std::isnan(wire::convertAmount(1, 0, 1, 2)));
    }

    void moneyRoundedAndCompared()
    {
        // From a double: the same as the currency rule for doubles.
        for (const double v : {2.675, 1.005, -2.345, 2.3449999999, 53974837.59915, 0.0, 1e-20})
            QVERIFY2(sameDouble(Money::rounded(v, 2)->toDouble(), wire::roundMoney(v, 2)), qPrintable(describe(v)));
        // rounded refuses NaN and values too large for 18-digit units, such as 1e30 at 2 decimals.
        QVERIFY(!Money::rounded(kNaN, 2));
        QVERIFY(!Money::rounded(1e30, 2));
        // For a Decimal, rounded applies the same half-away rule: 2.345 becomes 2.35.
        QCOMPARE(Money::rounded(dec("2.345"), 2)->toText(), QStringLiteral("2.35"));
        // at(n) re-expresses the amount at n decimals: 185.40 becomes 185 and 185.50 becomes 186
        // (half away), while more decimals only pad.
        QCOMPARE(money("185.40", 2).at(0)->toText(), QStringLiteral("185"));
        QCOMPARE(money("185.50", 2).at(0)->toText(), QStringLiteral("186"));
        QCOMPARE(money("185.5", 1).at(4)->toText(), QStringLiteral("185.5000"));
        QCOMPARE(money("185.5", 1).toText(3), QStringLiteral("185.500"));
        // A default-constructed Money prints as zero.
        QCOMPARE(Money().toText(2), QStringLiteral("0.00"));
        QVERIFY(!Money::fromUnits(Decimal::kMaxUnits + 1, 2));
        QVERIFY(!Money::fromUnits(1, 19));
        // Exact across decimals.
        QVERIFY(money("185.4", 1) == money("185.40", 2));
        QVERIFY(money("0.01", 2) > money("0.0099", 4));
        QVERIFY(money("-0.01", 2) < Money::zero(2));
    }

    // Typed numbers: blanks dropped, ',' or '.', no exponent; empty `expected`: refused.
    void typedNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        // parseTypedNumber drops blanks, including the no-break space, and takes ',' as the
        // decimal point.
        QTest::newRow("thousands and comma") << " 1 234,5 " << "1234.5";
        QTest::newRow("no-break space") << QString::fromUtf8("1\u00a0000") << "1000";
        QTest::newRow("point") << "-0.25" << "-0.25";
        QTest::newRow("leading point") << ".5" << "0.5";
        QTest::newRow("exponent") << "1e3" << "";
        QTest::newRow("two points") << "1.2.3" << "";
        QTest::newRow("sign only") << "-" << "";
        QTest::newRow("blank") << "  " << "";
        // Letters after the number are refused.
        QTest::newRow("letters") << "12 руб" << "";
    }
    void typedNumber()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        const std::optional<Decimal> d = wire::parseTypedNumber(typed);
        QCOMPARE(bool(d), !expected.isEmpty());
        if (d)
            QCOMPARE(d->toText(), expected);
    }

    void compareAndDouble()
    {
        // Equality ignores trailing zeros.
        QVERIFY(dec("185.40") == dec("185.4"));
        QVERIFY(dec("-0.000000000000000001") < dec("0"));
        // Comparison across scales keeps all 18 digits: 18 nines at scale 0 exceed
        // 99999999999999999.9.
        QVERIFY(dec("999999999999999999") > dec("99999999999999999.9"));
        // Correctly rounded, not units × 10^-scale.
        QCOMPARE(dec("0.3").toDouble(), 0.3);
        QCOMPARE(dec("53974837.5992").toDouble(), 53974837.5992);
        QCOMPARE(dec("0.123456789012345678").toDouble(), 0.123456789012345678);
        QCOMPARE(dec("-999999999999999999").toDouble(), -999999999999999999.0);
    }
};

// QTEST_GUILESS_MAIN builds main around a QCoreApplication; the .moc include supplies the
// meta-object code for the Q_OBJECT class defined in this .cpp.
QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
