#pragma once
// Russian texts for HTTP statuses of the start-up services (path loader, update
// check, login). One table for all of them.

#include <QString>

namespace wire {
enum class HttpFailure;
} // namespace wire

namespace terminal {

// `status`: the HTTP status of the failed call, 0 when no HTTP answer arrived.
// `transport`: why no HTTP answer arrived (HttpFailure::None when one did); a
// failure to connect becomes "Невозможно установить соединение с сервером".
// `ownMessage`: the failure's own text, kept for everything else. It is never
// searched: it names hosts and ports.
// `updateVariant`: the update check's wording of 400 and 502.
// TLS failures have Russian texts of their own.
QString HttpStatusText(int status, wire::HttpFailure transport, const QString &ownMessage,
                       bool updateVariant = false);

namespace tlsText {
inline QString certificateNotTrusted()
{
    return QStringLiteral("Сертификат сервера не признан доверенным: защищённое соединение не установлено");
}
inline QString handshakeFailed()
{
    return QStringLiteral("Не удалось установить защищённое соединение (TLS) с сервером");
}
inline QString caFileUnreadable()
{
    return QStringLiteral("Файл сертификатов доверенных центров (CaFile) не читается или не содержит сертификатов");
}
} // namespace tlsText

} // namespace terminal
