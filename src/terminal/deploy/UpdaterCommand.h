#pragma once
// The updater program's command line: module, versions, proxy server and port,
// proxy user and password, program folder, download address, language.

#include <QString>
#include <QStringList>

namespace terminal {

class UpdaterCommand
{
public:
    QString moduleName;
    QString curVersion;
    QString actVersion;
    QString proxyServer; // "host:port" as configured; split by splitProxy
    QString proxyUser;
    QString proxyPass;
    QString initialDir; // program folder with trailing separator
    QString downloadURL;
    QString language; // "en" or "ru"

    // Split at the first ':': the server before it (empty without a colon) and the
    // number after it (0 when it is no number).
    static void splitProxy(const QString &proxy, QString *server, int *port);

    // The items as written on the command line: an empty server, user or password is
    // the three characters quote, blank, quote; folder and address are quoted.
    QStringList items() const;
    // The items joined by single blanks.
    QString commandLine() const;
    // The same line as the updater receives it, one argument per item: the
    // placeholder is a single blank, quoted items lose their quotes.
    QStringList arguments() const;
};

} // namespace terminal
