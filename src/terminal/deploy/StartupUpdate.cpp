#include "StartupUpdate.h"

#include "DeployTexts.h"
#include "ProxyDiscovery.h"
#include "SystemProxySources.h"
#include "UpdateSplash.h"
#include "UpdateCheck.h"
#include "UpdaterCommand.h"
#include "common/FileVersion.h"
#include "service/MessageBox.h"
#include "service/NetworkWorker.h"
#include "service/SoapClient.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace terminal {

namespace t = deploytexts;

StartupUpdate::StartupUpdate(QObject *parent)
    : QObject(parent), m_launch([](const QString &program, const UpdaterCommand &command) {
          QProcess process;
          command.prepare(&process, program);
          return process.startDetached();
      }),
      m_sources(std::make_shared<SystemProxySources>())
{
}

StartupUpdate::~StartupUpdate() = default;

void StartupUpdate::setLauncher(Launcher launcher)
{
    if (launcher)
        m_launch = std::move(launcher);
}

void StartupUpdate::setProxySources(std::shared_ptr<ProxySources> sources)
{
    if (sources)
        m_sources = std::move(sources);
}

QString StartupUpdate::transportProxy() const
{
    return ProxyDiscovery::transportProxy(FProxyServer, m_sources->systemProxy());
}

int StartupUpdate::Execute(QWidget *parent)
{
    const QString program = m_programPath.isEmpty() ? QCoreApplication::applicationFilePath() : m_programPath;
    FCurVersion = GetFileVersion(program);
    FModuleName = UpdateFiles::programName(program);
    FInitialDir = QFileInfo(program).absolutePath() + u'/';

    const struct
    {
        const char *name;
        const QString &value;
    } required[] = {{"InternalName", FModuleName},
                    {"CurVersion", FCurVersion},
                    {"SoftwareID", FSoftwareID},
                    {"InitialDir", FInitialDir},
                    {"ServerPath", FServerPath}};
    for (const auto &r : required) {
        if (r.value.trimmed().isEmpty()) {
            MessageBox::information(parent, t::MissingParameter.arg(QLatin1String(r.name)), FModuleName);
            return Stop;
        }
    }

    if (!m_worker)
        m_worker = std::make_unique<NetworkWorker>();
    UpdateSplash::Input in;
    in.url = UpdateCheck::endpointUrl(FServerPath);
    in.softwareId = FSoftwareID;
    in.version = FCurVersion;
    in.proxy = transportProxy();
    in.proxyUserName = FProxyUser;
    in.proxyPassword = FProxyPass;
    in.caFile = m_caFile;
    int code = 0;
    {
        UpdateSplash splash(*m_worker, in, parent);
        splash.exec();
        FActVersion = splash.ErrMsg();
        code = splash.ErrCode();
    }

    switch (UpdateCheck::outcomeOf(code)) {
    case UpdateCheck::Current:
        return Continue;
    case UpdateCheck::Failed:
        MessageBox::error(parent, FActVersion, FModuleName);
        return Stop;
    case UpdateCheck::Outdated:
        break;
    }

    if (MessageBox::question(parent, t::Outdated, FModuleName) != QMessageBox::Yes)
        return Stop;

    SoapEndpoint endpoint;
    endpoint.url = in.url;
    endpoint.proxy.hostPort = in.proxy;
    endpoint.proxy.user = FProxyUser;
    endpoint.proxy.password = FProxyPass;
    endpoint.caFile = m_caFile;
    QString url;
    QString error;
    if (!UpdateCheck::GetDownloadLinkNew(*m_worker, endpoint, FSoftwareID, &url, &error)) {
        MessageBox::error(parent, error);
        return Stop;
    }

    return StartUpdater(url, parent);
}

int StartupUpdate::StartUpdater(const QString &downloadURL, QWidget *parent)
{
    FDownloadURL = downloadURL;
    UpdaterCommand cmd;
    cmd.moduleName = FModuleName;
    cmd.curVersion = FCurVersion;
    cmd.actVersion = FActVersion;
    cmd.proxyServer = FProxyServer;
    cmd.proxyUser = FProxyUser;
    cmd.proxyPass = FProxyPass;
    cmd.initialDir = FInitialDir;
    cmd.downloadURL = FDownloadURL;
    cmd.language = FLanguage == en ? QStringLiteral("en") : QStringLiteral("ru");
    cmd.caFile = m_caFile;

    const QString updater = m_files.updaterPath(FModuleName);
    if (!QFileInfo(updater).isFile() || !m_launch(updater, cmd)) {
        MessageBox::error(parent, t::FileNotFound + updater, FModuleName);
        return Stop;
    }
    return UpdaterStarted;
}

} // namespace terminal
