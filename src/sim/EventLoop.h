#pragma once
// One thread drives every simulated terminal: timers and many concurrent HTTP POSTs
// on one libcurl multi handle. Connections are kept alive and reused.

#include <QByteArray>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace sim {

using Clock = std::chrono::steady_clock;

struct HttpResult
{
    bool transportOk = false; // an HTTP answer arrived
    long status = 0;
    QByteArray body;
    QByteArray error;         // transport error text, for diagnostics
    double ms = 0;            // from the call's start to its last byte
};

class EventLoop
{
public:
    using Done = std::function<void(const HttpResult &)>;
    using Task = std::function<void()>;
    using TimerId = unsigned long long;

    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop &) = delete;
    EventLoop &operator=(const EventLoop &) = delete;

    // Starts a POST; `done` runs on this loop when it ends (also on failure).
    void post(const QByteArray &url, const QByteArray &soapAction, QByteArray body, Done done, int timeoutMs = 60000);

    TimerId after(double seconds, Task task);
    TimerId at(Clock::time_point when, Task task);
    void cancel(TimerId id);

    // Runs until stop(); calls in flight at that point are dropped without their callbacks.
    void run();
    void stop() { m_stopped = true; }
    int inFlight() const { return int(m_calls.size()); }

private:
    struct Call;
    void finishDone();
    void runTimers();

    void *m_multi = nullptr;
    std::vector<void *> m_idle; // easy handles ready for reuse
    std::unordered_map<void *, std::unique_ptr<Call>> m_calls;
    std::map<std::pair<Clock::time_point, TimerId>, Task> m_timers;
    std::unordered_map<TimerId, Clock::time_point> m_timerWhen;
    TimerId m_nextTimer = 1;
    bool m_stopped = false;
};

} // namespace sim
