// Real trading windows (a buyer with his bid panel open, a seller with a lot card open)
// stay open through a whole simulated day, periods 1 to 5, while brontal-sim trades around
// them. Every second, in each window: the selected row, the card and the open panel name
// the same lot, and a panel kept open stays on the lot it was opened on; the window's period follows the exchange's within a period poll; the page
// on show refreshes within its period's interval and a poll. BRONTAL_DAY_SECONDS sets the
// day's length (default 240).
#include "tradingwindow_fixture.h"
#include "tst_window_driver.h"

#include "market/LotSelection.h"
#include "session/PeriodState.h"
#include "service/MessageBox.h"
#include "trading/TradingState.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace terminal;

namespace {

// One window and what it has been seen to do.
struct Watched
{
    QString login;
    std::unique_ptr<ApplicationModule> module;
    std::unique_ptr<TradingWindow> window;
    QString refreshText; // the shown page's "last refresh" time
    qint64 refreshedMs = 0;
    qint64 periodBehindSinceMs = -1;
    QSet<int> periodsSeen;
    int panelSeconds = 0; // seconds with the panel the login keeps open
    qint64 shotDue = 0;   // when to take the picture of a period (BRONTAL_SHOTS)
    QString panelLot;     // the lot the kept panel was opened on, while it stays open
};

} // namespace

