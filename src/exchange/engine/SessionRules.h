#pragma once
// Sessions, stages and periods: the handlers of the trading service that the start-up,
// the period state machine and the auctioneer panel call.

#include "PeriodTimer.h"

#include <QString>
#include <optional>

namespace exchange {

class Clock;
class Database;
class TradingService;
struct TradeAnswer;
struct TradeRequest;

namespace stage {
inline constexpr int NotActivated = 14;
inline constexpr int Activated = 15;
inline constexpr int Finished = 20;
inline constexpr int Closed = 25;
inline constexpr int Suspended = 29;
inline constexpr int NotActivated2 = 30;
} // namespace stage

struct SessionRow
{
    int id = 0;
    int sectionId = 0;
    QString name;
    int idTypeMarket = 0;
    int typeSession = 0;
    int sessionType = 0;
    int specAdmission = 0;
    int stage = 0;
    int tradeTimeSec = 0;
    double priceStepPct = 0;
    int needControlDeposit = 0;
};

class SessionRules
{
public:
    explicit SessionRules(Clock &clock) : m_clock(clock) {}

    void registerHandlers(TradingService &service);

    // Reads the session named by ID_SESSION of the request; an answer when it is refused.
    static std::optional<SessionRow> loadSession(Database &db, int sessionId);
    // The session's current period, with an active period that ran out finished first.
    std::optional<PeriodRow> currentPeriod(Database &db, int sessionId);

private:
    TradeAnswer getSessions(const TradeRequest &r);
    TradeAnswer setSessionForTrader(const TradeRequest &r);
    TradeAnswer getSessionStage(const TradeRequest &r);
    TradeAnswer setSessionStage(const TradeRequest &r);
    TradeAnswer getPeriods(const TradeRequest &r);
    TradeAnswer getPeriodState(const TradeRequest &r);
    TradeAnswer setPeriodState(const TradeRequest &r);
    TradeAnswer setPeriod(const TradeRequest &r);
    TradeAnswer setTradeTime(const TradeRequest &r);
    TradeAnswer setPriceStep(const TradeRequest &r);
    TradeAnswer setSpecAdmissionDeposit(const TradeRequest &r);
    TradeAnswer resetInterface(const TradeRequest &r);

    bool savePeriod(Database &db, const PeriodRow &p);
    // Stops a running or paused period (the time used so far is kept).
    bool stopRunning(Database &db, PeriodRow &p, qint64 nowMs);
    std::optional<PeriodRow> newCurrentPeriod(Database &db, int sessionId, int type, qint64 lengthSec, int state,
                                              qint64 nowMs);

    Clock &m_clock;
};

} // namespace exchange
