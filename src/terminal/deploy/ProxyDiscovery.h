#pragma once
// Finding the proxy the user already has: the system's, the default browser's
// (Firefox profile, Opera settings file), and which browser is the default.
// Only reads; nothing is written.

#include <QString>
#include <QStringList>

namespace terminal {

class ProxySources;

class ProxyDiscovery
{
public:
    // The numbers equal the tags of the path loader's import menu.
    enum Browser { InternetExplorer = 0, Firefox = 1, Opera = 2, Chrome = 3, Safari = 4, OtherBrowser = 5 };

    explicit ProxyDiscovery(const ProxySources &sources) : m_sources(sources) {}

    int DefaultBrowser() const;
    QString SystemProxy() const;
    // Firefox and Opera from their settings files, any other browser: the system proxy.
    QString DefaultBrowserProxy() const;

    // By the lower-cased program name: "iexplore", "firefox", "opera", "chrome",
    // "safari" in this order, otherwise OtherBrowser.
    static int browserNumber(const QString &program);
    // From the profiles.ini in `firefoxDir` and the first profile's prefs.js:
    // "host" or "host:port" when a manual proxy (type 1) is set, else empty.
    static QString firefoxProxy(const QString &firefoxDir);
    // The first existing file of `candidates`: its "HTTP server" when "Use HTTP" > 0.
    static QString operaProxy(const QStringList &candidates);
    // "http://user:secret@host:3128/" -> "host:3128"; credentials are never kept.
    static QString proxyFromUrl(const QString &value);
    // What the transport uses: the configured proxy, or the system's when none is.
    static QString transportProxy(const QString &configured, const QString &systemProxy);

private:
    const ProxySources &m_sources;
};

} // namespace terminal
