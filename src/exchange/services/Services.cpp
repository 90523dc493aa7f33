#include "Services.h"

#include "LoginService.h"
#include "NoticeService.h"
#include "PathLoaderService.h"
#include "TradingEngine.h"
#include "TradingService.h"
#include "UpdateService.h"
#include "engine/Clock.h"
#include "engine/SessionKeys.h"

namespace exchange {

namespace {

// The trading service keeps its rules alive with it.
class TradingEndpoint : public TradingService
{
public:
    TradingEndpoint(const ServiceConfig &config, Clock &clock, ChangeWaiters *waiters)
        : TradingService(clock,
                         [&clock, idleMs = config.sessionIdleMinutes * 60000LL](Database &db, const QString &key,
                                                                                Principal *who) {
                             return SessionKeys::resolve(db, key, clock.nowMs(), idleMs, who);
                         }),
          m_engine(clock)
    {
        addSessionOperations(*this, m_engine);
        addReferenceOperations(*this, m_engine);
        addLotOperations(*this, m_engine);
        addBiddingOperations(*this, m_engine);
        addDealOperations(*this, m_engine);
        addCommsOperations(*this, m_engine);
        addCorrectionOperations(*this, m_engine);
        addCounterOperations(*this, m_engine);
        addChangeOperations(*this, waiters);
        declareUnsupportedOperations(*this);
    }

private:
    TradingEngine m_engine;
};

} // namespace

std::vector<std::unique_ptr<SoapService>> createServices(const ServiceConfig &config, Clock &clock,
                                                         ChangeWaiters *waiters)
{
    std::vector<std::unique_ptr<SoapService>> all;
    all.push_back(std::make_unique<TradingEndpoint>(config, clock, waiters));
    all.push_back(std::make_unique<LoginService>(config, clock));
    all.push_back(std::make_unique<PathLoaderService>(config));
    all.push_back(std::make_unique<UpdateService>(config));
    all.push_back(std::make_unique<NoticeService>(config, clock));
    return all;
}

} // namespace exchange
