/*
 * Runs every HTTP call and timer on one thread. libcurl's multi interface reports the sockets it
 * wants through onSocket, which mirrors them in an epoll set, and its next timeout through
 * onCurlTimer, which run folds into its wait. Each pass of run waits on epoll, feeds ready sockets
 * and any due libcurl timeout into curl_multi_socket_action, then hands stream bytes on, finishes
 * ended calls and runs due timers, in that order. Calls live in m_calls keyed by their
 * connection's easy handle, one per connection, guarded by m_busy. Timers are kept ordered by due
 * time and also by id, so cancel can find them.
 */
#include "EventLoop.h"

#include <curl/curl.h>

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <cerrno>

namespace sim {

// One call in flight, owned by m_calls; the body, header list and error buffer live here because
// libcurl uses them by pointer until the call ends.
struct EventLoop::Call
{
    Connection *connection = nullptr;
    QByteArray url, body;
    curl_slist *headers = nullptr;
    Done done;
    Part part; // a stream's: its body goes here as it comes, not into result.body
    QByteArray arrived; // of a stream, not yet handed on
    EventLoop *loop = nullptr;
    HttpResult result;
    Clock::time_point start;
    // libcurl writes the failure text here; finishDone prefers it over the generic text for the
    // code.
    char error[CURL_ERROR_SIZE] = {};

