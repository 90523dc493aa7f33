#include "Services.h"

#include "LoginService.h"
#include "NoticeService.h"
#include "PathLoaderService.h"
#include "TradingService.h"
#include "UpdateService.h"
#include "engine/Bidding.h"
#include "engine/Clock.h"
#include "engine/Deals.h"
#include "engine/LotMarket.h"
#include "engine/ReferenceData.h"
#include "engine/SessionKeys.h"
#include "engine/SessionRules.h"

namespace exchange {

namespace {

// The trading service keeps its rule objects alive with it.
class TradingEndpoint : public TradingService
{
public:
    TradingEndpoint(const ServiceConfig &config, Clock &clock)
        : TradingService(clock,
                         [&clock, idleMs = config.sessionIdleMinutes * 60000LL](Database &db, const QString &key,
                                                                                Principal *who) {
                             return SessionKeys::resolve(db, key, clock.nowMs(), idleMs, who);
                         }),
          m_sessions(clock), m_lots(clock), m_bidding(clock), m_deals(clock)
    {
        m_sessions.registerHandlers(*this);
        ReferenceData::registerHandlers(*this);
        // After the reference data: its lot-aware GetAllFinance replaces the plain one.
        m_lots.registerHandlers(*this);
        m_bidding.registerHandlers(*this);
        m_deals.registerHandlers(*this);
    }

private:
    SessionRules m_sessions;
    LotMarket m_lots;
    Bidding m_bidding;
    Deals m_deals;
};

} // namespace

std::vector<std::unique_ptr<SoapService>> createServices(const ServiceConfig &config, Clock &clock)
{
    std::vector<std::unique_ptr<SoapService>> all;
    all.push_back(std::make_unique<TradingEndpoint>(config, clock));
    all.push_back(std::make_unique<LoginService>(config, clock));
    all.push_back(std::make_unique<PathLoaderService>(config));
    all.push_back(std::make_unique<UpdateService>(config));
    all.push_back(std::make_unique<NoticeService>(config, clock));
    return all;
}

} // namespace exchange
