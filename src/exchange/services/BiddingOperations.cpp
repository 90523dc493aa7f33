/*
 * Adapts three bidding operations of the wire protocol to the trading engine. Each adapter reads
 * the request's named items into an input struct, builds a guard from the request and the engine's
 * clock, and calls the engine's bidding part. It then turns the result into a trade answer.
 * addBiddingOperations registers the adapters on the service under their wire operation names.
 */
#include "TradingAdapters.h"
#include "TradingEngine.h"

namespace exchange {

namespace {

// Per unit: CUR_PRICEi (the bid panel) or PRICEi.
std::optional<wire::Decimal> slotPrice(const wire::ResponseRecord &a, int slot)
{
    // CUR_PRICEi is read first; when it is blank or only whitespace, PRICEi is read instead.
    QString v = a.value(slotKey("CUR_PRICE", slot));
    if (v.trimmed().isEmpty())
        v = a.value(slotKey("PRICE", slot));
    return amountOf(v);
}

std::array<SlotInput, kLotSlots> sortsOf(const wire::ResponseRecord &a)
{
    std::array<SlotInput, kLotSlots> sorts{};
    // All kLotSlots slots are filled whether or not the request names them; a slot with no usable
    // ID_GOODi gets goodId 0.
    for (int i = 0; i < kLotSlots; ++i) {
        SlotInput &s = sorts[size_t(i)];
        s.goodId = a.value(slotKey("ID_GOOD", i)).trimmed().toLongLong();
        // A slot counts as named when it has a positive good id or a LOT_VALUEi key at all, even
        // an empty one.
        s.named = s.goodId > 0 || a.has(slotKey("LOT_VALUE", i));
        s.price = slotPrice(a, i);
        s.quantity = decimalOf(a.value(slotKey("LOT_VALUE", i)));
    }
    return sorts;
}

qint64 clientOf(const TradeRequest &r)
{
    return r.args.value(QStringLiteral("ID_CLIENT")).trimmed().toLongLong();
}

qint64 lotOf(const TradeRequest &r)
{
    return r.args.value(QStringLiteral("ID_DEMAND")).trimmed().toLongLong();
}

TradeAnswer addEngDemand(TradingEngine &e, const TradeRequest &r)
{
    BidInput in;
    in.session = sessionRef(r);
    in.lotId = lotOf(r);
    in.clientId = clientOf(r);
    in.branchId = idOf(r, "ID_FIRM_BRANCH");
    in.financeId = idOf(r, "ID_FINANCE");
    in.basisId = idOf(r, "ID_GOOD_BASIS");
    // Only the value 1 marks a confirmed leader; an absent item or any other value gives false.
    in.confirmedLeader = r.args.intValue(QStringLiteral("LEADING_BUYER"), 0) == 1;
    in.sorts = sortsOf(r.args);
    in.terms = termsOf(r);
    Guard g = guardOf(r, e.clock);
    return answerOf(e.bidding.bid(g, in));
}

TradeAnswer addEngAlterDemand(TradingEngine &e, const TradeRequest &r)
{
    CounterInput in;
    in.session = sessionRef(r);
    in.lotId = lotOf(r);
    in.clientId = clientOf(r);
    in.branchId = idOf(r, "ID_FIRM_BRANCH");
    in.sorts = sortsOf(r.args);
    // The shippers are read from k = 1 up to the first k with no ID_FIRM_CARGOk: with keys 1, 2
    // and 4 present, only 1 and 2 become shippers.
    in.terms = termsOf(r);
    // Pairs ID_FIRM_CARGOk / CARGO_VALUEk from k = 1.
    for (int k = 1; r.args.has(QStringLiteral("ID_FIRM_CARGO%1").arg(k)); ++k)
        in.shippers.append({r.args.value(QStringLiteral("ID_FIRM_CARGO%1").arg(k)).trimmed().toLongLong(),
                            decimalOf(r.args.value(QStringLiteral("CARGO_VALUE%1").arg(k)))});
    Guard g = guardOf(r, e.clock);
    return answerOf(e.bidding.counterDemand(g, in));
}

TradeAnswer getPaymentCondTxt(TradingEngine &e, const TradeRequest &r)
{
    const auto &a = r.args;
    PaymentTermsInput in;
    in.volumeId = a.intValue(QStringLiteral("DELIVERIES_CUR"), -1);
    in.prepaid = a.intValue(QStringLiteral("PREPAYMENT_CUR"), 0);
    // When absent, the deferred share is whatever the prepaid share leaves of 100, with prepaid
    // clamped to 0..100: prepaid 30 gives 70, 130 gives 0 and -5 gives 100.
    in.deferred = a.intValue(QStringLiteral("DEFERRED_1_CUR"), 100 - qBound(0, in.prepaid, 100));
    in.prepaymentTerm = a.intValue(QStringLiteral("PREPAYMENT_TERM_CUR"), 0);
    in.prepaymentMoment = a.intValue(QStringLiteral("PREPAYMENT_MOMENT_CUR"), -1);
    // As with LEADING_BUYER, only 1 turns a bank-days flag on.
    in.prepaymentBankDays = a.intValue(QStringLiteral("PREPAYMENT_DAY_CUR"), 0) == 1;
    in.deferredTerm = a.intValue(QStringLiteral("DEFERRED_TERM_1_CUR"), 0);
    in.deferredMoment = a.intValue(QStringLiteral("DEFERRED_MOMENT_CUR"), -1);
    in.deferredBankDays = a.intValue(QStringLiteral("DEFERRED_DAY_CUR"), 0) == 1;
    Guard g = guardOf(r, e.clock);
    const auto text = e.bidding.paymentCondition(g, in);
    // A present text is answered as is; otherwise the engine's refusal becomes the answer.
    return text ? TradeAnswer::ok(*text) : refusedBy(text.refusal());
}

} // namespace

void addBiddingOperations(TradingService &s, TradingEngine &e)
{
    addAdapter(s, e, "AddEngDemand", addEngDemand);
    addAdapter(s, e, "AddEngAlterDemand", addEngAlterDemand);
    addAdapter(s, e, "GetPaymentCondTxt", getPaymentCondTxt);
}

} // namespace exchange
