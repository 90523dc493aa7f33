/*
 * Builds the exchange's five SOAP endpoints from one configuration: trading, login, path loader,
 * update and notice. The trading endpoint owns its TradingEngine and registers every trading
 * operation group on itself while it is constructed. Its key resolver and the optional change
 * streams check session keys the same way: SessionKeys::resolve with the clock's time, the
 * engine's idle limit and its activity marks.
 */
#include "Services.h"

#include "ChangeStreams.h"
#include "LoginService.h"
#include "NoticeService.h"
#include "PathLoaderService.h"
#include "TradingEngine.h"
#include "TradingService.h"
#include "UpdateService.h"
#include "engine/ActivityMarks.h"
#include "engine/Clock.h"
#include "engine/SessionKeys.h"

namespace exchange {

namespace {

// The trading service keeps its rules alive with it.
class TradingEndpoint : public TradingService
{
public:
    TradingEndpoint(const ServiceConfig &config, Clock &clock, ChangeWaiters *waiters, ActivityMarks *marks,
                    StreamsHook *streams)
        : TradingService(clock,
                         [this, &clock](Database &db, const QString &key, Principal *who) {
                             // The lambda uses m_engine only when a call arrives. That happens
                             // after construction, although the base class is built before
                             // m_engine exists.
                             return SessionKeys::resolve(db, key, clock.nowMs(), m_engine.keyIdleMs, who,
                                                         &m_engine.marks);
                         }),
          m_ownMarks(marks ? nullptr : std::make_unique<ActivityMarks>()),
          m_engine(clock, marks ? *marks : *m_ownMarks, config.sessionIdleMinutes * 60000LL)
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
        // Streams need both a hook and waiters. Without either, the hook's streams pointer is left
        // untouched.
        if (streams && waiters) {
            m_streams = std::make_unique<ChangeStreams>(
                m_engine, waiters, streams->database, [this, &clock](Database &db, const QString &key, Principal *who) {
                    return SessionKeys::resolve(db, key, clock.nowMs(), m_engine.keyIdleMs, who, &m_engine.marks);
                },
                streams->eventsPerSecond);
            streams->streams = m_streams.get();
        }
    }

private:
    std::unique_ptr<ActivityMarks> m_ownMarks;
    TradingEngine m_engine;
    // Declared after m_engine, so it is destroyed before the engine it refers to.
    std::unique_ptr<ChangeStreams> m_streams; // before the engine goes
};

} // namespace

std::vector<std::unique_ptr<SoapService>> createServices(const ServiceConfig &config, Clock &clock,
                                                         ChangeWaiters *waiters, ActivityMarks *marks,
                                                         StreamsHook *streams)
{
    std::vector<std::unique_ptr<SoapService>> all;
    // Only the trading endpoint takes the waiters, marks and streams; the other services take the
    // configuration and, for login and notice, the clock.
    all.push_back(std::make_unique<TradingEndpoint>(config, clock, waiters, marks, streams));
    all.push_back(std::make_unique<LoginService>(config, clock));
    all.push_back(std::make_unique<PathLoaderService>(config));
    all.push_back(std::make_unique<UpdateService>(config));
    all.push_back(std::make_unique<NoticeService>(config, clock));
    return all;
}

} // namespace exchange
