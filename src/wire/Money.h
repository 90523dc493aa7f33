#pragma once
// Exact money for both programs: a decimal held as integer units and a scale, an
// amount of a currency, and the one currency rounding rule the terminal and the
// exchange apply to doubles.
//
// The currency rule: the amount is first rounded to decimals + 4 places, ties to
// even (this drops the noise of a binary value: 2.3449999999 counts as 2.345), then
// halves go away from zero at the currency's decimals.

#include <QString>
#include <QtGlobal>

#include <optional>

namespace wire {

// value = units × 10^-scale, with |units| ≤ kMaxUnits (18 digits) and 0 ≤ scale ≤ 18.
// Every operation either gives the exact answer or refuses (empty optional / false).
class Decimal
{
public:
    static constexpr int kMaxScale = 18;
    static constexpr qint64 kMaxUnits = 999999999999999999LL;

    constexpr Decimal() = default;

    // Refuses |units| > kMaxUnits or a scale outside 0..18.
    static std::optional<Decimal> fromUnits(qint64 units, int scale);
    // "70798.65", "-0,005", "+12", ".5": optional sign, digits, '.' or ',' as the
    // decimal separator, blanks around. Refused: exponents, thousands separators,
    // empty or garbage text, inf/nan, more than 18 digits or decimals once leading
    // zeros and trailing fractional zeros are dropped.
    static std::optional<Decimal> parse(const QString &text);
    // The shortest decimal that reads back as the same double (2.675 is 2.675).
    // Refused: non-finite values and values that need more than 18 digits or decimals.
    static std::optional<Decimal> fromDouble(double value);

    qint64 units() const { return m_units; }
    int scale() const { return m_scale; }
    bool isZero() const { return m_units == 0; }
    bool isNegative() const { return m_units < 0; }

    // Trailing fractional zeros dropped (1.50 → 1.5).
    Decimal normalized() const;
    // At most `decimals` (clamped to 0..18) places, halves away from zero. Never fails:
    // a value with fewer decimals comes back as it is.
    Decimal round(int decimals) const;
    // The currency rule above at `decimals` (clamped to 0..18).
    Decimal roundMoney(int decimals) const;

    std::optional<Decimal> add(const Decimal &other) const;
    std::optional<Decimal> subtract(const Decimal &other) const;
    // Exact product (refused when it needs more than 18 digits or decimals).
    std::optional<Decimal> multiply(const Decimal &other) const;
    // The exact product rounded once by the currency rule; refused only when the
    // rounded amount does not fit.
    std::optional<Decimal> multiplyMoney(const Decimal &other, int decimals) const;

    // As an integer count of 10^-decimals (decimals 0..18): 185.4 at 2 → 18540.
    // False when the value has non-zero digits beyond `decimals` or the count is
    // above kMaxUnits; round first to store a computed amount.
    bool toUnits(int decimals, qint64 *out) const;
    // The nearest double.
    double toDouble() const;
    // Exactly `decimals` places (clamped to 0..18), '.' separator, rounded half away
    // from zero when it has more: "185.40". No "-0.00".
    QString toText(int decimals) const;
    // Shortest text: trailing zeros and a bare point dropped ("185.4", "-3", "0").
    QString toText() const;

    int compare(const Decimal &other) const; // -1, 0, 1
    bool operator==(const Decimal &o) const { return compare(o) == 0; }
    bool operator!=(const Decimal &o) const { return compare(o) != 0; }
    bool operator<(const Decimal &o) const { return compare(o) < 0; }
    bool operator>(const Decimal &o) const { return compare(o) > 0; }

private:
    constexpr Decimal(qint64 units, int scale) : m_units(units), m_scale(scale) {}
    qint64 m_units = 0;
    int m_scale = 0;
};

// An amount of one currency: whole smallest units and the currency's decimals
// (185.40 BYN is 18540 at 2). Sums and comparisons are exact; a product with a
// quantity, percentage or course is rounded once by the currency rule. Anything that
// would leave kMaxUnits is refused (empty optional), never wrapped.
class Money
{
public:
    constexpr Money() = default;

    // Refuses |units| > Decimal::kMaxUnits or decimals outside 0..18.
    static std::optional<Money> fromUnits(qint64 units, int decimals);
    static Money zero(int decimals);
    // The amount exactly: refused when it has finer digits than the currency or does
    // not fit.
    static std::optional<Money> exact(const Decimal &amount, int decimals);
    // The amount by the currency rule.
    static std::optional<Money> rounded(const Decimal &amount, int decimals);
    // A double's shortest decimal by the currency rule (what wire::roundMoney gives).
    static std::optional<Money> rounded(double amount, int decimals);
    // Wire text ("185.4", "185,40", "-3"): refused when it is no number, has finer
    // digits than the currency or does not fit.
    static std::optional<Money> parse(const QString &text, int decimals);

