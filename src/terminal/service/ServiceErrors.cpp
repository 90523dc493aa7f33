/*
 * Reduces one call's outcome to a ServiceFailure code (failureOf), then to a fixed Russian text
 * with flags (MapServiceFailure), and ErrorReporter decides whether that text goes to a box or
 * only to the status line. failureOf tests in a fixed order: transport, SOAP fault, HTTP status,
 * content type, unreadable XML. The first match wins. ErrorReporter keeps m_offline across calls.
 * The first unreachable failure opens a box and later ones only show "retrying". The first call
 * that reaches the exchange again clears the flag and reports that the link is back.
 */
#include "ServiceErrors.h"

#include "app/SessionContext.h"

#include "SoapCodec.h"

namespace terminal {

namespace {

using wire::HttpFailure;
using Kind = ServiceFailure::Kind;

// Shared by the transport answer timeout, statuses 408 and 504, and faults that mention a timeout,
// so all of them get the same wording.
QString timeOutText(int curSessionStage, int curRole)
{
    // Activating a session may outlast the call; the exchange reports the end itself.
    if (curSessionStage == 14 && (curRole == 3 || curRole == 4))
        return QStringLiteral("Процедура активации сессии займет еще некоторое время.") + QStringLiteral("\n\r")
               + QStringLiteral("По окончании процедуры вы получите сообщение.");
    return QStringLiteral("Превышено время ожидания ответа от сервера");
}

QString overloadText()
{
    return QStringLiteral("Сервер временно перегружен. Пожалуйста, повторите операцию позже");
}

QString transportText(HttpFailure failure, int curSessionStage, int curRole)
{
    // Every enum value has a case, so the closing return is reached only for None and Other.
    switch (failure) {
    case HttpFailure::Aborted:
        return QStringLiteral("Запрос прерван");
    case HttpFailure::ConnectRefused:
        return QStringLiteral("Нет связи с биржей: сервер не принимает соединения");
    case HttpFailure::HostNotFound:
        return QStringLiteral("Нет связи с биржей: адрес сервера не найден");
    case HttpFailure::ProxyFailed:
        return QStringLiteral("Нет связи с биржей: прокси-сервер недоступен");
    case HttpFailure::ConnectTimeout:
        return QStringLiteral("Нет связи с биржей: сервер не ответил на попытку соединения");
    case HttpFailure::AnswerTimeout:
        return timeOutText(curSessionStage, curRole);
    case HttpFailure::Tls:
        return QStringLiteral("Не удалось установить защищённое соединение с сервером биржи");
    case HttpFailure::Certificate:
        return QStringLiteral("Сертификат сервера биржи не прошёл проверку, соединение не установлено");
    case HttpFailure::ConnectionLost:
        return QStringLiteral("Связь с сервером биржи прервалась");
    case HttpFailure::CaFile:
        return QStringLiteral("Файл доверенных сертификатов не читается или не содержит сертификатов");
    case HttpFailure::None:
    case HttpFailure::Other:
        break;
    }
    return QStringLiteral("Ошибка подключения к серверу");
}

QString statusText(int status, int curSessionStage, int curRole)
{
    switch (status) {
    case 404:
        return QStringLiteral("Сервер не найден");
    case 407:
        return QStringLiteral("Необходима авторизация прокси");
    case 408:
    case 504:
        return timeOutText(curSessionStage, curRole);
    case 502:
    case 503:
        return QStringLiteral("Сервер временно недоступен");
    default:
        // Any other status shows its number, for example "Сервер ответил ошибкой (HTTP 500)".
        return QStringLiteral("Сервер ответил ошибкой (HTTP %1)").arg(status);
    }
}

// A fault carries the exchange's own words; its numbers are data, not statuses.
ExceptionText faultText(const QString &m, int curSessionStage, int curRole)
{
    ExceptionText r;
    // The tests run in order and the first match wins. A message that holds both "TIMEOUT" and
    // "зарегистрированы" gets the timeout text and does not stop polling. toUpper lets "Timeout"
    // and "timeout" match too.
    if (m.contains(QStringLiteral("таймаут")) || m.contains(QLatin1String("time-out"))
        || m.toUpper().contains(QLatin1String("TIMEOUT"))) {
        r.text = timeOutText(curSessionStage, curRole);
    } else if (m.contains(QLatin1String("RuReruvoVez.dll"))) {
        r.text = QStringLiteral("Ошибка подключения к серверу");
    } else if (m.contains(QLatin1String("text/xml"))) {
        r.text = overloadText();
        r.statusOnly = true;
    } else if (m.contains(QStringLiteral("зарегистрированы"))) {
        r.text = QStringLiteral("Вы не зарегистрированы! Пожалуйста зарегистрируйтесь");
        r.stopPolling = true;
    } else {
        r.text = m;
    }
    return r;
}

// An HTTP answer of the exchange (not of a gateway in front of it) arrived.
bool reachedExchange(const ServiceFailure &f)
{
    switch (f.kind) {
    case Kind::HttpStatus:
    case Kind::ContentType:
    case Kind::Fault:
    case Kind::BadAnswer:
        // Statuses 502–504 and the unavailable-storage fault arrived as answers, yet they count as
        // unreachable, so they do not end the offline state.
        return !f.isUnreachable();
    default:
        return false;
    }
}

} // namespace

bool ServiceFailure::isUnreachable() const
{
    if (kind == Kind::Transport)
        return transport != HttpFailure::Aborted && transport != HttpFailure::CaFile;
    if (kind == Kind::HttpStatus)
        return httpStatus == 502 || httpStatus == 503 || httpStatus == 504;
    // The exchange answers, but its database is away for now: retried like a lost server.
    if (kind == Kind::Fault)
        return message == QStringLiteral("Хранилище недоступно");
    return false;
}

ServiceFailure failureOf(const wire::HttpResponse &http, const wire::SoapReadResult *soap)
{
    ServiceFailure f;
    if (!http.transportOk) {
        f.kind = Kind::Transport;
        // An abort wins over any failure code. A transport failure with no code becomes Other, so
        // Transport never carries None.
        f.transport = http.aborted ? HttpFailure::Aborted
                      : http.failure == HttpFailure::None ? HttpFailure::Other
                                                          : http.failure;
        f.message = http.aborted ? QStringLiteral("Запрос прерван") : http.error;
        return f;
    }
    f.httpStatus = http.status;
    // The fault is tested before the status, so a fault that came with a non-200 status is still
    // read as a fault. It counts only when soap was given and could be read.
    if (soap && soap->ok && soap->isFault) {
        f.kind = Kind::Fault;
        f.message = soap->fault.string;
        return f;
    }
    if (http.status != 200) {
        f.kind = Kind::HttpStatus;
        f.message = QStringLiteral("HTTP %1: сервер ответил ошибкой").arg(http.status);
        return f;
    }
    // The check is lowercase and by substring, so "Text/XML; charset=utf-8" passes.
    const QByteArray type = http.contentType.toLower();
    if (!type.contains("text/xml") && !type.contains("application/soap+xml")) {
        f.kind = Kind::ContentType;
        f.message = QStringLiteral("Получен ответ с типом содержимого \"%1\", ожидался \"text/xml\"")
                        .arg(QString::fromLatin1(http.contentType));
        return f;
    }
    // With soap null or readable, kind stays None and the call counts as a success.
    if (soap && !soap->ok) {
        f.kind = Kind::BadAnswer;
        f.message = QStringLiteral("Некорректный ответ сервера: %1").arg(soap->error);
    }
    return f;
}

QString failureMessage(const wire::HttpResponse &http, const wire::SoapReadResult *soap)
{
    return failureOf(http, soap).message;
}

ExceptionText MapServiceFailure(const ServiceFailure &failure, int curSessionStage, int curRole)
{
    ExceptionText r;
    switch (failure.kind) {
    case Kind::None:
        break;
    case Kind::Transport:
        r.text = transportText(failure.transport, curSessionStage, curRole);
        break;
    case Kind::HttpStatus:
        r.text = statusText(failure.httpStatus, curSessionStage, curRole);
        break;
    case Kind::ContentType:
        r.text = overloadText();
        r.statusOnly = true;
        break;
    case Kind::Fault:
        r = faultText(failure.message, curSessionStage, curRole);
        break;
    case Kind::BadAnswer:
    case Kind::Local:
        // These messages are built by failureOf or by the caller, not by the transport, so they
        // are shown as they are.
        r.text = failure.message;
        break;
    }
    return r;
}

void ErrorReporter::ShowStatus(const QString &text)
{
    emit statusShown(text);
}

void ErrorReporter::ServiceReached()
{
    if (!m_offline)
        return;
    // Cleared first, so the "back" notice is given only once per outage.
    m_offline = false;
    ShowStatus(texts::ServiceBack());
}

void ErrorReporter::show(const ExceptionText &t)
{
    // Polling stops even when the text goes only to the status line because a box is already open.
    if (t.stopPolling) {
        emit pollingStopped();
        m_ctx.bServiceStopped = true;
    }
    // boxShown keeps the box open until its slot returns, and timers may report further failures
    // meanwhile. bShowing sends those to the status line, so boxes never stack.
    if (t.statusOnly || bShowing) {
        ShowStatus(t.text);
        return;
    }
    bShowing = true;
    ShowStatus(t.text);
    emit boxShown(t.text);
    bShowing = false;
}

void ErrorReporter::ShowException(const ServiceFailure &failure)
{
    const ExceptionText t = MapServiceFailure(failure, m_ctx.iCurSessionStage, m_ctx.iCurRole);
    // Runs before the text is shown. For example, an HTTP 500 during an outage first reports the
    // link as back, then shows the server error.
    if (reachedExchange(failure))
        ServiceReached();
    if (!failure.isUnreachable()) {
        show(t);
        return;
    }
    // The timers keep calling: one notice, then quiet retries at their pace.
    if (m_offline) {
        ShowStatus(texts::ServiceRetrying());
        return;
    }
    // Set before the box opens, so failures reported while it is open take the quiet "retrying"
    // path above.
    m_offline = true;
    show(t);
    if (m_offline) // no call got through while the box was open
        ShowStatus(texts::ServiceRetrying());
}

} // namespace terminal
