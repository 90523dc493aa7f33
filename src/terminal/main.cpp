// brontal: the trading terminal.
#include "app/Formats.h"
#include "shell/ApplicationModule.h"
#include "login/UserLogin.h"
#include "session/TradingWindow.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("brontal"));
    QApplication::setOrganizationName(QStringLiteral("brontal"));
    // Process-wide formats are set before any module or window is made.
    terminal::formats::initProcessFormats();
    // Start-up windows come and go; closing the last of them must not end the run.
    app.setQuitOnLastWindowClosed(false);

    // Start-up ends with exit code 0 whenever the module or the window stops it; only a full start
    // reaches the event loop.
    terminal::ApplicationModule module;
    if (module.DataModuleCreate() != terminal::ApplicationModule::StartResult::Continue)
        return 0;

    terminal::TradingWindow window(module.context(), module.gateway(), module.reporter());
    window.setSoftwareID(module.clKesta().SoftwareID);
    window.setAlertSettingsFile(module.settingsPath());
    // Because quitting on the last closed window is turned off, the trading window's closed signal
    // is what ends the event loop.
    QObject::connect(&window, &terminal::TradingWindow::closed, &app, &QCoreApplication::quit);
    if (!window.FormCreate())
        return 0;
    if (window.RunStartUp() != terminal::StartupResult::Continue)
        return 0;
    return app.exec();
}
