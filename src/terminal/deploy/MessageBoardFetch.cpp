/*
 * Wraps one asynchronous GetNotices call. start builds the endpoint from the input getter and
 * posts the request, and onAnswer sorts the outcome into one send-data or send-error callback.
 * m_running blocks a second start and mutes answers that arrive after cancel.
 */
#include "MessageBoardFetch.h"

#include "service/HttpStatusText.h"
#include "service/SoapClient.h"

namespace terminal {

MessageBoardFetch::MessageBoardFetch(NetworkWorker &worker, SendError sendError, SendData sendData,
                                         GetData getData, QObject *parent)
    : QObject(parent),
      m_worker(worker),
      m_sendError(std::move(sendError)),
      m_sendData(std::move(sendData)),
      m_getData(std::move(getData))
{
}

MessageBoardFetch::~MessageBoardFetch()
{
    m_pending.cancel();
}

void MessageBoardFetch::start()
{
    if (m_running)
        return;
    m_running = true;
    // Without a getter a default input is used, so the URL is just the service path.
    const MessageBoardInput in = m_getData ? m_getData() : MessageBoardInput();
    SoapEndpoint e;
    e.url = in.URL.trimmed() + wire::noticeService().path;
    e.proxy.hostPort = in.Proxy;
    e.proxy.user = in.ProxyUserName;
    e.proxy.password = in.ProxyPassword;
    e.caFile = in.CaFile;
    e.timeoutMs = in.TimeoutMs;
    m_pending = callSoapAsync(m_worker, e, wire::noticeService(), QStringLiteral("GetNotices"),
                              {wire::SoapValue::string(QStringLiteral("Request"), in.SoftwareID)}, this,
                              [this](const SoapCallOutcome &outcome) { onAnswer(outcome); });
}

void MessageBoardFetch::cancel()
{
    m_running = false;
    m_pending.cancel();
}

void MessageBoardFetch::onAnswer(const SoapCallOutcome &outcome)
{
    // Cleared by cancel, so a late answer is dropped; cleared here too, so one answer is reported
    // at most once.
    if (!m_running)
        return;
    m_running = false;
    QString message;
    int code = 0;
    if (outcome.ok) {
        const wire::SoapValue *response = outcome.part(QStringLiteral("Response"));
        const QString text = response ? response->toString() : QString();
        if (outcome.returnBool()) {
            // Called through a local copy, so the call does not rely on m_sendData staying intact
            // while it runs.
            const SendData sendData = m_sendData;
            if (sendData)
                sendData(text);
            return;
        }
        message = text;
        code = -1;
    } else if (outcome.isFault) {
        message = outcome.failure;
    } else {
        // A transport failure with status 200 is reported as code 0, so the status prefix is left
        // off; 503 stays 503.
        code = outcome.httpStatus == 200 ? 0 : outcome.httpStatus;
        message = HttpStatusText(code, outcome.cause.transport, outcome.failure);
    }
    const SendError sendError = m_sendError;
    if (sendError)
        sendError(message, code);
}

} // namespace terminal
