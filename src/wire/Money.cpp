#include "Money.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace wire {

namespace {

using Wide = __int128;

constexpr int kMaxPow = 38; // 10^38 < 2^127

// k must stay within kMaxPow, or the product wraps; callers keep it in range.
Wide pow10(int k)
{
    Wide p = 1;
    for (int i = 0; i < k; ++i)
        p *= 10;
    return p;
}

Wide absWide(Wide v)
{
    return v < 0 ? -v : v;
}

enum class Tie { AwayFromZero, ToEven };

// m / 10^k rounded to an integer (k ≥ 0). Past 10^38 every |m| we hold is below a half.
Wide dropDigits(Wide m, int k, Tie tie)
{
    if (k <= 0)
        return m;
    if (k > kMaxPow)
        return 0;
    const Wide p = pow10(k);
    // C++ division truncates toward zero, so q is moved one step away from zero when rounding up.
    // Example: m = -125, k = 1 gives q -12 and r 5, which is a tie. AwayFromZero gives -13, while
    // ToEven keeps the even -12.
    Wide q = m / p;
    const Wide r = absWide(m % p);
    const Wide rest = p - r; // compare r with p/2 without overflowing 2r
    const bool up = r > rest || (r == rest && (tie == Tie::AwayFromZero || (q % 2) != 0));
    if (up)
        q += m < 0 ? -1 : 1;
    return q;
}

// An exact value m × 10^-scale; scale may be negative (whole numbers with zeros).
struct Exact
{
    Wide m = 0;
    int scale = 0;
};

// The currency rule on an exact value; a value with no more than `decimals` places stays.
Exact applyMoneyRule(Exact v, int decimals)
{
    if (v.scale <= decimals)
        return v;
    // Two steps can carry into a half. Example with 2 decimals: 1.0049995 has scale 7. Ties to
    // even at 6 places make 10049995 into 1005000 (1004999 is odd). Then 100 with a remainder of
    // 5000 is a tie, which goes away from zero to 101, giving 1.01.
    if (v.scale > decimals + 4) {
        v.m = dropDigits(v.m, v.scale - (decimals + 4), Tie::ToEven);
        v.scale = decimals + 4;
    }
    v.m = dropDigits(v.m, v.scale - decimals, Tie::AwayFromZero);
    v.scale = decimals;
    return v;
}

// The shortest decimal of a finite double: at most 17 digits.
Exact exactOf(double value)
{
    char buf[64];
    // Without a precision, to_chars gives the shortest text that reads back to the same double.
    // For example, 1234.5 becomes 1.2345e+03, so m is 12345, digits is 5, and scale is 5 - 1 - 3 =
    // 1.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const char *p = buf;
    const char *end = res.ptr;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    Wide m = 0;
    int digits = 0;
    for (; p < end && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9') {
            m = m * 10 + (*p - '0');
            ++digits;
        }
    }
    int exponent = 0;
    // The plus sign is skipped because from_chars does not accept a leading one.
    if (p < end)
        std::from_chars(*(p + 1) == '+' ? p + 2 : p + 1, end, exponent);
    // d.ddd e X = ddd × 10^(X - digits + 1)
    return {negative ? -m : m, digits - 1 - exponent};
}

QByteArray wideDigits(Wide v)
{
    if (v == 0)
        return QByteArrayLiteral("0");
    QByteArray out;
    const bool negative = v < 0;
    while (v != 0) {
        const int d = int(v % 10);
        // v % 10 is negative for a negative v, so each digit's sign is dropped here and a single
        // minus is added at the end.
        out.prepend(char('0' + (d < 0 ? -d : d)));
        v /= 10;
    }
    if (negative)
        out.prepend('-');
    return out;
}

// The nearest double to m × 10^-scale (correctly rounded by from_chars); NaN on overflow.
// Powers of ten that are exact doubles.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The currency rule on an amount already scaled by 10^(decimals + 4), without the text
// round trip, where binary error cannot change the answer. The scaled double lies within
// a few parts in 10^16 of the exact decimal it stands for (the operands' own error, the
// product, the scaling); when it is further than that from a tie at the first step, its
// nearest whole number is the exact decimal's. nullopt: the exact road decides.
std::optional<double> fastMoneyRule(double scaled, int decimals)
{
    const double magnitude = std::fabs(scaled);
    // Magnitudes of 1e14 or more, and NaN, are left to the exact path.
    if (!(magnitude < 1e14))
        return std::nullopt;
    const double whole = std::floor(scaled);
    const double frac = scaled - whole;
    if (std::fabs(frac - 0.5) <= magnitude * 1e-15 + 1e-12)
        return std::nullopt;
    // n is the amount at decimals + 4 places. The second step then rounds halves away from zero,
    // for either sign. Example with 2 decimals: 2.345 scaled is about 2345000, rest is 5000, and
    // units become 235, giving 2.35.
    const qint64 n = qint64(frac < 0.5 ? whole : whole + 1);
    const qint64 rest = n % 10000;
    const qint64 units = n / 10000 + (rest >= 5000 ? 1 : rest <= -5000 ? -1 : 0);
    return units == 0 ? 0.0 : double(units) / kPow10[decimals];
}

