/*
 * Holds the login subsystem's user-facing strings, in Russian, as inline functions returning
 * QStringLiteral, so no runtime conversion is needed. A few take arguments and fill placeholders
 * with QString::arg or append a number. Several error texts end in a colon or a space, ready for
 * more text to follow.
 */
#pragma once
// The login subsystem's own texts.

#include <QString>

namespace terminal::logintext {

// These read "Connection path is not set" and, on the next line, "Application identifier is not
// set".
inline QString noLoginUrl() { return QStringLiteral("Не задан путь подключения"); }
inline QString noSoftwareId() { return QStringLiteral("Не задан идентификатор приложения"); }

// The three mode captions read "Sign in using digital-signature tools (recommended)", "Sign in
// with the ID card's digital signature (recommended)" and "Sign in with login and password
// (outdated method)".
inline QString radioEds() { return QStringLiteral("Вход с использованием средств ЭЦП (рекомендовано)"); }
inline QString chooseCertificate() { return QStringLiteral("Выберите сертификат из списка:"); }
// What a screen reader says of the certificate list: its caption is an instruction.
inline QString certificateListName() { return QStringLiteral("Сертификат для входа"); }
// Tells screen-reader users that Up and Down choose a certificate and Alt+Down opens the list.
inline QString certificateListDescription()
{
    return QStringLiteral("Выберите сертификат из списка. Стрелки вверх и вниз выбирают сертификат, "
                          "Alt+стрелка вниз открывает список.");
}
inline QString refreshCertificatesHint() { return QStringLiteral("Обновить список сертификатов"); }
inline QString keyPassword() { return QStringLiteral("Пароль доступа к личному ключу:"); }
inline QString radioIdCard() { return QStringLiteral("Вход по ЭЦП ID-карты (рекомендовано)"); }
inline QString idCardHeader() { return QStringLiteral("Убедитесь, что:"); }
// The checklist under "Make sure that:" says the reader is connected and the card is inserted or
// near the reader. The line after them begins with three spaces, so it reads as an indented note
// on the second point about contactless support.
inline QString idCardLine1() { return QStringLiteral("- считывающее устройство подключено;"); }
inline QString idCardLine2() { return QStringLiteral("- ID-карта вставлена или находится рядом со считывателем"); }
inline QString idCardLine2Desc() { return QStringLiteral("   (при поддержке бесконтактного способа обмена информацией)"); }
inline QString radioPassword() { return QStringLiteral("Вход по логину и паролю (устаревший метод)"); }
inline QString userName() { return QStringLiteral("Имя пользователя:"); }
inline QString password() { return QStringLiteral("Пароль:"); }
// Reads "Enter the trading system", the login button's caption.
inline QString loginButton() { return QStringLiteral("Войти в торговую систему"); }
inline QString cancelButton() { return QStringLiteral("Отмена"); }

// Reads "Please wait, we are choosing suitable certificates...".
inline QString searchingCertificates() { return QStringLiteral("Подождите, мы выбираем подходящие сертификаты..."); }
// The trailing blank belongs to the text.
inline QString noCertificates() { return QStringLiteral("Запустите криптосервис или вставьте НКИ в USB-порт компьютера --> Обновить "); }
// certificateComboContent shows this as the combo's only line, with no entry behind it, when the
// search failed.
inline QString certificateSearchFailed() { return QStringLiteral("При поиске сертификатов возникла ошибка :("); }

// readLoginResult reports this, with kRefusedByService, when the session key trims to empty, and
// noUserData when AuthorizedUserData is missing or not a record.
inline QString noSessionKey() { return QStringLiteral("Сервер не выдал ключ сессии. Вход не выполнен"); }
inline QString noUserData() { return QStringLiteral("Сервер не передал данные пользователя. Вход не выполнен"); }
// These read "No certificate chosen" and, on the next line, "Could not obtain the produced
// signature".
inline QString noCertificateChosen() { return QStringLiteral("Не выбран сертификат"); }
inline QString signatureNotReceived() { return QStringLiteral("Не удалось получить выработанную подпись"); }
// The card service runs on the user's own computer: its silence is no sign of the exchange's.
inline QString idCardServiceDown()
{
    return QStringLiteral("Служба ID-карты на этом компьютере не отвечает. Убедитесь, что программа для работы "
                          "с ID-картой запущена, и повторите вход");
}
// Appends the code with QString::number, so code 7 gives "Неизвестная ошибка, код 7".
inline QString unknownIdCardError(int code) { return QStringLiteral("Неизвестная ошибка, код ") + QString::number(code); }

// Signing.
inline QString emptyData() { return QStringLiteral("Нельзя подписывать пустые файлы"); }

// Key containers protected by a password.
inline QString containerPasswordTitle() { return QStringLiteral("Пароль контейнера ключа"); }
inline QString containerPasswordPrompt(const QString &container)
{
    // The line break splits the prompt into two lines, and %1 takes the container name.
    return QStringLiteral("Контейнер ключа «%1» защищён паролем.\nВведите пароль:").arg(container);
}
inline QString containerWrongPassword(const QString &container)
{
    return QStringLiteral("Неверный пароль контейнера ключа «%1»").arg(container);
}
inline QString containerNeedsPassword(const QString &container)
{
    return QStringLiteral("Контейнер ключа «%1» защищён паролем, а пароль не введён").arg(container);
}
// What a container entry shows of its certificate.
inline QString certificateValidity(const QString &holder, const QString &from, const QString &to)
{
    // The three-argument arg fills %1 to %3 in one pass, so a holder name that itself contains
    // "%2" is not substituted again.
    return QStringLiteral("%1, действителен с %2 по %3").arg(holder, from, to);
}
// Reads "VALIDITY EXPIRED: " and ends in a colon and a space, so text can follow it.
inline QString certificateExpired() { return QStringLiteral("СРОК ДЕЙСТВИЯ ИСТЁК: "); }

// The local crypto service ("CryptoServise" is spelled so in its transport texts).
inline QString csConnectFailed() { return QStringLiteral("Winsock НЕ удалось установить связь с CryptoServise"); }
// Transport failures with the local crypto service: the packet could not be sent, or on the next
// line could not be received.
inline QString csSendFailed() { return QStringLiteral("НЕ удалось передать пакет CryptoServise"); }
inline QString csReceiveFailed() { return QStringLiteral("НЕ удалось получить пакет от CryptoServise"); }
inline QString csNoOperationResponse() { return QStringLiteral("НЕ удалось найти тэг: OperationResponse"); }
inline QString csNoResponseType() { return QStringLiteral("НЕ удалось определить тип ответа от CryptoService"); }
inline QString csNoErrorText() { return QStringLiteral("НЕ удалось прочесть ошибку от CryptoService"); }
// Ends in a colon and a space, ready for the text that failed to parse.
inline QString csNoRootInXml() { return QStringLiteral("НЕ удалось получить корневой элемент из xml: "); }
inline QString csNoTreeRoot() { return QStringLiteral("НЕ удалось получить корневой элемент дерева"); }
inline QString csNoCertificatesTag() { return QStringLiteral("НЕ удалось найти тэг: Certificates"); }
// The first letter of "aтрибут" is a Latin "a".
inline QString csNoValidAmount() { return QStringLiteral("НЕ удалось найти aтрибут: ValidAmountв тэге: Certificates"); }
// Reads "Error while filling the certificate list".
inline QString csFillingListFailed() { return QStringLiteral("Ошибка при заполнении списка сертификатов"); }
inline QString csListXmlFailed() { return QStringLiteral("Ошибка при получении списка сертификатов из xml-буфера. "); }
inline QString csStreamReadFailed() { return QStringLiteral("Ошибка при считывании потока"); }
inline QString csNoRoot() { return QStringLiteral("НЕ удалось получить корневой элемент "); }
inline QString csNoCertificateTag() { return QStringLiteral("НЕ удалось найти тэг: Certificate"); }
// Reads "Could not extract the signature from the CryptoService answer" and keeps a trailing
// space, like the other texts here that end in one.
inline QString csNoSignature() { return QStringLiteral("НЕ удалось извлечь подпись из ответа CryptoService "); }
inline QString csSignXmlFailed() { return QStringLiteral("Ошибка при получении подписи и информации о сертификате из xml-буфера"); }

} // namespace terminal::logintext
