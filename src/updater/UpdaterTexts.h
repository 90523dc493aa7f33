/*
 * Holds the fixed texts the updater shows, as constant QStrings shared by every file that includes
 * this header. Progress texts come first, then failure messages. Texts with %1 or %2 are filled by
 * QString::arg where they are used, so the order of placeholders must match those calls.
 */
#pragma once
// What the updater window says.

#include <QString>

namespace updater::texts {

inline const QString Title = QStringLiteral("Обновление программы");
inline const QString Preparing = QStringLiteral("Подготовка к обновлению до версии %1...");
// Filled with the kilobytes received and then the total, both rounded up.
inline const QString Downloading = QStringLiteral("Загрузка обновления: %1 из %2 КБ");
inline const QString DownloadingUnknown = QStringLiteral("Загрузка обновления: %1 КБ");
inline const QString Checking = QStringLiteral("Проверка обновления...");
inline const QString Installing = QStringLiteral("Установка обновления...");
inline const QString Starting = QStringLiteral("Запуск новой версии...");
inline const QString Close = QStringLiteral("Закрыть");
// Starts with two line breaks because it is appended to a failure message, both in the window and
// on batch output.
inline const QString OldVersionKept = QStringLiteral("\n\nУстановленная версия программы не изменена.");

inline const QString BadArguments = QStringLiteral("Программа обновления запущена с неверными параметрами.");
inline const QString BadAddress
    = QStringLiteral("Адрес обновления не поддерживается: %1\nОбновление загружается только по защищенному "
                     "соединению (https://).");
// %1 is the package's address.
inline const QString NotFound = QStringLiteral("Файл обновления не найден на сервере: %1");
inline const QString DigestMissing
    = QStringLiteral("Сервер не опубликовал контрольную сумму обновления (%1). Непроверенное обновление не "
                     "устанавливается.");
inline const QString DigestInvalid = QStringLiteral("Контрольная сумма обновления имеет неверный формат (%1).");
inline const QString DigestMismatch
    = QStringLiteral("Загруженный файл не совпадает с опубликованной контрольной суммой: файл поврежден или "
                     "подменен.");
// %1 is the HTTP status and %2 the address, filled by two chained arg calls.
inline const QString HttpError = QStringLiteral("Сервер обновлений ответил ошибкой %1 на запрос %2");
inline const QString TooLarge = QStringLiteral("Файл обновления слишком велик.");
// %1 is curl's error detail.
inline const QString Certificate
    = QStringLiteral("Сертификат сервера обновлений не прошел проверку (%1). Проверьте параметр CaFile в "
                     "разделе [Connection] файла настроек программы.");
// %1 is the configured certificate file, for a CaFile outcome of either download.
inline const QString CaFile = QStringLiteral("Не удается прочитать файл сертификатов %1.");
inline const QString Network = QStringLiteral("Не удалось загрузить обновление: %1. Проверьте соединение с "
                                              "Интернет и настройки прокси-сервера.");
inline const QString WriteFailed = QStringLiteral("Не удается сохранить файл обновления: %1");
// %1 is the module name; %2 is the package's actual name, a tool's error or the program folder
// path.
inline const QString BadPackage = QStringLiteral("Файл обновления не является пакетом программы %1: %2");
inline const QString NoDpkg = QStringLiteral("Не найдена программа dpkg-deb, нужная для установки обновления.");
inline const QString InstallFailed = QStringLiteral("Не удалось заменить файлы программы в папке %1: %2");
inline const QString AskSystemInstall
    = QStringLiteral("Программа установлена в системе (%1). Для обновления потребуются права администратора. "
                     "Установить обновление?");
// %1 is the path of the package copy kept for the user.
inline const QString SystemInstallDeclined
    = QStringLiteral("Обновление не установлено. Установить его можно командой:\nsudo apt install %1");
// %1 is the installer's error and %2 the kept copy's path.
inline const QString SystemInstallFailed
    = QStringLiteral("Системная установка обновления не удалась (%1). Установить его можно командой:\n"
                     "sudo apt install %2");
// %1 is the full path of the program that failed to start.
inline const QString StartFailed = QStringLiteral("Обновление установлено, но не удалось запустить программу %1.");

} // namespace updater::texts