    ~Call() { curl_slist_free_all(headers); }
};

namespace {

// Returning the full count tells libcurl every byte was taken; anything less would abort the
// transfer.
size_t collect(char *data, size_t size, size_t count, void *user)
{
    static_cast<QByteArray *>(user)->append(data, int(size * count));
    return size * count;
}

} // namespace

// The handle is queued only when the buffer was empty, so m_arrived holds it once per batch of
// bytes.
size_t EventLoop::collectPart(char *data, size_t size, size_t count, void *user)
{
    auto *call = static_cast<Call *>(user);
    // Handed on after libcurl returns: a stream's reader may start or drop calls.
    if (call->arrived.isEmpty())
        call->loop->m_arrived.push_back(call->connection->m_easy);
    call->arrived.append(data, int(size * count));
    return size * count;
}

Connection::Connection(EventLoop &loop) : m_loop(loop)
{
    // Its own connection cache: the multi handle's would hand the connection to whichever
    // call comes next, and a few dozen would serve every terminal.
    m_share = curl_share_init();
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    m_easy = curl_easy_init();
    curl_easy_setopt(m_easy, CURLOPT_SHARE, m_share);
    curl_easy_setopt(m_easy, CURLOPT_POST, 1L);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(m_easy, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    // An empty proxy makes libcurl ignore proxy settings from the environment.
    curl_easy_setopt(m_easy, CURLOPT_PROXY, "");
    // Only the connect phase is limited here; the total limit is set per call in start.
    curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
}

Connection::~Connection()
{
    // Drops the call in flight first, so the easy handle leaves the multi handle before it is
    // cleaned up.
    m_loop.drop(*this);
    curl_easy_cleanup(m_easy);
    curl_share_cleanup(m_share);
}

EventLoop::EventLoop()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &EventLoop::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &EventLoop::onCurlTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
}

EventLoop::~EventLoop()
{
    // Connections outlive the loop only by mistake; their calls go now.
    for (auto &c : m_calls) {
        curl_multi_remove_handle(m_multi, c.first);
        c.second->connection->m_busy = false;
    }
    m_calls.clear();
    curl_multi_cleanup(m_multi);
    if (m_epoll >= 0)
        ::close(m_epoll);
}

// ev.data.fd carries the socket back to run, which passes it to act.
int EventLoop::onSocket(void *, int socket, int what, void *self, void *)
{
    const int epoll = static_cast<EventLoop *>(self)->m_epoll;
    if (what == CURL_POLL_REMOVE) {
        epoll_ctl(epoll, EPOLL_CTL_DEL, socket, nullptr); // already gone with a closed socket
        return 0;
    }
    epoll_event ev{};
    ev.events = ((what & CURL_POLL_IN) ? EPOLLIN : 0u) | ((what & CURL_POLL_OUT) ? EPOLLOUT : 0u);
    ev.data.fd = socket;
    // MOD first, then ADD when epoll does not know the socket yet (ENOENT).
    if (epoll_ctl(epoll, EPOLL_CTL_MOD, socket, &ev) != 0 && errno == ENOENT)
        epoll_ctl(epoll, EPOLL_CTL_ADD, socket, &ev);
    return 0;
}

int EventLoop::onCurlTimer(void *, long timeoutMs, void *self)
{
    // libcurl may not be called back from here: the loop acts on it when due.
    auto *loop = static_cast<EventLoop *>(self);
    // A negative timeout means libcurl wants no timer; zero means at once, so it is clamped to
    // now.
    loop->m_curlTimerSet = timeoutMs >= 0;
    loop->m_curlDue = Clock::now() + std::chrono::milliseconds(std::max(0L, timeoutMs));
    return 0;
}

bool EventLoop::post(Connection &connection, const QByteArray &url, const QByteArray &soapAction, QByteArray body,
                     Done done, int timeoutMs)
{
    // An empty soapAction adds no header; otherwise it is quoted, e.g. Foo gives SOAPAction:
    // "Foo".
    const QByteArray action = soapAction.isEmpty() ? QByteArray() : "SOAPAction: \"" + soapAction + '"';
    return start(connection, url, std::move(body), "text/xml; charset=utf-8", action, std::move(done), {}, timeoutMs, 0);
}

bool EventLoop::stream(Connection &connection, const QByteArray &url, const QByteArray &authorization,
                       QByteArray body, Part part, Done done, int silentSec)
{
    // No time limit: events come at least every 25 s, so a stream silent much longer is gone.
    return start(connection, url, std::move(body), "text/plain; charset=utf-8", "Authorization: " + authorization,
                 std::move(done), std::move(part), 0, silentSec);
}

bool EventLoop::start(Connection &connection, const QByteArray &url, QByteArray body, const QByteArray &contentType,
                      const QByteArray &header, Done done, Part part, int timeoutMs, int silentSec)
{
    // The easy handle and its options belong to the call in flight, so a second call is refused.
    if (connection.m_busy)
        return false;
    CURL *e = connection.m_easy;
    auto call = std::make_unique<Call>();
    call->connection = &connection;
    call->loop = this;
    call->url = url;
    call->body = std::move(body);
    call->done = std::move(done);
    call->part = std::move(part);
    call->headers = curl_slist_append(call->headers, ("Content-Type: " + contentType).constData());
    if (!header.isEmpty())
        call->headers = curl_slist_append(call->headers, header.constData());
    // An empty Expect header stops libcurl from waiting for 100-continue on larger POST bodies.
    call->headers = curl_slist_append(call->headers, "Expect:");
    curl_easy_setopt(e, CURLOPT_URL, call->url.constData());
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, call->body.constData());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, long(call->body.size()));
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, call->headers);
    // Plain calls and streams share one easy handle, so the write target is set again on every
    // call.
    if (call->part) {
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &EventLoop::collectPart);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, call.get());
    } else {
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &call->result.body);
    }
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, call->error);
    // 0 means no total limit, which is what stream passes.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(timeoutMs));
    // With silentSec above 0, the call fails once it moves under 1 byte per second for silentSec
    // seconds; 0 turns the check off.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, silentSec > 0 ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, long(silentSec));
    call->start = Clock::now();
    connection.m_busy = true;
    // m_calls owns the Call from here until finishDone or drop removes it.
    m_calls.emplace(e, std::move(call));
    curl_multi_add_handle(m_multi, e);
    return true;
}

void EventLoop::handOnParts()
{
    std::vector<void *> arrived;
    // Swapped out first, so part callbacks may start or drop calls and queue handles while this
    // walks its own copy.
    arrived.swap(m_arrived);
    for (void *easy : arrived) {
        // Dropped or ended meanwhile: its rest goes with it.
        const auto it = m_calls.find(easy);
        if (it == m_calls.end() || it->second->arrived.isEmpty())
            continue;
        // Emptied before part runs, so collectPart queues the handle again on the next bytes.
        const QByteArray bytes = std::exchange(it->second->arrived, QByteArray());
        // Copied so the function outlives the Call if part drops the call.
        const Part part = it->second->part;
        part(bytes);
    }
}

// Removes the call without running done; ~Connection uses it.
void EventLoop::drop(Connection &connection)
{
    const auto it = m_calls.find(connection.m_easy);
    if (it == m_calls.end())
        return;
    curl_multi_remove_handle(m_multi, connection.m_easy);
    m_calls.erase(it);
    connection.m_busy = false;
}

EventLoop::TimerId EventLoop::after(double seconds, Task task)
{
    return at(Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)),
              std::move(task));
}

