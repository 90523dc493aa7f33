#include "UpdaterCommand.h"

namespace terminal {

void UpdaterCommand::splitProxy(const QString &proxy, QString *server, int *port)
{
    const int colon = proxy.indexOf(u':');
    bool ok = false;
    const int p = colon < 0 ? 0 : proxy.mid(colon + 1).toInt(&ok);
    if (server)
        *server = colon < 0 ? QString() : proxy.left(colon);
    if (port)
        *port = ok ? p : 0;
}

namespace {
const QString Placeholder = QStringLiteral("\" \"");

QString orPlaceholder(const QString &v)
{
    return v.isEmpty() ? Placeholder : v;
}

QString quoted(const QString &v)
{
    return u'"' + v + u'"';
}
} // namespace

QStringList UpdaterCommand::items() const
{
    QString server;
    int port = 0;
    splitProxy(proxyServer, &server, &port);
    return {moduleName,
            curVersion,
            actVersion,
            orPlaceholder(server),
            QString::number(port),
            orPlaceholder(proxyUser),
            orPlaceholder(proxyPass),
            quoted(initialDir),
            quoted(downloadURL),
            language};
}

QString UpdaterCommand::commandLine() const
{
    return items().join(u' ');
}

QStringList UpdaterCommand::arguments() const
{
    QString server;
    int port = 0;
    splitProxy(proxyServer, &server, &port);
    auto orBlank = [](const QString &v) { return v.isEmpty() ? QStringLiteral(" ") : v; };
    return {moduleName,     curVersion,     actVersion, orBlank(server), QString::number(port), orBlank(proxyUser),
            orBlank(proxyPass), initialDir, downloadURL, language};
}

} // namespace terminal
