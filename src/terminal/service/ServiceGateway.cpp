/*
 * Front door for exchange SOAP calls. call and callWithoutRequest refuse while another call is in
 * flight, then check the session or section guard and the request. invoke performs the call
 * through callSoap on the worker, maps a failure to text, optionally reports it, and reads the
 * answer's common parts into a TradeCall. m_inFlight is set only around callSoap, so a call
 * started while another's answer is awaited comes back marked blocked instead of nesting. Guard
 * and request rejections show their reason in the status line and return an empty TradeCall.
 */
#include "ServiceGateway.h"

#include "NetworkWorker.h"
#include "ServiceErrors.h"
#include "app/SessionContext.h"

namespace terminal {

namespace {

struct InFlight
{
    // Clears the flag on every exit from its scope, an exception included.
    explicit InFlight(bool &flag) : m_flag(flag) { m_flag = true; }
    ~InFlight() { m_flag = false; }
    bool &m_flag;
};

} // namespace

ServiceGateway::ServiceGateway(SessionContext &ctx, ErrorReporter &reporter, NetworkWorker &worker)
    : m_ctx(ctx), m_reporter(reporter), m_worker(worker)
{
}

SoapEndpoint ServiceGateway::GetServ() const
{
    SoapEndpoint e;
    // The configured base path is trimmed, then the service's own path is appended.
    e.url = m_connection.BasePath.trimmed() + wire::englServ().path;
    e.proxy.hostPort = m_connection.Proxy;
    e.proxy.user = m_connection.ProxyUserName;
    e.proxy.password = m_connection.ProxyPassword;
    e.caFile = m_connection.CaFile;
    e.timeoutMs = m_connection.TimeoutMs;
    return e;
}

bool ServiceGateway::passGuard(ContextGuard guard)
{
    // A negative id means none is chosen. The Section guard does not check the session, and any
    // other guard always passes.
    if (guard == ContextGuard::Session && m_ctx.iSessionID < 0) {
        m_reporter.ShowStatus(QStringLiteral("Не выбрана сессия"));
        return false;
    }
    if (guard == ContextGuard::Section && m_ctx.iSectionID < 0) {
        m_reporter.ShowStatus(QStringLiteral("Не выбрана секция"));
        return false;
    }
    return true;
}

TradeCall ServiceGateway::invoke(const QString &operation, const QVector<wire::SoapValue> &inputs,
                                 OnRefusal onRefusal, bool reportFailures)
{
    TradeCall call;
    // Checked again here because GetTime and ResetInterface call invoke directly.
    if (m_inFlight) {
        call.blocked = true;
        return call;
    }
    SoapCallOutcome outcome;
    {
        // The scope ends right after callSoap, so the reporting below, which may open a box, runs
        // with the flag cleared.
        const InFlight inFlight(m_inFlight);
        outcome = callSoap(m_worker, GetServ(), wire::englServ(), operation, inputs,
                           {wire::authHeader(m_ctx.strSessionKey)});
    }
    if (!outcome.ok) {
        call.cause = outcome.cause;
        // The text is filled in even when not reported, so callers can show it themselves.
        call.failure = MapServiceFailure(outcome.cause, m_ctx.iCurSessionStage, m_ctx.iCurRole).text;
        if (reportFailures)
            m_reporter.ShowException(outcome.cause);
        return call;
    }
    m_reporter.ServiceReached();
    call.called = true;
    call.answer = outcome.answer;
    const wire::SoapMessage &a = call.answer;
    // A part missing from the answer reads as an empty text, or as 0 for numbers.
    auto text = [&a](const char *name) {
        const wire::SoapValue *v = a.part(QLatin1String(name));
        return v ? v->text : QString();
    };
    auto number = [&a](const char *name) {
        const wire::SoapValue *v = a.part(QLatin1String(name));
        return v ? int(v->toInt(0)) : 0;
    };
    call.result = outcome.returnBool();
    call.Response = text("Response");
    call.ErrMsg = text("ErrMsg");
    call.ErrCode = number("ErrCode");
    call.AllCount = number("AllCount");
    call.FindCount = number("FindCount");
    // A refusal is a call that got through; its ErrMsg reaches the status line only when the
    // caller asks for it.
    if (!call.result && onRefusal == OnRefusal::ShowStatus)
        m_reporter.ShowStatus(call.ErrMsg);
    return call;
}

TradeCall ServiceGateway::call(const QString &operation, const wire::RequestWriter &request, ContextGuard guard, OnRefusal onRefusal,
                               OnFailure onFailure, const QString &afterTerminator)
{
    if (m_inFlight) {
        TradeCall blocked;
        blocked.blocked = true;
        return blocked;
    }
    if (!passGuard(guard))
        return {};
    if (!request.isValid()) {
        m_reporter.ShowStatus(request.error());
        return {};
    }
    // The ending is appended after the request text as it is, so it is checked on its own.
    if (wire::hasForbiddenChar(afterTerminator)) {
        m_reporter.ShowStatus(QStringLiteral("Недопустимое окончание запроса"));
        return {};
    }
    return invoke(operation,
                  {wire::SoapValue::string(QStringLiteral("Request"), wire::requestText(operation, request) + afterTerminator)},
                  onRefusal, onFailure == OnFailure::ShowException);
}

TradeCall ServiceGateway::callWithoutRequest(const QString &operation, ContextGuard guard, OnRefusal onRefusal,
                                             OnFailure onFailure)
{
    if (m_inFlight) {
        TradeCall blocked;
        blocked.blocked = true;
        return blocked;
    }
    if (!passGuard(guard))
        return {};
    return invoke(operation, {}, onRefusal, onFailure == OnFailure::ShowException);
}

bool ServiceGateway::GetTime(QDateTime *serverTime)
{
    // Failures are reported; a refusal is not.
    const TradeCall c = invoke(QStringLiteral("GetTime"), {}, OnRefusal::Silent, true);
    if (!c.called)
        return false;
    const wire::SoapValue *r = c.answer.part(QStringLiteral("return"));
    // A missing or unreadable "return" part leaves *serverTime untouched and returns false.
    const QDateTime t = r ? r->toDateTime() : QDateTime();
    if (!t.isValid()) {
        m_reporter.ShowStatus(QStringLiteral("Некорректное время сервера"));
        return false;
    }
    if (serverTime)
        *serverTime = t;
    return true;
}

void ServiceGateway::ResetInterface()
{
    // The answer is ignored and failures are not reported.
    invoke(QStringLiteral("ResetInterface"), {}, OnRefusal::Silent, false);
}

} // namespace terminal
