/*
 * Turns the terminal's correction and withdrawal requests into calls on the engine's corrections
 * service and returns their outcomes as answers. editEngDemand builds a CorrectionInput from the
 * request arguments, with each value and flags saying which groups of fields the terminal sent,
 * and both edit operation names share it. The two delete adapters pass only the caller's guard,
 * the session and the id from ID_DEMAND.
 */
#include "TradingAdapters.h"
#include "TradingEngine.h"

#include "engine/TradeLimits.h"

namespace exchange {

namespace {

// A correction names its sorts by LOT_VALUEi and PRICEi (the lot's currency).
std::array<SlotInput, kLotSlots> correctedSorts(const wire::ResponseRecord &a)
{
    // Value-initialised, so every slot starts unnamed; a slot counts as named when either its
    // LOT_VALUEi or its PRICEi is sent, e.g. a request with only PRICE2 names only slot 2.
    std::array<SlotInput, kLotSlots> sorts{};
    for (int i = 0; i < kLotSlots; ++i) {
        SlotInput &s = sorts[size_t(i)];
        s.named = a.has(slotKey("LOT_VALUE", i)) || a.has(slotKey("PRICE", i));
        s.price = amountOf(a.value(slotKey("PRICE", i)));
        s.quantity = decimalOf(a.value(slotKey("LOT_VALUE", i)));
    }
    return sorts;
}

// EditEngDemand and EditEngCombinedDemand: one rule, whichever the terminal chose by
// the number of sorts it shows.
TradeAnswer editEngDemand(TradingEngine &e, const TradeRequest &r)
{
    const auto &a = r.args;
    CorrectionInput in;
    in.session = sessionRef(r);
    in.lotId = idOf(r, "ID_DEMAND");
    in.clientId = idOf(r, "ID_CLIENT");
    // A LOT_VALUE that is sent but is not a valid decimal refuses the whole correction before
    // anything else is read; an absent one leaves lotValue unset.
    if (a.has(QStringLiteral("LOT_VALUE"))) {
        in.lotValue = decimalOf(a.value(QStringLiteral("LOT_VALUE")));
        if (!in.lotValue)
            return TradeAnswer::refused(QStringLiteral("Неверно указан объём лота"), refusal::BadRequest);
    }
    in.sorts = correctedSorts(a);
    in.terms = termsOf(r);
    in.basisName = in.terms.basisName;
    in.deliveryGiven = a.has(QStringLiteral("STAT_TERM")) || a.has(QStringLiteral("DELIVERY_METHOD"));
    in.datesGiven = a.has(QStringLiteral("DELIVERY_DATE_BEGIN")) || a.has(QStringLiteral("DELIVERY_DATE_END"));
    in.paymentGiven = a.has(QStringLiteral("DELIVERIES_CUR"));
    in.uslOplGiven = a.has(QStringLiteral("USL_OPL"));
    in.addInformationGiven = a.has(QStringLiteral("ADD_INFORMATION"));
    in.pccGiven = a.has(QStringLiteral("PCC"));
    // PCC is read only when sent, and becomes -1 when it is not a whole number.
    if (in.pccGiven)
        in.terms.pcc = a.intValue(QStringLiteral("PCC"), -1);
    // Reads ID_FIRM_CARGO1, ID_FIRM_CARGO2 and on, with their CARGO_VALUEk, until an index is
    // missing or limits::kShippers + 1 entries are read; an id that is not a number becomes 0.
    for (int k = 1; a.has(QStringLiteral("ID_FIRM_CARGO%1").arg(k)) && k <= limits::kShippers + 1; ++k)
        in.shippers.append({a.value(QStringLiteral("ID_FIRM_CARGO%1").arg(k)).trimmed().toLongLong(),
                            decimalOf(a.value(QStringLiteral("CARGO_VALUE%1").arg(k)))});
    Guard g = guardOf(r, e.clock);
    return answerOf(e.corrections.correct(g, in));
}

TradeAnswer delEngLastBuyDemandById(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    return answerOf(e.corrections.removeLastBid(g, sessionRef(r), idOf(r, "ID_DEMAND")));
}

// The buyer's own waiting counter demand, by the id its queue lists (ID_DEMAND).
TradeAnswer delAlterDemand(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    return answerOf(e.corrections.withdrawCounterDemand(g, sessionRef(r), idOf(r, "ID_DEMAND")));
}

} // namespace

void addCorrectionOperations(TradingService &s, TradingEngine &e)
{
    addAdapter(s, e, "EditEngDemand", editEngDemand);
    addAdapter(s, e, "EditEngCombinedDemand", editEngDemand);
    addAdapter(s, e, "DelEngLastBuyDemandById", delEngLastBuyDemandById);
    addAdapter(s, e, "DelAlterDemand", delAlterDemand);
}

} // namespace exchange
