/*
 * Turns a POST on a service path into a call on one SoapService and turns its result back into a
 * SOAP answer, counting and logging it. dispatch gives each call a random id and adds it as
 * X-Request-Id. answer checks the content type, the envelope, the mustUnderstand entries and
 * SOAPAction, then picks the service and operation among those sharing the path, fills a
 * CallContext and calls handle. finish turns the result, an exception or an unwritable answer into
 * the reply, logs refusals and faults, and records figures. For a held call, answer returns a
 * placeholder and the completion runs finish later.
 */
#include "SoapDispatcher.h"

#include "Logger.h"
#include "ServerTexts.h"
#include "metrics/ExchangeMetrics.h"
#include "services/SoapService.h"

#include "Operations.h"
#include "SoapCodec.h"

#include <QRandomGenerator>

#include <exception>

namespace exchange {

namespace {

constexpr int HttpOk = 200;
constexpr int HttpServerError = 500;
constexpr int HttpUnsupportedMediaType = 415;

const QByteArray XmlContentType = QByteArrayLiteral("text/xml; charset=utf-8");

// 64 random bits in hex, left-padded to 16 digits: 0xabc gives 0000000000000abc.
QString newRequestId()
{
    return QString::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, u'0');
}

QString withRequestId(const QString &detail, const QString &requestId)
{
    const QString id = QStringLiteral("request id ") + requestId;
    // Example: detail "bad tag" gives "bad tag; request id <id>", and an empty detail gives only
    // the id part.
    return detail.isEmpty() ? id : detail + QStringLiteral("; ") + id;
}

// One line per refused or failed call, whatever the request log says: the operation,
// who (never the key), why, and the id the caller was given.
void logCall(Logger::Level level, const QString &operation, const CallContext &ctx, const QString &code,
             const QString &reason, const QString &requestId)
{
    // Info level is logged as a refusal and any other level as a failure. The reason is cut to 300
    // characters.
    Logger::write(level,
                  level == Logger::Level::Info ? QStringLiteral("call refused") : QStringLiteral("call failed"),
                  {{QStringLiteral("op"), operation},
                   {QStringLiteral("login"), ctx.login},
                   {QStringLiteral("code"), code},
                   {QStringLiteral("reason"), reason.left(300)},
                   {QStringLiteral("request_id"), requestId},
                   {QStringLiteral("peer"), ctx.peer}});
}

bool isSoapContentType(const QByteArray &header)
{
    // Parameters after ';' are ignored and case is folded: "Text/XML; charset=utf-8" passes, and
    // so does application/soap+xml.
    const int semicolon = header.indexOf(';');
    const QByteArray type = (semicolon < 0 ? header : header.left(semicolon)).trimmed().toLower();
    return type == "text/xml" || type == "application/soap+xml";
}

// SOAPAction as sent: quoted "ns#Operation", sometimes unquoted, "" for "ask the body".
void splitSoapAction(const QByteArray &raw, QString *ns, QString *operation)
{
    QString action = QString::fromUtf8(raw).trimmed();
    // Example: a quoted urn:x#Login gives ns urn:x and operation Login, while Login alone gives an
    // empty ns. The last '#' is the split point, so any earlier '#' stays in the namespace.
    if (action.size() >= 2 && action.startsWith(u'"') && action.endsWith(u'"'))
        action = action.mid(1, action.size() - 2).trimmed();
    const int hash = action.lastIndexOf(u'#');
    if (hash < 0) {
        ns->clear();
        *operation = action;
    } else {
        *ns = action.left(hash);
        *operation = action.mid(hash + 1);
    }
}

QString sessionKeyOf(const wire::SoapMessage &message)
{
    // The first header named TAuthHeader, ignoring case, supplies the key from its Account field.
    // No such header gives an empty key.
    for (const wire::SoapValue &h : message.headers) {
        if (h.name.compare(QLatin1String("TAuthHeader"), Qt::CaseInsensitive) == 0)
            return h.fieldText(QStringLiteral("Account")).trimmed();
    }
    return {};
}

struct CallFigures
{
    QString outcome; // ok, refused, fault
    QString code;
};

bool isLogin(const wire::OperationInfo &op)
{
    return op.name == QLatin1String("LoginByPassword") || op.name == QLatin1String("LoginByElectronicSignature");
}

// How a handled call ended, as the figures count it: the answer's own result and ErrCode
// for the trading service; a login refused for a reason of its own (a fault on the wire)
// counts as refused; a fault says what kind it was.
CallFigures figuresOf(const wire::OperationInfo &op, const CallResult &result, const CallContext &ctx)
{
    // Example: outcome "fault: storage busy" counts as fault/storage even for a login. A
    // LoginByPassword fault with "fault: bad password" counts as refused under that reason's slug.
    // A fault without the prefix is client or server by the ending of its fault code.
    const QString outcome = ctx.outcome;
    const QLatin1String faultPrefix("fault: ");
    if (result.isFault) {
        const QString why = outcome.startsWith(faultPrefix) ? outcome.mid(faultPrefix.size()) : QString();
        if (why.startsWith(QLatin1String("storage")))
            return {QStringLiteral("fault"), QStringLiteral("storage")};
        if (isLogin(op) && !why.isEmpty())
            return {QStringLiteral("refused"), metrics::slug(why)};
        if (why == QLatin1String("unknown session key"))
            return {QStringLiteral("fault"), QStringLiteral("session")};
        if (why == QLatin1String("commit outcome unknown"))
            return {QStringLiteral("fault"), QStringLiteral("unknown_commit")};
        return {QStringLiteral("fault"), result.fault.code.endsWith(QLatin1String("Client")) ? QStringLiteral("client")
                                                                                           : QStringLiteral("server")};
    }
    // Not a fault: return false marks a refusal. ErrCode becomes the code only when it is an
    // integer, so " 17 " gives 17 and "x" gives an empty code.
    const wire::SoapValue *ret = result.message.part(QStringLiteral("return"));
    if (ret && ret->text == QLatin1String("false")) {
        const wire::SoapValue *code = result.message.part(QStringLiteral("ErrCode"));
        bool numeric = false;
        const int n = code ? code->text.trimmed().toInt(&numeric) : 0;
        return {QStringLiteral("refused"), numeric ? QString::number(n) : QString()};
    }
    // An outcome starting with "refused" counts as a refusal even when return is not false.
    if (outcome.startsWith(QLatin1String("refused")))
        return {QStringLiteral("refused"), QString()};
    return {QStringLiteral("ok"), QString()};
}

// Every finished call adds to the call counter and to its duration since startNs. Logins also
// count attempts per method, and refusals per method and code.
void record(const wire::InterfaceInfo &contract, const wire::OperationInfo &op, const CallFigures &f, qint64 startNs)
{
    metrics::ExchangeMetrics &m = metrics::exchangeMetrics();
    m.calls.with({contract.name, op.name, f.outcome, f.code}).inc();
    m.callSeconds.with({contract.name, op.name}).observeNs(metrics::steadyNs() - startNs);
    if (isLogin(op)) {
        const QString method = op.name == QLatin1String("LoginByPassword") ? QStringLiteral("password")
                                                                           : QStringLiteral("signature");
        m.loginAttempts.with({method}).inc();
        if (f.outcome == QLatin1String("refused"))
            m.loginRefusals.with({method, f.code}).inc();
    }
}

QString describeException(std::exception_ptr e)
{
    try {
        // Only std::exception subclasses give their message; anything else becomes "unknown
        // exception".
        std::rethrow_exception(e);
    } catch (const std::exception &ex) {
        return QString::fromLocal8Bit(ex.what());
    } catch (...) { }
    return QStringLiteral("unknown exception");
}

} // namespace