double toDoubleExact(const Exact &v)
{
    if (v.m == 0)
        return 0.0;
    // Both operands exact as doubles: one IEEE division or product rounds correctly, so
    // the common amounts skip the text round trip.
    constexpr Wide kExactInDouble = Wide(1) << 53;
    // Both m and the power of ten are exact doubles here, so one IEEE operation gives the
    // correctly rounded result.
    if (absWide(v.m) <= kExactInDouble && v.scale >= -22 && v.scale <= 22)
        return v.scale >= 0 ? double(v.m) / kPow10[v.scale] : double(v.m) * kPow10[-v.scale];
    const QByteArray text = wideDigits(v.m) + 'e' + QByteArray::number(-v.scale);
    double out = 0;
    const auto res = std::from_chars(text.constData(), text.constData() + text.size(), out);
    // An exponent too small for a double, with positive scale, gives 0.0; one too large gives NaN.
    if (res.ec == std::errc::result_out_of_range && v.scale > 0)
        return 0.0; // below the smallest double
    if (res.ec != std::errc())
        return std::numeric_limits<double>::quiet_NaN();
    return out;
}

int clampDecimals(int decimals)
{
    return qBound(0, decimals, Decimal::kMaxScale);
}

// Fits m × 10^-scale into a Decimal, dropping trailing zeros only where it must.
std::optional<Decimal> fit(Wide m, int scale)
{
    // A negative scale is turned into trailing zeros. Example: m = 5, scale = -2 becomes 500 at
    // scale 0. A value that grows past kMaxUnits stops the loop and is refused below.
    while (scale < 0 && absWide(m) <= Decimal::kMaxUnits) {
        m *= 10;
        ++scale;
    }
    // Only zero digits are dropped, so the value never changes; a value that still does not fit is
    // refused.
    while (scale > 0 && (scale > Decimal::kMaxScale || absWide(m) > Decimal::kMaxUnits) && m % 10 == 0) {
        m /= 10;
        --scale;
    }
    if (scale < 0 || scale > Decimal::kMaxScale || absWide(m) > Decimal::kMaxUnits)
        return std::nullopt;
    return Decimal::fromUnits(qint64(m), scale);
}

bool pow10Checked(int k, Wide *out)
{
    if (k < 0 || k > kMaxPow)
        return false;
    *out = pow10(k);
    return true;
}

// The currency rule on n × 10^-scale / d at `decimals` (0..18), as whole units: the
// quotient to decimals + 4 places with ties to even, then halves away from zero.
// Exact for any operands; nullopt for d = 0 or units beyond kMaxUnits.
std::optional<qint64> ruleUnits(Wide n, int scale, Wide d, int decimals)
{
    if (d == 0)
        return std::nullopt;
    // The sign is taken off both operands, so rounding works on magnitudes and halves go away from
    // zero for negatives too.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    const bool negative = n < 0;
    n = absWide(n);
    // Brings the quotient to decimals + 4 places. Example: 12.34567 (n 1234567, scale 5) at 2
    // decimals gives shift 1 and fine 12345670. Units are then 1234 + 1, because 5670 ≥ 5000,
    // giving 12.35.
    const int shift = decimals + 4 - scale;
    Wide p = 0;
    if (shift >= 0) {
        if (!pow10Checked(shift, &p) || __builtin_mul_overflow(n, p, &n))
            return std::nullopt;
    } else if (!pow10Checked(-shift, &p) || __builtin_mul_overflow(d, p, &d)) {
        return qint64(0); // the divisor passed 10^38 while n stays below it: under a unit
    }
    Wide fine = n / d;
    const Wide r = n % d;
    // Compares r with d − r rather than 2r with d, so nothing overflows; an exact half goes to the
    // even neighbour.
    if (r > d - r || (r == d - r && fine % 2 != 0))
        ++fine;
    Wide units = fine / 10000 + (fine % 10000 >= 5000 ? 1 : 0);
    if (units > Decimal::kMaxUnits)
        return std::nullopt;
    return qint64(negative ? -units : units);
}

} // namespace

