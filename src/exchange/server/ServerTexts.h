/*
 * Holds the fault strings in Russian that the SOAP dispatcher puts into faults. The ones with %1
 * or %2 are filled with QString::arg.
 */
#pragma once
// The exchange server's own texts (fault strings the clients may show).

#include <QString>

namespace exchange::texts {

// Inline variables: every file that includes this header shares one instance of each.
inline const QString InternalError = QStringLiteral("Внутренняя ошибка сервера");
inline const QString MalformedRequest = QStringLiteral("Некорректный SOAP-запрос");
inline const QString NotACall = QStringLiteral("Ожидался вызов операции");
// %1: the request's content type, cut to 100 characters by the dispatcher.
inline const QString UnsupportedContentType = QStringLiteral("Неподдерживаемый тип содержимого: %1");
// %1: the body's element name, cut to 100 characters.
inline const QString UnknownOperation = QStringLiteral("Неизвестная операция: %1");
// %1: the namespace asked for; %2: the name of the service on that path.
inline const QString WrongNamespace = QStringLiteral("Пространство имён %1 не относится к службе %2");
// %1: what SOAPAction named (an operation or a namespace); %2: what the body carries.
inline const QString ActionMismatch = QStringLiteral("SOAPAction (%1) не соответствует операции %2");
inline const QString TooManyAttempts
    = QStringLiteral("Слишком много попыток входа с этого адреса. Повторите попытку через несколько секунд");
inline const QString ServerBusy = QStringLiteral("Сервер перегружен. Повторите попытку позже");
// %1: the header entry, cut to 100 characters.
inline const QString MustUnderstand = QStringLiteral("Обязательный заголовок %1 не поддерживается");
inline const QString RequestTooLarge = QStringLiteral("Слишком большой запрос (более %1 байт)");

} // namespace exchange::texts
