#include "PathLoaderAttempt.h"

#include "DeployTexts.h"
#include "PathLoaderTips.h"
#include "PathLoaderURLs.h"
#include "service/NetworkWorker.h"
#include "service/SoapClient.h"

namespace terminal {

struct PathLoaderAttempt::Pending
{
    PendingPost post;
};

PathLoaderAttempt::PathLoaderAttempt(NetworkWorker &worker, QObject *parent)
    : QObject(parent), m_worker(worker), m_pending(std::make_unique<Pending>())
{
}

PathLoaderAttempt::~PathLoaderAttempt()
{
    abort();
}

void PathLoaderAttempt::start(const Input &input)
{
    abort();
    m_input = input;
    m_next = 0;
    m_running = true;
    m_haveFailure = false;
    m_lastMessage.clear();
    m_lastCode = 0;
    callNext();
}

void PathLoaderAttempt::abort()
{
    m_pending->post.cancel();
    m_pending->post = PendingPost();
    m_running = false;
}

void PathLoaderAttempt::callNext()
{
    while (m_next < m_input.addresses.size() && m_input.addresses.at(m_next).trimmed().isEmpty())
        ++m_next;
    if (m_next >= m_input.addresses.size()) {
        m_running = false;
        if (!m_haveFailure)
            m_lastMessage = deploytexts::NoAddress;
        emit failed(m_lastMessage, m_lastCode);
        return;
    }
    SoapEndpoint endpoint;
    endpoint.url = PathLoaderURLs::endpoint(m_input.addresses.at(m_next));
    endpoint.proxy = m_input.proxy;
    endpoint.caFile = m_input.caFile;
    endpoint.timeoutMs = m_input.timeoutMs;
    endpoint.connectTimeoutMs = m_input.connectTimeoutMs;
    ++m_next;
    const QVector<wire::SoapValue> inputs{wire::SoapValue::string(QStringLiteral("SoftwareID"), m_input.SoftwareID),
                                          wire::SoapValue::string(QStringLiteral("MenuID"), m_input.MenuID)};
    m_pending->post = callSoapAsync(m_worker, endpoint, wire::pathLoaderService(), QStringLiteral("GetDllPathAndMenu"),
                                    inputs, this, [this](const SoapCallOutcome &outcome) { onAnswer(outcome); });
}

void PathLoaderAttempt::onAnswer(const SoapCallOutcome &outcome)
{
    if (!m_running)
        return;
    auto text = [&outcome](const char *part) {
        const wire::SoapValue *v = outcome.part(QLatin1String(part));
        return v ? v->toString() : QString();
    };
    if (outcome.ok && outcome.returnBool()) {
        m_running = false;
        emit dataReady(text("Menu"), text("Paths"));
        return;
    }
    m_haveFailure = true;
    if (outcome.ok) {
        m_lastMessage = text("Msg");
        m_lastCode = -1;
    } else {
        const PathLoaderTips::Failure f = PathLoaderTips::attemptFailure(outcome);
        m_lastMessage = f.message;
        m_lastCode = f.code;
    }
    callNext();
}

} // namespace terminal
