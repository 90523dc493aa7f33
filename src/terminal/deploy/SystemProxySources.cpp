#include "SystemProxySources.h"

#include "ProxyDiscovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxyFactory>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

namespace terminal {

namespace {
const int XdgMimeTimeoutMs = 3000;
} // namespace

QString SystemProxySources::systemProxy() const
{
    for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"}) {
        const QString p = ProxyDiscovery::proxyFromUrl(qEnvironmentVariable(name));
        if (!p.isEmpty())
            return p;
    }
    // The desktop's own setting where Qt can read it. Only asked, nothing is sent.
    const QList<QNetworkProxy> proxies
        = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(QUrl(QStringLiteral("http://example.com/"))));
    for (const QNetworkProxy &p : proxies) {
        if (p.type() == QNetworkProxy::HttpProxy && !p.hostName().isEmpty())
            return p.port() > 0 ? QStringLiteral("%1:%2").arg(p.hostName()).arg(p.port()) : p.hostName();
    }
    return {};
}

QString SystemProxySources::defaultBrowserProgram() const
{
    QProcess xdg;
    xdg.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/html")});
    if (!xdg.waitForStarted(XdgMimeTimeoutMs))
        return {};
    if (!xdg.waitForFinished(XdgMimeTimeoutMs)) {
        xdg.kill();
        xdg.waitForFinished(XdgMimeTimeoutMs);
        return {};
    }
    if (xdg.exitStatus() != QProcess::NormalExit || xdg.exitCode() != 0)
        return {};
    const QString entry = QString::fromLocal8Bit(xdg.readAllStandardOutput()).trimmed();
    if (entry.isEmpty())
        return {};
    const QString file = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entry);
    const QString program = file.isEmpty() ? QString() : programOfDesktopEntry(file);
    return program.isEmpty() ? entry : program;
}

QString SystemProxySources::homeDir() const
{
    return QDir::homePath();
}

QString SystemProxySources::programOfDesktopEntry(const QString &desktopFile)
{
    QFile f(desktopFile);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&f);
    bool inEntry = false;
    QString exec;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (inEntry && line.startsWith(QLatin1String("Exec="))) {
            exec = line.mid(5).trimmed();
            break;
        }
    }
    if (exec.isEmpty())
        return {};
    QString program;
    if (exec.startsWith(u'"')) {
        const int end = exec.indexOf(u'"', 1);
        program = exec.mid(1, end < 0 ? -1 : end - 1);
    } else {
        program = exec.section(u' ', 0, 0);
    }
    if (!QFileInfo(program).isAbsolute())
        program = QStandardPaths::findExecutable(program);
    if (program.isEmpty())
        return {};
    const QString canonical = QFileInfo(program).canonicalFilePath();
    return canonical.isEmpty() ? program : canonical;
}

} // namespace terminal
