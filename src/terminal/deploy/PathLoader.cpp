/*
 * Drives one path lookup per Execute. The settings are copied into a ConnectionWindow, which runs
 * the address attempts and may change the proxy. On success the menu lines are offered to
 * ConnectionChooser when there are several, and PathLoaderAnswer picks the chosen connection's
 * caption and tab-separated paths. The worker and the last address that answered live on between
 * calls, so a later run starts at that address.
 */
#include "PathLoader.h"

#include "DeployTexts.h"
#include "PathLoaderAnswer.h"
#include "PathLoaderTips.h"
#include "PathLoaderURLs.h"
#include "SystemProxySources.h"
#include "ConnectionWindow.h"
#include "ConnectionChooser.h"
#include "service/NetworkWorker.h"

namespace terminal {

PathLoader::PathLoader(QObject *parent)
    : QObject(parent), m_customUrls(PathLoaderURLs::builtIn(PathLoaderUrlType::plDefault)),
      m_sources(std::make_shared<SystemProxySources>())
{
}

PathLoader::~PathLoader() = default;

QString PathLoader::About() const
{
    return deploytexts::About;
}

void PathLoader::applySettings(const PathLoaderSettings &s)
{
    m_menuId = s.MenuID;
    m_allowSetProxy = s.AllowSetProxy;
    m_urlType = s.PathLoaderURLType;
    // Only plCustom replaces the custom list; other types leave it as it was.
    if (s.PathLoaderURLType == PathLoaderUrlType::plCustom)
        m_customUrls = s.PathLoaderURL;
    m_proxy = s.Proxy;
    m_proxyUser = s.ProxyUserName;
    m_proxyPassword = s.ProxyPassword;
    m_caFile = s.CaFile;
}

void PathLoader::setProxySources(std::shared_ptr<ProxySources> sources)
{
    // A null source is ignored, so m_sources is never null.
    if (sources)
        m_sources = std::move(sources);
}

bool PathLoader::Execute(QWidget *parent)
{
    // Outputs are cleared first so a failed run leaves none from an earlier one.
    FPaths.clear();
    FMenuCaption.clear();
    FBasePath.clear();
    FErrorMessage.clear();
    const QStringList addresses = PathLoaderURLs::select(m_urlType, m_customUrls);

    if (!m_worker)
        m_worker = std::make_unique<NetworkWorker>();
    QString menu;
    QString paths;
    {
        ConnectionWindow window(*m_worker, *m_sources, parent);
        ConnectionWindow::Setup s;
        s.caption = m_caption;
        s.addresses = addresses;
        s.connectionDelay = m_connectionDelay;
        s.allowSetProxy = m_allowSetProxy;
        s.softwareId = m_softwareId;
        s.menuId = m_menuId;
        s.proxy = m_proxy;
        s.proxyUserName = m_proxyUser;
        s.proxyPassword = m_proxyPassword;
        s.caFile = m_caFile;
        s.nextAddressAfterMs = m_nextAddressAfterMs;
        s.lastAnswered = m_lastAnswered;
        window.init(s);
        // Read before run(), so it is set even when the window is cancelled.
        m_systemProxy = window.SystemProxy();
        const int result = window.run();
        m_lastAnswered = window.lastAnswered();
        if (result != QDialog::Accepted) {
            // Only an error shown in error mode is kept; a plain close leaves ErrorMessage empty.
            if (window.ShowMode() == PathLoaderTips::smError)
                FErrorMessage = window.ErrorMessage();
            return false;
        }
        menu = window.MenuList();
        paths = window.PathList();
        m_proxy = window.resultProxy();
        m_proxyUser = window.resultProxyUserName();
        m_proxyPassword = window.resultProxyPassword();
    }

    const QStringList lines = PathLoaderAnswer::splitLines(menu);
    // With a single line, or none, index 0 is used without asking; an empty menu then fails in
    // choose, as does a negative index.
    const int index = lines.size() > 1 ? ConnectionChooser::choose(m_caption, lines, parent) : 0;
    QStringList pathList;
    if (!PathLoaderAnswer::choose(menu, paths, index, &FMenuCaption, &pathList))
        return false;
    FPaths = pathList;
    // BasePath is the first path, or empty when the line had no text.
    FBasePath = FPaths.value(0);
    return true;
}

} // namespace terminal
