#include "SimTerminal.h"

#include "EventLoop.h"
#include "Market.h"
#include "Stats.h"
#include "WireText.h"

#include <QTime>

namespace sim {

namespace {

constexpr int kLoginTries = 10;

int secondsOf(const QString &hms)
{
    const QTime t = QTime::fromString(hms.trimmed(), QStringLiteral("hh:mm:ss"));
    return t.isValid() ? QTime(0, 0).secsTo(t) : 0;
}

} // namespace

SimTerminal::SimTerminal(Market &market, QString login, QString password)
    : m_market(market), m_login(std::move(login)), m_password(std::move(password))
{
}

SimTerminal::~SimTerminal() = default;

void SimTerminal::start(double delaySeconds)
{
    m_market.loop.after(delaySeconds, [this] { sendLogin(); });
}

void SimTerminal::sendLogin()
{
    ++m_loginTries;
    m_inCall = true;
    m_market.loop.post(loginUrl(m_market.options.url), soapActionOf(true, QStringLiteral("LoginByPassword")),
                       loginBody(m_login, m_password), [this](const HttpResult &http) {
                           m_inCall = false;
                           ++m_market.stats.calls;
                           ++m_market.stats.windowCalls;
                           ++m_market.stats.callsByOperation[QStringLiteral("LoginByPassword")];
                           const Answer a = readLoginAnswer(http);
                           if (a.ok) {
                               m_key = a.sessionKey;
                               afterLogin();
                               return;
                           }
                           ++m_market.stats.loginFailures;
                           if (m_loginTries >= kLoginTries) {
                               m_market.stats.error(QStringLiteral("%1: login failed: %2")
                                                        .arg(m_login, a.failure.isEmpty() ? a.errMsg : a.failure));
                               return;
                           }
                           // Refused by the login rate limit or busy: try again a little later.
                           m_market.loop.after(m_market.uniform(1, 3), [this] { sendLogin(); });
                       });
}

wire::RequestWriter SimTerminal::sessionRequest() const
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SECTION"), 2).add(QStringLiteral("ID_SESSION"), m_market.options.session);
    return w;
}

bool SimTerminal::call(const QString &operation, const wire::RequestWriter &request, Then then, Timed timed)
{
    if (m_inCall)
        return false;
    const QByteArray body =
        operation == QLatin1String("GetTime") ? timeBody(m_key) : tradeBody(m_key, operation, request);
    if (body.isEmpty()) {
        m_market.stats.error(QStringLiteral("%1: %2: request not written").arg(m_login, operation));
        return false;
    }
    m_inCall = true;
    m_market.loop.post(tradingUrl(m_market.options.url), soapActionOf(false, operation), body,
                       [this, operation, then = std::move(then), timed](const HttpResult &http) {
                           m_inCall = false;
                           Stats &s = m_market.stats;
                           ++s.calls;
                           ++s.windowCalls;
                           ++s.callsByOperation[operation];
                           if (timed == Timed::PeriodState)
                               s.periodStateMs.push_back(http.ms);
                           else if (timed == Timed::Bid)
                               s.bidMs.push_back(http.ms);
                           const Answer a = readTradeAnswer(http);
                           if (!a.transport) {
                               s.error(QStringLiteral("%1: %2: %3").arg(m_login, operation, a.failure));
                               return;
                           }
                           then(a);
                       });
    return true;
}

void SimTerminal::whenIdle(std::function<void()> task)
{
    if (!m_inCall) {
        task();
        return;
    }
    m_market.loop.after(0.2, [this, task = std::move(task)]() mutable { whenIdle(std::move(task)); });
}

void SimTerminal::afterLogin()
{
    // The start-up reads the session's refresh intervals (and the trader's side) once.
    call(QStringLiteral("SetSessionForTrader"), sessionRequest(), [this](const Answer &a) {
        if (!a.ok)
            m_market.stats.error(QStringLiteral("%1: SetSessionForTrader: %2").arg(m_login, a.errMsg));
        call(QStringLiteral("GetSalerBuyerState"), sessionRequest(), [this](const Answer &b) {
            const QVector<wire::ResponseRecord> records = wire::readRecords(b.response);
            const wire::ResponseRecord first = records.isEmpty() ? wire::ResponseRecord() : records.first();
            for (int n = 1; n <= 4; ++n) {
                const int sec = first.intValue(QStringLiteral("PERIOD") + QString::number(n), kDefaultRefreshSec);
                m_refresh[size_t(n)] = sec < 1 ? kDefaultRefreshSec : qMin(sec, 300);
            }
            // The start-up knows the current period before the window's timers run.
            requestPeriodState([this] { setUp([this] { startTimers(); }); });
        });
    });
}