SoapDispatcher::SoapDispatcher(Clock *clock, DatabaseProvider database)
    : m_clock(clock), m_database(std::move(database))
{ }

void SoapDispatcher::addService(SoapService *service)
{
    m_services.append(service);
    // Keys are lower-cased so lookups ignore case. Several services may share one path and are
    // kept in the order they were added.
    m_byPath[service->contract().path.toLower()].append(service);
}

bool SoapDispatcher::servesPath(const QString &path) const
{
    return m_byPath.contains(path.toLower());
}

QVector<const wire::InterfaceInfo *> SoapDispatcher::contracts() const
{
    QVector<const wire::InterfaceInfo *> list;
    for (const SoapService *s : m_services)
        list.append(&s->contract());
    return list;
}

const wire::InterfaceInfo *SoapDispatcher::contractAt(const QString &path) const
{
    const auto it = m_byPath.constFind(path.toLower());
    // The first service added on a path speaks for it.
    return it == m_byPath.constEnd() ? nullptr : &it.value().first()->contract();
}

// `client` picks SOAP-ENV:Client or SOAP-ENV:Server. logDetail starts as "fault: " plus the text.
ServerReply SoapDispatcher::faultReply(int httpStatus, bool client, const QString &text, const QString &detail)
{
    wire::SoapFault fault;
    fault.code = client ? QStringLiteral("SOAP-ENV:Client") : QStringLiteral("SOAP-ENV:Server");
    fault.string = text;
    fault.detail = detail;
    ServerReply r;
    r.status = httpStatus;
    r.contentType = XmlContentType;
    r.body = wire::writeSoapFault(fault);
    r.logDetail = QStringLiteral("fault: ") + text;
    return r;
}

