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
                           if (!a.transport)
                               s.error(QStringLiteral("%1: %2: %3").arg(m_login, operation, a.failure));
                           else
                               then(a);
                           callEnded();
                       });
    return true;
}

void SimTerminal::callEnded()
{
    // A reload a change asked for goes first once the channel is free.
    if (!m_inCall && (m_reloadPeriod || m_reloadList))
        reloadChanged();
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
    if (m_market.options.waitForChanges)
        waitForChange();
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
    requestPeriodState([this] { requestList(); });
}

bool SimTerminal::requestList()
{
    return call(QStringLiteral("GetSaleDemands"), listRequest(), [this](const Answer &a) {
        // An empty page is a refusal "not found" with no records.
        if (!a.ok && a.errCode != 6) {
            m_market.stats.error(QStringLiteral("%1: GetSaleDemands: %2").arg(m_login, a.errMsg));
            return;
        }
        onList(a.ok ? wire::readRecords(a.response) : QVector<wire::ResponseRecord>());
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

void SimTerminal::waitForChange()
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SESSION"), m_market.options.session)
        .add(QStringLiteral("VERSION"), m_version)
        .add(QStringLiteral("MAX_WAIT"), kMaxWaitSec);
    const QString op = QStringLiteral("WaitForChange");
    ++m_market.stats.waitsOpen;
    // Outside the one-call channel: the loop gives it a connection of its own while held.
    m_market.loop.post(tradingUrl(m_market.options.url), soapActionOf(false, op), tradeBody(m_key, op, w),
                       [this](const HttpResult &http) { waitAnswered(http); }, (kMaxWaitSec + 10) * 1000);
}

void SimTerminal::waitAnswered(const HttpResult &http)
{
    Stats &s = m_market.stats;
    --s.waitsOpen;
    ++s.calls;
    ++s.windowCalls;
    ++s.callsByOperation[QStringLiteral("WaitForChange")];
    const Answer a = readTradeAnswer(http);
    const wire::ResponseRecord r = a.ok ? wire::readOneList(a.response) : wire::ResponseRecord();
    bool versionOk = false;
    const qint64 version = r.value(QStringLiteral("VERSION")).trimmed().toLongLong(&versionOk);
    if (!a.ok || !versionOk || version < 0) {
        ++s.waitFailures;
        if (s.firstWaitFailure.isEmpty())
            s.firstWaitFailure = QStringLiteral("%1: %2").arg(m_login, a.transport ? a.errMsg : a.failure);
        waitLater();
        return;
    }
    // The first answer (to version 0) names every kind: nothing to reload for it.
    const bool first = m_version == 0;
    m_version = version;
    const QStringList kinds = r.value(QStringLiteral("CHANGED")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    bool list = false, period = false;
    for (const QString &k : kinds) {
        const QString kind = k.trimmed();
        period = period || kind == QLatin1String("period");
        // Bids and corrections, lots sold by a deal, the mark of lots with counter demands.
        list = list || kind == QLatin1String("lots") || kind == QLatin1String("deals")
               || kind == QLatin1String("counters");
    }
    const bool busy = r.intValue(QStringLiteral("BUSY"), 0) == 1;
    if (!first && (list || period)) {
        m_reloadList = m_reloadList || list;
        m_reloadPeriod = m_reloadPeriod || period;
        reloadChanged();
    }
    if (busy) {
        // Not held: the polls carry on, the wait is tried again later, never at once.
        ++s.waitsBusy;
        waitLater();
        return;
    }
    ++s.waitsAnswered;
    if (!first && !kinds.isEmpty())
        ++s.waitsWoken;
    m_waitFailures = 0;
    waitForChange();
}

void SimTerminal::waitLater()
{
    // 2, 4, 8 … 60 s, as the terminal backs off.
    const int seconds = qMin(60, 2 << qMin(m_waitFailures, 5));
    ++m_waitFailures;
    m_market.loop.after(seconds, [this] { waitForChange(); });
}

void SimTerminal::reloadChanged()
{
    // One reload at a time on the terminal's channel; what comes meanwhile is one more.
    if (m_inCall)
        return;
    bool started = false;
    if (m_reloadPeriod) {
        m_reloadPeriod = false;
        requestPeriodState({});
        started = m_inCall;
    } else if (m_reloadList) {
        m_reloadList = false;
        started = requestList();
    }
    if (started)
        ++m_market.stats.changeReloads;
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
