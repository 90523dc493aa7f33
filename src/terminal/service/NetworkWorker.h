#pragma once
// Runs HTTP posts on a thread of their own so the window keeps painting.
// postAndWait() is synchronous for its caller but keeps the caller's event loop
// running without user input; postAsync() delivers the answer in the context
// object's thread, and a cancelled post never delivers.

#include "HttpClient.h"

#include <QObject>
#include <functional>
#include <memory>

class QThread;

namespace terminal {

class PendingPost
{
public:
    void cancel(); // aborts the transfer if running; a late answer is dropped
    bool isCancelled() const;

private:
    friend class NetworkWorker;
    struct State;
    std::shared_ptr<State> m_state;
    std::function<void()> m_onCancel; // a stream's: its parts stop too
};

class NetworkWorker : public QObject
{
    Q_OBJECT
public:
    explicit NetworkWorker(QObject *parent = nullptr);
    ~NetworkWorker() override;

    wire::HttpResponse postAndWait(const wire::HttpRequest &request);
    PendingPost postAsync(const wire::HttpRequest &request, QObject *context,
                          std::function<void(const wire::HttpResponse &)> done);
    // A post whose answer goes on (a stream): its body comes to `part` in `context`'s
    // thread piece by piece as it arrives, then `done` at its end; neither after cancel().
    PendingPost streamAsync(wire::HttpRequest request, QObject *context, std::function<void(const QByteArray &)> part,
                            std::function<void(const wire::HttpResponse &)> done);
    // Runs `fn` later in `context`'s thread, cancellable like a post.
    PendingPost deliverLater(QObject *context, std::function<void()> fn);

private:
    class Runner;
    QThread *m_thread = nullptr;
    Runner *m_runner = nullptr;
};

} // namespace terminal
