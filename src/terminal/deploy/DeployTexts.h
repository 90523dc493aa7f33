/*
 * Holds the deployment windows' user-visible texts as inline QString constants, so every
 * translation unit shares one instance of each. The connection window, the connection chooser and
 * the update check take their labels, hints, status lines and advice from here. Several advice
 * texts carry the literal markers %URL% and %MAIL%, which QString::arg does not replace, so they
 * need plain text substitution. TryingAddress and MissingParameter take one argument through
 * QString::arg.
 */
#pragma once
// The deployment windows' own texts (path loader, connection chooser, update check).

#include <QString>

namespace terminal::deploytexts {

// Path loader: connection window.
inline const QString About = QStringLiteral("PathLoader Client Component v2.02");
inline const QString StatusConnecting = QStringLiteral("Идет соединение с НРВК");
inline const QString StatusAborted = QStringLiteral("Соединение прервано пользователем");
inline const QString StatusRefused = QStringLiteral("Ошибка обработки запроса на подключение");
inline const QString StatusConnectionError = QStringLiteral("Ошибка соединения");
inline const QString Abort = QStringLiteral("Прервать");
inline const QString TryAgain = QStringLiteral("Попробовать снова");
inline const QString ProxyGroup = QStringLiteral("Настройка прокси для доступа в Интернет");
// Shown as the proxy group's tooltip, and the connection window limits it to the area over the
// group's caption.
inline const QString ProxyGroupHint
    = QStringLiteral("Прокси – промежуточный компьютер, который является посредником между\n"
                     "Вашим компьютером и Интернетом. Через него проходят все Ваши обращения\n"
                     "в Интернет. Прокси их обрабатывает, и результаты передает Вам.");
inline const QString ProxyServerLabel = QStringLiteral("Сервер:порт");
// Tooltip of the server:port edit.
inline const QString ProxyServerHint = QStringLiteral("Если не заполнено, берется системный прокси (из Internet Explorer)");
inline const QString ProxyUserLabel = QStringLiteral("Пользователь");
inline const QString ProxyPasswordLabel = QStringLiteral("Пароль");
// Caption of the 24-pixel button that pops up the menu of browsers to import a proxy from.
inline const QString ImportProxy = QStringLiteral("...");
inline const QString ImportProxyHint = QStringLiteral("Импорт настроек прокси из браузера");
// Replaces an empty discovered proxy in the visible import menu entries.
inline const QString NoProxy = QStringLiteral("без прокси");
// The menu entries are created from these texts paired with ProxyDiscovery tags, and only the
// entry tagged 0 and the default browser's stay visible.
inline const QString MenuFirefox = QStringLiteral("Mozilla Firefox");
inline const QString MenuOpera = QStringLiteral("Opera");
inline const QString MenuChrome = QStringLiteral("Google Chrome");
inline const QString MenuSafari = QStringLiteral("Apple Safari");
inline const QString MenuIE = QStringLiteral("Internet Explorer");

// Tips of the error mode.
inline const QString TipsError = QStringLiteral("Ошибка:");
inline const QString TipsAdvice = QStringLiteral("Рекомендации по устранению:");
inline const QString AdviceSupport = QStringLiteral("* Свяжитесь со службой технической поддержки.");
// %MAIL% is a marker for the support mail link, unlike the variant without it.
inline const QString AdviceSupportMail = QStringLiteral("* Свяжитесь со службой технической поддержки. (%MAIL%)");
inline const QString AdviceProxy = QStringLiteral("* Проверьте настройки прокси-сервера");
inline const QString AdviceRetryLater = QStringLiteral("* Повторите попытку через несколько минут");
// %URL% occurs twice here, so the substitution must replace every occurrence.
inline const QString AdviceConnection
    = QStringLiteral("* Проверьте Ваше соединение с Интернет\n"
                     "* Если соединение с Интернет осуществляется через прокси-сервер, проверьте настройки "
                     "прокси-сервера (обратитесь к Вашему техническому специалисту)\n"
                     "* Проверьте из браузера доступность адреса %URL%\n"
                     "* Если у Вас включен файрвол(брандмауэр) или установлен антивирус, проверьте, не блокируют "
                     "ли они соединение данного приложения с адресом %URL% (обратитесь к Вашему техническому "
                     "специалисту)");
// TLS failures: the server's certificate, the handshake, the extra authority file.
inline const QString AdviceCertificate
    = QStringLiteral("* Если биржа выдаёт сертификаты своих серверов от собственного центра сертификации, "
                     "получите у биржи файл сертификата этого центра и укажите его в файле настроек программы "
                     "(brontal.ini): раздел [Connection], параметр CaFile=путь к файлу\n"
                     "* Проверьте дату и время на Вашем компьютере\n"
                     "* Проверьте, что адрес %URL% указан верно\n"
                     "* Если соединение идет через прокси-сервер или антивирус, проверяющий защищенные "
                     "соединения, обратитесь к Вашему техническому специалисту\n"
                     "* Свяжитесь со службой технической поддержки. (%MAIL%)");
// Like the certificate advice, this ends with the support line carrying %MAIL%.
inline const QString AdviceTls
    = QStringLiteral("* Проверьте адрес %URL%: защищенное соединение (https://) возможно только с сервером, "
                     "который его поддерживает\n"
                     "* Если соединение идет через прокси-сервер или антивирус, проверяющий защищенные "
                     "соединения, обратитесь к Вашему техническому специалисту\n"
                     "* Свяжитесь со службой технической поддержки. (%MAIL%)");
// The advice about the extra authority file names the settings section and key it refers to.
inline const QString AdviceCaFile
    = QStringLiteral("* Проверьте параметр CaFile в разделе [Connection] файла настроек программы "
                     "(brontal.ini): файл должен существовать и содержать сертификаты в формате PEM\n"
                     "* Свяжитесь со службой технической поддержки. (%MAIL%)");
// Appended after a line break under the status text while connecting, with the address as %1.
inline const QString TryingAddress = QStringLiteral("Адрес: %1");
inline const QString ConnectionReset = QStringLiteral("Соединение с сервером было сброшено");
// Only when the build gives no path-service address at all.
inline const QString NoAddress = QStringLiteral("Не задан адрес сервиса путей");

// Path loader: connection chooser.
inline const QString ChooseConnection = QStringLiteral("Выберите подключение:");
// The chooser creates its two placeholder buttons with these texts and hides them at once; only
// their geometry is used.
inline const QString ChoicePlaceholder1 = QStringLiteral("Место для кнопки 1");
inline const QString ChoicePlaceholder2 = QStringLiteral("Место для кнопки 2");

// Update check.
inline const QString UpdateSplash = QStringLiteral("Ожидайте, идет проверка обновлений...");
// %1 sits between escaped double quotes, so the inserted name appears quoted.
inline const QString MissingParameter = QStringLiteral("Не задан параметр \"%1\"");
// Ends with a colon and a space, so the error text can follow directly.
inline const QString CheckFailed = QStringLiteral("В процессе проверки версии произошла ошибка: ");
inline const QString Outdated = QStringLiteral("Версия программы устарела. Обновить программу?");
// Ends with a colon and a space for the file name to follow.
inline const QString FileNotFound = QStringLiteral("Невозможно найти файл: ");

} // namespace terminal::deploytexts
