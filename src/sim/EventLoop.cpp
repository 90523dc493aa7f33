#include "EventLoop.h"

#include <curl/curl.h>

#include <algorithm>

namespace sim {

struct EventLoop::Call
{
    QByteArray url, body, header;
    curl_slist *headers = nullptr;
    Done done;
    HttpResult result;
    Clock::time_point start;
    char error[CURL_ERROR_SIZE] = {};
};

namespace {

size_t collect(char *data, size_t size, size_t count, void *user)
{
    static_cast<QByteArray *>(user)->append(data, int(size * count));
    return size * count;
}

} // namespace

EventLoop::EventLoop()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    m_multi = curl_multi_init();
    // Every simulated terminal may hold a kept-alive connection, as real ones do.
    curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, 100000L);
}

EventLoop::~EventLoop()
{
    for (auto &c : m_calls) {
        curl_multi_remove_handle(m_multi, c.first);
        curl_slist_free_all(c.second->headers);
        curl_easy_cleanup(c.first);
    }
    for (void *e : m_idle)
        curl_easy_cleanup(e);
    curl_multi_cleanup(m_multi);
}

void EventLoop::post(const QByteArray &url, const QByteArray &soapAction, QByteArray body, Done done, int timeoutMs)
{
    CURL *e = nullptr;
    if (!m_idle.empty()) {
        e = m_idle.back();
        m_idle.pop_back();
        curl_easy_reset(e);
    } else {
        e = curl_easy_init();
    }
    auto call = std::make_unique<Call>();
    call->url = url;
    call->body = std::move(body);
    call->done = std::move(done);
    call->headers = curl_slist_append(call->headers, "Content-Type: text/xml; charset=utf-8");
    if (!soapAction.isEmpty())
        call->headers = curl_slist_append(call->headers, ("SOAPAction: \"" + soapAction + '"').constData());
    call->headers = curl_slist_append(call->headers, "Expect:");
    curl_easy_setopt(e, CURLOPT_URL, call->url.constData());
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, call->body.constData());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, long(call->body.size()));
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, call->headers);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &call->result.body);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, call->error);
    curl_easy_setopt(e, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(timeoutMs));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
    call->start = Clock::now();
    curl_multi_add_handle(m_multi, e);
    m_calls.emplace(e, std::move(call));
}

EventLoop::TimerId EventLoop::after(double seconds, Task task)
{
    return at(Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)),
              std::move(task));
}

EventLoop::TimerId EventLoop::at(Clock::time_point when, Task task)
{
    const TimerId id = m_nextTimer++;
    m_timers.emplace(std::make_pair(when, id), std::move(task));
    m_timerWhen.emplace(id, when);
    return id;
}

void EventLoop::cancel(TimerId id)
{
    const auto it = m_timerWhen.find(id);
    if (it == m_timerWhen.end())
        return;
    m_timers.erase(std::make_pair(it->second, id));
    m_timerWhen.erase(it);
}

void EventLoop::finishDone()
{
    int left = 0;
    while (CURLMsg *msg = curl_multi_info_read(m_multi, &left)) {
        if (msg->msg != CURLMSG_DONE)
            continue;
        CURL *e = msg->easy_handle;
        const CURLcode code = msg->data.result;
        curl_multi_remove_handle(m_multi, e);
        auto it = m_calls.find(e);
        if (it == m_calls.end())
            continue;
        std::unique_ptr<Call> call = std::move(it->second);
        m_calls.erase(it);
        HttpResult &r = call->result;
        r.ms = std::chrono::duration<double, std::milli>(Clock::now() - call->start).count();
        r.transportOk = code == CURLE_OK;
        if (r.transportOk)
            curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &r.status);
        else
            r.error = call->error[0] ? QByteArray(call->error) : QByteArray(curl_easy_strerror(code));
        curl_slist_free_all(call->headers);
        m_idle.push_back(e);
        call->done(r);
    }
}

void EventLoop::runTimers()
{
    const Clock::time_point now = Clock::now();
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
    while (!m_stopped) {
        int running = 0;
        curl_multi_perform(m_multi, &running);
        finishDone();
        runTimers();
        if (m_stopped)
            break;
        int waitMs = 100;
        if (!m_timers.empty()) {
            const auto until = m_timers.begin()->first.first - Clock::now();
            waitMs = int(std::clamp<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(until).count(), 0, 100));
        }
        curl_multi_poll(m_multi, nullptr, 0, waitMs, nullptr);
    }
}

} // namespace sim
