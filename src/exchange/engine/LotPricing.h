#pragma once
// Money rules of a lot as the terminal's price model applies them: rounding to a
// currency's decimals, conversion by a session's cross course, VAT only in the national
// currency, per-slot price steps. The server computes what the terminal will show with
// the same rules, so both sides agree to the smallest unit.

#include "store/Currency.h"

#include "Money.h"

#include <QString>

namespace exchange {

class LotPricing
{
public:
    // By the course when it is known (wire::convertMoney), else only to the target's
    // decimals; refused when the amount does not fit.
    static std::optional<wire::Money> convert(const wire::Money &value, const Course &course, int toDecimals);
    // The slot's step: start price × percentage / 100, at least one smallest unit.
    static std::optional<wire::Money> step(const wire::Money &startPrice, double stepPercent);

    // A VAT rate text as a number; false (and 0) for texts such as "без НДС".
    static bool vatRate(const QString &text, double *rate);
    // The rate the terminal applies: the lot's own in the national currency, else "0".
    static QString shownVat(const QString &lotVat, bool displayNational);
    // Round(price × quantity) × (1 + rate / 100) rounded once more, at the price's
    // decimals; a non-numeric rate counts as 0. Refused when it does not fit.
    static std::optional<wire::Money> lineCost(const QString &rate, const wire::Money &price, double quantity);
    // cost / volume through the course (when known) at `decimals`, 0 without a volume:
    // a lot's average unit price. A quotient has no exact form, so it is taken in
    // doubles as the terminal takes it and rounded once by the currency rule.
    static wire::Money unitPrice(const wire::Money &cost, double volume, const Course &course, int decimals);

    // An amount as text with exactly `decimals` places, at most four ("185.40").
    static QString money(const wire::Money &value, int decimals);
    // The same at the amount's own decimals.
    static QString money(const wire::Money &value);
};

} // namespace exchange
