/*
 * Checks the terminal's standalone helpers against a fixed set of reference lists: reading,
 * rounding and formatting money and numbers, lookups in the lists, the delivery-term controls'
 * items and layout, request fragments, file versions and the replaceable clock. Each RefList is a
 * flat list of strings in which every record takes a fixed number of consecutive fields. Position
 * lookups answer with a field index or a record index, as traced at each test, and with -1 when
 * nothing matches. init() rebuilds the lists before every test, so a test that appends to or
 * refills a list cannot affect the next one.
 */
#include "app/Clock.h"
#include "app/SessionContext.h"
#include "common/DisplayFormat.h"
#include "common/FileVersion.h"
#include "common/Misc.h"
#include "common/Records.h"
#include "common/ReferenceLists.h"
#include "market/SortSums.h"

#include "Money.h"
#include "WireText.h"

#include <QtTest>

#include <cmath>

// Registers PayConditionData with Qt's meta-type system so that it can be used as a QTest data
// column in payConditionRequest_data.
Q_DECLARE_METATYPE(PayConditionData)

namespace {

// Delimiter written after every item of a request fragment, as the deliveryRequest and
// payConditionRequest checks show.
const QChar D(wire::kDel);

// Replaces the whole list rather than adding to it, so a test can leave a list shorter than one
// record or empty it.
void fill(RefList &list, const QStringList &lines)
{
    list.clear();
    list.append(lines);
}

// Exact double comparison with a readable failure message.
#define COMPARE_EXACT(actual, expected)                                                         \
    do {                                                                                        \
        const double a_ = (actual);                                                             \
        const double e_ = (expected);                                                           \
        QVERIFY2(a_ == e_ && std::signbit(a_) == std::signbit(e_),                              \
                 qPrintable(QStringLiteral("got %1, expected %2")                               \
                                .arg(QString::number(a_, 'g', 17), QString::number(e_, 'g', 17)))); \
    } while (false)

} // namespace

class TestMisc : public QObject
{
    Q_OBJECT

    ReferenceLists lists;

private slots:
    // Records traced from the tests: currencies are code, name, decimals, national flag and
    // session-preferred flag; market types and units are name/code pairs; delivery periods are id,
    // name, long-term flag and days.
    void init()
    {
        lists = ReferenceLists();
        ReferenceLists &r = lists;
        fill(r.slCurrencies, {"933", "BYN", "2", "1", "0",
                              "840", "USD", "2", "0", "1",
                              "978", "EUR", "2", "0", "0",
                              "392", "JPY", "0", "0", "0",
                              "414", "KWD", "3", "0", "0",
                              "959", "XAU", "4", "0", "0",
                              "111", "ONE", "1", "0", "0"});
        // Cross courses are from, to, count and rate. The EUR record has an unreadable count and
        // an empty rate, which convertMoney relies on.
        fill(r.slCrossCourses, {"USD", "BYN", "1", "3.2",
                                "BYN", "USD", "100", "31.25",
                                "JPY", "BYN", "100", "2.2",
                                "EUR", "BYN", "abc", ""});
        fill(r.slMarketTypes, {"1", "Внутренний", "2", "Внешний"});
        fill(r.slUnits, {"м3", "113", "шт", "796"});
        // Period 32 is the one the delivery tests treat as dated. Period 90 marks long term with
        // "True" where 180 uses "1".
        fill(r.slDeliveryPeriods, {"30", "30 дней", "0", "30",
                                   "32", "По датам", "0", "0",
                                   "180", "180 дней", "1", "180",
                                   "90", "90 дней", "True", "90"});
    }

    // --- rounding and number texts ---

    // Amounts read from answers: exact, else by the currency rule at its decimals.
    void readMoney_data()
    {
        // The expected text is compared with Money::toText, so it always shows the currency's
        // decimals ("0.00", "1").
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exact") << "BYN" << "2.34" << "2.34";
        QTest::newRow("half up") << "BYN" << "2.345" << "2.35";
        QTest::newRow("negative half away") << "BYN" << "-2.345" << "-2.35";
        // The rows agree with a first rounding to four places beyond the currency's decimals, then
        // half away from zero. For example, 2.3449999999 becomes 2.345000 and then 2.35, while
        // 2.34499 is untouched and gives 2.34. For JPY, 0.49999 becomes 0.5000 and then 1.
        QTest::newRow("noise removed first") << "BYN" << "2.3449999999" << "2.35";
        QTest::newRow("below half") << "BYN" << "2.344" << "2.34";
        QTest::newRow("not noise") << "BYN" << "2.34499" << "2.34";
        QTest::newRow("large amount") << "BYN" << "123456789.125" << "123456789.13";
        QTest::newRow("beyond a double's digits") << "BYN" << "1234567890123456.78" << "1234567890123456.78";
        // -0.001 rounds to zero and the minus sign is dropped.
        QTest::newRow("tiny negative is plain zero") << "BYN" << "-0.001" << "0.00";
        QTest::newRow("name case ignored") << "byn" << "2.345" << "2.35";
        QTest::newRow("precision 0 half") << "JPY" << "0.5" << "1";
        QTest::newRow("precision 0 2.5") << "JPY" << "2.5" << "3";
        QTest::newRow("precision 0 first rounding to 4 places") << "JPY" << "0.49999" << "1";
        QTest::newRow("precision 0 below") << "JPY" << "0.4999" << "0";
        QTest::newRow("precision 3") << "KWD" << "1.0005" << "1.001";
        QTest::newRow("precision 4") << "XAU" << "0.00005" << "0.0001";
        QTest::newRow("unknown currency rounds to 2") << "ZZZ" << "1.005" << "1.01";
        // Text that is not a plain decimal of bounded length reads as zero: letters, an exponent,
        // or twenty digits. The eighteen digits of the row above are still kept exactly.
        QTest::newRow("no number") << "BYN" << "abc" << "0.00";
        QTest::newRow("exponent refused") << "BYN" << "1e3" << "0.00";
        QTest::newRow("too many digits") << "BYN" << "12345678901234567890" << "0.00";
    }
    void readMoney()
    {
        QFETCH(QString, currency);
        QFETCH(QString, text);
        QTEST(ReadMoney(lists, currency, text).toText(), "expected");
    }

