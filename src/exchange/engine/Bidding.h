#pragma once
// Buyers' side of trading: bids on a lot (AddEngDemand), counter demands queued per lot
// (AddEngAlterDemand) and the wording of a payment condition (GetPaymentCondTxt).

#include <QString>

namespace exchange {

class Clock;
class TradingService;
struct TradeAnswer;
struct TradeRequest;

class Bidding
{
public:
    // ErrCode of a bid by the firm that already leads the lot: ErrMsg is a question and
    // the terminal resends with LEADING_BUYER=1 when the trader confirms.
    static constexpr int kAlreadyLeading = 85;

    explicit Bidding(Clock &clock) : m_clock(clock) {}

    void registerHandlers(TradingService &service);

    // The condition text for the payment terms of a request (DELIVERIES_CUR ... DEFERRED_DAY_CUR).
    static QString paymentConditionText(const QString &volume, int prepaidShare, int prepaymentTerm,
                                        const QString &prepaymentMoment, bool prepaymentBankDays, int deferredShare,
                                        int deferredTerm, const QString &deferredMoment, bool deferredBankDays);

private:
    TradeAnswer addEngDemand(const TradeRequest &r);
    TradeAnswer addEngAlterDemand(const TradeRequest &r);
    TradeAnswer getPaymentCondTxt(const TradeRequest &r);

    Clock &m_clock;
};

} // namespace exchange
