#include "DefaultCertificateSource.h"

#include "LoginTexts.h"
#include "TContainerInfo.h"
#include "service/HttpStatusText.h"
#include "service/NetworkWorker.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace terminal {

namespace {
constexpr int kCardOk = 0x9000;
constexpr int kNoErrorMember = -99;
} // namespace

DefaultCertificateSource::DefaultCertificateSource(NetworkWorker &worker, const QString &idCardReaderUrl)
    : m_worker(worker), m_idCardReaderUrl(idCardReaderUrl)
{
}

bool DefaultCertificateSource::GetContainerList(ContainerList *list, QString *)
{
    list->clear();
    return true;
}

PendingPost DefaultCertificateSource::SignByCont(const TContainerInfo &, const QString &, const QByteArray &, double,
                                                 QObject *context, SignDone done)
{
    return m_worker.deliverLater(context, [done] {
        SignResult r;
        r.error = logintext::containerSigningUnavailable();
        done(r);
    });
}

PendingPost DefaultCertificateSource::SignByIDCard(const QByteArray &text, double, QObject *context, SignDone done)
{
    QJsonObject body;
    body.insert(QStringLiteral("data"), QString::fromLatin1(text.toBase64()));
    wire::HttpRequest req;
    req.url = m_idCardReaderUrl;
    req.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    req.contentType = "application/json; charset=utf-8";
    req.timeoutMs = 0; // the service waits for the card holder's PIN
    return m_worker.postAsync(req, context, [done](const wire::HttpResponse &http) {
        SignResult r;
        if (!http.transportOk)
            r.error = HttpStatusText(0, http.error);
        else if (http.status != 200 && http.status != 400) // 400 carries the service's own error code
            r.error = QStringLiteral("HTTP %1").arg(http.status);
        else
            r = readIdCardAnswer(http.body);
        done(r);
    });
}

SignResult DefaultCertificateSource::readIdCardAnswer(const QByteArray &body)
{
    SignResult r;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject()) {
        r.error = logintext::signatureNotReceived();
        return r;
    }
    const QJsonObject o = doc.object();
    int code = kNoErrorMember;
    const QJsonValue error = o.value(QStringLiteral("error"));
    if (error.isDouble())
        code = error.toInt();
    else if (error.isString())
        code = error.toString().trimmed().toInt();
    if (code != kCardOk) {
        r.error = logintext::unknownIdCardError(code);
        return r;
    }
    const QJsonValue sig = o.value(QStringLiteral("sig"));
    if (sig.isUndefined() || sig.isNull()) {
        r.error = logintext::signatureNotReceived();
        return r;
    }
    r.ok = true;
    r.encoded = sig.toVariant().toString();
    return r;
}

} // namespace terminal
