// The terminal's updater: started by the terminal's update check with its command line
// (and the proxy password and CA file in its environment), it fetches, checks and
// installs the new version and starts it.

#include "UpdateRun.h"
#include "UpdateWindow.h"
#include "UpdaterTexts.h"
#include "deploy/UpdaterCommand.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <cstdio>

namespace {

// Without a user to answer (BRONTAL_UPDATER_BATCH set): progress and failures on the
// error output, and no consent to a system installation.
class BatchView : public updater::UpdateView
{
public:
    void status(const QString &text, qint64, qint64 total) override
    {
        if (total == 0)
            std::fprintf(stderr, "%s\n", qUtf8Printable(text));
    }
    bool ask(const QString &question) override
    {
        std::fprintf(stderr, "%s: no\n", qUtf8Printable(question));
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    // Read before anything can start a program that would inherit them.
    terminal::UpdaterCommand command;
    command.takeEnvironment();
    const bool batch = qEnvironmentVariableIsSet("BRONTAL_UPDATER_BATCH");
    qunsetenv("BRONTAL_UPDATER_BATCH");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("brontal-updater"));
    const QString password = command.proxyPass;
    const QString caFile = command.caFile;
    if (!terminal::UpdaterCommand::fromArguments(app.arguments().mid(1), &command)) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(updater::texts::BadArguments));
        if (!batch)
            QMessageBox::critical(nullptr, updater::texts::Title, updater::texts::BadArguments);
        return 2;
    }
    command.proxyPass = password;
    command.caFile = caFile;

    if (batch) {
        BatchView view;
        const QString error = updater::runUpdate(command, view);
        if (!error.isEmpty())
            std::fprintf(stderr, "%s%s\n", qUtf8Printable(error), qUtf8Printable(updater::texts::OldVersionKept));
        return error.isEmpty() ? 0 : 1;
    }

    updater::UpdateWindow window;
    window.show();
    QString error;
    QThread *worker = QThread::create([&] { error = updater::runUpdate(command, window); });
    QObject::connect(worker, &QThread::finished, &window, [&] {
        if (error.isEmpty()) {
            app.quit();
            return;
        }
        std::fprintf(stderr, "%s\n", qUtf8Printable(error));
        window.showFailure(error);
    });
    worker->start();
    const int rc = app.exec();
    worker->wait();
    delete worker;
    return error.isEmpty() ? rc : 1;
}
