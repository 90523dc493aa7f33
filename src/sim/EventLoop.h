#pragma once
// One thread drives every simulated terminal: timers and many concurrent HTTP POSTs on
// one libcurl multi handle, woken by epoll for the sockets that have something to do
// (thousands of held calls cost nothing until they are answered).
// Calls go over a Connection: one call at a time, each on the connection the last one
// left open, so every simulated terminal keeps connections of its own as a real one does
// instead of borrowing whichever the loop has free.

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

class EventLoop;

// A kept-alive connection of its own (libcurl: an easy handle with a connection cache
// of its own). Dropping it drops its call in flight without the callback.
class Connection
{
public:
    explicit Connection(EventLoop &loop);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool busy() const { return m_busy; }

private:
    friend class EventLoop;
    EventLoop &m_loop;
    void *m_easy = nullptr;
    void *m_share = nullptr;
    bool m_busy = false;
};

class EventLoop
{
public:
    using Done = std::function<void(const HttpResult &)>;
    using Part = std::function<void(const QByteArray &)>;
    using Task = std::function<void()>;
    using TimerId = unsigned long long;

    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop &) = delete;
    EventLoop &operator=(const EventLoop &) = delete;

    // Starts a POST on `connection`; `done` runs on this loop when it ends (also on
    // failure). False, and nothing sent, while the connection has a call running.
    bool post(Connection &connection, const QByteArray &url, const QByteArray &soapAction, QByteArray body, Done done,
              int timeoutMs = 60000);

    // A POST whose answer goes on: its body comes to `part` in pieces as they arrive, then
    // `done` runs at its end (its body empty). No time limit but silence: nothing for
    // `silentSec` ends it as a failure. `authorization`: the header's value.
    bool stream(Connection &connection, const QByteArray &url, const QByteArray &authorization, QByteArray body,
                Part part, Done done, int silentSec = 60);

    TimerId after(double seconds, Task task);
    TimerId at(Clock::time_point when, Task task);
    void cancel(TimerId id);

    // Runs until stop(); calls in flight at that point are dropped without their callbacks.
    void run();
    void stop() { m_stopped = true; }
    int inFlight() const { return int(m_calls.size()); }

private:
    friend class Connection;
    struct Call;
    static int onSocket(void *easy, int socket, int what, void *self, void *socketData);
    static int onCurlTimer(void *multi, long timeoutMs, void *self);
    void drop(Connection &connection);
    void act(int socket, int flags);
    // A POST on `connection` (`header`: one more, or none); a stream's when `part` is set.
    bool start(Connection &connection, const QByteArray &url, QByteArray body, const QByteArray &contentType,
               const QByteArray &header, Done done, Part part, int timeoutMs, int silentSec);
    void finishDone();
    void handOnParts();
    static size_t collectPart(char *data, size_t size, size_t count, void *user);
    void runTimers();

    void *m_multi = nullptr;
    int m_epoll = -1;
    bool m_curlTimerSet = false;
    Clock::time_point m_curlDue;
    std::unordered_map<void *, std::unique_ptr<Call>> m_calls;
    std::vector<void *> m_arrived; // streams with bytes not yet handed on
    std::map<std::pair<Clock::time_point, TimerId>, Task> m_timers;
    std::unordered_map<TimerId, Clock::time_point> m_timerWhen;
    TimerId m_nextTimer = 1;
    bool m_stopped = false;
};

} // namespace sim
