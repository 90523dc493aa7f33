/*
 * Serves two read-only views of counter demands: a lot's queue of them, one page at a time, and
 * the card of one demand. Each adapter builds a Guard from the request and the engine clock, asks
 * the engine's counters service and passes any refusal on unchanged. The card is written by
 * writeLotCard, followed by the demand's own fields.
 */
#include "LotCardAnswer.h"
#include "TradingAdapters.h"
#include "TradingEngine.h"

#include "engine/LotPricing.h"

#include <QDateTime>

namespace exchange {

namespace {

// The queue of a lot's counter demands (ID_DEMAND = the lot) in arrival order, one page.
TradeAnswer getBuyDemands(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    const auto &a = r.args;
    // A negative CODE_VAL_OUT becomes 0; CUR_DEMAND is the first row (default 1) and COUNT_DEMANDS
    // the page size (default 40).
    const auto q = e.counters.queue(g, sessionRef(r), idOf(r, "ID_DEMAND"),
                                    qMax(0, a.intValue(QStringLiteral("CODE_VAL_OUT"), 0)),
                                    a.intValue(QStringLiteral("CUR_DEMAND"), 1),
                                    a.intValue(QStringLiteral("COUNT_DEMANDS"), 40));
    if (!q)
        return refusedBy(q.refusal());
    wire::AnswerWriter w;
    for (const CounterQueueItem &c : q->rows)
        w.field(QStringLiteral("ID_DEMAND"), c.id)
            .field(QStringLiteral("LOT_VALUE"), c.lotValue)
            .field(QStringLiteral("PRICE"), LotPricing::money(c.cost, c.decimals))
            .field(QStringLiteral("VALUTA"), c.currency)
            .field(QStringLiteral("TIME_DEMAND"), QDateTime::fromMSecsSinceEpoch(c.createdMs)
                                                      .toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")))
            .field(QStringLiteral("ALTER_SELF"), c.own ? 1 : 0)
            .endRecord();
    TradeAnswer answer = TradeAnswer::ok(w.text());
    // allCount is the number of demands found, findCount the number on this page.
    answer.allCount = q->found;
    answer.findCount = q->rows.size();
    return answer;
}

// One counter demand: the lot's card with the buyer's quantities, prices and terms.
TradeAnswer getCrossDemandInfo(TradingEngine &e, const TradeRequest &r)
{
    Guard g = guardOf(r, e.clock);
    const auto card = e.counters.card(g, sessionRef(r), idOf(r, "ID_DEMAND"));
    if (!card)
        return refusedBy(card.refusal());
    const CounterRow &c = card->counter;
    wire::AnswerWriter w;
    // A demand whose basis name is blank or only spaces shows the lot's base basis instead.
    writeLotCard(w, g.who(), card->lot, c.id,
                 c.basisName.trimmed().isEmpty() ? card->lot.baseBasisName : c.basisName);
    // ALTER_SELF is 1 only when the caller's firm id is above 0 and equals the demand's firm, so a
    // caller with no firm never owns a demand.
    w.field(QStringLiteral("ID_LOT"), c.lotId)
        .field(QStringLiteral("TIME_DEMAND"),
               QDateTime::fromMSecsSinceEpoch(c.createdMs).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")))
        .field(QStringLiteral("ALTER_SELF"), g.who().firmId > 0 && g.who().firmId == c.firmId ? 1 : 0);
    return TradeAnswer::ok(w.text());
}

} // namespace

void addCounterOperations(TradingService &s, TradingEngine &e)
{
    addAdapter(s, e, "GetBuyDemands", getBuyDemands);
    addAdapter(s, e, "GetCrossDemandInfo", getCrossDemandInfo);
}

} // namespace exchange
