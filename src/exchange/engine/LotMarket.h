#pragma once
// The lot market as the terminal's lot page sees it: the paged, filtered and sorted lot
// list (in the caller's display currency, with the caller's row flags), a lot's full
// information for the card, the bid panel and the price model, its delivery bases and
// basis prices, the trader's observed lots and the finance sources of a lot.

#include <QString>

class QVariant;

namespace exchange {

class Clock;
class TradingService;
struct LotListFilter;
struct TradeAnswer;
struct TradeRequest;

class LotMarket
{
public:
    // ErrCode of a list that cannot be read just now: the terminal keeps the page it
    // shows, silently, and asks again at its next refresh.
    static constexpr int kListUnavailable = 101;

    explicit LotMarket(Clock &clock) : m_clock(clock) {}

    void registerHandlers(TradingService &service);

private:
    TradeAnswer getSaleDemands(const TradeRequest &r);
    TradeAnswer getCorrectedDemands(const TradeRequest &r);
    TradeAnswer getDemandInfo(const TradeRequest &r);
    TradeAnswer getGoodsBasis(const TradeRequest &r);
    TradeAnswer getGoodsBasisInfo(const TradeRequest &r);
    TradeAnswer setObservedDemand(const TradeRequest &r);
    TradeAnswer getAllFinance(const TradeRequest &r);

    TradeAnswer lotList(const TradeRequest &r, bool correctedOnly);
    // "hh:mm:ss" left of a lot's countdown; empty when it has none.
    QString timeLife(const QVariant &endMs) const;

    Clock &m_clock;
};

} // namespace exchange