EventLoop::TimerId EventLoop::at(Clock::time_point when, Task task)
{
    // Ids only grow, so timers due at the same instant run in the order they were created.
    const TimerId id = m_nextTimer++;
    m_timers.emplace(std::make_pair(when, id), std::move(task));
    m_timerWhen.emplace(id, when);
    return id;
}

void EventLoop::cancel(TimerId id)
{
    // An id already run or cancelled is ignored, as runTimers erases it from m_timerWhen before
    // its task runs.
    const auto it = m_timerWhen.find(id);
    if (it == m_timerWhen.end())
        return;
    m_timers.erase(std::make_pair(it->second, id));
    m_timerWhen.erase(it);
}

void EventLoop::act(int socket, int flags)
{
    int running = 0;
    curl_multi_socket_action(m_multi, socket, flags, &running);
}

void EventLoop::finishDone()
{
    int left = 0;
    while (CURLMsg *msg = curl_multi_info_read(m_multi, &left)) {
        if (msg->msg != CURLMSG_DONE)
            continue;
        CURL *e = msg->easy_handle;
        const CURLcode code = msg->data.result;
        // Removed from the multi handle first, so the easy handle can take a new call from inside
        // done.
        curl_multi_remove_handle(m_multi, e);
        auto it = m_calls.find(e);
        if (it == m_calls.end())
            continue;
        std::unique_ptr<Call> call = std::move(it->second);
        m_calls.erase(it);
        call->connection->m_busy = false;
        // A stream's last buffered bytes reach part before done, even when the end came in the
        // same pass as them.
        if (call->part && !call->arrived.isEmpty())
            call->part(std::exchange(call->arrived, QByteArray()));
        HttpResult &r = call->result;
        r.ms = std::chrono::duration<double, std::milli>(Clock::now() - call->start).count();
        r.transportOk = code == CURLE_OK;
        if (r.transportOk)
            curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &r.status);
        else
            r.error = call->error[0] ? QByteArray(call->error) : QByteArray(curl_easy_strerror(code));
        // The callback may post on the same connection again: the call is out of the way.
        call->done(r);
    }
}

void EventLoop::runTimers()
{
    const Clock::time_point now = Clock::now();
    // Each task is removed before it runs, so it may cancel or add timers; stop() ends the pass
    // early, and only tasks due at entry run.
    while (!m_timers.empty() && !m_stopped) {
        auto it = m_timers.begin();
        if (it->first.first > now)
            break;
        Task task = std::move(it->second);
        m_timerWhen.erase(it->first.second);
        m_timers.erase(it);
        task();
    }
}

void EventLoop::run()
{
    m_stopped = false;
    epoll_event events[256];
    while (!m_stopped) {
        // At most 100 ms, so stop() and timers added by callbacks are noticed within that.
        Clock::time_point wake = Clock::now() + std::chrono::milliseconds(100);
        if (!m_timers.empty())
            wake = std::min(wake, m_timers.begin()->first.first);
        if (m_curlTimerSet)
            wake = std::min(wake, m_curlDue);
        // Rounded up by just under 1 ms, so the wait does not end a fraction early and spin, e.g.
        // 2.3 ms left waits 3 ms; then clamped to 0..100.
        const long long waitMs = std::clamp<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now() + std::chrono::microseconds(999))
                .count(),
            0, 100);
        const int n = epoll_wait(m_epoll, events, 256, int(waitMs));
        for (int i = 0; i < n; ++i) {
            const uint32_t ev = events[i].events;
            // EPOLLERR or EPOLLHUP reach libcurl as CURL_CSELECT_ERR, so it can fail the transfer
            // on that socket.
            const int flags = ((ev & EPOLLIN) ? CURL_CSELECT_IN : 0) | ((ev & EPOLLOUT) ? CURL_CSELECT_OUT : 0)
                              | ((ev & (EPOLLERR | EPOLLHUP)) ? CURL_CSELECT_ERR : 0);
            act(events[i].data.fd, flags);
        }
        // The due timeout is driven with CURL_SOCKET_TIMEOUT once per expiry; the flag is cleared
        // first because onCurlTimer may set it again.
        if (m_curlTimerSet && Clock::now() >= m_curlDue) {
            m_curlTimerSet = false;
            act(CURL_SOCKET_TIMEOUT, 0);
        }
        // Stream bytes go on before completions, and completions before timers, so a task sees the
        // calls that ended this pass.
        handOnParts();
        finishDone();
        runTimers();
    }
}

} // namespace sim
