#pragma once
// The update check of start-up: prepares the per-user folder and the updater copy,
// tells where the user's settings file is, and asks the update service whether this
// version is current; an outdated version is replaced by the updater program when
// the user agrees.

#include "UpdateFiles.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

namespace terminal {

class NetworkWorker;
class ProxySources;
class UpdaterCommand;

class StartupUpdate : public QObject
{
    Q_OBJECT
public:
    enum UiLanguage { en, ru };
    // Execute's results.
    enum { Continue = 0, UpdaterStarted = 1, Stop = 2 };

    explicit StartupUpdate(QObject *parent = nullptr);
    ~StartupUpdate() override;

    UiLanguage Language() const { return FLanguage; }
    void setLanguage(UiLanguage v) { FLanguage = v; }
    QString SoftwareID() const { return FSoftwareID; }
    void setSoftwareID(const QString &v) { FSoftwareID = v; }
    // "host:port" as configured (empty: the system proxy).
    QString ProxyServer() const { return FProxyServer; }
    void setProxyServer(const QString &v) { FProxyServer = v; }
    QString ProxyUser() const { return FProxyUser; }
    void setProxyUser(const QString &v) { FProxyUser = v; }
    QString ProxyPass() const { return FProxyPass; }
    void setProxyPass(const QString &v) { FProxyPass = v; }
    // Base address of the update service (path list entry 1).
    QString ServerPath() const { return FServerPath; }
    void setServerPath(const QString &v) { FServerPath = v; }

    int PrepareFiles(const QString &strAppPath) { return m_files.PrepareFiles(strAppPath); }
    QString GetIniPath(const QString &strAppPath) const { return m_files.GetIniPath(strAppPath); }
    QString GetUserAppDir() const { return m_files.GetUserAppDir(); }
    QString GetUserDocDir() const { return UpdateFiles::GetUserDocDir(); }
    bool IsNRVXTrader(const QString &strAppPath) const { return m_files.IsNRVXTrader(strAppPath); }

    // 0 continue, 1 the updater was started (end the program), 2 stop (an error was
    // shown, or the update was declined or impossible).
    int Execute(QWidget *parent = nullptr);

    // The last step of an accepted update: starts the updater with the download
    // address and the values of the last check; 1 when started, else 2 with a box.
    int StartUpdater(const QString &downloadURL, QWidget *parent = nullptr);

    QString ModuleName() const { return FModuleName; }
    QString CurVersion() const { return FCurVersion; }
    QString ActVersion() const { return FActVersion; }
    QString DownloadURL() const { return FDownloadURL; }

    // Settings and seams: the folders, the program whose version is checked (the
    // running one by default), how the updater is started, proxy sources, CA file.
    UpdateFiles &files() { return m_files; }
    void setProgramPath(const QString &path) { m_programPath = path; }
    using Launcher = std::function<bool(const QString &program, const UpdaterCommand &command)>;
    void setLauncher(Launcher launcher);
    void setProxySources(std::shared_ptr<ProxySources> sources);
    void setCaFile(const QString &file) { m_caFile = file; }

private:
    QString transportProxy() const;

    UiLanguage FLanguage = ru;
    QString FSoftwareID;
    QString FModuleName;
    QString FCurVersion;
    QString FActVersion;
    QString FProxyServer;
    QString FProxyUser;
    QString FProxyPass;
    QString FInitialDir;
    QString FServerPath;
    QString FDownloadURL;

    UpdateFiles m_files;
    QString m_programPath;
    QString m_caFile;
    Launcher m_launch;
    std::shared_ptr<ProxySources> m_sources;
    std::unique_ptr<NetworkWorker> m_worker;
};

} // namespace terminal
