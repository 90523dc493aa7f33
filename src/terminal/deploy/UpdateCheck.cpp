#include "UpdateCheck.h"

#include "service/HttpStatusText.h"
#include "service/NetworkWorker.h"
#include "service/SoapClient.h"

namespace terminal {

struct UpdateCheck::Pending
{
    PendingPost post;
};

UpdateCheck::Outcome UpdateCheck::outcomeOf(int errCode)
{
    switch (errCode) {
    case 2:
        return Outdated;
    case 1:
        return Failed;
    default:
        return Current;
    }
}

QString UpdateCheck::endpointUrl(const QString &serverPath)
{
    return serverPath.trimmed() + wire::updateService().path;
}

QString UpdateCheck::failureText(const SoapCallOutcome &outcome)
{
    if (outcome.isFault)
        return outcome.failure;
    const int status = outcome.httpStatus == 200 ? 0 : outcome.httpStatus;
    return HttpStatusText(status, outcome.cause.transport, outcome.failure, true);
}

UpdateCheck::UpdateCheck(NetworkWorker &worker, QObject *parent)
    : QObject(parent), m_worker(worker), m_pending(std::make_unique<Pending>())
{
}

UpdateCheck::~UpdateCheck()
{
    cancel();
}

static QString partText(const SoapCallOutcome &o, const char *name)
{
    const wire::SoapValue *v = o.part(QLatin1String(name));
    return v ? v->toString() : QString();
}

static int partInt(const SoapCallOutcome &o, const char *name)
{
    const wire::SoapValue *v = o.part(QLatin1String(name));
    return v ? int(v->toInt(0)) : 0;
}

void UpdateCheck::start(const SoapEndpoint &endpoint, const QString &softwareId, const QString &version)
{
    cancel();
    const QVector<wire::SoapValue> inputs{wire::SoapValue::string(QStringLiteral("strSoftwareID"), softwareId),
                                          wire::SoapValue::string(QStringLiteral("strVersion"), version)};
    m_pending->post = callSoapAsync(m_worker, endpoint, wire::updateService(), QStringLiteral("CheckVersionNew"),
                                    inputs, this, [this](const SoapCallOutcome &o) {
                                        if (o.ok)
                                            emit finished(partText(o, "strErrMsg"), partInt(o, "iErrCode"));
                                        else
                                            emit finished(failureText(o), 1);
                                    });
}

void UpdateCheck::cancel()
{
    m_pending->post.cancel();
    m_pending->post = PendingPost();
}

bool UpdateCheck::GetDownloadLinkNew(NetworkWorker &worker, const SoapEndpoint &endpoint, const QString &softwareId,
                                     QString *url, QString *error)
{
    const SoapCallOutcome o = callSoap(worker, endpoint, wire::updateService(), QStringLiteral("GetDownloadLinkNew"),
                                       {wire::SoapValue::string(QStringLiteral("strSoftwareID"), softwareId)});
    if (!o.ok) {
        if (error)
            *error = failureText(o);
        return false;
    }
    if (partInt(o, "iErrCode") != 0) {
        if (error)
            *error = partText(o, "strErrMsg");
        return false;
    }
    if (url)
        *url = partText(o, "return");
    return true;
}

} // namespace terminal
