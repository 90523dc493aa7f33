/*
 * Turns one operation call into an HTTP POST, and the HTTP response back into a SoapCallOutcome.
 * callSoap and callSoapAsync look the operation up in the interface and let buildSoapRequest fill
 * the request from the endpoint and write the envelope. The request then goes to the
 * NetworkWorker, either blocking or with a callback, and readSoapAnswer classifies what comes
 * back. A lookup or envelope failure never reaches the network: refused reports it as a Local
 * failure, in the same outcome shape the caller would get from a failed post.
 */
#include "SoapClient.h"

#include "NetworkWorker.h"
#include "ServiceErrors.h"

namespace terminal {

bool SoapCallOutcome::returnBool() const
{
    // A missing "return" part counts as false; otherwise the part's own toBool decides, with false
    // passed as its fallback.
    const wire::SoapValue *r = answer.part(QStringLiteral("return"));
    return r && r->toBool(false);
}

wire::HttpRequest buildSoapRequest(const SoapEndpoint &endpoint, const wire::InterfaceInfo &iface,
                                   const wire::OperationInfo &op, const QVector<wire::SoapValue> &inputs,
                                   const QVector<wire::SoapValue> &headers, QString *error)
{
    wire::HttpRequest req;
    req.url = endpoint.url;
    req.proxy = endpoint.proxy;
    req.caFile = endpoint.caFile;
    req.timeoutMs = endpoint.timeoutMs;
    req.connectTimeoutMs = endpoint.connectTimeoutMs;
    req.soapAction = iface.soapActionOf(op.name).toUtf8();
    // An empty body is how a failed envelope write shows; the error text is left in *error, and
    // both callers test req.body.isEmpty().
    req.body = wire::writeSoapRequest(wire::makeRequest(iface, op, inputs, headers), error);
    return req;
}

SoapCallOutcome readSoapAnswer(const wire::HttpResponse &http)
{
    SoapCallOutcome out;
    out.aborted = http.aborted;
    // httpStatus stays 0 when the transport failed, so 0 means no HTTP answer arrived.
    if (http.transportOk)
        out.httpStatus = http.status;
    wire::SoapReadResult soap;
    // The envelope is parsed only for a non-empty body over a working transport; otherwise
    // failureOf gets null and judges from the HTTP response alone.
    const bool looksLikeXml = http.transportOk && !http.body.isEmpty();
    if (looksLikeXml)
        soap = wire::readSoapEnvelope(http.body);
    out.cause = failureOf(http, looksLikeXml ? &soap : nullptr);
    out.isFault = out.cause.kind == ServiceFailure::Kind::Fault;
    // A response failureOf finds nothing wrong with, but whose envelope was not read as ok, is
    // still a failure, so ok is set only when both checks pass.
    if (out.cause.isNone() && !soap.ok) {
        out.cause.kind = ServiceFailure::Kind::BadAnswer;
        out.cause.message = QStringLiteral("Пустой ответ сервера");
    }
    out.failure = out.cause.message;
    if (!out.cause.isNone())
        return out;
    out.ok = true;
    out.answer = std::move(soap.message);
    return out;
}

// Local failure with ok false and httpStatus 0, for calls that were never posted.
static SoapCallOutcome refused(const QString &why)
{
    SoapCallOutcome out;
    out.failure = why;
    out.cause.kind = ServiceFailure::Kind::Local;
    out.cause.message = why;
    return out;
}

SoapCallOutcome callSoap(NetworkWorker &worker, const SoapEndpoint &endpoint, const wire::InterfaceInfo &iface,
                         const QString &operation, const QVector<wire::SoapValue> &inputs,
                         const QVector<wire::SoapValue> &headers)
{
    const wire::OperationInfo *op = iface.find(operation);
    if (!op)
        return refused(QStringLiteral("Неизвестная операция %1").arg(operation));
    QString error;
    const wire::HttpRequest req = buildSoapRequest(endpoint, iface, *op, inputs, headers, &error);
    if (req.body.isEmpty())
        return refused(error);
    return readSoapAnswer(worker.postAndWait(req));
}

PendingPost callSoapAsync(NetworkWorker &worker, const SoapEndpoint &endpoint, const wire::InterfaceInfo &iface,
                          const QString &operation, const QVector<wire::SoapValue> &inputs, QObject *context,
                          std::function<void(const SoapCallOutcome &)> done)
{
    const wire::OperationInfo *op = iface.find(operation);
    // For an unknown operation req stays default-built, so its empty body sends this text down the
    // refusal path below.
    QString error = op ? QString() : QStringLiteral("Неизвестная операция %1").arg(operation);
    wire::HttpRequest req;
    if (op)
        req = buildSoapRequest(endpoint, iface, *op, inputs, {}, &error);
    if (req.body.isEmpty())
        return worker.deliverLater(context, [done, error] { done(refused(error)); });
    return worker.postAsync(req, context, [done](const wire::HttpResponse &http) { done(readSoapAnswer(http)); });
}

} // namespace terminal
