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
    // The currency rule shared with the terminal's RoundByCurrency (wire::roundMoney).
    static double round(double value, int decimals);
    static double convert(double value, const Course &course, int toDecimals);
    // By the course when it is known (wire::convertMoney), else only to the target's
    // decimals; refused when the amount does not fit.
    static std::optional<wire::Money> convert(const wire::Money &value, const Course &course, int toDecimals);
    // The slot's step: start price × percentage / 100, at least one smallest unit.
    static double step(double startPrice, double stepPercent, int decimals);
    static std::optional<wire::Money> step(const wire::Money &startPrice, double stepPercent);

    // A VAT rate text as a number; false (and 0) for texts such as "без НДС".
    static bool vatRate(const QString &text, double *rate);
    // The rate the terminal applies: the lot's own in the national currency, else "0".
    static QString shownVat(const QString &lotVat, bool displayNational);
    // Round(Round(price × quantity) × (1 + rate / 100)); a non-numeric rate counts as 0.
    static double lineCost(const QString &rate, int decimals, double price, double quantity);
    // The same at the price's decimals, the VAT taken exactly; refused when it does not fit.
    static std::optional<wire::Money> lineCost(const QString &rate, const wire::Money &price, double quantity);
    // cost / volume at the cost's decimals (0 without a volume): a lot's unit price.
    static wire::Money unitPrice(const wire::Money &cost, double volume);

    // An amount as text with exactly the currency's decimals ("185.40").
    static QString money(double value, int decimals);
    static QString money(const wire::Money &value);
};

} // namespace exchange
