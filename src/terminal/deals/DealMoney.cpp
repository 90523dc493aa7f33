/*
 * Converts a decimal amount text from one currency to another using only integer arithmetic. The
 * amount and the cross course's two figures are parsed into digits and a decimal scale. These are
 * combined into one 128-bit numerator and denominator at the target currency's precision, divided
 * with half-away-from-zero rounding, and printed back as decimal text. A parse failure, a missing
 * course, a zero COUNT_IN or figures too long for 128 bits all give an empty string. The caller
 * then keeps the deal's own currency.
 */
#include "DealMoney.h"

#include "common/Misc.h"
#include "common/ReferenceLists.h"

namespace terminal::dealmoney {

namespace {

using Wide = __int128;

// A decimal text as digits and a scale: "-12.30" gives -1230 and 2. At most 18
// digits in all, so that three such numbers multiply inside 128 bits.
bool readExact(const QString &text, qint64 *digits, int *scale)
{
    // Accepts an optional sign, digits and at most one dot. A second dot, a comma, an exponent or
    // blanks inside fail the whole text. ".5" gives 5 and scale 1, "12." gives 12 and scale 0. The
    // 18-digit limit also keeps `value` inside qint64.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    int i = 0;
    bool negative = false;
    if (t.at(0) == u'-' || t.at(0) == u'+') {
        negative = t.at(0) == u'-';
        i = 1;
    }
    qint64 value = 0;
    int count = 0;
    int decimals = -1;
    for (; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c == u'.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (c < u'0' || c > u'9')
            return false;
        if (++count > 18)
            return false;
        value = value * 10 + (c.unicode() - '0');
        if (decimals >= 0)
            ++decimals;
    }
    if (count == 0)
        return false;
    *digits = negative ? -value : value;
    *scale = qMax(0, decimals);
    return true;
}

// Counts decimal digits regardless of sign; 0 counts as one digit.
int digitCount(qint64 v)
{
    int n = 1;
    while (v >= 10 || v <= -10) {
        v /= 10;
        ++n;
    }
    return n;
}

Wide pow10(int n)
{
    Wide p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

QString text(Wide units, int precision)
{
    const bool negative = units < 0;
    Wide v = negative ? -units : units;
    QString digits;
    do {
        digits.prepend(QChar(u'0' + int(v % 10)));
        v /= 10;
    } while (v > 0);
    // Pads with zeros so that at least one digit stands before the dot. Example: units 5,
    // precision 2 gives "5", then "005", then "0.05".
    while (digits.size() <= precision)
        digits.prepend(u'0');
    if (precision > 0)
        digits.insert(digits.size() - precision, u'.');
    // A zero result never gets a minus sign.
    return negative && units != 0 ? u'-' + digits : digits;
}

// Half away from zero.
Wide divRound(Wide num, Wide den)
{
    if (den < 0) {
        num = -num;
        den = -den;
    }
    const Wide q = num / den;
    const Wide r = num % den;
    // Rounds half away from zero by comparing twice the remainder's size with the divisor.
    // Example: -7/2 gives q -3 and r -1; 2 >= 2, so the result is -4.
    if (2 * (r < 0 ? -r : r) >= den)
        return num < 0 ? q - 1 : q + 1;
    return q;
}

} // namespace

QString convert(const ReferenceLists &lists, const QString &from, const QString &to, const QString &amount)
{
    qint64 a = 0;
    int sa = 0;
    if (!readExact(amount, &a, &sa))
        return {};
    // The target precision is clamped to 0..8 decimals.
    const int precision = qBound(0, GetCurrencyPrecision(lists, to), 8);
    qint64 in = 1;
    qint64 out = 1;
    int si = 0;
    int so = 0;
    if (from != to) {
        const int line = FindCrossCourse(lists, from, to);
        if (line < 0)
            return {};
        const RefList &l = lists.slCrossCourses;
        // The course's line+2 entry is COUNT_IN and line+3 is COUNT_OUT. A zero COUNT_IN is
        // rejected before it can become a divisor.
        if (!readExact(l.value(line + 2), &in, &si) || !readExact(l.value(line + 3), &out, &so) || in == 0)
            return {};
    }
    // amount × out / in at `precision` decimals:
    // (a / 10^sa) × (out / 10^so) / (in / 10^si) × 10^precision.
    const int up = si + precision;
    const int down = sa + so;
    // Each factor's digit count bounds its size, so a total of 37 digits keeps num and den below
    // the 128-bit limit. Example: "12.30" (1230, scale 2) × out 3 / in 2 at precision 2: up = 2
    // and down = 2, so num = 3690 and den = 2, giving 1845 and the text "18.45".
    if (digitCount(a) + digitCount(out) + qMax(0, up - down) > 37 || digitCount(in) + qMax(0, down - up) > 37)
        return {};
    Wide num = Wide(a) * Wide(out) * pow10(qMax(0, up - down));
    Wide den = Wide(in) * pow10(qMax(0, down - up));
    return text(divRound(num, den), precision);
}

} // namespace terminal::dealmoney
