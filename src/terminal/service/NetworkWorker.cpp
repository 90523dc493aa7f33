/*
 * Runs HTTP posts on a thread of their own, where one Runner owns a single HttpClient. Queued
 * calls to it run one at a time, in the order they were posted. Each post shares a State with the
 * PendingPost returned to the caller. cancel sets that State's flag and, if the post is running,
 * aborts the client under the mutex. The flag is checked before the post, again after the client
 * is registered, and once more in the context's thread before done runs, so a cancelled post never
 * delivers. Answers are queued to the context object and dropped if it has been destroyed.
 */
#include "NetworkWorker.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <mutex>

namespace terminal {

struct PendingPost::State
{
    std::atomic<bool> cancelled{false};
    std::atomic<bool> running{false};
    // Guarded by `mutex`; it is non-null only between registration and the end of client.post, so
    // cancel aborts only a transfer of this post.
    wire::HttpClient *client = nullptr; // set while running
    std::mutex mutex;
};

void PendingPost::cancel()
{
    // Runs even when there is no state, so a stream's parts stop first.
    if (m_onCancel)
        m_onCancel();
    if (!m_state)
        return;
    // The flag is set before taking the lock: if the worker has not started this post yet, it will
    // skip it without needing the client.
    m_state->cancelled = true;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_state->running && m_state->client)
        m_state->client->abort();
}

bool PendingPost::isCancelled() const
{
    return m_state && m_state->cancelled;
}

class NetworkWorker::Runner : public QObject
{
public:
    wire::HttpClient client; // lives and is used on the worker thread only
    std::atomic<bool> stopping{false};
};

NetworkWorker::NetworkWorker(QObject *parent) : QObject(parent)
{
    // The thread has no parent; the destructor deletes it after waiting for it.
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("network"));
    m_runner = new Runner;
    m_runner->moveToThread(m_thread);
    // The Runner, and with it the HttpClient, is deleted in the worker thread once its event loop
    // ends.
    connect(m_thread, &QThread::finished, m_runner, &QObject::deleteLater);
    m_thread->start();
}

NetworkWorker::~NetworkWorker()
{
    // stopping makes posts still queued answer as aborted without sending, while abort ends the
    // post in progress, so wait() does not hang on a slow server.
    m_runner->stopping = true;
    m_runner->client.abort();
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

PendingPost NetworkWorker::postAsync(const wire::HttpRequest &request, QObject *context,
                                     std::function<void(const wire::HttpResponse &)> done)
{
    PendingPost pending;
    pending.m_state = std::make_shared<PendingPost::State>();
    auto state = pending.m_state;
    QPointer<QObject> target(context);
    Runner *runner = m_runner;
    QMetaObject::invokeMethod(
        m_runner,
        [runner, request, state, target, done] {
            wire::HttpResponse response;
            // A post cancelled or shut down before its turn still yields an aborted response,
            // which is delivered only if not cancelled.
            if (state->cancelled || runner->stopping) {
                response.aborted = true;
            } else {
                {
                    std::lock_guard<std::mutex> lock(state->mutex);
                    state->client = &runner->client;
                    state->running = true;
                }
                // A cancel that came between the first check and registering the client is caught
                // here; any later cancel finds the client registered and aborts it.
                if (!state->cancelled)
                    response = runner->client.post(request);
                std::lock_guard<std::mutex> lock(state->mutex);
                state->running = false;
                state->client = nullptr;
            }
            // A destroyed context receives nothing.
            if (!target)
                return;
            QMetaObject::invokeMethod(
                target.data(),
                [state, done, response] {
                    // A cancel that lands after the answer was queued still drops it.
                    if (!state->cancelled)
                        done(response);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return pending;
}

PendingPost NetworkWorker::streamAsync(wire::HttpRequest request, QObject *context,
                                       std::function<void(const QByteArray &)> part,
                                       std::function<void(const wire::HttpResponse &)> done)
{
    // The parts are handed on as the answer's end is: queued to the context, dropped
    // once cancelled. The post's state is made first so that they can see it.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    QPointer<QObject> target(context);
    // Called in the worker thread while the answer arrives, so each piece is copied and queued to
    // the context rather than handed on directly.
    request.bodyParts = [cancelled, target, part](const QByteArray &bytes) {
        if (!target || *cancelled)
            return;
        QMetaObject::invokeMethod(
            target.data(),
            [cancelled, part, bytes] {
                if (!*cancelled)
                    part(bytes);
            },
            Qt::QueuedConnection);
    };
    PendingPost pending = postAsync(request, context, std::move(done));
    // Set after postAsync returns, so the returned handle stops both the parts and the final
    // answer.
    pending.m_onCancel = [cancelled] { *cancelled = true; };
    return pending;
}

PendingPost NetworkWorker::deliverLater(QObject *context, std::function<void()> fn)
{
    PendingPost pending;
    pending.m_state = std::make_shared<PendingPost::State>();
    auto state = pending.m_state;
    // Nothing goes to the worker thread here; cancel only sets the flag that is checked when fn's
    // turn comes.
    QMetaObject::invokeMethod(
        context,
        [state, fn] {
            if (!state->cancelled)
                fn();
        },
        Qt::QueuedConnection);
    return pending;
}

wire::HttpResponse NetworkWorker::postAndWait(const wire::HttpRequest &request)
{
    QEventLoop loop;
    wire::HttpResponse result;
    bool finished = false;
    // The loop lives in the caller's thread, so the answer arrives as an event that this loop
    // processes, and the lambda's references stay valid until then.
    postAsync(request, &loop, [&](const wire::HttpResponse &r) {
        result = r;
        finished = true;
        loop.quit();
    });
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return result;
}

} // namespace terminal
