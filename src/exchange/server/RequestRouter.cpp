/*
 * Sends each request to the component that answers it, trying the rules in a fixed order: SOAP
 * service paths, the change-stream path, /wsdl/<name>, operator paths, the update folder, the test
 * clock, then 404. The setters other than setPublicUrl write plain members that route only reads,
 * so they belong before serving starts. The public URL is guarded by a mutex because it may be set
 * once the port is known. A change stream is answered with a ReplyStream that an AnswerSink feeds.
 */
#include "RequestRouter.h"

#include "Logger.h"
#include "OperationsEndpoints.h"
#include "SoapDispatcher.h"
#include "UpdateFolder.h"
#include "WsdlWriter.h"
#include "engine/Clock.h"
#include "services/ChangeStreams.h"

#include "Operations.h"

namespace exchange {

namespace {

// Every 405 names the accepted methods in Allow.
ServerReply methodNotAllowed(const QByteArray &allow)
{
    ServerReply r = ServerReply::text(405, "Method not allowed\n");
    r.headers.append({QByteArrayLiteral("Allow"), allow});
    return r;
}

bool isGet(const ServerRequest &request)
{
    // HEAD is built exactly like GET here.
    return request.method == "GET" || request.method == "HEAD";
}

// Both fixed paths are matched ignoring case in route.
const QLatin1String WsdlPrefix("/wsdl/");
const QLatin1String TestClockPath("/test/clock");

} // namespace

RequestRouter::RequestRouter(const SoapDispatcher &dispatcher, Clock *testClock)
    : m_dispatcher(dispatcher), m_testClock(testClock)
{ }

RequestRouter::~RequestRouter() = default;

void RequestRouter::setUpdateFolder(const QString &dir)
{
    // Replaces any folder set earlier.
    m_updates = std::make_unique<UpdateFolder>(dir);
}

void RequestRouter::setOperations(const OperationsEndpoints *endpoints, bool withMetrics)
{
    m_operations = endpoints;
    m_withMetrics = withMetrics;
}

void RequestRouter::setPublicUrl(const QString &url)
{
    QMutexLocker lock(&m_mutex);
    m_publicUrl = url;
    // All trailing slashes are dropped, so "x//" becomes "x" before wsdl appends a contract path
    // to it.
    while (m_publicUrl.endsWith(u'/'))
        m_publicUrl.chop(1);
}

QString RequestRouter::publicUrl() const
{
    QMutexLocker lock(&m_mutex);
    return m_publicUrl;
}

namespace {

// A stream's events written into the server's answer.
class AnswerSink : public ChangeSink
{
public:
    // Shares ownership of the stream with the reply, so the stream lives as long as either of
    // them.
    explicit AnswerSink(std::shared_ptr<ReplyStream> out) : m_out(std::move(out)) {}
    bool write(const QByteArray &bytes) override { return m_out->write(bytes, false); }
    void send() override { m_out->send(); }
    void close() override { m_out->close(); }
    void onClosed(std::function<void()> closed) override { m_out->onClosed(std::move(closed)); }

private:
    std::shared_ptr<ReplyStream> m_out;
};

} // namespace

void RequestRouter::setChangeStreams(ChangeStreams *streams)
{
    m_streams = streams;
}

ServerReply RequestRouter::openStream(const ServerRequest &request) const
{
    // The stream exists before open so the sink can be handed over. On a refusal it is simply not
    // attached to the reply.
    auto out = std::make_shared<ReplyStream>();
    const ChangeStreams::Answer a
        = m_streams->open({request.authorization, request.peer, request.body}, std::make_shared<AnswerSink>(out));
    ServerReply reply;
    // Any status other than 200 is a refusal, and its text becomes a plain body.
    if (a.status != 200) {
        reply = ServerReply::text(a.status, a.text.toUtf8() + '\n');
    } else {
        reply.contentType = "text/plain; charset=utf-8";
        reply.headers.append(qMakePair(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store")));
        // A proxy in front must pass each event on as it comes.
        reply.headers.append(qMakePair(QByteArrayLiteral("X-Accel-Buffering"), QByteArrayLiteral("no")));
        reply.stream = out;
    }
    reply.logDetail = a.logDetail;
    return reply;
}

QString RequestRouter::changeStreamsPath()
{
    // The trading service's own path plus /changes, so streams sit under the same prefix as its
    // SOAP calls.
    return wire::englServ().path + QStringLiteral("/changes");
}

ServerReply RequestRouter::route(const ServerRequest &request) const
{
    const QString &path = request.path;
    // Service paths are checked first and so take precedence over every later rule.
    if (m_dispatcher.servesPath(path)) {
        if (request.method == "POST")
            return m_dispatcher.dispatch(request);
        if (isGet(request))
            return wsdl(*m_dispatcher.contractAt(path));
        return methodNotAllowed("GET, HEAD, POST");
    }
    // The stream path is known only once streams are set. Otherwise the request falls through and
    // ends as 404.
    if (m_streams && path.compare(changeStreamsPath(), Qt::CaseInsensitive) == 0) {
        if (request.method != "POST")
            return methodNotAllowed("POST");
        return openStream(request);
    }
    // The name after the prefix is compared with each contract name, ignoring case. No match falls
    // through to the later rules instead of answering at once.
    if (path.startsWith(WsdlPrefix, Qt::CaseInsensitive)) {
        const QString name = path.mid(WsdlPrefix.size());
        const QVector<const wire::InterfaceInfo *> contracts = m_dispatcher.contracts();
        for (const wire::InterfaceInfo *c : contracts) {
            if (c->name.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            // The method is checked only after the name matches, so an unknown name ends in 404
            // whatever the method.
            if (!isGet(request))
                return methodNotAllowed("GET, HEAD");
            return wsdl(*c);
        }
    }
    if (m_operations) {
        if (auto answer = m_operations->answer(request, m_withMetrics))
            return *answer;
    }
    // Unlike the other fixed paths, this prefix is matched case-sensitively.
    if (m_updates && path.startsWith(QLatin1String(UpdateFolder::PathPrefix)))
        return m_updates->serve(request);
    // With no test clock this path stays unknown.
    if (m_testClock && path.compare(TestClockPath, Qt::CaseInsensitive) == 0) {
        if (request.method != "POST")
            return methodNotAllowed("POST");
        return moveTestClock(request);
    }
    return ServerReply::text(404, "Not found\n");
}

ServerReply RequestRouter::wsdl(const wire::InterfaceInfo &contract) const
{
    ServerReply r;
    r.contentType = "text/xml; charset=utf-8";
    // The address is the public URL, read under the mutex, followed by the contract path.
    r.body = WsdlWriter::write(contract, publicUrl() + contract.path);
    r.logDetail = QStringLiteral("wsdl ") + contract.name;
    return r;
}

// Body "advance=<ms>" or "offset=<ms>"; answers the offset now in force.
ServerReply RequestRouter::moveTestClock(const ServerRequest &request) const
{
    // Example: "advance = 500" gives key advance and ms 500, so the offset grows by 500.
    // "offset=-200" sets it to -200. A body without '=' or with a non-number such as "advance=abc"
    // leaves ok false and gets 400.
    const QByteArray body = request.body.trimmed();
    const int eq = body.indexOf('=');
    bool ok = false;
    const qint64 ms = eq < 0 ? 0 : body.mid(eq + 1).trimmed().toLongLong(&ok);
    const QByteArray key = body.left(eq).trimmed();
    if (!ok || (key != "advance" && key != "offset"))
        return ServerReply::text(400, "expected advance=<ms> or offset=<ms>\n");
    if (key == "advance")
        m_testClock->advance(ms);
    else
        m_testClock->setOffset(ms);
    const qint64 offset = m_testClock->offset();
    ServerReply r = ServerReply::text(200, "offset=" + QByteArray::number(offset) + '\n');
    r.logDetail = QStringLiteral("test clock offset=%1 ms").arg(offset);
    // Logged as a warning on every move, so a shifted clock stands out in the log.
    Logger::warn(QStringLiteral("test clock moved: offset %1 ms").arg(offset));
    return r;
}

} // namespace exchange
