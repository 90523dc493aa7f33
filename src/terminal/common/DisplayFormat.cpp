/*
 * Turns doubles and exact amounts into plain decimal text, rounds such text digit by digit, and
 * lays it out by a display pattern. formatPlain picks a pattern section by sign and zero,
 * scanSection reads it into tokens and place counts, roundedParts rounds to the section's
 * decimals, and applySection writes digits, separators, point and literals. All rounding works on
 * digit strings, so no binary error enters after the first conversion.
 */
#include "DisplayFormat.h"

#include "Money.h"

#include <QStringList>
#include <QVector>

#include <cmath>

namespace {

bool isAllZeros(const QString &digits)
{
    for (const QChar c : digits) {
        if (c != u'0')
            return false;
    }
    return true;
}

// Adds one unit in the last place of a digit string; may grow it by one digit.
QString incrementDigits(QString digits)
{
    // Carries from the right: "199" gives "200", and "99" runs out of digits and becomes "100".
    int i = digits.size() - 1;
    while (i >= 0) {
        if (digits.at(i) == u'9') {
            digits[i] = u'0';
            --i;
        } else {
            digits[i] = QChar(digits.at(i).unicode() + 1);
            return digits;
        }
    }
    return u'1' + digits;
}

struct Token
{
    enum Kind { IntDigit, Point, FracDigit, Literal } kind;
    bool required = false; // '0' rather than '#'
    QString text;          // Literal only
};

struct Section
{
    QVector<Token> tokens;
    bool thousands = false;
    int intPlaces = 0;
    int minIntDigits = 0;  // places from the leftmost '0' to the point
    int decimals = 0;
    int minDecimals = 0;   // up to the last '0' after the point
};

QStringList splitSections(const QString &pattern)
{
    QStringList sections;
    QString current;
    QChar quote;
    // Quoted text is copied whole, so a ';' inside quotes does not split; the quote marks stay in
    // the section for scanSection to read.
    for (const QChar c : pattern) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            sections << current;
            current.clear();
            continue;
        }
        current += c;
    }
    sections << current;
    return sections;
}

Section scanSection(const QString &text)
{
    Section s;
    bool afterPoint = false;
    int firstRequiredInt = -1;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'"' || c == u'\'') {
            const int end = text.indexOf(c, i + 1);
            const int stop = end < 0 ? text.size() : end;
            s.tokens.append({Token::Literal, false, text.mid(i + 1, stop - i - 1)});
            i = stop;
        } else if (c == u'#' || c == u'0') {
            const bool required = c == u'0';
            if (afterPoint) {
                s.tokens.append({Token::FracDigit, required, {}});
                ++s.decimals;
                if (required)
                    s.minDecimals = s.decimals;
            } else {
                s.tokens.append({Token::IntDigit, required, {}});
                if (required && firstRequiredInt < 0)
                    firstRequiredInt = s.intPlaces;
                ++s.intPlaces;
            }
        } else if (c == u'.' && !afterPoint) {
            s.tokens.append({Token::Point, false, {}});
            afterPoint = true;
        } else if (c == u',') {
            // The comma is not written; it only switches grouping on for the whole section.
            s.thousands = true;
        } else {
            s.tokens.append({Token::Literal, false, QString(c)});
        }
    }
    // Counted from the leftmost '0' to the point: "#0.##" has two places and its '0' at index 1,
    // so one digit is always written.
    if (firstRequiredInt >= 0)
        s.minIntDigits = s.intPlaces - firstRequiredInt;
    return s;
}

// Splits the rounded absolute value into significant integer digits and decimals.
void roundedParts(const QString &absText, int decimals, QString *intDigits, QString *fracDigits)
{
    const QString t = RoundDecimalText(absText, decimals, DecimalRounding::HalfAwayFromZero);
    const int point = t.indexOf(u'.');
    QString whole = point < 0 ? t : t.left(point);
    int lead = 0;
    // Leading zeros are dropped, so "0.25" with one decimal gives no integer digits and the
    // decimal "3".
    while (lead < whole.size() && whole.at(lead) == u'0')
        ++lead;
    *intDigits = whole.mid(lead);
    *fracDigits = point < 0 ? QString() : t.mid(point + 1);
}

