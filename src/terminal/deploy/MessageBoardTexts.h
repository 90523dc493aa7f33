/*
 * User-visible strings for the notice board: the About text, captions, the two settings errors,
 * the waiting message and the Close label, each built as a literal on every call.
 */
#pragma once
// The notice board's own texts.

#include <QString>

namespace terminal::messageboardtext {

inline QString about() { return QStringLiteral("NRVX MessageBoard v1.01"); }
inline QString defaultCaption() { return QStringLiteral("Доска объявлений"); }
inline QString designCaption() { return QStringLiteral("Доска объявлений НРВК"); }
inline QString noUrl() { return QStringLiteral("Не задан путь подключения"); }
inline QString noSoftwareId() { return QStringLiteral("Не задан идентификатор приложения"); }
inline QString waiting() { return QStringLiteral("Ожидайте, идет получение данных..."); }
inline QString close() { return QStringLiteral("Закрыть"); }

} // namespace terminal::messageboardtext
