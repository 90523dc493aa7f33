// A picture of the lot list during a simulated trading day: an exchange with demo
// buyers, brontal-sim running a short day on it, and buyer1's trading window (offscreen)
// taken in the middle of the first trading period. market_shot FOLDER
#include "../terminal/tradingwindow_fixture.h"

#include "service/MessageBox.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = app.arguments().value(1);
    if (folder.isEmpty()) {
        std::fprintf(stderr, "usage: market_shot FOLDER\n");
        return 2;
    }
    ExchangeProcess exchange;
    ExchangeProcess::Options o;
    o.testClock = false;
    QTemporaryDir dir;
    o.dbPath = dir.filePath(QStringLiteral("exchange.sqlite"));
    o.extraArgs << QStringLiteral("--login-rate") << QStringLiteral("1000") << QStringLiteral("--deal-interval")
                << QStringLiteral("1");
    if (!exchange.start(o)) {
        std::fprintf(stderr, "market_shot: %s\n", qPrintable(exchange.errorText()));
        return 1;
    }
    QProcess::execute(ExchangeProcess::binaryPath(),
                      {QStringLiteral("--db"), QStringLiteral("sqlite:") + exchange.dbPath(), QStringLiteral("user"),
                       QStringLiteral("demo"), QStringLiteral("40"), QStringLiteral("--password"), QStringLiteral("sim"),
                       QStringLiteral("--light-verifier")});
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(QStringLiteral(BRONTAL_SIM_BINARY),
              {QStringLiteral("--url"), exchange.baseUrl(), QStringLiteral("--buyers"), QStringLiteral("40"),
               QStringLiteral("--day"), QStringLiteral("200"), QStringLiteral("--pages"), QStringLiteral("1"),
               QStringLiteral("--react"), QStringLiteral("0.5-2"), QStringLiteral("--pause"), QStringLiteral("2-6")});
    terminal::MessageBox::setTestMode(true);
    auto module = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("buyer1"));
    auto w = module ? tradingwindow::started(*module, QSize(1366, 768)) : nullptr;
    if (!w) {
        std::fprintf(stderr, "market_shot: the terminal did not start\n");
        return 1;
    }
    w->show();
    // Every lot, as the bots watch the first page of them.
    auto *market = w->findChild<QComboBox *>(QStringLiteral("cbDemandsMarketType"));
    const int all = market ? market->findText(QStringLiteral("Все")) : -1;
    if (all >= 0) {
        market->setCurrentIndex(all);
        emit market->activated(all);
    }
    // Period 1 takes 12% of the day; well into the first trading period the lots have
    // leaders and countdowns.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000) {
        QThread::msleep(200);
        app.processEvents();
    }
    // The ticks a person's window would have had by now: clock, header, list, countdowns.
    w->SynchroTimerTimer();
    w->CurTimerTimer();
    w->ServerInfoTimerTimer();
    w->UpdateTimeDemandTimerTimer();
    app.processEvents();
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/market-lots-1366x768.png");
    const bool saved = w->grab().save(file);
    sim.terminate();
    sim.waitForFinished(5000);
    std::printf("%s\n", qPrintable(file));
    return saved ? 0 : 1;
}