QString applySection(const Section &s, const QString &intDigitsIn, const QString &fracDigitsIn, bool sign)
{
    QString intDigits = intDigitsIn;
    // Pads to the section's required integer places, so a value below one still writes "0" under a
    // '0' place.
    if (intDigits.size() < s.minIntDigits)
        intDigits = QString(s.minIntDigits - intDigits.size(), u'0') + intDigits;
    QString frac = fracDigitsIn;
    // Trailing zeros go only as far as '#' places allow: "2.50" under "#0.##" becomes "2.5", under
    // "0.00" it stays.
    while (frac.size() > s.minDecimals && frac.endsWith(u'0'))
        frac.chop(1);

    QString out;
    // The sign is written just before the first digit or point, so literals ahead of it, such as
    // leading blanks, stay left of it.
    bool signPending = sign;
    const auto putSign = [&] {
        if (signPending) {
            out += u'-';
            signPending = false;
        }
    };
    const int n = intDigits.size();
    // Digit at `place` (1 = units) with its thousands separator.
    const auto putDigit = [&](int place) {
        putSign();
        out += intDigits.at(n - place);
        // A blank follows every third place counting from the units, but never the units: 1234567
        // gives "1 234 567".
        if (s.thousands && place > 1 && place % 3 == 1)
            out += u' ';
    };
    const auto putFrac = [&] {
        if (!frac.isEmpty()) {
            putSign();
            out += u'.';
        }
    };

    int intIndex = 0;
    int fracIndex = 0;
    bool pointDone = false;
    for (const Token &t : s.tokens) {
        switch (t.kind) {
        case Token::IntDigit: {
            const int place = s.intPlaces - intIndex++;
            if (place == s.intPlaces && n > place) {
                // More digits than places: the first place takes the surplus.
                for (int p = n; p >= place; --p)
                    putDigit(p);
            } else if (place <= n) {
                putDigit(place);
            }
            break;
        }
        case Token::Point:
            // A section with no integer places writes all integer digits at its point.
            if (s.intPlaces == 0) {
                for (int p = n; p >= 1; --p)
                    putDigit(p);
            }
            // A fraction trimmed to nothing leaves no point: 2.00 under "0.##" shows "2".
            putFrac();
            pointDone = true;
            break;
        case Token::FracDigit:
            if (fracIndex < frac.size())
                out += frac.at(fracIndex);
            ++fracIndex;
            break;
        case Token::Literal:
            out += t.text;
            break;
        }
    }
    // Without integer places or a point, the digits go at the end, after every literal.
    if (s.intPlaces == 0 && !pointDone) {
        for (int p = n; p >= 1; --p)
            putDigit(p);
    }
    if (signPending)
        out.prepend(u'-');
    return out;
}

} // namespace

QString DecimalText(double value, int significantDigits)
{
    if (!std::isfinite(value) || value == 0)
        return QStringLiteral("0");
    // Qt's conversion is locale-independent and correctly rounded.
    const QString sci = QString::number(value, 'e', qMax(significantDigits, 1) - 1);
    const bool negative = sci.startsWith(u'-');
    const int ePos = sci.indexOf(u'e');
    QString mantissa = sci.mid(negative ? 1 : 0, ePos - (negative ? 1 : 0));
    mantissa.remove(u'.');
    // Example: 0.00123 at 15 digits reads "1.23000000000000e-03", so two zeros follow "0."; 12345
    // at 3 digits reads "1.23e+04" and gains two trailing zeros, "12300".
    const int pointPos = sci.mid(ePos + 1).toInt() + 1; // digits before the point
    QString out;
    if (pointPos <= 0)
        out = QStringLiteral("0.") + QString(-pointPos, u'0') + mantissa;
    else if (pointPos >= mantissa.size())
        out = mantissa + QString(pointPos - mantissa.size(), u'0');
    else
        out = mantissa.left(pointPos) + u'.' + mantissa.mid(pointPos);
    return negative ? u'-' + out : out;
}

