#pragma once
// The program's settings file (beside the executable, extension ".ini") and what it
// gives the path loader: menu id, address list, proxy.

#include <QString>
#include <QStringList>
#include <functional>

namespace terminal {

enum class PathLoaderUrlType { plDefault = 0, plLocal = 1, plCustom = 2 };

struct PathLoaderSettings
{
    QString MenuID;
    bool AllowSetProxy = true;
    PathLoaderUrlType PathLoaderURLType = PathLoaderUrlType::plDefault;
    QStringList PathLoaderURL; // only for plCustom: replaces the built-in list
    QString Proxy;
    QString ProxyUserName;
    QString ProxyPassword;
    // [Connection] CaFile: PEM certificates of authorities trusted for HTTPS besides the
    // system's (an exchange's own); a relative path is taken from the settings' folder.
    QString CaFile;
};

// The executable's path with its extension replaced by ".ini".
QString programIniPath(const QString &executablePath);
// The settings file the program uses: the one beside the executable when it is there (a
// build or a portable copy), otherwise the same name in `userConfigFolder` (an installed
// program, whose folder is not the user's to write).
QString settingsFilePath(const QString &executablePath, const QString &userConfigFolder);

// "a;\"b;c\"" -> {"a", "b;c"}: ';' separates outside quotes, '"' quotes ("" inside
// quotes is one quote), blanks around items are dropped, empty items skipped.
QStringList splitQuotedList(const QString &text, QChar delimiter = u';', QChar quote = u'"');

// Reads the settings. `updateIniPath` gives the update's own settings file for this
// executable (empty when there is none); the proxy comes from it when AllowSetProxy
// is true, from the program's file otherwise.
PathLoaderSettings LoadSettings(const QString &iniPath, const std::function<QString()> &updateIniPath);

} // namespace terminal
