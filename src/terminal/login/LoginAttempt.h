#pragma once
// One login attempt: asks the dialog for its input, runs the mode's exchange with the
// login service asynchronously and reports through send-data or send-error. It is
// never reused. cancel() aborts the request in flight, and from then on nothing is
// reported; destroying the attempt cancels it.

#include "LoginTypes.h"
#include "service/NetworkWorker.h"

#include <QObject>
#include <QVector>

namespace wire {
class SoapValue;
}

namespace terminal {

struct SoapCallOutcome;
struct SoapEndpoint;

class LoginAttempt : public QObject
{
    Q_OBJECT
public:
    LoginAttempt(NetworkWorker &worker, LoginErrorSink sendError, LoginSuccessSink sendData,
                 LoginInputSource getData, QObject *parent = nullptr);
    ~LoginAttempt() override;

    void start();
    void cancel();
    bool isRunning() const { return m_running; }

protected:
    virtual void run(const LoginInput &input) = 0;

    using Next = std::function<void(const SoapCallOutcome &)>;
    // Calls `operation` of the login service; a failed call ends the attempt with
    // send-error, an answer goes to `next`.
    void call(const QString &operation, const QVector<wire::SoapValue> &inputs, Next next);
    // Follows a PendingPost of the caller's making (e.g. signing), so cancel() reaches it.
    void track(const PendingPost &pending) { m_pending = pending; }
    // Ends the attempt with the login answer's result.
    void finish(const SoapCallOutcome &loginAnswer);
    void fail(const QString &message, int code);

    NetworkWorker &worker() { return m_worker; }
    const LoginInput &input() const { return m_input; }

private:
    NetworkWorker &m_worker;
    LoginErrorSink m_sendError;
    LoginSuccessSink m_sendData;
    LoginInputSource m_getData;
    LoginInput m_input;
    PendingPost m_pending;
    bool m_running = false;
};

} // namespace terminal
