/*
 * Builds the one-member JSON body, keeps its text for LastRequestBody and posts it with no
 * timeout. While the post blocks, the OperationAbort hook can abort the client from another
 * thread. The hook is cleared right after the post, so it never outlives the local client. The
 * outcome is then mapped to a response or an error text.
 */
#include "IdCardRequest.h"

#include "HttpClient.h"
#include "LoginTexts.h"
#include "OperationAbort.h"
#include "service/HttpStatusText.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace terminal {

IdCardRequest::IdCardRequest(const QString &aIdCardReaderUrl, OperationAbort *abort)
    : fIdCardReaderUrl(aIdCardReaderUrl), m_abort(abort)
{
}

bool IdCardRequest::SendRequestAndReceiveResponse(const QString &aRequest, QString *aResponse,
                                                              QString *error)
{
    // Example: "sign:QUJD" gives {"sign":"QUJD"}, and "a:b:c" gives member "a" with value "b:c".
    // Text without a colon becomes a member with an empty value.
    const int colon = aRequest.indexOf(QLatin1Char(':'));
    QJsonObject body;
    body.insert(colon < 0 ? aRequest : aRequest.left(colon), colon < 0 ? QString() : aRequest.mid(colon + 1));
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    fsJSON = QString::fromUtf8(json);

    wire::HttpRequest req;
    req.url = fIdCardReaderUrl;
    req.body = json;
    req.contentType = "application/json; charset=utf-8";
    req.timeoutMs = 0; // the service waits while the card holder enters the PIN
    wire::HttpClient client;
    if (m_abort)
        m_abort->setHook([&client] { client.abort(); });
    const wire::HttpResponse http = client.post(req);
    if (m_abort)
        m_abort->setHook({});

    if (!http.transportOk) {
        // A refused or timed-out connection, or an unknown host, means the local service is not
        // reachable and gets its own message. Other transport failures get the generic text.
        if (error) {
            const bool down = http.failure == wire::HttpFailure::ConnectRefused
                || http.failure == wire::HttpFailure::ConnectTimeout || http.failure == wire::HttpFailure::HostNotFound;
            *error = down ? logintext::idCardServiceDown() : HttpStatusText(0, http.failure, http.error);
        }
        return false;
    }
    // A 400 still counts as an answer, since the service puts its error code in the body.
    if (http.status != 200 && http.status != 400) {
        if (error)
            *error = QStringLiteral("HTTP %1").arg(http.status);
        return false;
    }
    *aResponse = QString::fromUtf8(http.body);
    return true;
}

} // namespace terminal