ServerReply SoapDispatcher::dispatch(const ServerRequest &request) const
{
    // The id ties the log line of a refused or failed call to what its caller got: an
    // HTTP header on every answer (a refusal's SOAP answer stays exactly as terminals
    // parse it) and, in a fault, its detail.
    const QString requestId = newRequestId();
    ServerReply reply = answer(request, requestId);
    reply.headers.append(qMakePair(QByteArrayLiteral("X-Request-Id"), requestId.toLatin1()));
    return reply;
}

ServerReply SoapDispatcher::answer(const ServerRequest &request, const QString &requestId) const
{
    // The clock starts here, so the duration covers parsing as well as handling.
    const qint64 startNs = metrics::steadyNs();
    const auto it = m_byPath.constFind(request.path.toLower());
    if (it == m_byPath.constEnd())
        return ServerReply::text(404, "Not found\n");
    const QVector<SoapService *> &candidates = it.value();
    // The first service's name labels faults found before any operation is known.
    const QString pathName = candidates.first()->contract().name;

    // No operation to count it under: a call that never got that far.
    const auto clientFault = [&](int status, const QString &text, const QString &detail = {}) {
        // These faults are counted under an empty operation with outcome fault and code client,
        // but they are not timed.
        metrics::exchangeMetrics()
            .calls.with({pathName, QString(), QStringLiteral("fault"), QStringLiteral("client")})
            .inc();
        ServerReply r = faultReply(status, true, text, withRequestId(detail, requestId));
        r.logDetail = pathName + QStringLiteral(".? ") + r.logDetail
            + (detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + u')');
        CallContext none;
        none.peer = request.peer;
        logCall(Logger::Level::Warn, pathName + QStringLiteral(".?"), none, QStringLiteral("SOAP-ENV:Client"),
                detail.isEmpty() ? text : text + QStringLiteral(" (") + detail + u')', requestId);
        return r;
    };

    // Checked before parsing, so a body of another type never reaches the XML reader. The header
    // is cut to 100 characters in the text.
    if (!isSoapContentType(request.contentType)) {
        return clientFault(HttpUnsupportedMediaType,
                           texts::UnsupportedContentType.arg(QString::fromLatin1(request.contentType.left(100))));
    }

    wire::SoapLimits limits;
    limits.maxDepth = 32;
    const wire::SoapReadResult read = wire::readSoapEnvelope(request.body, limits);
    if (!read.ok)
        return clientFault(HttpServerError, texts::MalformedRequest, read.error);
    // An envelope that is itself a fault is not a call.
    if (read.isFault)
        return clientFault(HttpServerError, texts::NotACall);
    // SOAP 1.1: a header entry the receiver must understand and does not stops the call.
    for (const QString &entry : read.mustUnderstand) {
        // TAuthHeader is the only mustUnderstand entry accepted. The first other entry ends the
        // call.
        if (entry.compare(QLatin1String("TAuthHeader"), Qt::CaseInsensitive) == 0)
            continue;
        wire::SoapFault fault;
        fault.code = QStringLiteral("SOAP-ENV:MustUnderstand");
        fault.string = texts::MustUnderstand.arg(entry.left(100));
        // clientFault counts and logs the fault. The body is then rewritten so the code reads
        // MustUnderstand rather than Client, with the request id as the detail.
        ServerReply r = clientFault(HttpServerError, fault.string);
        fault.detail = withRequestId({}, requestId);
        r.body = wire::writeSoapFault(fault);
        return r;
    }
    const wire::SoapMessage &message = read.message;

    QString actionNs, actionOp;
    splitSoapAction(request.soapAction, &actionNs, &actionOp);
    // An empty action operation accepts any body; otherwise it must name the body's element,
    // ignoring case. Namespaces are compared exactly, and only when both sides have one.
    if (!actionOp.isEmpty() && actionOp.compare(message.name, Qt::CaseInsensitive) != 0)
        return clientFault(HttpServerError, texts::ActionMismatch.arg(actionOp, message.name));
    if (!actionNs.isEmpty() && !message.ns.isEmpty() && actionNs != message.ns)
        return clientFault(HttpServerError, texts::ActionMismatch.arg(actionNs, message.ns));
    // The action's namespace wins when given, else the body's. An empty namespace lets every
    // candidate through.
    const QString ns = actionNs.isEmpty() ? message.ns : actionNs;

    SoapService *service = nullptr;
    const wire::OperationInfo *op = nullptr;
    // Candidates in the wanted namespace are tried in the order they were added, and the first
    // that knows the operation wins. If none knows it, service stays on the last namespace match,
    // so the fault says unknown operation rather than wrong namespace.
    for (SoapService *candidate : candidates) {
        const wire::InterfaceInfo &contract = candidate->contract();
        if (!ns.isEmpty() && contract.ns != ns)
            continue;
        service = candidate;
        op = contract.find(message.name);
        if (op)
            break;
    }
    if (!service)
        return clientFault(HttpServerError, texts::WrongNamespace.arg(ns, pathName));
    if (!op)
        return clientFault(HttpServerError, texts::UnknownOperation.arg(message.name.left(100)));

    const wire::InterfaceInfo &contract = service->contract();
    CallContext ctx;
    ctx.peer = request.peer;
    ctx.sessionKey = sessionKeyOf(message);
    ctx.clock = m_clock;
    // Offered only when the server can hold. The outer lambda refers to request, so ctx.hold must
    // be called while handle runs. A null HeldReply yields an empty HeldCall. The completion
    // reruns finish with the same id and start time and adds the id header itself, because
    // dispatch puts its header on the placeholder.
    if (request.hold) {
        ctx.hold = [this, &request, &contract, op, requestId, startNs]() -> HeldCall {
            const std::shared_ptr<HeldReply> later = request.hold();
            if (!later)
                return {};
            return [this, later, &contract, op, requestId, startNs](const CallResult &result, const CallContext &c) {
                ServerReply reply = finish(contract, *op, result, c, nullptr, requestId, startNs);
                reply.headers.append(qMakePair(QByteArrayLiteral("X-Request-Id"), requestId.toLatin1()));
                later->complete(reply);
            };
        };
    }

    CallResult result;
    std::exception_ptr failure;
    try {
        // The connection is fetched inside the try, so a throwing provider is treated like a
        // throwing service.
        ctx.db = m_database ? m_database() : nullptr;
        result = service->handle(*op, message, ctx);
    } catch (...) {
        failure = std::current_exception();
    }
    // A held call answers nothing now; its completion calls finish later.
    if (!failure && result.held)
        return ServerReply::held();
    return finish(contract, *op, std::move(result), ctx, failure, requestId, startNs);
}

