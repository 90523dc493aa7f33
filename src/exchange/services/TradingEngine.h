#pragma once
// The trading rules the trading service's adapters call, kept alive with the service.

#include "engine/AddressDeals.h"
#include "engine/Bidding.h"
#include "engine/Corrections.h"
#include "engine/CounterDemands.h"
#include "engine/Deals.h"
#include "engine/Deposits.h"
#include "engine/LotMarket.h"
#include "engine/Messages.h"
#include "engine/ReferenceData.h"
#include "engine/Sessions.h"
#include "engine/Traders.h"
#include "ListAnswerCache.h"

namespace exchange {

class ActivityMarks;
class ChangeWaiters;
class Clock;
class TradingService;

struct TradingEngine
{
    TradingEngine(Clock &c, ActivityMarks &m, qint64 idleMs)
        : clock(c), marks(m), keyIdleMs(idleMs), sessions(c), lots(c), address(c, lots), bidding(c), corrections(c),
          counters(c), deals(c), messages(c), traders(c, m)
    {
    }

    Clock &clock;
    // Key refreshes and activity marks wait here for their batch.
    ActivityMarks &marks;
    qint64 keyIdleMs;
    Sessions sessions;
    LotMarket lots;
    AddressDeals address;
    Bidding bidding;
    Corrections corrections;
    CounterDemands counters;
    Deals deals;
    ReferenceData references;
    Messages messages;
    Traders traders;
    Deposits deposits;
    ListAnswerCache lists;
};

// Each group adds its operations' adapters to the service.
void addSessionOperations(TradingService &service, TradingEngine &engine);
void addReferenceOperations(TradingService &service, TradingEngine &engine);
void addLotOperations(TradingService &service, TradingEngine &engine);
void addBiddingOperations(TradingService &service, TradingEngine &engine);
void addDealOperations(TradingService &service, TradingEngine &engine);
void addCommsOperations(TradingService &service, TradingEngine &engine);
void addCorrectionOperations(TradingService &service, TradingEngine &engine);
void addCounterOperations(TradingService &service, TradingEngine &engine);
// WaitForChange; without `waiters` it answers at once (the caller polls).
void addChangeOperations(TradingService &service, ChangeWaiters *waiters);
// Operations of the contract this exchange does not offer yet, answered "not supported".
void declareUnsupportedOperations(TradingService &service);

} // namespace exchange