QString RoundDecimalText(const QString &text, int decimals, DecimalRounding mode)
{
    decimals = qMax(decimals, 0);
    QString body = text.trimmed();
    bool negative = false;
    if (body.startsWith(u'-') || body.startsWith(u'+')) {
        negative = body.startsWith(u'-');
        body.remove(0, 1);
    }
    const int point = body.indexOf(u'.');
    QString whole = point < 0 ? body : body.left(point);
    QString frac = point < 0 ? QString() : body.mid(point + 1);
    // ".5" is read as "0.5", so the whole part is never empty below.
    if (whole.isEmpty())
        whole = QStringLiteral("0");

    if (frac.size() > decimals) {
        const QString rest = frac.mid(decimals);
        frac.truncate(decimals);
        bool up = false;
        const QChar first = rest.at(0);
        if (first > u'5') {
            up = true;
        } else if (first == u'5') {
            // A remainder above one half, or exactly one half when rounding away from zero, rounds
            // up; an exact half under HalfToEven goes up only when the kept last digit is odd.
            if (!isAllZeros(rest.mid(1)) || mode == DecimalRounding::HalfAwayFromZero) {
                up = true;
            } else {
                // With no decimals kept, the digit to test is the last integer digit: "2.5" stays
                // "2", "3.5" gives "4".
                const QChar last = frac.isEmpty() ? whole.back() : frac.back();
                up = (last.unicode() - u'0') % 2 == 1;
            }
        }
        if (up) {
            // Integer and fraction digits are incremented as one string so the carry crosses the
            // point: "9.95" to one decimal gives "99", then "100", split as "10" and "0".
            const QString digits = incrementDigits(whole + frac);
            whole = digits.left(digits.size() - decimals);
            frac = digits.right(decimals);
        }
    } else {
        frac += QString(decimals - frac.size(), u'0');
    }

    int lead = 0;
    while (lead < whole.size() - 1 && whole.at(lead) == u'0')
        ++lead;
    whole.remove(0, lead);
    // So "-0.004" to two decimals gives "0.00", not "-0.00".
    if (isAllZeros(whole) && isAllZeros(frac))
        negative = false;
    QString out = whole;
    if (decimals > 0)
        out += u'.' + frac;
    return negative ? u'-' + out : out;
}

namespace {

// Formats a plain decimal text ("[-]digits[.digits]") by a pattern.
QString formatPlain(const QString &pattern, const QString &plain)
{
    const QStringList sections = splitSections(pattern);
    const auto sectionAt = [&](int index) {
        // A missing or empty section falls back to the first, so a one-section pattern serves
        // every sign.
        return index < sections.size() && !sections.at(index).isEmpty() ? index : 0;
    };
    const bool negative = plain.startsWith(u'-');
    const QString absText = negative ? plain.mid(1) : plain;
    bool zero = true;
    for (const QChar c : absText)
        zero = zero && (c == u'0' || c == u'.');
    int index = sectionAt(zero ? 2 : (negative ? 1 : 0));
    Section s = scanSection(sections.at(index));
    QString intDigits, fracDigits;
    roundedParts(absText, s.decimals, &intDigits, &fracDigits);
    // Example: -0.001 under "0.00;(0.00);-" first picks the negative section, rounds to zero and
    // is rewritten by "-".
    if (intDigits.isEmpty() && isAllZeros(fracDigits) && index != sectionAt(2)) {
        // Rounds to zero: written by the zero section, without a sign.
        index = sectionAt(2);
        s = scanSection(sections.at(index));
        roundedParts(QStringLiteral("0"), s.decimals, &intDigits, &fracDigits);
    }
    const bool isZero = intDigits.isEmpty() && isAllZeros(fracDigits);
    // Only the first section draws a '-'; a negative section writes its own sign marks, and a zero
    // result never has one, so -0.001 under "0.00" gives "0.00".
    return applySection(s, intDigits, fracDigits, negative && index == 0 && !isZero);
}

} // namespace

QString FormatFloat(const QString &pattern, double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (pattern.isEmpty())
        return QString::number(value, 'g', 15);
    return formatPlain(pattern, DecimalText(value, 15));
}

QString FormatMoney(const QString &pattern, const wire::Money &value)
{
    if (pattern.isEmpty())
        return value.toDecimal().toText();
    return formatPlain(pattern, value.toDecimal().toText());
}