    // Rounds on the digit text itself. A carry can add a digit (9.995 to 10.00, -99.5 to -100), a
    // zero result loses its sign, and shorter input is padded to the requested decimals.
    void roundDecimalText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<bool>("toEven");
        QTest::addColumn<QString>("expected");
        // Half to even decides only exact ties: 2.5 goes down and 3.5 up, but 2.50001 still goes
        // up to 3.
        QTest::newRow("even tie down") << "2.5" << 0 << true << "2";
        QTest::newRow("even tie up") << "3.5" << 0 << true << "4";
        QTest::newRow("even beyond tie") << "2.50001" << 0 << true << "3";
        QTest::newRow("away tie") << "2.5" << 0 << false << "3";
        QTest::newRow("carry") << "9.995" << 2 << false << "10.00";
        QTest::newRow("negative carry") << "-99.5" << 0 << false << "-100";
        QTest::newRow("zero loses sign") << "-0.004" << 2 << false << "0.00";
        QTest::newRow("pads decimals") << "7" << 3 << false << "7.000";
    }
    void roundDecimalText()
    {
        QFETCH(QString, text);
        QFETCH(int, decimals);
        QFETCH(bool, toEven);
        QFETCH(QString, expected);
        const auto mode = toEven ? DecimalRounding::HalfToEven : DecimalRounding::HalfAwayFromZero;
        QCOMPARE(RoundDecimalText(text, decimals, mode), expected);
    }

    // Pattern rules traced from the rows: '0' forces a digit, '#' prints one only when needed, a
    // blank between groups is a literal separator and a leading ',' groups thousands with blanks.
    // ';' separates the positive, negative and zero sections, and the negative section prints the
    // absolute value. A value that rounds to zero at the pattern's places takes the positive
    // section without a sign (-0.004, -0.4, -0.001).
    void formatFloat_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        const QString money = QStringLiteral("### ### ### ### ### ##0.00");
        const QString whole = QStringLiteral("### ### ### ### ### ##0");
        const QString volume = QStringLiteral("### ### ### ### ### ##0.####");
        QTest::newRow("money") << money << 1234.5 << "1 234.50";
        QTest::newRow("money zero") << money << 0.0 << "0.00";
        QTest::newRow("money rounds to zero") << money << -0.004 << "0.00";
        QTest::newRow("money negative") << money << -1234567.891 << "-1 234 567.89";
        // The double nearest 2.675 lies just below it, yet the expected text is 2.68.
        QTest::newRow("money 2.675") << money << 2.675 << "2.68";
        // 999999.995 rounds up to a seventh digit, which opens a new group and adds a separator.
        QTest::newRow("money carry into new group") << money << 999999.995 << "1 000 000.00";
        QTest::newRow("money 12 digits") << money << 123456789012.345 << "123 456 789 012.35";
        QTest::newRow("whole") << whole << 1234.5 << "1 235";
        QTest::newRow("whole negative to zero") << whole << -0.4 << "0";
        QTest::newRow("volume fraction") << volume << 12.5 << "12.5";
        QTest::newRow("volume integer") << volume << 3.0 << "3";
        QTest::newRow("volume four places") << volume << 0.12345 << "0.1235";
        QTest::newRow("volume million") << volume << 1000000.0 << "1 000 000";
        QTest::newRow("step") << "#0.##" << 0.5 << "0.5";
        QTest::newRow("step rounding") << "#0.##" << 12.345 << "12.35";
        QTest::newRow("digits beyond places") << "#0.##" << 123456.0 << "123456";
        QTest::newRow("float 0") << ",0;(,0)" << 1234567.0 << "1 234 567";
        QTest::newRow("float 0 negative") << ",0;(,0)" << -1234567.0 << "(1 234 567)";
        QTest::newRow("float 0 zero") << ",0;(,0)" << 0.0 << "0";
        QTest::newRow("float 0 negative to zero") << ",0;(,0)" << -0.4 << "0";
        QTest::newRow("float 1") << ",0.0;(,0.0)" << 12.25 << "12.3";
        QTest::newRow("float 2 negative") << ",0.00;(,0.00)" << -1234.5 << "(1 234.50)";
        QTest::newRow("float 2 small negative") << ",0.00;(,0.00)" << -0.001 << "0.00";
        QTest::newRow("float 3") << ",0.000;(,0.000)" << 1.0005 << "1.001";
        QTest::newRow("float 4") << ",0.0000;(,0.0000)" << 1234.56789 << "1 234.5679";
        QTest::newRow("no negative section") << ",0.00" << -1234.5 << "-1 234.50";
        // A quoted third section is printed as it stands when the value is zero.
        QTest::newRow("zero section") << "0.00;(0.00);\"нет\"" << 0.0 << "нет";
    }
    void formatFloat()
    {
        QFETCH(QString, pattern);
        QFETCH(double, value);
        QFETCH(QString, expected);
        // Unused places leave their separator blanks, so the result is trimmed before comparing.
        QCOMPARE(FormatFloat(pattern, value).trimmed(), expected);
    }

    void formatFloatKeepsLiteralBlanks()
    {
        // Unused places still write their blanks; callers trim them.
        QCOMPARE(FormatFloat(QStringLiteral("### ##0"), 5), QStringLiteral(" 5"));
        // Of the pattern's five separator blanks, one sits inside "1 234" and the remaining four
        // lead the text.
        QCOMPARE(FormatFloat(QStringLiteral("### ### ### ### ### ##0.00"), 1234.5),
                 QStringLiteral("    1 234.50"));
    }

    // Accepts a comma or a point as the decimal mark, blanks and no-break spaces as group
    // separators, and surrounding blanks. Empty or non-numeric text fails.
    void parseUserNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("expected");
        QTest::newRow("comma and blanks") << "1 234,56" << true << 1234.56;
        QTest::newRow("point") << " 12.5 " << true << 12.5;
        QTest::newRow("no-break space") << QStringLiteral("1\u00A0000") << true << 1000.0;
        QTest::newRow("negative") << "-3,5" << true << -3.5;
        QTest::newRow("text") << "abc" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
    }
    void parseUserNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, expected);
        // The flag starts as the opposite of the expected outcome, so the check fails unless
        // ParseUserNumber writes it in both cases.
        bool good = !ok;
        const double v = ParseUserNumber(text, &good);
        QCOMPARE(good, ok);
        if (ok)
            COMPARE_EXACT(v, expected);
    }

    // --- currency table ---

    void currencyLookups()
    {
        // Names match regardless of letter case. An unknown name gives an empty code, two decimals
        // and no national flag.
        QCOMPARE(GetCurrencyCode(lists, QStringLiteral("usd")), QStringLiteral("840"));
        QCOMPARE(GetCurrencyCode(lists, QStringLiteral("BYN")), QStringLiteral("933"));
        QCOMPARE(GetCurrencyCode(lists, QStringLiteral("GBP")), QString());
        QCOMPARE(GetCurrencyPrecision(lists, QStringLiteral("jpy")), 0);
        QCOMPARE(GetCurrencyPrecision(lists, QStringLiteral("KWD")), 3);
        QCOMPARE(GetCurrencyPrecision(lists, QStringLiteral("GBP")), 2);
        QVERIFY(IsNationalCurrency(lists, QStringLiteral("byn")));
        QVERIFY(!IsNationalCurrency(lists, QStringLiteral("USD")));
        QVERIFY(!IsNationalCurrency(lists, QStringLiteral("GBP")));
    }

    void lastNationalCurrencyWins()
    {
        // With RUB appended carrying the national flag, BYN loses it: only the last flagged record
        // counts.
        lists.slCurrencies.append({"643", "RUB", "2", "1", "0"});
        QVERIFY(IsNationalCurrency(lists, QStringLiteral("RUB")));
        QVERIFY(!IsNationalCurrency(lists, QStringLiteral("BYN")));
    }

    // Returns a record index, not a field index. An empty list gives 0; USD, flagged in record 1,
    // gives 1; the appended flagged JPY record makes it 3, so the last flagged record wins; a list
    // with no flag gives 0.
    void preferredSessionCurrency()
    {
        RefList &session = lists.slSessionCurrencies;
        QCOMPARE(GetPreferredSessionCurrency(lists), 0);
        fill(session, {"933", "BYN", "2", "1", "0",
                       "840", "USD", "2", "0", "1",
                       "978", "EUR", "2", "0", "0"});
        QCOMPARE(GetPreferredSessionCurrency(lists), 1);
        session.append({"392", "JPY", "0", "0", "1"});
        QCOMPARE(GetPreferredSessionCurrency(lists), 3);
        fill(session, {"933", "BYN", "2", "1", "0"});
        QCOMPARE(GetPreferredSessionCurrency(lists), 0);
    }

    // The display pattern only tells zero decimals from the rest (KWD and XAU still show two
    // places). The float format carries one '0' per decimal in both sections. An unknown currency
    // behaves as two decimals.
    void currencyFormats_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("floatFormat");
        const QString twoPlaces = QStringLiteral("### ### ### ### ### ##0.00");
        QTest::newRow("0") << "JPY" << "### ### ### ### ### ##0" << ",0;(,0)";
        QTest::newRow("1") << "ONE" << twoPlaces << ",0.0;(,0.0)";
        QTest::newRow("2") << "BYN" << twoPlaces << ",0.00;(,0.00)";
        QTest::newRow("3") << "KWD" << twoPlaces << ",0.000;(,0.000)";
        QTest::newRow("4") << "XAU" << twoPlaces << ",0.0000;(,0.0000)";
        QTest::newRow("unknown") << "GBP" << twoPlaces << ",0.00;(,0.00)";
    }
    void currencyFormats()
    {
        QFETCH(QString, currency);
        QFETCH(QString, display);
        QFETCH(QString, floatFormat);
        QCOMPARE(GetCurrencyDisplayFormat(lists, currency), display);
        QCOMPARE(GetCurrencyFloatFormat(lists, currency), floatFormat);
    }

    // Returns the field index of the record's first field: USD to BYN starts at field 0, BYN to
    // USD at field 4. Names are compared with case, so "usd" finds nothing.
    void findCrossCourse()
    {
        QCOMPARE(FindCrossCourse(lists, QStringLiteral("USD"), QStringLiteral("BYN")), 0);
        QCOMPARE(FindCrossCourse(lists, QStringLiteral("BYN"), QStringLiteral("USD")), 4);
        QCOMPARE(FindCrossCourse(lists, QStringLiteral("USD"), QStringLiteral("EUR")), -1);
        QCOMPARE(FindCrossCourse(lists, QStringLiteral("usd"), QStringLiteral("BYN")), -1);
        // Lines 1..4 read as "BYN","1","3.2","BYN" must not match across records.
        QCOMPARE(FindCrossCourse(lists, QStringLiteral("BYN"), QStringLiteral("1")), -1);
        // A trailing record with fewer than four fields is never matched.
        fill(lists.slCrossCourses, {"USD", "BYN", "1"});
        QCOMPARE(FindCrossCourse(lists, QStringLiteral("USD"), QStringLiteral("BYN")), -1);
    }

    // The rows trace value × rate ÷ count, rounded to the target's decimals: 10 USD × 3.2 ÷ 1 =
    // 32.00, and 1234 JPY × 2.2 ÷ 100 = 27.148, shown as 27.15. With no matching pair (which
    // includes names differing only in case), the amount is only rounded to the target. In the EUR
    // record the unreadable count and the empty rate both act as 1, so 5.555 becomes 5.56.
    void convertMoney_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("equal names only round") << "USD" << "USD" << "2.345" << "2.35";
        QTest::newRow("no pair rounds to target") << "EUR" << "JPY" << "10.5" << "11";
        QTest::newRow("pair in first record") << "USD" << "BYN" << "10" << "32.00";
        QTest::newRow("count in above 1") << "BYN" << "USD" << "100" << "31.25";
        QTest::newRow("count in 100") << "JPY" << "BYN" << "1234" << "27.15";
        QTest::newRow("unreadable counts are 1") << "EUR" << "BYN" << "5.555" << "5.56";
        QTest::newRow("names compared exactly") << "usd" << "BYN" << "10" << "10.00";
    }
    void convertMoney()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, value);
        // ConvertMoney returns an optional, which must be present for every row.
        const auto converted = ConvertMoney(lists, from, to, wire::Money::parse(value, 3).value());
        QVERIFY(converted);
        QTEST(converted->toText(), "expected");
    }

    // A line's VAT and cost as the cards show them (market/SortSums), formatted or plain.
    void lineFigures_data()
    {
        // The rows trace cost = value × price rounded to the currency's decimals, VAT = cost ×
        // rate ÷ 100 rounded the same way, and the second figure = cost + VAT. For example, 10 ×
        // 12.345 = 123.45, 20% of that is 24.69, and the sum is 148.14. For JPY, 999.99 becomes
        // 1000, VAT is 100 and the sum 1100. An empty or non-numeric rate gives no VAT (shown as
        // "-") and the cost alone.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("act");
        QTest::addColumn<bool>("formatted");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("actSum");
        QTest::addColumn<QString>("costWithAct");
        QTest::newRow("plain") << "10" << "12.345" << "20" << false << "BYN" << "24.69" << "148.14";
        // value x price is rounded before the percentage: 1.005 -> 1.01, half of it 0.505 -> 0.51.
        QTest::newRow("cost rounded first") << "3" << "0.335" << "50" << false << "BYN" << "0.51" << "1.52";
        QTest::newRow("formatted") << "1000" << "1234.567" << "20" << true << "BYN"
                                   << "246 913.40" << "1 481 480.40";
        QTest::newRow("formatted no decimals") << "3" << "333.33" << "10" << true << "JPY" << "100" << "1 100";
        QTest::newRow("rate not a number") << "1000" << "1234.567" << "abc" << true << "BYN"
                                           << "-" << "1 234 567.00";
        QTest::newRow("empty rate") << "2" << "5" << "" << false << "BYN" << "-" << "10";
        QTest::newRow("fractional rate") << "1" << "100" << "0.5" << false << "BYN" << "0.5" << "100.5";
        QTest::newRow("negative amount") << "-1" << "1234.5" << "10" << true << "BYN"
                                         << "-123.45" << "-1 357.95";
        // 861823.75 × 5897.172 = 5082322887.435 exactly (5082322887.434999 as doubles)
        QTest::newRow("large amount, exact product") << "861823.75" << "5897.172" << "0" << false << "BYN"
                                                     << "0" << "5082322887.44";
        // 70798.65 × 762.371 = 53974837.59915
        QTest::newRow("large amount at 4") << "70798.65" << "762.371" << "0" << false << "XAU"
                                           << "0" << "53974837.5992";
    }
    void lineFigures()
    {
        QFETCH(QString, value);
        QFETCH(QString, price);
        QFETCH(QString, act);
        QFETCH(bool, formatted);
        QFETCH(QString, currency);
        // Price is read at six places, the quantity as a double, and the rate stays text for
        // lineAmount to read.
        const terminal::LineAmount line = terminal::lineAmount(wire::Money::parse(price, 6).value(), value.toDouble(),
                                                               act, CurrencyDecimals(lists, currency));
        // Plain text is the decimal without padding (10, 0.5, 100.5). Formatted text goes through
        // the currency's display pattern.
        const auto text = [&](const wire::Money &m) {
            return formatted ? MoneyDisplayText(lists, currency, m) : m.toDecimal().toText();
        };
        QTEST(line.vat ? text(*line.vat) : QStringLiteral("-"), "actSum");
        QTEST(text(line.cost), "costWithAct");
    }

    // Amounts are formatted from their own digits, never through a double.
    void formatMoney()
    {
        const QString money = QStringLiteral("### ### ### ### ### ##0.00");
        QCOMPARE(FormatMoney(money, wire::Money::parse(QStringLiteral("1234567890123456.78"), 2).value()),
                 QStringLiteral("1 234 567 890 123 456.78"));
        QCOMPARE(FormatMoney(money, wire::Money::parse(QStringLiteral("-0.004"), 3).value()).trimmed(),
                 QStringLiteral("0.00"));
        // The digits -2.675 round away from zero to 2.68, and the negative section then wraps them
        // in brackets.
        QCOMPARE(FormatMoney(QStringLiteral(",0.00;(,0.00)"), wire::Money::parse(QStringLiteral("-2.675"), 3).value()),
                 QStringLiteral("(2.68)"));
    }

    // --- other lists ---

    void listLookups()
    {
        // Market types and units are looked up in both directions. Names match regardless of case,
        // and unknown keys give an empty string. For unit code "113", which is field 1, the
        // following field, "шт", comes back.
        QCOMPARE(GetMarketTypeName(lists, QStringLiteral("2")), QStringLiteral("Внешний"));
        QCOMPARE(GetMarketTypeCode(lists, QStringLiteral("внутренний")), QStringLiteral("1"));
        QCOMPARE(GetMarketTypeName(lists, QStringLiteral("7")), QString());
        QCOMPARE(GetMarketTypeCode(lists, QStringLiteral("Нет такого")), QString());
        QCOMPARE(GetUnitCode(lists, QStringLiteral("М3")), QStringLiteral("113"));
        QCOMPARE(GetUnitCode(lists, QStringLiteral("шт")), QStringLiteral("796"));
        QCOMPARE(GetUnitCode(lists, QStringLiteral("кг")), QString());
        // The default search is not tied to a column: a code finds its own line.
        QCOMPARE(GetUnitCode(lists, QStringLiteral("113")), QStringLiteral("шт"));
    }

    // Returns a field index: period 30 is at field 0, period 180 at field 8 (third record × 4).
    // The long-term flag is read as "1" or "True", and an unknown id is not long term.
    void deliveryPeriods()
    {
        QCOMPARE(FindDeliveryPeriod(lists, QStringLiteral("30")), 0);
        QCOMPARE(FindDeliveryPeriod(lists, QStringLiteral("180")), 8);
        // Only the ID_TERM column is scanned, letter case kept.
        QCOMPARE(FindDeliveryPeriod(lists, QStringLiteral("0")), -1);
        QCOMPARE(FindDeliveryPeriod(lists, QStringLiteral("999")), -1);
        QVERIFY(IsLongTermPeriod(lists, 180));
        QVERIFY(IsLongTermPeriod(lists, 90)); // "True"
        QVERIFY(!IsLongTermPeriod(lists, 30));
        QVERIFY(!IsLongTermPeriod(lists, 999));

        // A list shorter than one record finds nothing, even for an id it holds.
        fill(lists.slDeliveryPeriods, {"30", "30 дней", "1"});
        QCOMPARE(FindDeliveryPeriod(lists, QStringLiteral("30")), -1);
        QVERIFY(!IsLongTermPeriod(lists, 30));
    }

    // Branch records are client, branch id and name. Only the client field is matched and the id
    // comes back as an int, so "51", present only as a branch id, yields nothing.
    void branchesOfClient()
    {
        fill(lists.slBranches, {"5", "51", "Филиал 1",
                                                     "6", "61", "Другой клиент",
                                                     "5", "52", "Филиал 2"});
        const ComboItems items = BranchesOfClient(lists, QStringLiteral("5"));
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0).text, QStringLiteral("Филиал 1"));
        QCOMPARE(items.at(0).id, 51);
        QCOMPARE(items.at(1).id, 52);
        QVERIFY(BranchesOfClient(lists, QStringLiteral("51")).isEmpty());
    }

    // --- delivery terms ---

    void deliveryMethodItems_data()
    {
        // Items traced from the rows: the dated term 32 offers the "-" item with id 99 and the
        // delivery-start item with id 3, whatever the tag. Any other term, including none (-1),
        // offers registration (id 1) and delivery start (id 3), and tag 1 leaves only
        // registration.
        QTest::addColumn<int>("term");
        QTest::addColumn<int>("tag");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("ids");
        const QString reg = QStringLiteral("с даты регистрации договора на Бирже");
        const QString start = QStringLiteral("с даты начала поставки");
        QTest::newRow("dated term") << 32 << 0 << QStringList{"-", start} << QList<int>{99, 3};
        QTest::newRow("dated term, tag 1") << 32 << 1 << QStringList{"-", start} << QList<int>{99, 3};
        QTest::newRow("ordinary term") << 30 << 0 << QStringList{reg, start} << QList<int>{1, 3};
        QTest::newRow("ordinary term, tag 1") << 30 << 1 << QStringList{reg} << QList<int>{1};
        QTest::newRow("no term") << -1 << 0 << QStringList{reg, start} << QList<int>{1, 3};
    }
    void deliveryMethodItems()
    {
        QFETCH(int, term);
        QFETCH(int, tag);
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, ids);
        QStringList gotTexts;
        QList<int> gotIds;
        for (const ComboItem &item : DeliveryMethodItems(term, tag)) {
            gotTexts << item.text;
            gotIds << item.id;
        }
        QCOMPARE(gotTexts, texts);
        QCOMPARE(gotIds, ids);
    }

    // A deal is long term when its period is flagged long term (180). For the dated term 32, it
    // also is when the end date is visible and lies at least 180 days from the start in either
    // direction; 179 days is not enough. Short or unknown periods ignore the dates.
    void isLongTermDeal_data()
    {
        QTest::addColumn<int>("term");
        QTest::addColumn<bool>("dateToVisible");
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("expected");
        QTest::newRow("179 days") << 32 << true << 179 << false;
        QTest::newRow("180 days") << 32 << true << 180 << true;
        QTest::newRow("180 days backwards") << 32 << true << -180 << true;
        QTest::newRow("end date hidden") << 32 << false << 400 << false;
        QTest::newRow("no term") << -1 << true << 400 << false;
        QTest::newRow("long-term period") << 180 << false << 0 << true;
        QTest::newRow("short period ignores dates") << 30 << true << 400 << false;
        QTest::newRow("unknown period") << 999 << true << 400 << false;
    }
    void isLongTermDeal()
    {
        QFETCH(int, term);
        QFETCH(bool, dateToVisible);
        QFETCH(int, days);
        QFETCH(bool, expected);
        const QDate from(2024, 1, 31);
        // The end date is placed days after a fixed start, so a negative count puts it before the
        // start.
        QCOMPARE(IsLongTermDealFor(lists, term, dateToVisible, from, from.addDays(days)), expected);
    }

    // Positions traced from layoutFixture at width 500: the term ends at 110; the start date goes
    // 10 further, to 120, and ends at 210; the method starts 10 after that, at 220, and runs to
    // 480. An invalid start date is replaced by today.
    void arrangeDatedTermWithoutEndDate()
    {
        const QDate today(2024, 3, 1);
        DeliveryControlsState st = layoutFixture();
        st.term = 32;
        st.method = 99;
        const DeliveryControlsState out = ArrangeDeliveryLayout(lists, 500, st, today);
        QCOMPARE(out.dateFrom, today);
        QVERIFY(out.dateFromVisible);
        QVERIFY(!out.dateToVisible);
        QCOMPARE(out.dateTo, QDate()); // untouched while hidden
        QCOMPARE(out.dateFromRect, QRect(120, 5, 90, 20));
        QCOMPARE(out.methodRect, QRect(220, 5, 260, 20)); // ends 20 before the right edge
        QVERIFY(!out.extraVisible);
    }

    // With method 3 on the dated term, the end date is set to today and right-aligned at 390 (480
    // − 90).
    void arrangeDatedTermFromDeliveryStart()
    {
        const QDate today(2024, 3, 1);
        DeliveryControlsState st = layoutFixture();
        st.term = 32;
        st.method = 3;
        st.dateFrom = today.addDays(-200);
        const DeliveryControlsState out = ArrangeDeliveryLayout(lists, 500, st, today);
        QCOMPARE(out.dateFrom, today.addDays(-200)); // a given date stays
        QCOMPARE(out.dateTo, today);
        QVERIFY(out.dateFromVisible);
        QVERIFY(out.dateToVisible);
        QCOMPARE(out.dateToRect, QRect(390, 5, 90, 20));
        QCOMPARE(out.methodRect, QRect(220, 5, 160, 20)); // stops 10 before the end date
        QVERIFY(out.extraVisible);                        // 200 days apart
    }

    // For ordinary terms the start date stays hidden and the method begins at 120, right after the
    // term. Registration runs to 480 (width 360), delivery start stops at 380 before the end date
    // (width 260), and with no method the fixture's width of 150 is kept. Only the long-term
    // period 180 shows the extra control.
    void arrangeOrdinaryTerm_data()
    {
        QTest::addColumn<int>("term");
        QTest::addColumn<int>("method");
        QTest::addColumn<QRect>("methodRect");
        QTest::addColumn<bool>("dateToVisible");
        QTest::addColumn<bool>("extraVisible");
        QTest::newRow("registration") << 30 << 1 << QRect(120, 5, 360, 20) << false << false;
        QTest::newRow("from delivery start") << 30 << 3 << QRect(120, 5, 260, 20) << true << false;
        QTest::newRow("no method keeps width") << 180 << -1 << QRect(120, 5, 150, 20) << false << true;
    }
    void arrangeOrdinaryTerm()
    {
        QFETCH(int, term);
        QFETCH(int, method);
        QFETCH(QRect, methodRect);
        QFETCH(bool, dateToVisible);
        QFETCH(bool, extraVisible);
        DeliveryControlsState st = layoutFixture();
        st.term = term;
        st.method = method;
        st.dateFrom = QDate(2024, 1, 1);
        const DeliveryControlsState out = ArrangeDeliveryLayout(lists, 500, st, QDate(2024, 3, 1));
        QVERIFY(!out.dateFromVisible);
        QCOMPARE(out.dateToVisible, dateToVisible);
        QCOMPARE(out.methodRect, methodRect);
        QCOMPARE(out.extraVisible, extraVisible);
        if (dateToVisible)
            QCOMPARE(out.dateToRect, QRect(390, 5, 90, 20));
    }

    void arrangeSelectsFirstExtraItemWhenTagged()
    {
        DeliveryControlsState st = layoutFixture();
        st.term = 30;
        st.method = 1;
        // An extraTag of 1 selects the first extra item; with 0 the index stays -1.
        st.extraTag = 1;
        DeliveryControlsState out = ArrangeDeliveryLayout(lists, 500, st, QDate(2024, 3, 1));
        QCOMPARE(out.extraIndex, 0);
        QVERIFY(!out.extraVisible); // visibility follows the long-term rule in the end
        st.extraTag = 0;
        out = ArrangeDeliveryLayout(lists, 500, st, QDate(2024, 3, 1));
        QCOMPARE(out.extraIndex, -1);
    }

    // --- request fragments ---

    void deliveryRequest()
    {
        // Every item is followed by the delimiter. The begin date is written only when its
        // visibility flag is true and the end date only when its own flag is, both as dd.MM.yyyy.
        const QDate from(2024, 3, 1);
        const QDate to(2024, 9, 15);
        QCOMPARE(BuildDeliveryRequestFor(32, 3, true, from, true, to),
                 QStringLiteral("STAT_TERM=32") + D + "DELIVERY_METHOD=3" + D
                     + "DELIVERY_DATE_BEGIN=01.03.2024" + D + "DELIVERY_DATE_END=15.09.2024" + D);
        QCOMPARE(BuildDeliveryRequestFor(30, 1, false, from, false, to),
                 QStringLiteral("STAT_TERM=30") + D + "DELIVERY_METHOD=1" + D);
        QCOMPARE(BuildDeliveryRequestFor(30, 3, false, from, true, to),
                 QStringLiteral("STAT_TERM=30") + D + "DELIVERY_METHOD=3" + D + "DELIVERY_DATE_END=15.09.2024" + D);
    }

    // In every row, DELIVERIES_CUR and USL_OPL are written. Prepayment and deferral items appear
    // only when their amounts are set, and each day item only when its days are above zero.
    void payConditionRequest_data()
    {
        QTest::addColumn<PayConditionData>("data");
        QTest::addColumn<QStringList>("items");
        PayConditionData none;
        none.DeliveryValue = 2;
        none.PayCondition = QStringLiteral("100% по факту");
        QTest::newRow("no prepayment, no delay") << none
            << QStringList{"DELIVERIES_CUR=2", "USL_OPL=100% по факту"};

        PayConditionData all;
        all.DeliveryValue = 1;
        all.Prepayment = 30;
        all.PrepaymentPeriod = 4;
        all.PrepaymentMoment = 5;
        all.PrepaymentDays = 10;
        all.Delay = 70;
        all.DelayPeriod = 6;
        all.DelayMoment = 7;
        all.DelayDays = 45;
        all.PayCondition = QStringLiteral("30% предоплата");
        QTest::newRow("everything") << all
            << QStringList{"DELIVERIES_CUR=1", "PREPAYMENT_CUR=30", "PREPAYMENT_TERM_CUR=4",
                           "PREPAYMENT_MOMENT_CUR=5", "PREPAYMENT_DAY_CUR=10", "DEFERRED_1_CUR=70",
                           "DEFERRED_TERM_1_CUR=6", "DEFERRED_MOMENT_CUR=7", "DEFERRED_DAY_CUR=45",
                           "USL_OPL=30% предоплата"};

        PayConditionData noDays = all;
        noDays.PrepaymentDays = 0;
        // Both 0 and -1 days drop the day items.
        noDays.DelayDays = -1;
        QTest::newRow("days not given") << noDays
            << QStringList{"DELIVERIES_CUR=1", "PREPAYMENT_CUR=30", "PREPAYMENT_TERM_CUR=4",
                           "PREPAYMENT_MOMENT_CUR=5", "DEFERRED_1_CUR=70", "DEFERRED_TERM_1_CUR=6",
                           "DEFERRED_MOMENT_CUR=7", "USL_OPL=30% предоплата"};

        PayConditionData onlyDelay = none;
        onlyDelay.Delay = 100;
        onlyDelay.DelayPeriod = 3;
        onlyDelay.DelayMoment = 2;
        // The CRLF inside the wording comes out as a single blank in USL_OPL.
        onlyDelay.PayCondition = QStringLiteral("Отсрочка\r\nна 30 дней");
        QTest::newRow("delay only, wording on two lines") << onlyDelay
            << QStringList{"DELIVERIES_CUR=2", "DEFERRED_1_CUR=100", "DEFERRED_TERM_1_CUR=3",
                           "DEFERRED_MOMENT_CUR=2", "USL_OPL=Отсрочка на 30 дней"};
    }
    void payConditionRequest()
    {
        QFETCH(PayConditionData, data);
        QFETCH(QStringList, items);
        const QString fragment = BuildPayConditionRequest(data);
        QCOMPARE(fragment, items.join(D) + D);
        wire::RequestWriter w;
        w.addFragment(fragment);
        // The fragment must also be accepted by RequestWriter, and its error text is printed if it
        // is not.
        QVERIFY2(w.isValid(), qPrintable(w.error()));
    }

    // --- file version ---

    void fileVersion()
    {
        // The test binary itself must report EXPECTED_VERSION.
        const QString self = QCoreApplication::applicationFilePath();
        QCOMPARE(GetFileVersion(self), QStringLiteral(EXPECTED_VERSION));

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString link = dir.filePath(QStringLiteral("brontal-link"));
        // A symbolic link reports the version of the file it points to.
        QVERIFY(QFile::link(self, link));
        QCOMPARE(GetFileVersion(link), QStringLiteral(EXPECTED_VERSION));

        // A file without version data, a missing path and an empty path all give an empty string.
        const QString plain = dir.filePath(QStringLiteral("plain.dll"));
        QFile f(plain);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("no version here");
        f.close();
        QCOMPARE(GetFileVersion(plain), QString());
        QCOMPARE(GetFileVersion(dir.filePath(QStringLiteral("missing.exe"))), QString());
        QCOMPARE(GetFileVersion(QString()), QString());
    }

    // --- the terminal's clock ---

    // The exchange's time is ours moved by the measured shift, and follows a moved clock;
    // without a time check it is ours. A finished test clock gives the system's back.
    void clock()
    {
        // The start is 30 seconds before midnight, so advancing 45 seconds crosses into the next
        // day.
        const QDateTime start(QDate(2026, 3, 31), QTime(23, 59, 30));
        terminal::SessionContext ctx;
        {
            terminal::ManualClock clock(start);
            QCOMPARE(terminal::Clock::now(), start);
            QCOMPARE(terminal::Clock::exchangeNow(ctx), start);
            ctx.dServerTime = 46000.5;
            // The shift is kept in days, so -90/86400 is 90 seconds. It takes effect here, once
            // dServerTime is set.
            ctx.dServerTimeShift = -90.0 / 86400; // the exchange is 90 s behind
            QCOMPARE(terminal::Clock::exchangeNow(ctx), start.addSecs(-90));
            // advance counts milliseconds: 45000 moves now() by 45 s, and the exchange time
            // follows to start − 45 s (+45 − 90).
            clock.advance(45000);
            QCOMPARE(terminal::Clock::today(), QDate(2026, 4, 1));
            QCOMPARE(terminal::Clock::exchangeNow(ctx), start.addSecs(-45));
            {
                // A nested ManualClock takes over for its scope; when it ends, the outer clock's
                // advanced time is back.
                terminal::ManualClock inner(start.addYears(1));
                QCOMPARE(terminal::Clock::today().year(), 2027);
            }
            QCOMPARE(terminal::Clock::now(), start.addSecs(45));
        }
        // Once the last ManualClock ends, now() is the system time again, checked to within a
        // minute.
        QVERIFY(qAbs(terminal::Clock::now().secsTo(QDateTime::currentDateTime())) < 60);
    }

private:
    // The term sits at x 10 with width 100. The date rects start at x 0, so every date position
    // checked must come from ArrangeDeliveryLayout. The method width of 150 is what remains when
    // no method is chosen.
    static DeliveryControlsState layoutFixture()
    {
        DeliveryControlsState st;
        st.termRect = QRect(10, 5, 100, 20);
        st.methodRect = QRect(300, 5, 150, 20);
        st.dateFromRect = QRect(0, 5, 90, 20);
        st.dateToRect = QRect(0, 5, 90, 20);
        return st;
    }

};


// QTEST_GUILESS_MAIN creates a QCoreApplication; none of these tests opens a window.
QTEST_GUILESS_MAIN(TestMisc)
#include "tst_misc.moc"
