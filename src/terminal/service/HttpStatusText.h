#pragma once
// Russian texts for HTTP statuses of the start-up services (path loader, update
// check, login). One table for all of them.

#include <QString>

namespace terminal {

// `status`: the HTTP status of the failed call, 0 when no HTTP answer arrived.
// `ownMessage`: the failure's own text, kept for statuses outside the table (a
// failure to connect becomes "Невозможно установить соединение с сервером").
// `updateVariant`: the update check's wording of 400 and 502.
QString HttpStatusText(int status, const QString &ownMessage, bool updateVariant = false);

} // namespace terminal
