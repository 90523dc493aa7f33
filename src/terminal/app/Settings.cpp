/*
 * Finds the program's settings file and reads the path loader's options from it. splitQuotedList
 * parses the custom address list. The proxy comes either from this file or from the update's own
 * file, chosen by AllowSetProxy.
 */
#include "Settings.h"

#include "IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace terminal {

QString programIniPath(const QString &executablePath)
{
    const QFileInfo fi(executablePath);
    const QString name = fi.fileName();
    const int dot = name.lastIndexOf(u'.');
    // dot > 0 keeps a name that starts with its only dot whole. For example, ".sim" becomes
    // ".sim.ini" and "app.exe" becomes "app.ini".
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString dir = fi.path();
    // A bare name or one in "." gets no folder, so the result is relative to the working
    // directory.
    return (dir.isEmpty() || dir == QLatin1String(".") ? QString() : dir + u'/') + base + QStringLiteral(".ini");
}

QString settingsFilePath(const QString &executablePath, const QString &userConfigFolder)
{
    const QString beside = programIniPath(executablePath);
    // The file beside the executable wins whenever it exists. With no user folder given, that path
    // is returned even if the file is missing.
    if (QFileInfo::exists(beside) || userConfigFolder.isEmpty())
        return beside;
    return QDir(userConfigFolder).filePath(QFileInfo(beside).fileName());
}

QStringList splitQuotedList(const QString &text, QChar delimiter, QChar quote)
{
    QStringList out;
    QString item;
    bool quoted = false;
    bool wasQuoted = false;
    auto flush = [&] {
        // Quoted text keeps its inner blanks, while unquoted text is trimmed. Either way, an empty
        // result is dropped.
        const QString t = wasQuoted ? item : item.trimmed();
        if (!t.isEmpty())
            out << t;
        item.clear();
        wasQuoted = false;
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == quote) {
                if (i + 1 < text.size() && text.at(i + 1) == quote) {
                    item += quote;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                item += c;
            }
        } else if (c == quote && item.trimmed().isEmpty()) {
            item.clear();
            quoted = true;
            wasQuoted = true;
        } else if (c == delimiter) {
            flush();
        } else if (!(wasQuoted && c.isSpace())) {
            item += c;
        }
    }
    flush();
    return out;
}

PathLoaderSettings LoadSettings(const QString &iniPath, const std::function<QString()> &updateIniPath)
{
    const QString pl = QStringLiteral("PathLoader");
    const QString px = QStringLiteral("Proxy");
    PathLoaderSettings s;
    const IniFile ini(iniPath);
    s.MenuID = ini.readString(pl, QStringLiteral("MenuID"));
    s.AllowSetProxy = ini.readBool(pl, QStringLiteral("AllowSetProxy"), true);
    // Any value other than 1 or 2, including a missing or unreadable one, selects the built-in
    // address list.
    switch (ini.readInteger(pl, QStringLiteral("PathLoaderURLType"), 0)) {
    case 1:
        s.PathLoaderURLType = PathLoaderUrlType::plLocal;
        break;
    case 2:
        s.PathLoaderURLType = PathLoaderUrlType::plCustom;
        s.PathLoaderURL = splitQuotedList(ini.readString(pl, QStringLiteral("PathLoaderURL")));
        break;
    default:
        s.PathLoaderURLType = PathLoaderUrlType::plDefault;
        break;
    }
    const QString caFile = ini.readString(QStringLiteral("Connection"), QStringLiteral("CaFile")).trimmed();
    if (!caFile.isEmpty())
        s.CaFile = QDir::cleanPath(QFileInfo(iniPath).absoluteDir().absoluteFilePath(caFile));
    auto readProxy = [&](const IniFile &from) {
        s.Proxy = from.readString(px, QStringLiteral("ProxyServer"));
        s.ProxyUserName = from.readString(px, QStringLiteral("ProxyUser"));
        s.ProxyPassword = from.readString(px, QStringLiteral("ProxyPassword"));
    };
    // When proxies may be set, they come only from the update's file. With no such file, the proxy
    // fields stay empty.
    if (s.AllowSetProxy) {
        const QString updIni = updateIniPath ? updateIniPath() : QString();
        if (!updIni.isEmpty())
            readProxy(IniFile(updIni));
    } else {
        readProxy(ini);
    }
    return s;
}

} // namespace terminal