std::optional<Decimal> Decimal::fromUnits(qint64 units, int scale)
{
    if (scale < 0 || scale > kMaxScale || units > kMaxUnits || units < -kMaxUnits)
        return std::nullopt;
    return Decimal(units, scale);
}

// Accepts an optional sign, digits, and at most one point written as '.' or ','; only the ends are
// trimmed. A lone sign is refused. ".5" reads as 0.5, and "1.2300" gives units 123 at scale 2.
std::optional<Decimal> Decimal::parse(const QString &text)
{
    QStringView t = QStringView(text).trimmed();
    bool negative = false;
    if (!t.isEmpty() && (t.front() == u'-' || t.front() == u'+')) {
        negative = t.front() == u'-';
        t = t.mid(1);
    }
    int point = -1;
    for (int i = 0; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if ((c == u'.' || c == u',') && point < 0)
            point = i;
        else if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    QStringView whole = point < 0 ? t : t.left(point);
    QStringView fraction = point < 0 ? QStringView() : t.mid(point + 1);
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    while (!whole.isEmpty() && whole.front() == u'0')
        whole = whole.mid(1);
    while (!fraction.isEmpty() && fraction.back() == u'0')
        fraction.chop(1);
    // Counted after trailing zeros are removed, so "1.5000…" with many zeros still fits.
    if (fraction.size() > kMaxScale)
        return std::nullopt;
    qint64 units = 0;
    int digits = 0; // counted from the first non-zero one
    for (QStringView part : {whole, fraction}) {
        for (const QChar c : part) {
            // Leading zeros, including those of the fraction, are skipped, so only significant
            // digits count. For example, "0.05" gives units 5 at scale 2. The 18-digit limit keeps
            // units inside qint64.
            if (units == 0 && c == u'0')
                continue;
            if (++digits > 18)
                return std::nullopt;
            units = units * 10 + (c.unicode() - u'0');
        }
    }
    return Decimal(negative ? -units : units, int(fraction.size()));
}

std::optional<Decimal> Decimal::fromDouble(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const Exact e = exactOf(value);
    // For example, 0.1 becomes units 1 at scale 1 and not its binary expansion.
    return fit(e.m, e.scale);
}

Decimal Decimal::normalized() const
{
    Decimal d = *this;
    // Zero normalizes to scale 0.
    while (d.m_scale > 0 && d.m_units % 10 == 0) {
        d.m_units /= 10;
        --d.m_scale;
    }
    return d;
}

Decimal Decimal::round(int decimals) const
{
    decimals = clampDecimals(decimals);
    if (m_scale <= decimals)
        return *this;
    // One rounding with halves away from zero, unlike roundMoney's two steps.
    return Decimal(qint64(dropDigits(m_units, m_scale - decimals, Tie::AwayFromZero)), decimals);
}

Decimal Decimal::roundMoney(int decimals) const
{
    const Exact e = applyMoneyRule({m_units, m_scale}, clampDecimals(decimals));
    return Decimal(qint64(e.m), e.scale); // never more digits than before
}

std::optional<Decimal> Decimal::add(const Decimal &other) const
{
    const int scale = qMax(m_scale, other.m_scale);
    // Both operands are aligned to the larger scale in 128 bits, so the sum cannot wrap before fit
    // checks it.
    return fit(Wide(m_units) * pow10(scale - m_scale) + Wide(other.m_units) * pow10(scale - other.m_scale), scale);
}

std::optional<Decimal> Decimal::subtract(const Decimal &other) const
{
    return add(Decimal(-other.m_units, other.m_scale));
}

std::optional<Decimal> Decimal::multiply(const Decimal &other) const
{
    // Scales add up; fit drops trailing zeros when the sum of scales is too large.
    return fit(Wide(m_units) * Wide(other.m_units), m_scale + other.m_scale);
}

std::optional<Decimal> Decimal::multiplyMoney(const Decimal &other, int decimals) const
{
    const Exact e =
        applyMoneyRule({Wide(m_units) * Wide(other.m_units), m_scale + other.m_scale}, clampDecimals(decimals));
    return fit(e.m, e.scale);
}

bool Decimal::toUnits(int decimals, qint64 *out) const
{
    // Fails rather than round when places would be lost. For example, 1.25 at 1 decimal leaves 125
    // % 10 ≠ 0 and returns false.
    if (decimals < 0 || decimals > kMaxScale)
        return false;
    Wide m = m_units;
    if (m_scale > decimals) {
        const Wide p = pow10(m_scale - decimals);
        if (m % p != 0)
            return false;
        m /= p;
    } else {
        m *= pow10(decimals - m_scale);
    }
    if (absWide(m) > kMaxUnits)
        return false;
    if (out)
        *out = qint64(m);
    return true;
}

double Decimal::toDouble() const
{
    return toDoubleExact({m_units, m_scale});
}

QString Decimal::toText(int decimals) const
{
    decimals = clampDecimals(decimals);
    const Decimal r = round(decimals);
    const qint64 u = r.m_units;
    // Pads to exactly `decimals` places. 5 at scale 0 with 2 decimals gives "500", which becomes
    // "5.00". 0.05 gives "5", padded to "005", which becomes "0.05".
    QString digits = QString::number(u < 0 ? -u : u) + QString(decimals - r.m_scale, u'0');
    if (digits.size() <= decimals)
        digits.prepend(QString(decimals + 1 - digits.size(), u'0'));
    if (decimals > 0)
        digits.insert(digits.size() - decimals, u'.');
    // The sign comes from the rounded units, so a value that rounds to zero prints with no minus.
    return u < 0 ? u'-' + digits : digits;
}

QString Decimal::toText() const
{
    const Decimal n = normalized();
    // Uses only the places the value needs, so 1.50 prints as "1.5".
    return n.toText(n.m_scale);
}

int Decimal::compare(const Decimal &other) const
{
    const int scale = qMax(m_scale, other.m_scale);
    const Wide a = Wide(m_units) * pow10(scale - m_scale);
    const Wide b = Wide(other.m_units) * pow10(scale - other.m_scale);
    // Compares aligned values, so 1.5 and 1.50 are equal.
    return a < b ? -1 : (a > b ? 1 : 0);
}

double roundMoney(double value, int decimals)
{
    if (!std::isfinite(value))
        return std::numeric_limits<double>::quiet_NaN();
    const int p = clampDecimals(decimals);
    // The fast path is tried only while 10^(p+4) is an exact double in kPow10.
    if (p + 4 <= 22)
        if (const auto fast = fastMoneyRule(value * kPow10[p + 4], p))
            return *fast;
    const Exact e = exactOf(value);
    if (e.scale <= p)
        return value == 0 ? 0.0 : value; // already exact at this precision
    return toDoubleExact(applyMoneyRule(e, p));
}

double roundProduct(double a, double b, int decimals)
{
    if (!std::isfinite(a) || !std::isfinite(b))
        return std::numeric_limits<double>::quiet_NaN();
    const int p = clampDecimals(decimals);
    if (p + 4 <= 22)
        if (const auto fast = fastMoneyRule(a * b * kPow10[p + 4], p))
            return *fast;
    const Exact x = exactOf(a);
    const Exact y = exactOf(b);
    // Two mantissas of at most 17 digits: the product stays below 10^34.
    return toDoubleExact(applyMoneyRule({x.m * y.m, x.scale + y.scale}, clampDecimals(decimals)));
}

bool toMoneyUnits(double value, int decimals, qint64 *units)
{
    if (!std::isfinite(value) || decimals < 0 || decimals > Decimal::kMaxScale)
        return false;
    // Example: 12.345 at 2 decimals has exact value 12345 at scale 3. It is rounded to 1235 at
    // scale 2, so widen is 0.
    Exact e = applyMoneyRule(exactOf(value), decimals);
    // Now e.scale ≤ decimals: widen to exactly `decimals` places, refusing what cannot fit.
    const int widen = decimals - e.scale;
    if (e.m == 0) {
        if (units)
            *units = 0;
        return true;
    }
    // A large whole number has a negative scale; for example, 1e20 has scale -20 and cannot fit.
    if (widen > 18)
        return false;
    const Wide m = e.m * pow10(widen);
    if (absWide(m) > Decimal::kMaxUnits)
        return false;
    if (units)
        *units = qint64(m);
    return true;
}

std::optional<Money> Money::fromUnits(qint64 units, int decimals)
{
    if (decimals < 0 || decimals > Decimal::kMaxScale || units > Decimal::kMaxUnits || units < -Decimal::kMaxUnits)
        return std::nullopt;
    return Money(units, decimals);
}

Money Money::zero(int decimals)
{
    // Out-of-range decimals are clamped instead of refused.
    return Money(0, clampDecimals(decimals));
}

std::optional<Money> Money::exact(const Decimal &amount, int decimals)
{
    qint64 units = 0;
    // Fails when the amount has more places than `decimals`; for example, 1.005 at 2 is refused.
    if (!amount.toUnits(decimals, &units))
        return std::nullopt;
    return Money(units, decimals);
}

std::optional<Money> Money::rounded(const Decimal &amount, int decimals)
{
    if (decimals < 0 || decimals > Decimal::kMaxScale)
        return std::nullopt;
    const auto units = ruleUnits(amount.units(), amount.scale(), 1, decimals);
    return units ? std::optional<Money>(Money(*units, decimals)) : std::nullopt;
}

std::optional<Money> Money::rounded(double amount, int decimals)
{
    if (!std::isfinite(amount) || decimals < 0 || decimals > Decimal::kMaxScale)
        return std::nullopt;
    const Exact e = exactOf(amount);
    Wide n = e.m;
    int scale = e.scale;
    if (scale < 0) { // a whole number with zeros: bring them into n
        Wide p = 0;
        if (!pow10Checked(-scale, &p) || __builtin_mul_overflow(n, p, &n))
            return std::nullopt;
        scale = 0;
    }
    const auto units = ruleUnits(n, scale, 1, decimals);
    return units ? std::optional<Money>(Money(*units, decimals)) : std::nullopt;
}

std::optional<Money> Money::parse(const QString &text, int decimals)
{
    const auto d = Decimal::parse(text);
    // No rounding happens: "1.005" at 2 decimals gives nullopt.
    return d ? exact(*d, decimals) : std::nullopt;
}

Decimal Money::toDecimal() const
{
    // Relies on units and decimals staying inside Decimal's limits, which the Money factories in
    // this file check.
    return *Decimal::fromUnits(m_units, m_decimals);
}

double Money::toDouble() const
{
    return toDoubleExact({m_units, m_decimals});
}

QString Money::toText() const
{
    return toDecimal().toText(m_decimals);
}

QString Money::toText(int decimals) const
{
    // For example, 1.005 at 2 decimals prints "1.01".
    return toDecimal().roundMoney(decimals).toText(decimals);
}

std::optional<Money> Money::at(int decimals) const
{
    // Widening is exact; narrowing applies the currency rule.
    if (decimals >= m_decimals)
        return exact(toDecimal(), decimals);
    return rounded(toDecimal(), decimals);
}

std::optional<Money> Money::plus(const Money &other) const
{
    const int decimals = qMax(m_decimals, other.m_decimals);
    // The result carries the larger number of decimals.
    const Wide sum = Wide(m_units) * pow10(decimals - m_decimals) + Wide(other.m_units) * pow10(decimals - other.m_decimals);
    if (absWide(sum) > Decimal::kMaxUnits)
        return std::nullopt;
    return Money(qint64(sum), decimals);
}

std::optional<Money> Money::minus(const Money &other) const
{
    return plus(Money(-other.m_units, other.m_decimals));
}

std::optional<Money> Money::times(const Decimal &factor) const
{
    // Rounded back to this amount's decimals. For example, 10.00 (1000, 2) × 0.175 (175, 3) gives
    // n 175000 at scale 5. That becomes fine 1750000 and 175 units, which is 1.75.
    const auto units = ruleUnits(Wide(m_units) * factor.units(), m_decimals + factor.scale(), 1, m_decimals);
    return units ? std::optional<Money>(Money(*units, m_decimals)) : std::nullopt;
}

std::optional<Money> Money::times(double factor) const
{
    const auto f = Decimal::fromDouble(factor);
    return f ? times(*f) : std::nullopt;
}

std::optional<Money> Money::percent(double percent) const
{
    const auto p = Decimal::fromDouble(percent);
    if (!p)
        return std::nullopt;
    // The extra 2 in the scale divides by 100.
    const auto units = ruleUnits(Wide(m_units) * p->units(), m_decimals + p->scale() + 2, 1, m_decimals);
    return units ? std::optional<Money>(Money(*units, m_decimals)) : std::nullopt;
}

QString Money::toGroupedText() const
{
    QString t = toText();
    const int sign = t.startsWith(u'-') ? 1 : 0;
    const int point = t.indexOf(u'.');
    // Spaces go every three digits left of the point but never right after the sign. For example,
    // "-1234567.89" gets spaces at index 5 and then 2, giving "-1 234 567.89".
    for (int i = (point < 0 ? t.size() : point) - 3; i > sign; i -= 3)
        t.insert(i, u' ');
    return t;
}

int Money::compare(const Money &other) const
{
    return toDecimal().compare(other.toDecimal());
}

namespace {

// m × 10^-scale × f × 10^-fScale × countOut / countIn at `toDecimals`.
std::optional<Money> throughCourse(Wide m, int scale, Wide f, int fScale, const Decimal &countIn,
                                   const Decimal &countOut, int toDecimals)
{
    if (toDecimals < 0 || toDecimals > Decimal::kMaxScale)
        return std::nullopt;
    Wide n = 0;
    // Computes m × f × countOut, with countIn left as the divisor for ruleUnits. Subtracting
    // countIn's scale undoes that divisor's decimal places.
    if (__builtin_mul_overflow(m, f, &n) || __builtin_mul_overflow(n, Wide(countOut.units()), &n))
        return std::nullopt;
    scale += fScale + countOut.scale() - countIn.scale();
    if (scale < 0) {
        Wide p = 0;
        if (!pow10Checked(-scale, &p) || __builtin_mul_overflow(n, p, &n))
            return std::nullopt;
        scale = 0;
    }
    const auto units = ruleUnits(n, scale, countIn.units(), toDecimals);
    // ruleUnits already checks magnitude; fromUnits repeats the range check. A countIn of zero
    // makes ruleUnits return nullopt.
    return units ? Money::fromUnits(*units, toDecimals) : std::nullopt;
}

} // namespace

std::optional<Money> convertMoney(const Money &amount, const Decimal &countIn, const Decimal &countOut, int toDecimals)
{
    // A factor of 1 at scale 0 converts without taking a share.
    return throughCourse(amount.units(), amount.decimals(), 1, 0, countIn, countOut, toDecimals);
}

double convertAmount(double value, double countIn, double countOut, int toDecimals)
{
    const auto in = Decimal::fromDouble(countIn);
    const auto out = Decimal::fromDouble(countOut);
    if (!std::isfinite(value) || !in || !out)
        return std::numeric_limits<double>::quiet_NaN();
    // The amount's shortest decimal as it stands: the conversion rounds only once.
    const Exact v = exactOf(value);
    const auto converted = throughCourse(v.m, v.scale, 1, 0, *in, *out, toDecimals);
    return converted ? converted->toDouble() : std::numeric_limits<double>::quiet_NaN();
}

std::optional<Money> shareOf(const Money &amount, double sharePct, double countIn, double countOut, int toDecimals)
{
    const auto pct = Decimal::fromDouble(sharePct);
    const auto in = Decimal::fromDouble(countIn);
    const auto out = Decimal::fromDouble(countOut);
    // Negative shares and counts that are not positive are refused.
    if (!pct || !in || !out || pct->isNegative() || in->units() <= 0 || out->units() <= 0)
        return std::nullopt;
    return throughCourse(amount.units(), amount.decimals(), pct->units(), pct->scale() + 2, *in, *out, toDecimals);
}

std::optional<Money> vatOf(const Money &amount, const QString &rate)
{
    const auto r = Decimal::parse(rate);
    if (!r)
        return std::nullopt;
    // Reads the rate as a percent: "20" becomes 0.20 and "7.5" becomes 0.075.
    const auto factor = Decimal::fromUnits(r->units(), r->scale() + 2);
    return factor ? amount.times(*factor) : std::nullopt;
}

std::optional<Money> withVat(const Money &amount, const QString &rate)
{
    const auto r = Decimal::parse(rate);
    // An unreadable or zero rate returns the amount unchanged. Example: "20" gives 120, used as
    // 1.20.
    if (!r || r->isZero())
        return amount;
    // 1 + rate / 100 as one decimal, so the sum is rounded once and only once.
    const auto hundredPlus = Decimal::fromUnits(100, 0)->add(*r);
    const auto factor = hundredPlus ? Decimal::fromUnits(hundredPlus->units(), hundredPlus->scale() + 2)
                                    : std::nullopt;
    return factor ? amount.times(*factor) : std::nullopt;
}

std::optional<Decimal> parseTypedNumber(const QString &typed)
{
    QString t;
    t.reserve(typed.size());
    // All whitespace is removed, including inside the number, so "1 234,50" parses as 1234.50.
    for (const QChar c : typed)
        if (!c.isSpace())
            t += c;
    return Decimal::parse(t);
}

} // namespace wire
