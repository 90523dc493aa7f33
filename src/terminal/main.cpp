// brontal: the trading terminal.
#include "app/Formats.h"
#include "shell/TClientDataModule.h"
#include "login/TClientLogin.h"
#include "session/TFMain.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("brontal"));
    QApplication::setOrganizationName(QStringLiteral("brontal"));
    terminal::formats::initProcessFormats();
    // Start-up windows come and go; closing the last of them must not end the run.
    app.setQuitOnLastWindowClosed(false);

    terminal::TClientDataModule module;
    if (module.DataModuleCreate() != terminal::TClientDataModule::StartResult::Continue)
        return 0;

    terminal::TFMain window(module.context(), module.gateway(), module.reporter());
    window.setSoftwareID(module.clKesta().SoftwareID);
    QObject::connect(&window, &terminal::TFMain::closed, &app, &QCoreApplication::quit);
    if (!window.FormCreate())
        return 0;
    if (window.RunStartUp() != terminal::StartupResult::Continue)
        return 0;
    return app.exec();
}