    qint64 units() const { return m_units; }
    int decimals() const { return m_decimals; }
    bool isZero() const { return m_units == 0; }
    bool isNegative() const { return m_units < 0; }
    bool isPositive() const { return m_units > 0; }

    Decimal toDecimal() const;
    double toDouble() const;
    // Exactly the currency's decimals: "185.40"; no "-0.00".
    QString toText() const;
    // Exactly `decimals` places (0..18), by the currency rule when it is fewer.
    QString toText(int decimals) const;
    // toText() with the whole part grouped by three with blanks, as amounts are shown to
    // people ("13 427.18", "-1 000 000.00").
    QString toGroupedText() const;

    // At other decimals: exact when more, by the currency rule when fewer.
    std::optional<Money> at(int decimals) const;
    // Exact, at the finer decimals of the two.
    std::optional<Money> plus(const Money &other) const;
    std::optional<Money> minus(const Money &other) const;
    // × factor (a quantity, or a double's shortest decimal), rounded once at the
    // amount's decimals.
    std::optional<Money> times(const Decimal &factor) const;
    std::optional<Money> times(double factor) const;
    // × percent / 100, rounded once.
    std::optional<Money> percent(double percent) const;

    int compare(const Money &other) const; // -1, 0, 1, exact across decimals
    bool operator==(const Money &o) const { return compare(o) == 0; }
    bool operator!=(const Money &o) const { return compare(o) != 0; }
    bool operator<(const Money &o) const { return compare(o) < 0; }
    bool operator<=(const Money &o) const { return compare(o) <= 0; }
    bool operator>(const Money &o) const { return compare(o) > 0; }
    bool operator>=(const Money &o) const { return compare(o) >= 0; }

private:
    constexpr Money(qint64 units, int decimals) : m_units(units), m_decimals(decimals) {}
    qint64 m_units = 0;
    int m_decimals = 0;
};

// Conversion by a cross course, written once for both programs: amount × countOut /
// countIn taken exactly and rounded once by the currency rule at `toDecimals`. Refused
// for a zero course or an amount that does not fit.
std::optional<Money> convertMoney(const Money &amount, const Decimal &countIn, const Decimal &countOut,
                                  int toDecimals);
// The same for a double amount and courses (each as its shortest decimal), as the
// terminal holds them; NaN when an input is not finite or the result does not fit.
double convertAmount(double value, double countIn, double countOut, int toDecimals);
// share % of an amount through a course, rounded once at `toDecimals`: the deposit a
// bid's cost needs. Refused for a negative share, a course that is not positive or a
// result that does not fit.
std::optional<Money> shareOf(const Money &amount, double sharePct, double countIn, double countOut, int toDecimals);

// The VAT of a line amount at a rate given as text ("20", "10.5"): rounded once at
// the amount's decimals. Empty for a rate that is no number ("без НДС", "-") or a
// result that does not fit; callers decide whether that reads as no VAT.
std::optional<Money> vatOf(const Money &amount, const QString &rate);
// amount × (1 + rate / 100) rounded once; a rate that is no number counts as 0.
// Refused only when the result does not fit.
std::optional<Money> withVat(const Money &amount, const QString &rate);

// A number as traders type it: blanks anywhere (thousands separators, no-break
// spaces) dropped, ',' or '.' as the decimal point; no exponents. Empty for anything
// Decimal::parse refuses.
std::optional<Decimal> parseTypedNumber(const QString &typed);

// The currency rule for doubles, shared by the terminal and the exchange: the value's
// shortest decimal, rounded exactly, back to the nearest double. `decimals` is clamped
// to 0..18. Exact for every finite value (a value too large to have decimals at that
// precision comes back as it is); NaN for NaN or an infinity. Zero is never -0.
double roundMoney(double value, int decimals);
// a × b (each as its shortest decimal) multiplied exactly and rounded once by the
// currency rule: 70798.65 × 762.371 at 4 is 53974837.5992. NaN when an operand is not
// finite or the product overflows a double.
double roundProduct(double a, double b, int decimals);
// roundMoney(value, decimals) as an integer count of 10^-decimals; false for
// non-finite values and counts above Decimal::kMaxUnits.
bool toMoneyUnits(double value, int decimals, qint64 *units);

} // namespace wire
