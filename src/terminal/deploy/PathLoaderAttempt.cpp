/*
 * Walks the rounded address list one request at a time. callNext skips blanks, sets per-address
 * timeouts and posts GetDllPathAndMenu. onAnswer either emits dataReady on a True answer or
 * records the failure and calls callNext again, so only the last failure reaches failed. m_running
 * gates every answer, and m_lastAnswered survives between start calls to set the next round's
 * order.
 */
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
    // Aborting first means an answer to the previous round is dropped by the m_running check.
    abort();
    m_input = input;
    m_input.addresses = roundOrder(input.addresses, m_lastAnswered);
    m_next = 0;
    m_running = true;
    m_haveFailure = false;
    m_lastMessage.clear();
    m_lastCode = 0;
    m_lastTransport = wire::HttpFailure::None;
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
        // When every address was blank no request ran, so the reported message is the no-address
        // text with code 0.
        if (!m_haveFailure)
            m_lastMessage = deploytexts::NoAddress;
        emit failed(m_lastMessage, m_lastCode, m_lastTransport);
        return;
    }
    m_current = m_input.addresses.at(m_next).trimmed();
    ++m_next;
    bool othersLeft = false;
    // Checks whether a non-blank address follows, which decides the timeout below.
    for (int i = m_next; i < m_input.addresses.size() && !othersLeft; ++i)
        othersLeft = !m_input.addresses.at(i).trimmed().isEmpty();
    SoapEndpoint endpoint;
    endpoint.url = PathLoaderURLs::endpoint(m_current);
    endpoint.proxy = m_input.proxy;
    endpoint.caFile = m_input.caFile;
    // Example: timeoutMs 60000 and nextAddressAfterMs 8000 give 8000 while others remain and 60000
    // for the last one; timeoutMs 0 with others left gives 8000.
    endpoint.timeoutMs = othersLeft && m_input.nextAddressAfterMs > 0
        ? (m_input.timeoutMs > 0 ? qMin(m_input.timeoutMs, m_input.nextAddressAfterMs) : m_input.nextAddressAfterMs)
        : m_input.timeoutMs;
    endpoint.connectTimeoutMs = m_input.connectTimeoutMs;
    // The connect bound never exceeds the whole bound: 15000 against 8000 becomes 8000.
    if (endpoint.connectTimeoutMs > 0 && endpoint.timeoutMs > 0)
        endpoint.connectTimeoutMs = qMin(endpoint.connectTimeoutMs, endpoint.timeoutMs);
    emit trying(m_current);
    const QVector<wire::SoapValue> inputs{wire::SoapValue::string(QStringLiteral("SoftwareID"), m_input.SoftwareID),
                                          wire::SoapValue::string(QStringLiteral("MenuID"), m_input.MenuID)};
    m_pending->post = callSoapAsync(m_worker, endpoint, wire::pathLoaderService(), QStringLiteral("GetDllPathAndMenu"),
                                    inputs, this, [this](const SoapCallOutcome &outcome) { onAnswer(outcome); });
}

void PathLoaderAttempt::onAnswer(const SoapCallOutcome &outcome)
{
    if (!m_running)
        return;
    // Any HTTP status, even an error, counts as an answer for the next round's order; a transport
    // failure with status 0 does not.
    if (outcome.ok || outcome.httpStatus != 0)
        m_lastAnswered = m_current;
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
    // A False answer is a refusal: its Msg text with code -1.
    if (outcome.ok) {
        m_lastMessage = text("Msg");
        m_lastCode = -1;
        m_lastTransport = wire::HttpFailure::None;
    } else {
        const PathLoaderTips::Failure f = PathLoaderTips::attemptFailure(outcome);
        m_lastMessage = f.message;
        m_lastCode = f.code;
        m_lastTransport = f.transport;
    }
    callNext();
}

QStringList PathLoaderAttempt::roundOrder(const QStringList &addresses, const QString &lastAnswered)
{
    int first = -1;
    for (int i = 0; i < addresses.size() && first < 0 && !lastAnswered.isEmpty(); ++i) {
        if (addresses.at(i).trimmed() == lastAnswered)
            first = i;
    }
    // Not found (-1) or already first (0): the order stays.
    if (first <= 0)
        return addresses;
    // Example: {A, B, C} with B last answered gives {B, C, A}.
    return addresses.mid(first) + addresses.mid(0, first);
}

} // namespace terminal
