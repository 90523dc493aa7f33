#include "HttpStatusText.h"

#include "HttpClient.h"

namespace terminal {

namespace {

// No connection could be made at all; an answer that did not come in time, a
// dropped connection or a TLS failure keep their own text.
bool isConnectFailure(wire::HttpFailure transport)
{
    switch (transport) {
    case wire::HttpFailure::ConnectRefused:
    case wire::HttpFailure::HostNotFound:
    case wire::HttpFailure::ProxyFailed:
    case wire::HttpFailure::ConnectTimeout:
        return true;
    default:
        return false;
    }
}

} // namespace

QString HttpStatusText(int status, wire::HttpFailure transport, const QString &ownMessage, bool updateVariant)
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
    if (isConnectFailure(transport))
        return QStringLiteral("Невозможно установить соединение с сервером");
    // The transport's own words for these are English and name no cause a user can act on.
    switch (transport) {
    case wire::HttpFailure::Certificate:
        return tlsText::certificateNotTrusted();
    case wire::HttpFailure::Tls:
        return tlsText::handshakeFailed();
    case wire::HttpFailure::CaFile:
        return tlsText::caFileUnreadable();
    default:
        break;
    }
    return ownMessage;
}

} // namespace terminal
