#pragma once
// One simulated terminal: it logs in and polls the exchange with the calls and at the
// intervals of the real terminal's timers — the period state and the open page's lot
// list at the period's refresh interval (the timer restarts when a period state brings
// another interval), the period state every 7 s, the time every 300 s — never two calls
// at once (a tick that finds a call running is skipped).
// Bots add their own calls through the same one-call-at-a-time channel.
// In the waiting mode a terminal also holds one WaitForChange call beside them (on a
// connection of its own, as the terminal's change waiter does) and reloads what a
// change names as soon as its own channel is free; the polls go on as before.

#include "Wire.h"

#include <QString>
#include <QVector>

#include <array>
#include <functional>

namespace wire {
class RequestWriter;
class ResponseRecord;
} // namespace wire

namespace sim {

struct Market;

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

    // Intervals of the real terminal's timers, in seconds.
    static constexpr int kDefaultRefreshSec = 15; // no PERIODn given; period 5
    static constexpr int kPeriodStateSec = 7;
    static constexpr double kBusyRetrySec = 0.25; // a refresh tick that found a call running
    static constexpr int kTimeSec = 300;
    static constexpr int kMaxWaitSec = 20; // the terminal's: under a proxy's common 30 s

protected:
    enum class Timed { No, PeriodState, Bid };
    using Then = std::function<void(const Answer &)>;

    // One call at a time: false (nothing sent) while another runs.
    bool call(const QString &operation, const wire::RequestWriter &request, Then then, Timed timed = Timed::No);
    wire::RequestWriter sessionRequest() const;
    bool busy() const { return m_inCall; }
    // Runs `task` once no call is running (checked every 200 ms).
    void whenIdle(std::function<void()> task);
    Market &market() { return m_market; }

    // Role-specific calls after login; `done` continues the start-up.
    virtual void setUp(std::function<void()> done) { done(); }
    virtual wire::RequestWriter listRequest() const;
    virtual void onList(const QVector<wire::ResponseRecord> &) {}
    virtual void onPeriodState() {}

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
    void scheduleServerInfo();
    void periodStateTick();
    void timeTick();
    void requestPeriodState(std::function<void()> then);
    bool requestList();
    int refreshSec() const;
    void waitForChange();
    void waitAnswered(const HttpResult &http);
    void waitLater();
    void reloadChanged();
    void callEnded();

    Market &m_market;
    QString m_login, m_password, m_key;
    bool m_inCall = false;
    unsigned long long m_serverInfoTimer = 0;
    int m_serverInfoInterval = 0;
    bool m_running = false;
    int m_loginTries = 0;
    // The change waiter: the version to send, failures in a row (for the back-off), and
    // the reloads asked for that have not started (one runs at a time).
    qint64 m_version = 0;
    int m_waitFailures = 0;
    bool m_reloadPeriod = false, m_reloadList = false, m_reloadInCall = false;
    std::array<int, 5> m_refresh{{kDefaultRefreshSec, kDefaultRefreshSec, kDefaultRefreshSec, kDefaultRefreshSec,
                                  kDefaultRefreshSec}};
};

} // namespace sim
