#pragma once
// Deals of traded lots: a lot whose countdown ran out with a leader has a due deal;
// the auctioneer's terminal creates due deals (Create_Deals_For_Sched) and, at the end
// of a period, deals for every traded lot (FixedDeals). Creation runs once per lot
// however many terminals ask at the same time.

#include <QString>

namespace exchange {

class Clock;
class Database;
class TradingService;
struct TradeAnswer;
struct TradeRequest;

class Deals
{
public:
    explicit Deals(Clock &clock) : m_clock(clock) {}

    void registerHandlers(TradingService &service);

    // Creates the deal of a lot with a leading bid in its own transaction; `created`
    // false when the lot has no leader or already has its deal. False on a storage error.
    static bool createDeal(Database &db, qint64 lotId, qint64 nowMs, bool *created, QString *regNumber = nullptr);
    // Deals for the session's lots whose countdown ended by `nowMs` (all traded lots
    // with `all`); the number created, -1 on a storage error.
    static int createDeals(Database &db, int sessionId, qint64 nowMs, bool all);
    // Traded lots (with a leader, still on offer) without a deal.
    static int lotsAwaitingDeal(Database &db, int sessionId);
    // "02/ddmmyyyy-nnn".
    static QString registrationNumber(const QString &sectionCode, const QString &isoDate, int seq);

private:
    TradeAnswer noDemandForDeal(const TradeRequest &r);
    TradeAnswer fixedDeals(const TradeRequest &r);
    TradeAnswer createDealsForSched(const TradeRequest &r);

    Clock &m_clock;
};

} // namespace exchange
