#pragma once
// Number display patterns of the terminal ("### ### ##0.00", ",0.00;(,0.00)", "#0.##")
// and the decimal-text rounding they and the currency rounding rely on.

#include <QString>

namespace wire {
class Money;
}

// Formats `value` by a display pattern:
//  '0' digit place that is always written, '#' digit place written only when
//  significant, '.' decimal point (written only when decimals follow),
//  ',' anywhere in a section groups the integer digits by three with " ",
//  ';' separates sections: positive;negative;zero (a negative section gets the
//  absolute value, the first section writes a '-' before the first digit),
//  text in single or double quotes and any other character are copied as they stand,
//  also left of the first written digit: "### ##0" gives leading blanks that
//  callers trim. An empty pattern gives the general form.
// Digits are rounded half away from zero on the value's 15-significant-digit
// decimal form, so 2.675 shows 2.68 with two decimals.
QString FormatFloat(const QString &pattern, double value);
// The same for an exact amount: its digits are taken as they are, not through a double.
QString FormatMoney(const QString &pattern, const wire::Money &value);

enum class DecimalRounding { HalfAwayFromZero, HalfToEven };

// Plain decimal text ("-12.340000") of `value` correctly rounded to
// `significantDigits` significant digits; no exponent, '.' as separator.
// Non-finite values give "0".
QString DecimalText(double value, int significantDigits);

// Rounds a plain decimal text ("[-]digits[.digits]") to `decimals` places and
// returns it with exactly that many decimals; a result of zero has no sign.
QString RoundDecimalText(const QString &text, int decimals, DecimalRounding mode);
