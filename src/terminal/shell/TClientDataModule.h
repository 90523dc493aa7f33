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
class TClientLogin;
class TMessageBoard;
class TPathLoader;
class TUpdateComp;

class TClientDataModule : public QObject
{
    Q_OBJECT
public:
    // How the start-up ended: go on to the trading window, or stop the program
    // (Terminate: a step asked to; End: nothing more is created).
    enum class StartResult { Continue, Terminate, End };

    explicit TClientDataModule(QObject *parent = nullptr);
    ~TClientDataModule() override;

    // The start-up up to the notice board; the trading window takes it from there.
    StartResult DataModuleCreate();

    SessionContext &context() { return m_ctx; }
    ServiceGateway &gateway() { return *m_gateway; }
    ErrorReporter &reporter() { return *m_reporter; }
    TPathLoader &plKesta() { return *m_pathLoader; }
    TUpdateComp &tcUpdKesta() { return *m_update; }
    TClientLogin &clKesta() { return *m_login; }
    TMessageBoard &mbKesta() { return *m_board; }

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
    std::unique_ptr<TUpdateComp> m_update;
    std::unique_ptr<TPathLoader> m_pathLoader;
    std::unique_ptr<TClientLogin> m_login;
    std::unique_ptr<TMessageBoard> m_board;
};

} // namespace terminal
