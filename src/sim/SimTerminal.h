#pragma once
// One simulated terminal: it logs in and polls the exchange with the calls and at the
// intervals of the real terminal's timers — the period state and the open page's lot
// list at the period's refresh interval (the timer restarts when a period state brings
// another interval), the period state every 7 s, the time every 300 s — never two calls
// at once (a tick that finds a call running is skipped).
// Bots add their own calls through the same one-call-at-a-time channel, which keeps its
// connection alive from call to call.
// In the waiting mode a terminal also holds one WaitForChange call on a second
// connection of its own, as the terminal's change waiter does: a change is gathered for
// 150 ms, then reloads what the page shows of it; while the exchange holds its waits the
// lists and the period state are polled once a minute only, and a failed wait brings the
// period's intervals back at once. With change streams the same connection holds one
// stream instead, whose events bring the changed rows of the page without a reload.

#include "Wire.h"

#include <QSet>
#include <QString>
#include <QVector>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace wire {
class ChangeEventReader;
struct ChangeEvent;
class RequestWriter;
class ResponseRecord;
} // namespace wire

namespace sim {

class Connection;
struct Market;

// A lot list row as the bots read it (trimmed texts): read in one pass, without a
// record of every field, since thousands of terminals read lists all along.
struct ListRow
{
    qint64 id = 0;
    QString price, priceStep, currency, timeLife;
    bool leading = false; // BUYING
    bool ownLead = false; // BUY_SELF

    static QVector<ListRow> read(const QString &response);
};

class SimTerminal
{
public:
    SimTerminal(Market &market, QString login, QString password);
    virtual ~SimTerminal();
    SimTerminal(const SimTerminal &) = delete;
    SimTerminal &operator=(const SimTerminal &) = delete;

    void start(double delaySeconds);
    bool loggedIn() const { return m_running; }
    const QString &login() const { return m_login; }
    // Which exchange instance it talks to (its index in Options::urls).
    int instance() const { return m_instance; }

    // Intervals of the real terminal's timers, in seconds.
    static constexpr int kDefaultRefreshSec = 15; // no PERIODn given; period 5
    static constexpr int kPeriodStateSec = 7;
    static constexpr double kBusyRetrySec = 0.25; // a refresh tick that found a call running
    static constexpr int kTimeSec = 300;
    static constexpr int kMaxWaitSec = 20; // the terminal's: under a proxy's common 30 s
    static constexpr int kPushedPollSec = 60; // lists and period state while waits are held
    static constexpr double kGatherSec = 0.15; // a burst of changes is one reload (while the exchange is quick)

    // What an answer's CHANGED names, as bits; unknown kinds dropped.
    enum Kind { Lots = 1, Period = 2, Messages = 4, Deals = 8, Counters = 16, Deposits = 32 };
    static int kindsOf(const QString &changed);
    // The lot list page shows lots, their counter-demand mark, and loses a lot to a deal.
    static constexpr int kListKinds = Lots | Counters | Deals;

protected:
    enum class Timed { No, PeriodState, Bid };
    using Then = std::function<void(const Answer &)>;

    // One call at a time: false (nothing sent) while another runs.
    bool call(const QString &operation, const wire::RequestWriter &request, Then then, Timed timed = Timed::No);
    wire::RequestWriter sessionRequest() const;
    bool busy() const;
    // Runs `task` once no call is running (checked every 200 ms).
    void whenIdle(std::function<void()> task);
    Market &market() { return m_market; }

    // Role-specific calls after login; `done` continues the start-up.
    virtual void setUp(std::function<void()> done) { done(); }
    virtual wire::RequestWriter listRequest() const;
    virtual void onList(const QVector<ListRow> &) {}
    // Rows a change stream pushed, already in place on the page (page()).
    virtual void onRows(const QVector<ListRow> & /*changed*/) { onList(m_page); }
    // The page as last read, with pushed rows in.
    const QVector<ListRow> &page() const { return m_page; }
    // After every period state read; `changed` when the period or its state is new.
    virtual void onPeriodState(bool /*changed*/) {}

    int m_periodType = -1;
    int m_periodState = 0;
    int m_stage = 0;
    int m_remainingSec = 0;
    int m_listStart = 1;

private:
    void sendLogin();
    void afterLogin();
    void startTimers();
    void serverInfoTick();
    void scheduleServerInfo(double seconds);
    void schedulePeriodState(double seconds);
    void periodStateTick();
    void timeTick();
    void requestPeriodState(std::function<void()> then);
    bool requestList();
    int refreshSec() const;
    double listPollSec() const;
    double periodPollSec() const;
    // A wait's or stream's VERSION, MAX_WAIT and SHOWS (the page's lots, then held).
    void addWaitItems(wire::RequestWriter &w);
    void waitForChange();
    void openStream();
    void streamPart(const QByteArray &bytes);
    void streamEvent(const wire::ChangeEvent &e);
    void streamEnded(const HttpResult &http);
    // What a change's answer says (kinds, lots, busy); false when it names no version.
    bool changeAnswered(const wire::ResponseRecord &r, bool first);
    void waitAnswered(const HttpResult &http);
    void waitFailed(const QString &why);
    void waitLater();
    void setWaitsHeld(bool held);
    void changed(int kinds);
    void refreshChanged();
    double gatherSec();
    void resumeWait(); // a wait put off while a reload was gathered

    Market &m_market;
    QString m_login, m_password, m_key;
    int m_instance = 0;
    QByteArray m_url;
    std::unique_ptr<Connection> m_channel; // its one-call-at-a-time calls
    std::unique_ptr<Connection> m_waitConnection;
    unsigned long long m_serverInfoTimer = 0, m_periodStateTimer = 0;
    double m_serverInfoInterval = 0; // 1 s or less: the start-up tick or a busy retry
    double m_periodStateInterval = kPeriodStateSec;
    bool m_running = false;
    int m_loginTries = 0;
    // The change waiter: the version to send, failures in a row (for the back-off),
    // whether the exchange holds our waits, the kinds gathered for the next reload, and a
    // period reload that found the channel busy.
    qint64 m_version = 0;
    int m_waitFailures = 0;
    bool m_waitsHeld = false;
    int m_changedKinds = 0;
    QSet<qint64> m_changedLots;       // named by every lots change gathered
    bool m_changedLotsUnnamed = false; // one lots change named none
    QSet<qint64> m_pageLots;          // the lots of the page last read
    bool m_gathering = false;
    double m_lastListMs = 0; // how long a list takes, smoothed
    bool m_waitDeferred = false;
    std::optional<QSet<qint64>> m_waitShown; // the lots the wait in flight names
    QVector<ListRow> m_page;          // the page as last read, with streamed rows in
    std::unique_ptr<wire::ChangeEventReader> m_stream;
    bool m_streamFresh = false;       // opened with no version: its first change is everything
    bool m_streamBusy = false;        // its last event said BUSY=1
    std::array<int, 5> m_refresh{{kDefaultRefreshSec, kDefaultRefreshSec, kDefaultRefreshSec, kDefaultRefreshSec,
                                  kDefaultRefreshSec}};
};

} // namespace sim
