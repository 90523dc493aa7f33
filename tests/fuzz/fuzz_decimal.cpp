// Exact money: what parses reads back as itself, rounding never grows the scale, and
// arithmetic either fits or is refused.
#include "FuzzInput.h"
#include "Money.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256)
        return 0;
    const QString text = fuzz::text(data, size);
    // A '|' splits the input into two operands, so "1.5|2" gives a = 1.5 and b = 2; without one,
    // only a is checked.
    const int split = text.indexOf(u'|');
    const auto a = wire::Decimal::parse(split < 0 ? text : text.left(split));
    if (!a)
        return 0;
    // Printing a parsed value and parsing that text again must give the same value.
    fuzz::require(wire::Decimal::parse(a->toText()) == *a);
    for (int decimals : {0, 2, 4}) {
        const wire::Decimal r = a->roundMoney(decimals);
        fuzz::require(r.scale() <= qMax(decimals, 0) || r.scale() <= a->scale());
        qint64 units = 0;
        // toUnits may refuse a value that does not fit in 64 bits, so the round trip through
        // fromUnits is only required when it succeeds.
        if (r.toUnits(decimals, &units))
            fuzz::require(wire::Decimal::fromUnits(units, decimals) == r);
        fuzz::require(wire::Decimal::parse(r.toText(decimals)).has_value());
    }
    if (split >= 0) {
        if (const auto b = wire::Decimal::parse(text.mid(split + 1))) {
            if (const auto sum = a->add(*b)) {
                // The subtraction may itself be refused, so only a result that exists must give
                // back a.
                const auto back = sum->subtract(*b);
                fuzz::require(!back || *back == *a);
            }
            (void)a->multiply(*b);
            (void)a->multiplyMoney(*b, 2);
        }
    }
    return 0;
}
