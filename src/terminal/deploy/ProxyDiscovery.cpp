#include "ProxyDiscovery.h"

#include "ProxySources.h"
#include "app/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace terminal {

int ProxyDiscovery::browserNumber(const QString &program)
{
    const QString name = QFileInfo(program).fileName().toLower();
    static const char *const names[] = {"iexplore", "firefox", "opera", "chrome", "safari"};
    for (int i = 0; i < 5; ++i) {
        if (name.contains(QLatin1String(names[i])))
            return i;
    }
    return OtherBrowser;
}

int ProxyDiscovery::DefaultBrowser() const
{
    return browserNumber(m_sources.defaultBrowserProgram());
}

QString ProxyDiscovery::SystemProxy() const
{
    return m_sources.systemProxy();
}

QString ProxyDiscovery::DefaultBrowserProxy() const
{
    const QString home = m_sources.homeDir();
    switch (DefaultBrowser()) {
    case Firefox:
        return firefoxProxy(home + QStringLiteral("/.mozilla/firefox"));
    case Opera: {
        QStringList candidates{home + QStringLiteral("/.config/opera/operaprefs.ini")};
        const QFileInfo program(m_sources.defaultBrowserProgram());
        if (program.isAbsolute()) {
            const QString dir = program.absolutePath();
            candidates << dir + QStringLiteral("/operaprefs.ini") << dir + QStringLiteral("/Profile/operaprefs.ini");
        }
        return operaProxy(candidates);
    }
    default:
        return SystemProxy();
    }
}

namespace {

// The value after `key` up to the next ");", without double quotes, trimmed.
QString prefValue(const QString &text, const QString &key, bool *found)
{
    *found = false;
    const int at = text.indexOf(key, 0, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    const int from = at + key.size();
    const int end = text.indexOf(QLatin1String(");"), from);
    if (end < 0)
        return {};
    *found = true;
    QString v = text.mid(from, end - from);
    v.remove(u'"');
    return v.trimmed();
}

} // namespace

QString ProxyDiscovery::firefoxProxy(const QString &firefoxDir)
{
    const IniFile profiles(firefoxDir + QStringLiteral("/profiles.ini"));
    if (!profiles.exists())
        return {};
    const QString section = QStringLiteral("Profile0");
    const QString path = profiles.readString(section, QStringLiteral("Path"));
    if (path.isEmpty())
        return {};
    const QString profileDir = profiles.readInteger(section, QStringLiteral("IsRelative"), 0) > 0
                                   ? firefoxDir + u'/' + path
                                   : path;
    QFile prefs(profileDir + QStringLiteral("/prefs.js"));
    if (!prefs.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString text = QString::fromUtf8(prefs.readAll());
    const QString manual = QStringLiteral("user_pref(\"network.proxy.type\", 1);");
    bool manualProxy = false;
    const QStringList lines = text.split(u'\n');
    for (const QString &line : lines) {
        if (line.trimmed().compare(manual, Qt::CaseInsensitive) == 0) {
            manualProxy = true;
            break;
        }
    }
    if (!manualProxy)
        return {};
    bool found = false;
    const QString host = prefValue(text, QStringLiteral("user_pref(\"network.proxy.http\","), &found);
    if (host.isEmpty())
        return {};
    const QString port = prefValue(text, QStringLiteral("user_pref(\"network.proxy.http_port\","), &found);
    return found && !port.isEmpty() ? host + u':' + port : host;
}

QString ProxyDiscovery::operaProxy(const QStringList &candidates)
{
    for (const QString &file : candidates) {
        if (!QFileInfo(file).isFile())
            continue;
        const IniFile ini(file);
        const QString section = QStringLiteral("Proxy");
        if (ini.readInteger(section, QStringLiteral("Use HTTP"), 0) > 0)
            return ini.readString(section, QStringLiteral("HTTP server"));
        return {};
    }
    return {};
}

QString ProxyDiscovery::proxyFromUrl(const QString &value)
{
    const QString v = value.trimmed();
    if (v.isEmpty())
        return {};
    const QUrl url = QUrl::fromUserInput(v.contains(QLatin1String("://")) ? v : QStringLiteral("http://") + v);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return url.port() > 0 ? QStringLiteral("%1:%2").arg(url.host()).arg(url.port()) : url.host();
}

QString ProxyDiscovery::transportProxy(const QString &configured, const QString &systemProxy)
{
    return configured.trimmed().isEmpty() ? systemProxy : configured.trimmed();
}

} // namespace terminal
