#pragma once
// The path loader: asks the exchange's path service for the terminal's service
// addresses through the connection window, lets the user choose a connection when
// several are offered, and keeps the proxy the user settled on.

#include "app/Settings.h"

#include <QObject>
#include <QStringList>
#include <memory>

class QWidget;

namespace terminal {

class NetworkWorker;
class ProxySources;

class PathLoader : public QObject
{
    Q_OBJECT
public:
    enum PathLoaderLanguage { plRussian, plEnglish }; // every text is Russian either way

    explicit PathLoader(QObject *parent = nullptr);
    ~PathLoader() override;

    QString About() const;

    QString Caption() const { return m_caption; }
    void setCaption(const QString &v) { m_caption = v; }
    int ConnectionDelay() const { return m_connectionDelay; }
    void setConnectionDelay(int seconds) { m_connectionDelay = seconds; }
    bool AllowSetProxy() const { return m_allowSetProxy; }
    void setAllowSetProxy(bool v) { m_allowSetProxy = v; }
    QString SoftwareID() const { return m_softwareId; }
    void setSoftwareID(const QString &v) { m_softwareId = v; }
    QString MenuID() const { return m_menuId; }
    void setMenuID(const QString &v) { m_menuId = v; }
    PathLoaderUrlType PathLoaderURLType() const { return m_urlType; }
    void setPathLoaderURLType(PathLoaderUrlType v) { m_urlType = v; }
    // Custom addresses (plCustom); the built-in default list until set.
    QStringList PathLoaderURL() const { return m_customUrls; }
    void setPathLoaderURL(const QStringList &v) { m_customUrls = v; }
    // Proxy "host:port"; empty means the system setting.
    QString Proxy() const { return m_proxy; }
    void setProxy(const QString &v) { m_proxy = v; }
    QString ProxyUserName() const { return m_proxyUser; }
    void setProxyUserName(const QString &v) { m_proxyUser = v; }
    QString ProxyPassword() const { return m_proxyPassword; }
    void setProxyPassword(const QString &v) { m_proxyPassword = v; }
    PathLoaderLanguage Language() const { return m_language; }
    void setLanguage(PathLoaderLanguage v) { m_language = v; }

    // Menu id, address-list type and list, proxy permission and proxy from the settings.
    void applySettings(const PathLoaderSettings &s);

    // PEM file of CAs trusted in addition to the system's (empty: none); from the
    // settings' [Connection] CaFile. Every later connection of the terminal uses it too.
    void setCaFile(const QString &file) { m_caFile = file; }
    QString CaFile() const { return m_caFile; }
    // How long a silent address is waited for while other addresses remain.
    void setNextAddressAfterMs(int ms) { m_nextAddressAfterMs = ms; }
    // Where the system and browser proxies come from (the desktop's by default).
    void setProxySources(std::shared_ptr<ProxySources> sources);
    // The system proxy as the last run saw it; the transport uses it while Proxy is empty.
    QString SystemProxy() const { return m_systemProxy; }

    // True when paths were obtained; then Paths, MenuCaption, BasePath and the proxy
    // values are set. False when the window was closed, the chooser closed, or the
    // answer had no such connection; ErrorMessage then holds the last error shown.
    bool Execute(QWidget *parent = nullptr);

    QStringList Paths() const { return FPaths; }
    QString MenuCaption() const { return FMenuCaption; }
    QString BasePath() const { return FBasePath; }
    QString ErrorMessage() const { return FErrorMessage; }

private:
    QString m_caption;
    int m_connectionDelay = 3;
    bool m_allowSetProxy = true;
    QString m_softwareId;
    QString m_menuId;
    PathLoaderUrlType m_urlType = PathLoaderUrlType::plDefault;
    QStringList m_customUrls;
    QString m_proxy;
    QString m_proxyUser;
    QString m_proxyPassword;
    PathLoaderLanguage m_language = plRussian;
    QString m_caFile;
    int m_nextAddressAfterMs = 8000;
    QString m_lastAnswered; // a new run starts at the address that answered last
    QString m_systemProxy;
    std::shared_ptr<ProxySources> m_sources;
    std::unique_ptr<NetworkWorker> m_worker;

    QString FMenuCaption;
    QString FBasePath;
    QStringList FPaths;
    QString FErrorMessage;
};

} // namespace terminal
