#include "SimTerminal.h"

#include "EventLoop.h"
#include "Market.h"
#include "Stats.h"
#include "WireText.h"
#include "ChangeEvents.h"

#include <QTime>

#include <utility>

namespace sim {

namespace {

constexpr int kLoginTries = 10;

int secondsOf(const QString &hms)
{
    const QTime t = QTime::fromString(hms.trimmed(), QStringLiteral("hh:mm:ss"));
    return t.isValid() ? QTime(0, 0).secsTo(t) : 0;
}

} // namespace

QVector<ListRow> ListRow::read(const QString &response)
{
    QVector<ListRow> out;
    const QStringView text(response);
    ListRow row;
    bool any = false;
    for (int from = 0; from < text.size();) {
        // The next field ends at a field separator or at the record's end.
        int end = from;
        while (end < text.size() && text.at(end) != wire::kDel && text.at(end) != wire::kRecordSep)
            ++end;
        const QStringView field = text.mid(from, end - from);
        const int eq = field.indexOf(u'=');
        if (eq > 0) {
            any = true;
            const QStringView name = field.left(eq);
            const QStringView value = field.mid(eq + 1).trimmed();
            if (name == u"ID_DEMAND")
                row.id = value.toLongLong();
            else if (name == u"PRICE")
                row.price = value.toString();
            else if (name == u"PRICE_STEP")
                row.priceStep = value.toString();
            else if (name == u"VALUTA")
                row.currency = value.toString();
            else if (name == u"TIME_LIFE")
                row.timeLife = value.toString();
            else if (name == u"BUYING")
                row.leading = value == u"1";
            else if (name == u"BUY_SELF")
                row.ownLead = value == u"1";
        }
        if ((end >= text.size() || text.at(end) == wire::kRecordSep) && any) {
            out << row;
            row = ListRow();
            any = false;
        }
        from = end + 1;
    }
    return out;
}

SimTerminal::SimTerminal(Market &market, QString login, QString password)
    : m_market(market), m_login(std::move(login)), m_password(std::move(password)),
      m_instance(market.terminalsMade++ % qMax(1, int(market.options.urls.size()))),
      m_url(market.options.urls.value(m_instance)), m_channel(std::make_unique<Connection>(market.loop))
{
    if (market.options.waitForChanges)
        m_waitConnection = std::make_unique<Connection>(market.loop);
}

SimTerminal::~SimTerminal() = default;

bool SimTerminal::busy() const
{
    return m_channel->busy();
}

int SimTerminal::kindsOf(const QString &changed)
{
    static const char *const names[] = {"lots", "period", "messages", "deals", "counters", "deposits"};
    int kinds = 0;
    for (const QString &k : changed.split(QLatin1Char(','), Qt::SkipEmptyParts))
        for (int i = 0; i < 6; ++i)
            if (k.trimmed() == QLatin1String(names[i]))
                kinds |= 1 << i;
    return kinds;
}

void SimTerminal::start(double delaySeconds)
{
    m_market.loop.after(delaySeconds, [this] { sendLogin(); });
}

void SimTerminal::sendLogin()
{
    ++m_loginTries;
    m_market.loop.post(*m_channel, loginUrl(m_url), soapActionOf(true, QStringLiteral("LoginByPassword")),
                       loginBody(m_login, m_password), [this](const HttpResult &http) {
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
    if (busy())
        return false;
    const QByteArray body =
        operation == QLatin1String("GetTime") ? timeBody(m_key) : tradeBody(m_key, operation, request);
    if (body.isEmpty()) {
        m_market.stats.error(QStringLiteral("%1: %2: request not written").arg(m_login, operation));
        return false;
    }
    return m_market.loop.post(*m_channel, tradingUrl(m_url), soapActionOf(false, operation), body,
                              [this, operation, then = std::move(then), timed](const HttpResult &http) {
                                  Stats &s = m_market.stats;
                                  ++s.calls;
                                  ++s.windowCalls;
                                  ++s.callsByOperation[operation];
                                  if (operation == QLatin1String("GetSaleDemands"))
                                      m_lastListMs = m_lastListMs * 0.75 + http.ms * 0.25;
                                  if (timed == Timed::PeriodState)
                                      s.periodStateMs.push_back(http.ms);
                                  else if (timed == Timed::Bid)
                                      s.bidMs.push_back(http.ms);
                                  const Answer a = readTradeAnswer(http);
                                  if (!a.transport)
                                      s.error(QStringLiteral("%1: %2: %3").arg(m_login, operation, a.failure));
                                  else
                                      then(a);
                              });
}

void SimTerminal::whenIdle(std::function<void()> task)
{
    if (!busy()) {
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
    scheduleServerInfo(1);
    schedulePeriodState(kPeriodStateSec);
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

double SimTerminal::listPollSec() const
{
    return m_waitsHeld ? qMax(refreshSec(), kPushedPollSec) : refreshSec();
}

double SimTerminal::periodPollSec() const
{
    return m_waitsHeld ? kPushedPollSec : kPeriodStateSec;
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
                const int type = m_periodType, state = m_periodState;
                m_periodType = r.intValue(QStringLiteral("ID_TYPE_PERIOD"), -1);
                m_periodState = r.intValue(QStringLiteral("STATE_PERIOD"), 0);
                m_stage = r.intValue(QStringLiteral("ID_SESSION_STAGE"), 0);
                m_remainingSec = secondsOf(r.value(QStringLiteral("REMAIND_PERIOD")));
                // The window restarts its refresh timer at the new period's interval
                // (not a short tick: that one puts the interval back itself).
                if (m_running && m_serverInfoInterval > 1 && listPollSec() != m_serverInfoInterval)
                    scheduleServerInfo(listPollSec());
                onPeriodState(type != m_periodType || state != m_periodState);
            }
            if (then)
                then();
        },
        Timed::PeriodState);
}

void SimTerminal::scheduleServerInfo(double seconds)
{
    m_market.loop.cancel(m_serverInfoTimer);
    m_serverInfoInterval = seconds;
    m_serverInfoTimer = m_market.loop.after(seconds, [this] { serverInfoTick(); });
}

void SimTerminal::schedulePeriodState(double seconds)
{
    m_market.loop.cancel(m_periodStateTimer);
    m_periodStateInterval = seconds;
    m_periodStateTimer = m_market.loop.after(seconds, [this] { periodStateTick(); });
}

void SimTerminal::serverInfoTick()
{
    // As the window does: a tick that finds a call running comes back shortly after.
    if (busy()) {
        scheduleServerInfo(kBusyRetrySec);
        return;
    }
    ++m_market.stats.polls;
    scheduleServerInfo(listPollSec());
    requestPeriodState([this] { requestList(); });
}

bool SimTerminal::requestList()
{
    return call(QStringLiteral("GetSaleDemands"), listRequest(), [this](const Answer &a) {
        resumeWait();
        // An empty page is a refusal "not found" with no records.
        if (!a.ok && a.errCode != 6) {
            m_market.stats.error(QStringLiteral("%1: GetSaleDemands: %2").arg(m_login, a.errMsg));
            return;
        }
        const QVector<ListRow> lots = a.ok ? ListRow::read(a.response) : QVector<ListRow>();
        m_page = lots;
        m_pageLots.clear();
        for (const ListRow &r : lots)
            m_pageLots.insert(r.id);
        // The held wait names the lots the page showed: one that came in is waited for anew.
        if (m_waitShown && !m_waitShown->contains(m_pageLots) && m_waitConnection && m_waitConnection->busy()) {
            m_waitConnection = std::make_unique<Connection>(m_market.loop);
            --m_market.stats.waitsOpen;
            ++m_market.stats.waitsRenewed;
            waitForChange();
        }
        onList(lots);
    });
}

void SimTerminal::periodStateTick()
{
    if (!busy()) {
        ++m_market.stats.polls;
        requestPeriodState({});
    }
    schedulePeriodState(periodPollSec());
}

void SimTerminal::timeTick()
{
    if (!busy()) {
        call(QStringLiteral("GetTime"), wire::RequestWriter(), [this](const Answer &a) {
            if (!a.ok)
                m_market.stats.error(QStringLiteral("%1: GetTime: no time").arg(m_login));
        });
    }
    m_market.loop.after(kTimeSec, [this] { timeTick(); });
}

void SimTerminal::addWaitItems(wire::RequestWriter &w)
{
    w.add(QStringLiteral("VERSION"), m_version).add(QStringLiteral("MAX_WAIT"), kMaxWaitSec);
    // The page ordered by number reloads for its own lots only (as the terminal's).
    m_waitShown = m_pageLots;
    QStringList shown;
    for (const qint64 lot : std::as_const(m_pageLots))
        shown << QString::number(lot);
    w.add(QStringLiteral("SHOWS"), shown.join(u','));
}

void SimTerminal::waitForChange()
{
    if (m_market.options.streamChanges) {
        openStream();
        return;
    }
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SESSION"), m_market.options.session);
    addWaitItems(w);
    const QString op = QStringLiteral("WaitForChange");
    ++m_market.stats.waitsOpen;
    m_market.loop.post(*m_waitConnection, tradingUrl(m_url), soapActionOf(false, op), tradeBody(m_key, op, w),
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
    if (!a.ok) {
        waitFailed(a.transport ? a.errMsg : a.failure);
        return;
    }
    const wire::ResponseRecord r = wire::readOneList(a.response);
    // The first answer (to version 0) names every kind: nothing to reload for it.
    if (!changeAnswered(r, m_version == 0))
        return;
    // As the terminal: while a reload is gathered, waiting again would only wake it for
    // what that reload reads anyway; it waits again once the list is read.
    if (!m_waitsHeld)
        waitLater();
    else if (m_gathering)
        m_waitDeferred = true;
    else
        waitForChange();
}

bool SimTerminal::changeAnswered(const wire::ResponseRecord &r, bool first)
{
    Stats &s = m_market.stats;
    bool versionOk = false;
    const qint64 version = r.value(QStringLiteral("VERSION")).trimmed().toLongLong(&versionOk);
    if (!versionOk || version < 0) {
        waitFailed(QStringLiteral("no version in the answer"));
        return false;
    }
    m_version = version;
    const int kinds = kindsOf(r.value(QStringLiteral("CHANGED")));
    if (kinds & Lots) {
        // The lots named, as the terminal reads them: all or none.
        const QVector<qint64> ids = wire::namedLots(r.value(QStringLiteral("LOTS")));
        const QSet<qint64> named(ids.cbegin(), ids.cend());
        m_changedLotsUnnamed = m_changedLotsUnnamed || named.isEmpty();
        m_changedLots.unite(named);
    }
    if (r.intValue(QStringLiteral("BUSY"), 0) == 1) {
        // Not held: the polls carry on at the period's intervals, the wait is tried
        // again later, never at once.
        ++s.waitsBusy;
        setWaitsHeld(false);
        if (!first && kinds)
            changed(kinds);
        return true;
    }
    ++s.waitsAnswered;
    m_waitFailures = 0;
    setWaitsHeld(true);
    if (!first && kinds) {
        ++s.waitsWoken;
        changed(kinds);
    }
    return true;
}

void SimTerminal::openStream()
{
    wire::RequestWriter w = listRequest();
    w.add(QStringLiteral("LIST"), QStringLiteral("GetSaleDemands"));
    addWaitItems(w);
    m_stream = std::make_unique<wire::ChangeEventReader>();
    m_streamFresh = m_version == 0;
    m_streamBusy = false;
    ++m_market.stats.waitsOpen;
    m_market.loop.stream(
        *m_waitConnection, tradingUrl(m_url) + "/changes", "Bearer " + m_key.toUtf8(),
        wire::requestText(QStringLiteral("GetSaleDemands"), w).toUtf8(),
        [this](const QByteArray &bytes) { streamPart(bytes); }, [this](const HttpResult &http) { streamEnded(http); });
}

void SimTerminal::streamPart(const QByteArray &bytes)
{
    m_stream->feed(bytes);
    while (const auto e = m_stream->next())
        streamEvent(*e);
    if (m_stream->failed()) {
        m_waitConnection = std::make_unique<Connection>(m_market.loop);
        --m_market.stats.waitsOpen;
        waitFailed(QStringLiteral("not a change stream"));
    }
}

void SimTerminal::streamEvent(const wire::ChangeEvent &e)
{
    Stats &s = m_market.stats;
    ++s.streamEvents;
    m_streamBusy = e.head.intValue(QStringLiteral("BUSY"), 0) == 1;
    // Opened without a version, its first change is everything: nothing to reload for it.
    const bool first = m_streamFresh;
    if (!e.head.value(QStringLiteral("CHANGED")).isEmpty())
        m_streamFresh = false;
    if (!e.carriesRows() || first) {
        changeAnswered(e.head, first);
        return;
    }
    // The page's changed rows came with it (their lots and counter demands): the page is
    // current without a reload; what else changed still reloads.
    const QVector<ListRow> rows = ListRow::read(e.rows);
    s.streamRows += rows.size();
    for (const ListRow &row : rows)
        for (ListRow &shown : m_page)
            if (shown.id == row.id)
                shown = row;
    if (!rows.isEmpty())
        onRows(rows);
    changeAnswered(e.headBesideRows(), false);
}

void SimTerminal::streamEnded(const HttpResult &http)
{
    --m_market.stats.waitsOpen;
    ++m_market.stats.calls;
    ++m_market.stats.windowCalls;
    ++m_market.stats.callsByOperation[QStringLiteral("changes")];
    if (!http.transportOk || http.status != 200) {
        waitFailed(http.transportOk ? QStringLiteral("change stream refused: %1").arg(http.status)
                                    : QString::fromUtf8(http.error));
        return;
    }
    // Busy: polls for a while; otherwise (its time was up, the exchange restarts) at once.
    if (m_streamBusy)
        waitLater();
    else
        waitForChange();
}

void SimTerminal::resumeWait()
{
    if (std::exchange(m_waitDeferred, false))
        waitForChange();
}

void SimTerminal::waitFailed(const QString &why)
{
    Stats &s = m_market.stats;
    ++s.waitFailures;
    if (s.firstWaitFailure.isEmpty())
        s.firstWaitFailure = QStringLiteral("%1: %2").arg(m_login, why);
    setWaitsHeld(false);
    waitLater();
}

void SimTerminal::waitLater()
{
    // 2, 4, 8 … 60 s, as the terminal backs off.
    const int seconds = qMin(60, 2 << qMin(m_waitFailures, 5));
    ++m_waitFailures;
    m_market.loop.after(seconds, [this] { waitForChange(); });
}

void SimTerminal::setWaitsHeld(bool held)
{
    if (held == m_waitsHeld)
        return;
    m_waitsHeld = held;
    // The polls follow at once: a minute while changes come pushed, the period's
    // intervals as soon as they do not (a short tick in progress keeps its turn).
    if (m_running && m_serverInfoInterval > 1 && m_serverInfoInterval != listPollSec())
        scheduleServerInfo(listPollSec());
    if (m_running && m_periodStateInterval != periodPollSec())
        schedulePeriodState(periodPollSec());
}

void SimTerminal::changed(int kinds)
{
    m_changedKinds |= kinds;
    if (m_gathering)
        return;
    m_gathering = true;
    m_market.loop.after(gatherSec(), [this] { refreshChanged(); });
}

void SimTerminal::refreshChanged()
{
    m_gathering = false;
    const int kinds = std::exchange(m_changedKinds, 0);
    const QSet<qint64> lots = std::exchange(m_changedLots, {});
    const bool unnamed = std::exchange(m_changedLotsUnnamed, false);
    if (!m_running)
        return;
    // As the terminal: a call running, what changed waits for the next gathering.
    if (busy()) {
        m_changedKinds |= kinds;
        m_changedLots.unite(lots);
        m_changedLotsUnnamed = m_changedLotsUnnamed || unnamed;
        m_gathering = true;
        m_market.loop.after(gatherSec(), [this] { refreshChanged(); });
        return;
    }
    // Only lots changed, each named, none on the page (ordered by number): the page is
    // as it was, as the terminal's rule has it.
    const bool pageKept = (kinds & kListKinds) == Lots && !unnamed && !lots.isEmpty() && !lots.intersects(m_pageLots);
    if ((kinds & kListKinds) && !pageKept) {
        // The page's refresh as the terminal runs it on a change: the list, after the
        // period state when that changed too.
        ++m_market.stats.changeReloads;
        if (kinds & (Period | Messages))
            requestPeriodState([this] { requestList(); });
        else
            requestList();
        return;
    }
    if (kinds & (Period | Messages)) {
        ++m_market.stats.changeReloads;
        requestPeriodState({});
    }
    resumeWait();
}

double SimTerminal::gatherSec()
{
    // The terminal's: four times a list's time (smoothed), at least 150 ms, up to half as
    // long again at random, at most the 2 s of the polls.
    return qMin(qMax(kGatherSec, 4 * m_lastListMs / 1000) * m_market.uniform(1, 1.5), 2.0);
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