class TestTradingDay : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    ExchangeProcess exchange;
    QProcess sim;
    QElapsedTimer clock;

    // The session's current period type as the exchange holds it (0: none).
    int exchangePeriod()
    {
        int type = 0;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("day"));
            db.setDatabaseName(exchange.dbPath());
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(QStringLiteral("SELECT type_period FROM periods WHERE session_id = 1 AND is_current = 1"))
                    && q.next())
                    type = q.value(0).toInt();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("day"));
        return type;
    }

    static LotPageController &lotPage(TradingWindow &w) { return *w.demandsPage()->lots(); }

    // The buyer keeps a bid panel open on the second lot of the list while bids are
    // taken; the seller keeps the card of the second lot open all day.
    static void act(Watched &x)
    {
        TradingWindow &w = *x.window;
        if (w.pageControl()->currentIndex() != PageDemands || tradingwindow::lots(w)->rowCount() < 2)
            return;
        const LotSidePanels open = lotPage(w).openPanels();
        const bool buyer = x.login.startsWith(QLatin1String("buyer"));
        if (buyer ? open.buy : open.card) {
            ++x.panelSeconds;
            return;
        }
        const char *button = buyer ? "btnAddDemand" : "btnInfoDemand";
        auto *b = w.findChild<QAbstractButton *>(QString::fromLatin1(button));
        tradingwindow::pick(w, 1);
        if (b && b->isEnabled() && b->isVisibleTo(&w)) {
            b->click();
            x.panelLot = tradingwindow::lots(w)->cell(1, LotListModel::ColLot);
        }
    }

    // What must hold in the window at any moment between two events.
    void check(Watched &x)
    {
        TradingWindow &w = *x.window;
        const QString who = x.login + QStringLiteral(": ");
        const qint64 now = clock.elapsed();
        const int period = module(x).iCurPeriod;
        if (!x.periodsSeen.contains(period)) { // a picture of each period, once it has settled
            x.periodsSeen << period;
            x.shotDue = now + 5000;
        }
        if (x.shotDue > 0 && now >= x.shotDue) {
            x.shotDue = 0;
            tradingwindow::shot(w, qPrintable(QStringLiteral("tradingday-%1-period%2").arg(x.login).arg(period)));
        }

        // The period follows the exchange's within a period poll (7 s) and a call's time.
        if (period != exchangePeriod()) {
            if (x.periodBehindSinceMs < 0)
                x.periodBehindSinceMs = now;
            QVERIFY2(now - x.periodBehindSinceMs < 12000,
                     qPrintable(who + QStringLiteral("period %1, the exchange's %2 for 12 s").arg(period).arg(exchangePeriod())));
        } else {
            x.periodBehindSinceMs = -1;
        }

        // The page on show refreshes: its period's interval (15 s at most) and a poll.
        const int page = w.pageControl()->currentIndex();
        const char *label = page == PageDemands ? "lblRefreshTime" : page == PageDemandsAdress ? "lblRefreshTimeAdr" : nullptr;
        if (label) {
            const QString shown = tradingwindow::text(w, label);
            if (shown != x.refreshText || x.refreshedMs == 0) {
                x.refreshText = shown;
                x.refreshedMs = now;
            }
            QVERIFY2(now - x.refreshedMs < 25000, qPrintable(who + QStringLiteral("the list has not refreshed for 25 s "
                                                                                    "in period %1")
                                                                     .arg(period)));
        } else {
            x.refreshedMs = 0;
        }

        // The selection, the card and the panels name one lot.
        if (page != PageDemands)
            return;
        const int row = w.demandsPage()->sgSaleDemands()->currentRow();
        const LotSidePanels open = lotPage(w).openPanels();
        if (row < 0 || row >= tradingwindow::lots(w)->rowCount()) {
            QVERIFY2(!open.buy && !open.card && !open.edit && !open.cross,
                     qPrintable(who + QStringLiteral("a panel is open with no lot selected")));
            return;
        }
        const QString lot = tradingwindow::lots(w)->cell(row, LotListModel::ColLot);
        QCOMPARE(w.state().iSaleDemandId, tradingwindow::lots(w)->rowState(row).iDemand);
        if (open.buy)
            QVERIFY2(tradingwindow::text(w, "lblBuyNumLot") == lot,
                     qPrintable(who + QStringLiteral("bid panel on lot %1, lot %2 selected")
                                          .arg(tradingwindow::text(w, "lblBuyNumLot"), lot)));
        // Nobody chose another lot: a panel kept open stays on the lot it was opened on.
        const bool buyer = x.login.startsWith(QLatin1String("buyer"));
        if (!(buyer ? open.buy : open.card))
            x.panelLot.clear();
        else if (!x.panelLot.isEmpty())
            QVERIFY2(lot == x.panelLot, qPrintable(who + QStringLiteral("the panel opened on lot %1 is on lot %2 now")
                                                             .arg(x.panelLot, lot)));
        if (open.card)
            QVERIFY2(tradingwindow::text(w, "lblInfoNumLot") == lot,
                     qPrintable(who + QStringLiteral("card of lot %1, lot %2 selected")
                                          .arg(tradingwindow::text(w, "lblInfoNumLot"), lot)));
    }

    static SessionContext &module(Watched &x) { return x.module->context(); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        ExchangeProcess::Options o;
        o.testClock = false;
        o.dbPath = dir.filePath(QStringLiteral("exchange.sqlite"));
        o.extraArgs << QStringLiteral("--login-rate") << QStringLiteral("1000") << QStringLiteral("--deal-interval")
                    << QStringLiteral("1");
        QVERIFY2(exchange.start(o), qPrintable(exchange.errorText()));
        QCOMPARE(QProcess::execute(ExchangeProcess::binaryPath(),
                                   {QStringLiteral("--db"), QStringLiteral("sqlite:") + exchange.dbPath(),
                                    QStringLiteral("user"), QStringLiteral("demo"), QStringLiteral("20"),
                                    QStringLiteral("--password"), QStringLiteral("sim"),
                                    QStringLiteral("--light-verifier")}),
                 0);
        MessageBox::setTestMode(true);
    }

    void wholeDay()
    {
        const int day = qEnvironmentVariableIntValue("BRONTAL_DAY_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("BRONTAL_DAY_SECONDS")
                            : 240;
        sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sim.setStandardOutputFile(QProcess::nullDevice());
        sim.start(QStringLiteral(BRONTAL_SIM_BINARY),
                  {QStringLiteral("--url"), exchange.baseUrl(), QStringLiteral("--buyers"), QStringLiteral("20"),
                   QStringLiteral("--day"), QString::number(day), QStringLiteral("--pages"), QStringLiteral("1"),
                   QStringLiteral("--react"), QStringLiteral("0.5-2"), QStringLiteral("--pause"),
                   QStringLiteral("2-6")});
        QVERIFY(sim.waitForStarted());

        std::vector<Watched> windows(2);
        windows[0].login = QStringLiteral("buyer1");
        windows[1].login = QStringLiteral("seller1");
        for (Watched &x : windows) {
            x.module = tradingwindow::loggedIn(exchange.baseUrl(), x.login);
            QVERIFY2(x.module, qPrintable(x.login));
            x.window = tradingwindow::started(*x.module, QSize(1000, 600), true);
            QVERIFY2(x.window, qPrintable(x.login));
            x.window->show();
        }
        clock.start();
        while (sim.state() != QProcess::NotRunning && clock.elapsed() < (day + 90) * 1000LL) {
            QTest::qWait(1000);
            for (Watched &x : windows) {
                check(x);
                if (QTest::currentTestFailed()) {
                    tradingwindow::shot(*x.window, "tradingday-failure");
                    return;
                }
                act(x);
            }
        }
        QVERIFY2(sim.state() == QProcess::NotRunning, "the simulated day did not end");
        for (Watched &x : windows) {
            for (int p = 1; p <= 5; ++p)
                QVERIFY2(x.periodsSeen.contains(p), qPrintable(x.login + QStringLiteral(" never saw period %1").arg(p)));
            QVERIFY2(x.panelSeconds > 10, qPrintable(x.login + QStringLiteral(" hardly had the panel open")));
        }
    }

    void cleanupTestCase()
    {
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            sim.waitForFinished(5000);
        }
    }
};

QTEST_MAIN(TestTradingDay)
#include "tst_tradingday.moc"
