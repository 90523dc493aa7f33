#include "ServiceErrors.h"

#include "app/SessionContext.h"

#include "HttpClient.h"
#include "SoapCodec.h"

namespace terminal {

QString failureMessage(const wire::HttpResponse &http, const wire::SoapReadResult *soap)
{
    if (!http.transportOk) {
        if (http.aborted)
            return QStringLiteral("Запрос прерван");
        return http.error;
    }
    if (soap && soap->ok && soap->isFault)
        return soap->fault.string;
    if (http.status != 200)
        return QStringLiteral("HTTP %1: сервер ответил ошибкой").arg(http.status);
    const QByteArray type = http.contentType.toLower();
    if (!type.contains("text/xml") && !type.contains("application/soap+xml"))
        return QStringLiteral("Получен ответ с типом содержимого \"%1\", ожидался \"text/xml\"")
            .arg(QString::fromLatin1(http.contentType));
    if (soap && !soap->ok)
        return QStringLiteral("Некорректный ответ сервера: %1").arg(soap->error);
    return {};
}

ExceptionText MapExceptionMessage(const QString &m, int curSessionStage, int curRole)
{
    ExceptionText r;
    if (m.contains(QLatin1String("404"))) {
        r.text = QStringLiteral("Сервер не найден");
    } else if (m.contains(QStringLiteral("таймаут")) || m.contains(QLatin1String("time-out"))
               || m.toUpper().contains(QLatin1String("TIMEOUT"))) {
        if (curSessionStage == 14 && (curRole == 3 || curRole == 4))
            r.text = QStringLiteral("Процедура активации сессии займет еще некоторое время.")
                     + QStringLiteral("\n\r") + QStringLiteral("По окончании процедуры вы получите сообщение.");
        else
            r.text = QStringLiteral("Превышено время ожидания ответа от сервера");
    } else if (m.contains(QLatin1String("503"))) {
        r.text = QStringLiteral("Сервер временно недоступен");
    } else if (m.contains(QLatin1String("RuReruvoVez.dll"))) {
        r.text = QStringLiteral("Ошибка подключения к серверу");
    } else if (m.contains(QLatin1String("text/xml"))) {
        r.text = QStringLiteral("Сервер временно перегружен. Пожалуйста, повторите операцию позже");
        r.statusOnly = true;
    } else if (m.contains(QStringLiteral("зарегистрированы"))) {
        r.text = QStringLiteral("Вы не зарегистрированы! Пожалуйста зарегистрируйтесь");
        r.stopPolling = true;
    } else {
        r.text = m;
    }
    return r;
}

void ErrorReporter::ShowStatus(const QString &text)
{
    if (statusSink)
        statusSink(text);
}

void ErrorReporter::ShowException(const QString &strExMessage)
{
    const ExceptionText t = MapExceptionMessage(strExMessage, m_ctx.iCurSessionStage, m_ctx.iCurRole);
    if (t.stopPolling) {
        if (stopTimers)
            stopTimers();
        m_ctx.bServiceStopped = true;
    }
    if (t.statusOnly) {
        ShowStatus(t.text);
        return;
    }
    if (bShowing) {
        ShowStatus(t.text);
        return;
    }
    bShowing = true;
    ShowStatus(t.text);
    if (boxSink)
        boxSink(t.text);
    bShowing = false;
}

} // namespace terminal
