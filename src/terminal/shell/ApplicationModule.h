#pragma once
// The application module: owns the session context, the connection to the trading
// service and the start-up components, and runs the start-up in its fixed order.

#include "app/SessionContext.h"

#include <QObject>
#include <QString>
#include <memory>

namespace terminal {

class ErrorReporter;
class NetworkWorker;
class ServiceGateway;
class UserLogin;
class MessageBoard;
class PathLoader;
class StartupUpdate;

class ApplicationModule : public QObject
{
    Q_OBJECT
public:
    // How the start-up ended: go on to the trading window, or stop the program
    // (Terminate: a step asked to; End: nothing more is created).
    enum class StartResult { Continue, Terminate, End };

    explicit ApplicationModule(QObject *parent = nullptr);
    ~ApplicationModule() override;

    // The start-up up to the notice board; the trading window takes it from there.
    StartResult DataModuleCreate();

    SessionContext &context() { return m_ctx; }
    ServiceGateway &gateway() { return *m_gateway; }
    ErrorReporter &reporter() { return *m_reporter; }
    PathLoader &plKesta() { return *m_pathLoader; }
    StartupUpdate &tcUpdKesta() { return *m_update; }
    UserLogin &clKesta() { return *m_login; }
    MessageBoard &mbKesta() { return *m_board; }

    // The program's file: its settings file lives beside it.
    void setExecutablePath(const QString &path) { m_exePath = path; }
    QString executablePath() const { return m_exePath; }
    // brontal.ini beside the program, or in the user's configuration folder.
    QString settingsPath() const;

private:
    QString m_exePath;
    SessionContext m_ctx;
    std::unique_ptr<NetworkWorker> m_worker;
    std::unique_ptr<ErrorReporter> m_reporter;
    std::unique_ptr<ServiceGateway> m_gateway;
    std::unique_ptr<StartupUpdate> m_update;
    std::unique_ptr<PathLoader> m_pathLoader;
    std::unique_ptr<UserLogin> m_login;
    std::unique_ptr<MessageBoard> m_board;
};

} // namespace terminal
