// The terminal's click-to-refreshed-list time for a bid: from "Подать заявку" until the
// lot list shows the result (AddEngDemand plus the list reload), against a real exchange
// on 127.0.0.1. Offscreen; prints the median and the 95th percentile.
#include "ExchangeProcess.h"
#include "tradingwindow_fixture.h"

#include "market/LotGridView.h"
#include "market/LotListModel.h"
#include "market/LotPageController.h"
#include "market/LotSelection.h"
#include "service/MessageBox.h"
#include "pages/DemandsPage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace terminal;

int main(int argc, char **argv)
{
    // The platform is set to offscreen only when the caller has not already chosen one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MessageBox::setTestMode(true);

    ExchangeProcess exchange;
    ExchangeProcess::Options options;
    options.extraArgs << QStringLiteral("--log-level") << QStringLiteral("warn");
    if (!exchange.start(options)) {
        std::fprintf(stderr, "bench_bidclick: the exchange did not start: %s\n", qUtf8Printable(exchange.errorText()));
        return 1;
    }
    // Any failure to log in or to open the window ends the run with status 1.
    auto module = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("buyer1"));
    if (!module)
        return 1;
    auto w = tradingwindow::started(*module, QSize(1366, 768));
    if (!w)
        return 1;

    // The auctioneer starts the trading period.
    const SessionContext &ctx = module->context();
    // A second login supplies the key used to send the period-state change; the returned role is
    // not needed.
    const auto [key, role] = tradingwindow::login(exchange.baseUrl(), QStringLiteral("makler"));
    Q_UNUSED(role)
    const QString start = QStringLiteral("ID_SECTION=2\x7fID_SESSION=%1\x7fID_PERIOD=%2\x7fSTATE=3#")
                              .arg(ctx.iSessionID)
                              .arg(ctx.arrPeriodIDs.value(1, 2));
    // The request must succeed and the window must then read the period state back; otherwise the
    // run stops.
    if (!tradingwindow::trade(exchange.baseUrl(), key, QStringLiteral("SetPeriodState"), start) || !w->GetCurPeriodState())
        return 1;
    w->SetViewByRolePeriod(ctx.iCurRole, ctx.iCurPeriod, false);
    // The view is switched to the current role and period and the list is reloaded, so the grid
    // holds lots before the rounds begin.
    w->demandsPage()->reloadList();

    LotGridView *grid = w->demandsPage()->sgSaleDemands();
    LotListModel *lots = grid->lotModel();
    auto *ok = w->findChild<QAbstractButton *>(QStringLiteral("btnOKBuyDemand"));
    auto *finance = w->findChild<QComboBox *>(QStringLiteral("cbBuyFinance"));
    QVector<double> ms;
    // At most 20 rounds, and no more than there are rows.
    const int rounds = qMin(20, lots->rowCount());
    for (int row = 0; row < rounds; ++row) {
        grid->setCurrentRow(row);
        // The row is selected through the controller with the Grid sender, and the buy panel is
        // opened when that selection leaves it closed.
        w->demandsPage()->lots()->sgSaleDemandsSelectCell(row, LotPageController::Sender::Grid);
        if (!w->demandsPage()->lots()->openPanels().buy)
            w->findChild<QAbstractButton *>(QStringLiteral("btnAddDemand"))->click();
        if (finance && !finance->isHidden() && finance->count() > 0) {
            finance->setCurrentIndex(0);
            // Setting the index alone does not emit activated, so the signal is emitted by hand to
            // run the same handlers a user's choice would.
            emit finance->activated(0);
        }
        // The timer handler is called directly to update the OK button; rows where it stays
        // disabled are skipped and not timed.
        w->TimerBtnBuyEnableTimer();
        if (!ok->isEnabled())
            continue;
        QElapsedTimer t;
        t.start();
        ok->click(); // sends the bid, then reloads the list, synchronously for the caller
        // Only the click is timed, in milliseconds taken from the nanosecond count.
        ms << t.nsecsElapsed() / 1e6;
    }
    if (ms.isEmpty()) {
        std::fprintf(stderr, "bench_bidclick: no bid could be sent\n");
        return 1;
    }
    std::sort(ms.begin(), ms.end());
    // For an even count this takes the upper of the two middle values; for 20 samples the p95
    // index is min(19, 19), the slowest click.
    const double median = ms.at(ms.size() / 2);
    const double p95 = ms.at(qMin(ms.size() - 1, int(ms.size() * 0.95)));
    std::printf("bid click to refreshed list: %d bids, median %.1f ms, p95 %.1f ms\n", int(ms.size()), median, p95);
    // PASS or MISS depends on the median alone; the p95 is only printed.
    std::printf("target: click to refreshed list < 50 ms: %s\n", median < 50 ? "PASS" : "MISS");
    // The window is destroyed before the exchange process is stopped.
    w.reset();
    exchange.stop();
    return 0;
}
