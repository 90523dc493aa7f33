/*
 * Converts, rounds, taxes and prints a lot's money amounts for the price model. Conversion and
 * cost stay in exact wire::Money and come back empty when a value does not fit. The step delegates
 * to LotWriter's rule, so lot writes and displays share one step. Only the average unit price
 * divides in doubles before a single rounding.
 */
#include "LotPricing.h"

#include "store/LotWriter.h"

#include "Money.h"

namespace exchange {

std::optional<wire::Money> LotPricing::convert(const wire::Money &value, const Course &course, int toDecimals)
{
    // An unknown course, or one whose countIn is 0 and so cannot be divided by, only rescales the
    // amount to `toDecimals` without changing its value.
    if (!course.known || course.countIn == 0)
        return value.at(toDecimals);
    const auto in = wire::Decimal::fromDouble(course.countIn);
    const auto out = wire::Decimal::fromDouble(course.countOut);
    // Either course side that has no decimal form refuses the conversion rather than falling back
    // to a rescale.
    return in && out ? wire::convertMoney(value, *in, *out, toDecimals) : std::nullopt;
}

std::optional<wire::Money> LotPricing::step(const wire::Money &startPrice, double stepPercent)
{
    return LotWriter::priceStep(startPrice, stepPercent);
}

bool LotPricing::vatRate(const QString &text, double *rate)
{
    // `rate` must point somewhere, because it is written even when parsing fails.
    const auto v = wire::Decimal::parse(text);
    *rate = v ? v->toDouble() : 0;
    return v.has_value();
}

QString LotPricing::shownVat(const QString &lotVat, bool displayNational)
{
    // A lot shown in any other currency carries no VAT, so its cost there equals its price times
    // its quantity.
    return displayNational ? lotVat : QStringLiteral("0");
}

std::optional<wire::Money> LotPricing::lineCost(const QString &rate, const wire::Money &price, double quantity)
{
    // An empty result from times() means the product did not fit, and it passes through as a
    // refused cost.
    const auto amount = price.times(quantity);
    return amount ? wire::withVat(*amount, rate) : std::nullopt;
}

wire::Money LotPricing::unitPrice(const wire::Money &cost, double volume, const Course &course, int decimals)
{
    // The clamp keeps the returned zero and the rounding valid even for a negative or oversized
    // `decimals` value.
    const int dec = qBound(0, decimals, wire::Decimal::kMaxScale);
    // Written as a negation so a NaN volume also falls here.
    if (!(volume > 0))
        return wire::Money::zero(dec);
    const double quotient = cost.toDouble() / volume;
    // Example: a cost of 1000.00 over a volume of 3 at 2 decimals with no course gives 333.33.
    const double shown = course.known && course.countIn != 0
                             ? wire::convertAmount(quotient, course.countIn, course.countOut, dec)
                             : wire::roundMoney(quotient, dec);
    return wire::Money::rounded(shown, dec).value_or(wire::Money::zero(dec));
}

QString LotPricing::money(const wire::Money &value, int decimals)
{
    // Never more than four places, as the terminal shows them.
    return value.toText(qBound(0, decimals, 4));
}

QString LotPricing::money(const wire::Money &value)
{
    // Keeps the amount's own scale, still capped at four places by the overload above.
    return money(value, value.decimals());
}

} // namespace exchange