void SimTerminal::startTimers()
{
    m_running = true;
    ++m_market.stats.loggedIn;
    // The window's timers: the refresh first fires after a second, then at the period's
    // interval; the clock is asked at once, then every 300 s.
    m_serverInfoInterval = 1;
    m_serverInfoTimer = m_market.loop.after(1, [this] { serverInfoTick(); });
    m_market.loop.after(kPeriodStateSec, [this] { periodStateTick(); });
    m_market.loop.after(1, [this] { timeTick(); });
}

int SimTerminal::refreshSec() const
{
    if (m_periodType >= 1 && m_periodType <= 4)
        return m_refresh[size_t(m_periodType)];
    return kDefaultRefreshSec;
}

void SimTerminal::requestPeriodState(std::function<void()> then)
{
    wire::RequestWriter w = sessionRequest();
    w.add(QStringLiteral("ID_MSG"), 0);
    call(
        QStringLiteral("GetPeriodState"), w,
        [this, then = std::move(then)](const Answer &a) {
            if (!a.ok) {
                m_market.stats.error(QStringLiteral("%1: GetPeriodState: %2").arg(m_login, a.errMsg));
            } else {
                const wire::ResponseRecord r = wire::readOneList(a.response);
                m_periodType = r.intValue(QStringLiteral("ID_TYPE_PERIOD"), -1);
                m_periodState = r.intValue(QStringLiteral("STATE_PERIOD"), 0);
                m_stage = r.intValue(QStringLiteral("ID_SESSION_STAGE"), 0);
                m_remainingSec = secondsOf(r.value(QStringLiteral("REMAIND_PERIOD")));
                // The window restarts its refresh timer at the new period's interval.
                if (m_running && refreshSec() != m_serverInfoInterval) {
                    m_market.loop.cancel(m_serverInfoTimer);
                    scheduleServerInfo();
                }
                onPeriodState();
            }
            if (then)
                then();
        },
        Timed::PeriodState);
}

void SimTerminal::scheduleServerInfo()
{
    m_serverInfoInterval = refreshSec();
    m_serverInfoTimer = m_market.loop.after(m_serverInfoInterval, [this] { serverInfoTick(); });
}

void SimTerminal::serverInfoTick()
{
    // As the window does: a tick that finds a call running comes back shortly after.
    if (m_inCall) {
        m_serverInfoTimer = m_market.loop.after(kBusyRetrySec, [this] { serverInfoTick(); });
        return;
    }
    scheduleServerInfo();
    requestPeriodState([this] {
        call(QStringLiteral("GetSaleDemands"), listRequest(), [this](const Answer &a) {
            // An empty page is a refusal "not found" with no records.
            if (!a.ok && a.errCode != 6) {
                m_market.stats.error(QStringLiteral("%1: GetSaleDemands: %2").arg(m_login, a.errMsg));
                return;
            }
            onList(a.ok ? wire::readRecords(a.response) : QVector<wire::ResponseRecord>());
        });
    });
}

void SimTerminal::periodStateTick()
{
    if (!m_inCall)
        requestPeriodState({});
    m_market.loop.after(kPeriodStateSec, [this] { periodStateTick(); });
}

void SimTerminal::timeTick()
{
    if (!m_inCall) {
        call(QStringLiteral("GetTime"), wire::RequestWriter(), [this](const Answer &a) {
            if (!a.ok)
                m_market.stats.error(QStringLiteral("%1: GetTime: no time").arg(m_login));
        });
    }
    m_market.loop.after(kTimeSec, [this] { timeTick(); });
}

wire::RequestWriter SimTerminal::listRequest() const
{
    // The lot page as it opens: every lot, certificate "all", the lot's own currency.
    wire::RequestWriter w = sessionRequest();
    w.add(QStringLiteral("CERTIFICATE"), 0)
        .add(QStringLiteral("UPDATE"), 1)
        .add(QStringLiteral("SORTBY"), 0)
        .add(QStringLiteral("CUR_DEMAND"), m_listStart)
        .add(QStringLiteral("COUNT_DEMANDS"), 30);
    return w;
}

} // namespace sim
