#pragma once
// The login subsystem's own texts.

#include <QString>

namespace terminal::logintext {

inline QString noLoginUrl() { return QStringLiteral("Не задан путь подключения"); }
inline QString noSoftwareId() { return QStringLiteral("Не задан идентификатор приложения"); }

inline QString radioEds() { return QStringLiteral("Вход с использованием средств ЭЦП (рекомендовано)"); }
inline QString chooseCertificate() { return QStringLiteral("Выберите сертификат из списка:"); }
inline QString refreshCertificatesHint() { return QStringLiteral("Обновить список сертификатов"); }
inline QString keyPassword() { return QStringLiteral("Пароль доступа к личному ключу:"); }
inline QString radioIdCard() { return QStringLiteral("Вход по ЭЦП ID-карты (рекомендовано)"); }
inline QString idCardHeader() { return QStringLiteral("Убедитесь, что:"); }
inline QString idCardLine1() { return QStringLiteral("- считывающее устройство подключено;"); }
inline QString idCardLine2() { return QStringLiteral("- ID-карта вставлена или находится рядом со считывателем"); }
inline QString idCardLine2Desc() { return QStringLiteral("   (при поддержке бесконтактного способа обмена информацией)"); }
inline QString radioPassword() { return QStringLiteral("Вход по логину и паролю (устаревший метод)"); }
inline QString userName() { return QStringLiteral("Имя пользователя:"); }
inline QString password() { return QStringLiteral("Пароль:"); }
inline QString loginButton() { return QStringLiteral("Войти в торговую систему"); }
inline QString cancelButton() { return QStringLiteral("Отмена"); }

inline QString searchingCertificates() { return QStringLiteral("Подождите, мы выбираем подходящие сертификаты..."); }
// The trailing blank belongs to the text.
inline QString noCertificates() { return QStringLiteral("Запустите криптосервис или вставьте НКИ в USB-порт компьютера --> Обновить "); }
inline QString certificateSearchFailed() { return QStringLiteral("При поиске сертификатов возникла ошибка :("); }

inline QString noSessionKey() { return QStringLiteral("Сервер не выдал ключ сессии. Вход не выполнен"); }
inline QString noUserData() { return QStringLiteral("Сервер не передал данные пользователя. Вход не выполнен"); }
inline QString noCertificateChosen() { return QStringLiteral("Не выбран сертификат"); }
inline QString containerSigningUnavailable() { return QStringLiteral("Подпись ключевым контейнером недоступна"); }
inline QString signatureNotReceived() { return QStringLiteral("Не удалось получить выработанную подпись"); }
inline QString unknownIdCardError(int code) { return QStringLiteral("Неизвестная ошибка, код %1").arg(code); }

} // namespace terminal::logintext
