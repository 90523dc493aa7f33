#include "HttpStatusText.h"

namespace terminal {

namespace {

// The transport's texts for "no connection could be made": the historical one and
// what the HTTP client here reports for refused, unresolved or timed-out connects.
bool isConnectFailure(const QString &message)
{
    const QString m = message.toLower();
    static const char *const markers[] = {
        "a connection with the server could not be established",
        "failed to connect",
        "couldn't connect",
        "could not connect",
        "could not resolve",
        "connection time-out",
    };
    for (const char *marker : markers) {
        if (m.contains(QLatin1String(marker)))
            return true;
    }
    return false;
}

} // namespace

QString HttpStatusText(int status, const QString &ownMessage, bool updateVariant)
{
    switch (status) {
    case 400:
        return updateVariant ? QStringLiteral("Некорректный запрос") : QStringLiteral("Плохой запрос");
    case 401:
        return QStringLiteral("Не авторизован");
    case 403:
        return QStringLiteral("Запрещено");
    case 404:
        return QStringLiteral("Ресурс не найден");
    case 407:
        return QStringLiteral("Необходима авторизация прокси");
    case 408:
        return QStringLiteral("Время ожидания истекло");
    case 500:
        return QStringLiteral("Внутренняя ошибка сервера");
    case 502:
        return updateVariant ? QStringLiteral("Некорректный шлюз") : QStringLiteral("Плохой шлюз");
    case 503:
        return QStringLiteral("Сервис недоступен");
    default:
        break;
    }
    if (isConnectFailure(ownMessage))
        return QStringLiteral("Невозможно установить соединение с сервером");
    return ownMessage;
}

} // namespace terminal
