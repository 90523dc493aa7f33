/*
 * The base of every login mode. start() reads the input once and hands it to run(), whose subclass
 * chains service calls through call() and ends with finish() or fail(). m_running is the one gate:
 * callbacks, finish and fail all check it. After cancel() or a first result nothing more is
 * reported, so each attempt reports at most once. m_pending holds the latest request or tracked
 * post, and that is what cancel() and the destructor cancel.
 */
#include "LoginAttempt.h"

#include "LoginProtocol.h"

namespace terminal {

LoginAttempt::LoginAttempt(NetworkWorker &worker, LoginErrorSink sendError,
                           LoginSuccessSink sendData, LoginInputSource getData, QObject *parent)
    : QObject(parent),
      m_worker(worker),
      m_sendError(std::move(sendError)),
      m_sendData(std::move(sendData)),
      m_getData(std::move(getData))
{
}

LoginAttempt::~LoginAttempt()
{
    m_pending.cancel();
}

void LoginAttempt::start()
{
    // A second start() is ignored. Without an input source the input is default-constructed.
    if (m_running)
        return;
    m_running = true;
    m_input = m_getData ? m_getData() : LoginInput();
    run(m_input);
}

void LoginAttempt::cancel()
{
    m_running = false;
    m_pending.cancel();
}

// Each call replaces m_pending, so cancel() reaches the step in flight when steps are chained one
// per callback. The callback checks m_running again because an answer can arrive after cancel().
// loginFailureOf turns a failed outcome into a message and a code.
void LoginAttempt::call(const QString &operation, const QVector<wire::SoapValue> &inputs, Next next)
{
    if (!m_running)
        return;
    m_pending = callSoapAsync(m_worker, LoginEndpoint(m_input.connection), wire::loginService(), operation, inputs,
                              this, [this, next](const SoapCallOutcome &outcome) {
                                  if (!m_running)
                                      return;
                                  if (!outcome.ok) {
                                      const LoginFailure f = loginFailureOf(outcome);
                                      fail(f.message, f.code);
                                      return;
                                  }
                                  next(outcome);
                              });
}

void LoginAttempt::finish(const SoapCallOutcome &loginAnswer)
{
    if (!m_running)
        return;
    LoginResult r;
    LoginFailure f;
    // An answer the reader rejects ends the attempt through fail() with the reader's message and
    // code.
    if (!readLoginResult(loginAnswer, &r, &f)) {
        fail(f.message, f.code);
        return;
    }
    // m_running is cleared before the sink runs, so anything the sink triggers finds the attempt
    // already over.
    m_running = false;
    // The dialog may close (and later destroy this attempt) from inside the callback.
    const LoginSuccessSink sendData = m_sendData;
    if (sendData)
        sendData(r.SessionKey, r.TraderID, r.Role, r.FirmID);
}

void LoginAttempt::fail(const QString &message, int code)
{
    if (!m_running)
        return;
    // Cleared before the sink is called, for the same reason as in finish(). A later answer or
    // finish() is then ignored.
    m_running = false;
    const LoginErrorSink sendError = m_sendError;
    if (sendError)
        sendError(message, code);
}

} // namespace terminal
