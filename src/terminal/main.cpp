// brontal: the trading terminal.
#include "app/Formats.h"
#include "app/TClientDataModule.h"
#include "service/MessageBox.h"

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
    // The trading window is not part of this build yet: the start-up ends here.
    terminal::MessageBox::information(nullptr, QStringLiteral("Вход выполнен. Торговое окно пока недоступно в этой "
                                                              "версии программы; программа будет завершена."));
    return 0;
}
