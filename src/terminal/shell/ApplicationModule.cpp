/*
 * Runs the program's start-up around one shared NetworkWorker, in this order: prepare files, load
 * settings into the path loader, run the loader, run the updater, log in, show the notice board
 * for some roles, then give the gateway its connection. Each later step reads what the loader
 * chose (paths, proxy, credentials, CA file), so nothing goes on unless the loader succeeds. The
 * session context gets the role and session key from the login before the gateway is set up.
 * StartResult tells the caller whether to continue, terminate or end.
 */
#include "ApplicationModule.h"

#include <QDir>
#include <QStandardPaths>

#include "app/Settings.h"
#include "common/FileVersion.h"
#include "deploy/ProxyDiscovery.h"
#include "deploy/MessageBoard.h"
#include "deploy/PathLoader.h"
#include "deploy/StartupUpdate.h"
#include "login/SignatureSettings.h"
#include "login/UserLogin.h"
#include "service/NetworkWorker.h"
#include "service/ServiceErrors.h"
#include "service/ServiceGateway.h"

#include <QApplication>
#include <QWidget>

namespace terminal {

QString ApplicationModule::settingsPath() const
{
    // When there is no writable config location, an empty QString is passed as the folder instead
    // of a relative path.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return settingsFilePath(m_exePath, config.isEmpty() ? QString() : QDir(config).filePath(QStringLiteral("brontal")));
}

// Members are built in declaration order, so m_ctx, m_worker and m_reporter already exist when the
// reporter and gateway take references to them.
ApplicationModule::ApplicationModule(QObject *parent)
    : QObject(parent),
      m_exePath(QCoreApplication::applicationFilePath()),
      m_worker(std::make_unique<NetworkWorker>()),
      m_reporter(std::make_unique<ErrorReporter>(m_ctx)),
      m_gateway(std::make_unique<ServiceGateway>(m_ctx, *m_reporter, *m_worker)),
      m_update(std::make_unique<StartupUpdate>()),
      m_pathLoader(std::make_unique<PathLoader>()),
      m_login(std::make_unique<UserLogin>()),
      m_board(std::make_unique<MessageBoard>())
{
    const QString softwareId = QStringLiteral(BRONTAL_SOFTWARE_ID);
    m_login->SoftwareID = softwareId;
    m_update->setSoftwareID(softwareId);
    m_update->setLanguage(StartupUpdate::ru);
    m_board->SoftwareID = softwareId;
    m_board->Caption = QStringLiteral("Доска объявлений");
    m_pathLoader->setSoftwareID(softwareId);
    m_pathLoader->setConnectionDelay(3);
    m_pathLoader->setAllowSetProxy(true);
    m_pathLoader->setPathLoaderURLType(PathLoaderUrlType::plDefault);
    m_pathLoader->setLanguage(PathLoader::plRussian);
    // The login and the notice board share the module's worker; the gateway was given the same one
    // above.
    m_login->setNetworkWorker(m_worker.get());
    m_board->setNetworkWorker(m_worker.get());
}

ApplicationModule::~ApplicationModule() = default;

ApplicationModule::StartResult ApplicationModule::DataModuleCreate()
{
    m_update->PrepareFiles(m_exePath);
    // The updater's ini path comes through a lambda, so it is only asked for if LoadSettings calls
    // it.
    m_pathLoader->applySettings(LoadSettings(settingsPath(),
                                             [this] { return m_update->GetIniPath(m_exePath); }));
    m_pathLoader->setCaption(QStringLiteral("Brontal v") + GetFileVersion(m_exePath));
    // If the loader does not succeed, the program terminates before any update or login.
    if (!m_pathLoader->Execute())
        return StartResult::Terminate;

    // paths.value(n) gives an empty string for a missing index. For example, with two paths the
    // login URL (index 2) and the board URL (index 3) are empty rather than out of range.
    const QStringList paths = m_pathLoader->Paths();
    // An empty proxy means the system's: every later connection uses the same one.
    const QString proxy = ProxyDiscovery::transportProxy(m_pathLoader->Proxy(), m_pathLoader->SystemProxy());
    m_reporter->bShowing = false;
    // The updater gets the loader's proxy as entered, while the login, the board and the gateway
    // get the transport proxy worked out above.
    m_update->setProxyServer(m_pathLoader->Proxy());
    m_update->setProxyUser(m_pathLoader->ProxyUserName());
    m_update->setProxyPass(m_pathLoader->ProxyPassword());
    m_update->setServerPath(paths.value(1));
    // The exchange's own authority, when it has one, is trusted on every connection.
    const QString caFile = m_pathLoader->CaFile();
    m_update->setCaFile(caFile);
    // Any other updater result falls through to the login.
    switch (m_update->Execute()) {
    case StartupUpdate::UpdaterStarted:
        return StartResult::Terminate;
    case StartupUpdate::Stop:
        return StartResult::End;
    default:
        break;
    }

    m_login->Signature = LoadSignatureSettings(settingsPath());
    m_login->Caption = m_pathLoader->Caption();
    m_login->LoginURL = paths.value(2);
    m_login->Proxy = proxy;
    m_login->ProxyUserName = m_pathLoader->ProxyUserName();
    m_login->ProxyPassword = m_pathLoader->ProxyPassword();
    m_login->CaFile = caFile;
    if (!m_login->Execute())
        return StartResult::End;

    m_ctx.iCurRole = m_login->Role();
    // Only roles 5 and 6 see the notice board. Any exception it throws is swallowed, and the
    // active window, if there is one, is activated again afterwards.
    if (m_ctx.iCurRole == 5 || m_ctx.iCurRole == 6) {
        m_board->URL = paths.value(3);
        m_board->Proxy = proxy;
        m_board->ProxyUserName = m_pathLoader->ProxyUserName();
        m_board->ProxyPassword = m_pathLoader->ProxyPassword();
        m_board->CaFile = caFile;
        try {
            m_board->Execute();
        } catch (...) {
            // The notice board never stops the start-up.
        }
        if (QWidget *w = QApplication::activeWindow())
            w->activateWindow();
    }
    // The key and section are set in the context before the gateway's connection, so both are in
    // place when the caller continues.
    m_ctx.strSessionKey = m_login->SessionKey();
    m_ctx.iSectionID = 2;

    ServiceConnection connection;
    connection.BasePath = m_pathLoader->BasePath();
    connection.Proxy = proxy;
    connection.ProxyUserName = m_pathLoader->ProxyUserName();
    connection.ProxyPassword = m_pathLoader->ProxyPassword();
    connection.CaFile = caFile;
    m_gateway->setConnection(connection);
    return StartResult::Continue;
}

} // namespace terminal
