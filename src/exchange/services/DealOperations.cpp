#include "TradingAdapters.h"
#include "TradingEngine.h"

namespace exchange {

namespace {

TradeAnswer noDemandForDeal(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    const auto waiting = e.deals.awaiting(g, sessionRef(r));
    if (!waiting)
        return refusedBy(waiting.refusal());
    if (*waiting > 0)
        return TradeAnswer::refused(QString::fromUtf8("Торгуемых лотов без сделок: %1").arg(*waiting), 0);
    return TradeAnswer::ok();
}

TradeAnswer fixedDeals(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    return answerOf(e.deals.fixAll(g, sessionRef(r)));
}

TradeAnswer createDealsForSched(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    return answerOf(e.deals.createDue(g, sessionRef(r)));
}

} // namespace

void addDealOperations(TradingService &s, TradingEngine &e)
{
    addAdapter(s, e, "NoDemandForDeal", noDemandForDeal);
    addAdapter(s, e, "FixedDeals", fixedDeals);
    addAdapter(s, e, "Create_Deals_For_Sched", createDealsForSched);
}

} // namespace exchange