ServerReply SoapDispatcher::finish(const wire::InterfaceInfo &contract, const wire::OperationInfo &op_,
                                   CallResult result, const CallContext &ctx, std::exception_ptr failure,
                                   const QString &requestId, qint64 startNs) const
{
    const wire::OperationInfo *op = &op_;
    ServerReply reply;
    const QString callName = contract.name + u'.' + op->name;
    const QString trader = QStringLiteral(" trader=%1 ").arg(ctx.traderId);
    const CallFigures serverFault{QStringLiteral("fault"), QStringLiteral("server")};
    CallFigures figures = failure ? serverFault : figuresOf(*op, result, ctx);
    if (failure) {
        logCall(Logger::Level::Error, callName, ctx, QStringLiteral("SOAP-ENV:Server"), describeException(failure),
                requestId);
        // The exception's text goes only to the log. The caller sees the generic internal-error
        // text and the request id.
        reply = faultReply(HttpServerError, false, texts::InternalError, withRequestId({}, requestId));
    } else if (result.isFault) {
        // The request id is appended to the service's own fault detail.
        result.fault.detail = withRequestId(result.fault.detail, requestId);
        reply.status = HttpServerError;
        reply.contentType = XmlContentType;
        reply.body = wire::writeSoapFault(result.fault);
        reply.logDetail = QStringLiteral("fault: ") + result.fault.string;
        logCall(Logger::Level::Warn, callName, ctx, result.fault.code, result.fault.string, requestId);
    } else {
        QString error;
        reply.body = wire::writeSoapResponse(result.message, &error);
        // An empty body means the response could not be written. It becomes an internal fault and
        // is recounted as a server fault.
        if (reply.body.isEmpty()) {
            logCall(Logger::Level::Error, callName, ctx, QStringLiteral("SOAP-ENV:Server"),
                    QStringLiteral("the answer cannot be written: ") + error, requestId);
            reply = faultReply(HttpServerError, false, texts::InternalError, withRequestId({}, requestId));
            figures = serverFault;
        } else {
            // A refusal still answers 200 with the service's SOAP body. It is logged at Info with
            // ErrCode as the code and the text after the first ':' of the outcome as the reason,
            // so "refused: no funds" gives "no funds" and an outcome without ':' is used whole.
            if (ctx.refused)
                logCall(Logger::Level::Info, callName, ctx, QString::number(ctx.errCode),
                        ctx.outcome.mid(ctx.outcome.indexOf(u':') + 1).trimmed(), requestId);
            reply.status = HttpOk;
            reply.contentType = XmlContentType;
            reply.logDetail = ctx.outcome.isEmpty() ? QStringLiteral("ok") : ctx.outcome;
        }
    }
    // Every logDetail ends up as "<interface>.<operation> trader=<id> " followed by the detail
    // chosen above.
    reply.logDetail = callName + trader + reply.logDetail;
    // Recorded once per finished call, whichever branch produced the reply.
    record(contract, *op, figures, startNs);
    return reply;
}

} // namespace exchange
