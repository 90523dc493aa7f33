// The trading window against a real exchange: start-up to the shown window, the
// auctioneer's period and session controls and a buyer's window following them at its
// next poll, the input filters, the side-panel toggle and closing.
#include "tradingwindow_fixture.h"

#include "app/Clock.h"
#include "common/ui/KeyFilter.h"
#include "common/ui/PanelButton.h"
#include "service/MessageBox.h"
#include "session/AuctioneerController.h"
#include "session/AuctioneerPanel.h"

#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

using namespace terminal;

// Every case shares one exchange process and the two windows held here, so the cases depend on
// running in the order they are declared. The buyer's window comes from the first case and the
// auctioneer's from the third. Later cases start from the state earlier ones left, such as the
// stopped period and the restored session stage, and each checks its window pointer first so it
// fails cleanly when start-up failed.
class TestTradingWindow : public QObject
{
    Q_OBJECT

    ExchangeProcess exchange;
    // The windows are built from each module's context, gateway and reporter, and the cases read a
    // module's context after start-up, so the modules are held here beside the windows.
    std::unique_ptr<ApplicationModule> maklerModule, buyerModule;
    std::unique_ptr<TradingWindow> makler, buyer;

    // A missing label yields "<no name>" instead of a null dereference, so a failing QCOMPARE
    // names the absent child: text(w, "lbX") with no such label gives "<no lbX>".
    static QString text(QWidget *w, const char *name)
    {
        auto *l = w->findChild<QLabel *>(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
    }
    // This uses isHidden, not isVisible, so a child counts as shown even while an ancestor is
    // hidden. A child that does not exist counts as not shown, so a negative check also passes for
    // a missing name.
    static bool shown(QWidget *w, const char *name)
    {
        QWidget *c = w->findChild<QWidget *>(QString::fromLatin1(name));
        return c && !c->isHidden();
    }
    // The page widget is looked up by object name among the tab widget's descendants, and the tab
    // bar is then asked whether that page's tab is visible. A page that is hidden from the tabs
    // can still exist as a widget.
    static bool tabVisible(TradingWindow &w, const char *page)
    {
        QTabWidget *tabs = w.pageControl();
        return tabs->isTabVisible(tabs->indexOf(tabs->findChild<QWidget *>(QString::fromLatin1(page))));
    }
    static void click(QWidget *w, const char *name)
    {
        auto *b = w->findChild<QAbstractButton *>(QString::fromLatin1(name));
        QVERIFY2(b, name);
        QVERIFY2(b->isEnabled(), name);
        b->click();
    }

    // The window is built, taken through start-up with the given chooser and then has all its
    // timers stopped. After that, nothing fires on its own and each case runs the tick handlers by
    // hand. Any outcome other than Continue yields null, and the callers then print the
    // message-box texts shown so far.
    std::unique_ptr<TradingWindow> start(ApplicationModule &m, tradingwindow::Chooser &chooser)
    {
        DesktopAlerts::setTestMode(true);
        auto w = std::make_unique<TradingWindow>(m.context(), m.gateway(), m.reporter());
        const StartupResult r = tradingwindow::startUp(*w, chooser);
        if (r != StartupResult::Continue)
            return nullptr;
        // Stopping a QTimer keeps its interval, so the timer-interval case can still read the
        // values the form set.
        tradingwindow::stopAllTimers(*w);
        return w;
    }

private slots:
    // The exchange process is started once for the whole run, and a failure reports its error
    // text.
    void initTestCase()
    {
        QVERIFY2(exchange.start(), qPrintable(exchange.errorText()));
        // In test mode the cases queue answers with queueAnswer before an action that asks
        // something, and read back the questions with shownTexts.
        MessageBox::setTestMode(true);
    }
    // No answer left over from an earlier case.
    void init() { MessageBox::setTestMode(true); }

    void buyerStartsUpThroughTheChooser()
    {
        // Logging in and starting are separate steps, so the module is checked before a window is
        // built from it.
        buyerModule = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("buyer1"));
        QVERIFY(buyerModule);
        tradingwindow::Chooser chooser;
        buyer = start(*buyerModule, chooser);
        // On a failed start-up the message is every shown text joined with '|'.
        QVERIFY2(buyer, qPrintable(MessageBox::shownTexts().join(u'|')));
        QVERIFY(chooser.seen);
        // The fixture's chooser records whether it was called and how many entries it was offered;
        // this buyer is offered two.
        QCOMPARE(chooser.offered, 2);
        QVERIFY(buyer->isVisible());
        QVERIFY(buyer->windowState() & Qt::WindowMaximized);
        const SessionContext &ctx = buyerModule->context();
        // These context values are the ones start-up loaded from the exchange for this buyer:
        // session 1, load stage 4, current period 2.
        QCOMPARE(ctx.iSessionID, 1);
        QCOMPARE(ctx.iSalerBuyerState, 1);
        QCOMPARE(ctx.iLoadStage, 4);
        QCOMPARE(ctx.iCurPeriod, 2);

        // endsWith because the label puts a prefix before the session name.
        QVERIFY(text(buyer.get(), "lbSessionName").endsWith(ctx.strSessionName));
        QVERIFY(shown(buyer.get(), "lbSessionName"));
        QVERIFY(shown(buyer.get(), "lbCaptionBuyer"));
        QVERIFY(!shown(buyer.get(), "lbCaptionSaler"));
        QVERIFY(!shown(buyer.get(), "panForMacler"));
        // Only the spaced-out prefix is compared; the version itself follows it.
        QVERIFY(text(buyer.get(), "lbPVersion").startsWith(QStringLiteral("В е р с и я - ")));
        QCOMPARE(text(buyer.get(), "lbNamePeriod"), QStringLiteral("Торги"));
        QCOMPARE(text(buyer.get(), "lbPeriodState"), QStringLiteral("НЕ АКТИВЕН"));
        // Period 2 for a buyer: lots and deals, no traders, no address lots.
        QVERIFY(tabVisible(*buyer, "tsDemands"));
        QVERIFY(tabVisible(*buyer, "tsDeals"));
        QVERIFY(!tabVisible(*buyer, "tsTraders"));
        QVERIFY(!tabVisible(*buyer, "tsDemandsAdress"));
        QVERIFY(!tabVisible(*buyer, "tsDemands3"));
        QVERIFY(!shown(buyer.get(), "btnAddDemand")); // not while the period is inactive
        QVERIFY(shown(buyer.get(), "btnClientsList"));

        // Header captions, keyed columns from the exchange's caption list.
        auto *grid = buyer->findChild<QTableView *>(QStringLiteral("sgSaleDemands"));
        QVERIFY(grid);
        const QAbstractItemModel *lots = grid->model();
        // The lot grid has 15 columns, indexed 0 to 14; the first and last captions are compared
        // literally and column 3 only for being non-empty.
        QCOMPARE(lots->columnCount(), 15);
        QCOMPARE(lots->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Сост."));
        QCOMPARE(lots->headerData(14, Qt::Horizontal).toString(), QStringLiteral("Время"));
        QVERIFY(!lots->headerData(3, Qt::Horizontal).toString().isEmpty()); // grdPoroda
        // The traders page's grid (the messages frame has one of that name too).
        auto *traders = buyer->findChild<QWidget *>(QStringLiteral("tsTraders"))->findChild<QTableWidget *>(QStringLiteral("sgTraders"));
        // The lookup goes through the tsTraders page first, so the message frame's grid of the
        // same name is never matched.
        QCOMPARE(traders->horizontalHeaderItem(1)->text(), QStringLiteral("Регистрационное имя"));
        auto *order = buyer->findChild<QComboBox *>(QStringLiteral("cbDealsOrder"));
        // The sort key is kept in the item data rather than the index: the last entry, at index
        // 10, carries 11.
        QCOMPARE(order->count(), 11);
        QCOMPARE(order->itemData(10).toInt(), 11);
        auto *filter = buyer->findChild<QComboBox *>(QStringLiteral("cbDemandFilter"));
        QCOMPARE(filter->itemText(1), QStringLiteral("Свои на покупку"));
    }

    // Intervals in milliseconds as the form creates them, read after start-up has stopped the
    // timers.
    void timersAsTheFormCreatesThem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("interval");
        QTest::newRow("CurTimer") << "CurTimer" << 1000;
        QTest::newRow("SynchroTimer") << "SynchroTimer" << 1000; // until its first tick
        QTest::newRow("TimerGetPeriodState") << "TimerGetPeriodState" << 7000;
        QTest::newRow("UpdateTimeDemandTimer") << "UpdateTimeDemandTimer" << 1000;
        QTest::newRow("TimerBtnBuyEnable") << "TimerBtnBuyEnable" << 1000;
        QTest::newRow("tmCreateDeals") << "tmCreateDeals" << 3000;
    }
    void timersAsTheFormCreatesThem()
    {
        QFETCH(QString, name);
        QFETCH(int, interval);
        // This relies on the buyer window from the first case.
        QVERIFY(buyer);
        auto *t = buyer->findChild<QTimer *>(name);
        QVERIFY(t);
        QCOMPARE(t->interval(), interval);
    }

    void auctioneerStartsUpWithHisPanel()
    {
        maklerModule = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("makler"));
        QVERIFY(maklerModule);
        tradingwindow::Chooser chooser;
        // The auctioneer gets his own module and chooser; the buyer's window stays open beside
        // his.
        makler = start(*maklerModule, chooser);
        QVERIFY2(makler, qPrintable(MessageBox::shownTexts().join(u'|')));
        QVERIFY(chooser.seen);
        QVERIFY(shown(makler.get(), "panForMacler"));
        QVERIFY(!shown(makler.get(), "lbCaptionViewer"));
        QVERIFY(tabVisible(*makler, "tsTraders"));
        AuctioneerPanel *p = makler->panForMacler();
        // The period selector holds five entries, and the second (index 1) is selected at
        // start-up.
        QCOMPARE(p->cbPeriods->count(), 5);
        QCOMPARE(p->cbPeriods->currentIndex(), 1);
        // With the period not active, only Start is enabled: Stop and Pause wait for a running
        // period.
        QVERIFY(p->btnStartPeriod->isEnabled());
        QVERIFY(!p->btnStopPeriod->isEnabled());
        QVERIFY(!p->btnPausePeriod->isEnabled());
        QVERIFY(!p->pnActSession->isEnabled()); // stage 15
        QVERIFY(p->pnCloseSession->isEnabled());
        QVERIFY(!p->btnDelDeal->isEnabled());   // only on the deals page
        QCOMPARE(p->btnStartPeriod->text(), QStringLiteral("Старт"));
        QCOMPARE(p->sePriceStep->value(), 2.0); // the server's step while none was shown
    }

    void periodStartPauseStopReachTheBuyerAtItsNextPoll()
    {
        QVERIFY(makler && buyer);
        AuctioneerPanel *p = makler->panForMacler();

        MessageBox::clearShown();
        // The confirmation runs synchronously inside click(), so its answer has to be queued
        // before the click.
        MessageBox::queueAnswer(QMessageBox::No);
        p->btnStartPeriod->click();
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Стартовать период?")});
        QCOMPARE(text(makler.get(), "lbPeriodState"), QStringLiteral("НЕ АКТИВЕН")); // "No" does nothing

        MessageBox::queueAnswer(QMessageBox::Yes);
        p->btnStartPeriod->click();
        QCOMPARE(text(makler.get(), "lbPeriodState"), QStringLiteral("АКТИВЕН"));
        QCOMPARE(text(makler.get(), "lblCurrentState"), QStringLiteral("Период активен"));
        QVERIFY(!p->btnStartPeriod->isEnabled());
        QVERIFY(p->btnStopPeriod->isEnabled());
        QVERIFY(p->btnPausePeriod->isEnabled());
        // Starting a period starts deal creation; it is stopped at once so that it does not fire
        // during the checks that follow.
        QVERIFY(makler->findChild<QTimer *>(QStringLiteral("tmCreateDeals"))->isActive());
        makler->findChild<QTimer *>(QStringLiteral("tmCreateDeals"))->stop();

        // The buyer sees nothing until its stage poll runs.
        QCOMPARE(text(buyer.get(), "lbPeriodState"), QStringLiteral("НЕ АКТИВЕН"));
        // Calling the poll handler directly runs one stage poll synchronously, because start()
        // stopped the buyer's timers.
        buyer->TimerGetPeriodStateTimer();
        QCOMPARE(text(buyer.get(), "lbPeriodState"), QStringLiteral("АКТИВЕН"));
        // The buyer's context holds 3 for an active period and 1 for a stopped one (checked at the
        // end of this case).
        QCOMPARE(buyerModule->context().iPeriodState, 3);
        QVERIFY(shown(buyer.get(), "btnAddDemand"));
        QVERIFY(shown(buyer.get(), "btnAddAlterDemand"));
        // The remaining time is parsed as hh:mm:ss into milliseconds. "01:00:00" gives 3,600,000,
        // which passes the 59-minute bound of 3,540,000, and the label text is the failure
        // message.
        const int remaining = QTime::fromString(text(buyer.get(), "lbRemaindTime"), QStringLiteral("hh:mm:ss")).msecsSinceStartOfDay();
        QVERIFY2(remaining > 59 * 60 * 1000, qPrintable(text(buyer.get(), "lbRemaindTime")));

        // Ten minutes of the exchange's clock later the poll shows ten minutes less.
        QVERIFY(exchange.advanceClock(10 * 60 * 1000));
        buyer->TimerGetPeriodStateTimer();
        const int later = QTime::fromString(text(buyer.get(), "lbRemaindTime"), QStringLiteral("hh:mm:ss")).msecsSinceStartOfDay();
        // The tolerance is 5 s. For example, 3,600,000 before and 3,001,000 after give 599,000 ms,
        // which is 1,000 ms away from the ten minutes.
        QVERIFY2(qAbs(remaining - later - 10 * 60 * 1000) < 5000, qPrintable(text(buyer.get(), "lbRemaindTime")));
        // Between polls the clock tick counts down by itself.
        buyer->CurTimerTimer();
        QCOMPARE(QTime::fromString(text(buyer.get(), "lbRemaindTime"), QStringLiteral("hh:mm:ss")).msecsSinceStartOfDay(),
                 later - 1000);

        // Pausing hides the buyer's bid buttons and freezes the countdown, which two CurTimer
        // calls around the pause confirm.
        MessageBox::queueAnswer(QMessageBox::Yes);
        p->btnPausePeriod->click();
        QCOMPARE(text(makler.get(), "lbPeriodState"), QStringLiteral("ПАУЗА"));
        buyer->TimerGetPeriodStateTimer();
        QCOMPARE(text(buyer.get(), "lbPeriodState"), QStringLiteral("ПАУЗА"));
        QVERIFY(!shown(buyer.get(), "btnAddDemand"));
        const QString paused = text(buyer.get(), "lbRemaindTime");
        buyer->CurTimerTimer();
        QCOMPARE(text(buyer.get(), "lbRemaindTime"), paused); // a paused period does not count down

        // A paused period is started again before it can be stopped.
        QVERIFY(!p->btnStopPeriod->isEnabled());
        MessageBox::queueAnswer(QMessageBox::Yes);
        p->btnStartPeriod->click();
        QCOMPARE(text(makler.get(), "lbPeriodState"), QStringLiteral("АКТИВЕН"));
        // Starting the period again restarted deal creation, so it is stopped again.
        makler->findChild<QTimer *>(QStringLiteral("tmCreateDeals"))->stop();

        MessageBox::clearShown();
        // Two answers are queued because the second question may come or not. The check below
        // therefore uses contains, not equality, and an answer left unused is cleared by init()
        // before the next case.
        MessageBox::queueAnswer(QMessageBox::Yes); // stop?
        MessageBox::queueAnswer(QMessageBox::No);  // fix deals? (asked only when lots wait for a deal)
        p->btnStopPeriod->click();
        QVERIFY(MessageBox::shownTexts().contains(QStringLiteral("Установить состояние периода \"Остановлен\"?")));
        QCOMPARE(text(makler.get(), "lbPeriodState"), QStringLiteral("ОСТАНОВЛЕН"));
        // Once stopped, the period can be started again.
        QVERIFY(p->btnStartPeriod->isEnabled());
        buyer->TimerGetPeriodStateTimer();
        QCOMPARE(text(buyer.get(), "lbPeriodState"), QStringLiteral("ОСТАНОВЛЕН"));
        QCOMPARE(buyerModule->context().iPeriodState, 1);
    }

    void aBusyGatewaySkipsTheTick()
    {
        QVERIFY(buyer);
        // A tick that fires while another call is in flight must not start a call: the
        // exchange is made unreachable for a moment to see that none was attempted.
        ServiceConnection saved = buyerModule->gateway().connection();
        // Only the base path changes in the copy, so setConnection(saved) later restores the
        // connection exactly.
        ServiceConnection dead = saved;
        dead.BasePath = QStringLiteral("http://127.0.0.1:9");
        buyerModule->gateway().setConnection(dead);
        buyer->ShowStatus(QStringLiteral("before"));
        // These locals are written by the lambda and checked after the call returns.
        bool nested = false;
        QString afterTick;
        int retryMs = 0;
        auto *serverInfo = buyer->findChild<QTimer *>(QStringLiteral("ServerInfoTimer"));
        // A zero-delay single shot runs only when events are processed. The case expects it to run
        // while the gateway's call below is still waiting, which is why nested must read the
        // gateway as busy.
        QTimer::singleShot(0, buyer.get(), [&] {
            nested = buyerModule->gateway().isBusy();
            buyer->ServerInfoTimerTimer();
            afterTick = text(buyer.get(), "lblCurrentState");
            retryMs = serverInfo->interval();
        });
        // A request of one field, ID_SECTION = 2; Silent means a refusal shows no message box.
        wire::RequestWriter w;
        w.add(QStringLiteral("ID_SECTION"), 2);
        buyerModule->gateway().call(QStringLiteral("GetSessions"), w, ContextGuard::Section,
                                    OnRefusal::Silent);
        // The real connection is restored before any check, so a failing check does not leave the
        // buyer pointed at the unreachable address.
        buyerModule->gateway().setConnection(saved);
        QVERIFY(nested);
        // The skipped tick did not even clear the status line, and comes back soon
        // instead of a whole refresh interval later.
        QCOMPARE(afterTick, QStringLiteral("before"));
        // The skipped tick reschedules itself somewhere between 1 ms and one second.
        QVERIFY(retryMs > 0 && retryMs <= 1000);
        // The next tick that runs goes back to the period's interval.
        buyer->ServerInfoTimerTimer();
        QVERIFY(serverInfo->interval() >= 1000);
        // The ticks run above may have started timers again; stopping them keeps the next cases
        // driven by hand.
        tradingwindow::stopAllTimers(*buyer);
    }

    // The refresh tick empties the status line, but an answer stays readable first.
    void statusLineHoldsItsTextBeforeTheTickClearsIt()
    {
        QVERIFY(buyer);
        // The fixed start time only gives advance() a base; the 2 s and 8 s steps below are what
        // matter.
        ManualClock clock(QDateTime(QDate(2026, 12, 13), QTime(11, 0)));
        buyer->ShowStatus(QStringLiteral("Заявка принята"));
        // At 2 s the status line still shows its text, and at 10 s in total the tick has cleared
        // it, so the hold lies between those two.
        clock.advance(2000);
        buyer->ServerInfoTimerTimer();
        QCOMPARE(text(buyer.get(), "lblCurrentState"), QStringLiteral("Заявка принята"));
        clock.advance(8000);
        buyer->ServerInfoTimerTimer();
        QCOMPARE(text(buyer.get(), "lblCurrentState"), QString());
        tradingwindow::stopAllTimers(*buyer);
    }

    // The period-state poll runs more often than the lists' refresh in some periods: it
    // must not restart the refresh timer each time, or the lists never reload. Here the
    // refresh takes 1 s and the poll repeats every 150 ms.
    void refreshTimerRunsOutBetweenFasterPolls()
    {
        QVERIFY(buyer);
        TradingState &state = buyer->state();
        // The frequencies are saved and restored before the final check, so a failure does not
        // leave them changed for later cases.
        const auto saved = state.arrRequestFrequency;
        state.arrRequestFrequency.fill(1);
        auto *serverInfo = buyer->findChild<QTimer *>(QStringLiteral("ServerInfoTimer"));
        buyer->TimerGetPeriodStateTimer();
        // A frequency of 1 gives a 1,000 ms refresh interval after one poll.
        QCOMPARE(serverInfo->interval(), 1000);
        tradingwindow::stopAllTimers(*buyer);
        // The spy counts refresh ticks. With polls every 150 ms, a poll that restarted the refresh
        // timer would keep it from ever reaching its 1,000 ms.
        QSignalSpy refreshed(serverInfo, &QTimer::timeout);
        QTimer poll;
        // The polls alone: a held push channel would rightly stretch the refresh to a minute.
        QObject::connect(&poll, &QTimer::timeout, buyer.get(), [this] {
            buyer->TimerGetPeriodStateTimer();
            buyer->findChild<ChangeWaiter *>()->stop();
        });
        serverInfo->start();
        poll.start(150);
        // Waiting up to 4 s leaves ample margin over the 1 s refresh.
        const bool fired = refreshed.wait(4000);
        poll.stop();
        tradingwindow::stopAllTimers(*buyer);
        state.arrRequestFrequency = saved;
        QVERIFY(fired);
    }

    void suspendingShowsTheNoticeAtOnce()
    {
        QVERIFY(makler && buyer);
        AuctioneerPanel *p = makler->panForMacler();
        QVERIFY(!shown(makler.get(), "RzGrSuspend"));
        // The button itself is enabled only in the last periods; its handler is what runs.
        MessageBox::queueAnswer(QMessageBox::Yes);
        // The handler returns whether it acted; the queued Yes answers its confirmation.
        QVERIFY(makler->auctioneer().pnSuspendClick());
        // 29 is the stage the exchange reports for a suspended session, and Suspend is then
        // disabled.
        QCOMPARE(maklerModule->context().iCurSessionStage, 29);
        QVERIFY(shown(makler.get(), "RzGrSuspend"));
        QCOMPARE(makler->findChild<QLabel *>(QStringLiteral("RzGrSuspend"))->text(), QStringLiteral("СЕССИЯ ПРИОСТАНОВЛЕНА"));
        QVERIFY(!p->pnSuspend->isEnabled());
        // The buyer's window learns it from its next period-state reading.
        QVERIFY(!shown(buyer.get(), "RzGrSuspend"));
        buyer->ServerInfoTimerTimer();
        QVERIFY(shown(buyer.get(), "RzGrSuspend"));

        // Back to trading (done by the exchange here): the stage poll clears the notice.
        QVERIFY(tradingwindow::trade(exchange.baseUrl(), maklerModule->context().strSessionKey, QStringLiteral("SetSessionStage"),
                              QStringLiteral("ID_SECTION=2\x7fID_SESSION=1\x7fID_SESSION_STAGE=15#")));
        // Two polls: the first reads stage 15 into the context, and the notice is gone after the
        // second.
        buyer->TimerGetPeriodStateTimer();
        QCOMPARE(buyerModule->context().iCurSessionStage, 15);
        buyer->TimerGetPeriodStateTimer();
        QVERIFY(!shown(buyer.get(), "RzGrSuspend"));
    }

    // A page change runs the server-info tick at once: the page shown reloads its list.
    void pageChangeReloadsAndEnablesDealRemoval()
    {
        QVERIFY(makler);
        QTabWidget *tabs = makler->pageControl();
        auto *serverInfo = makler->findChild<QTimer *>(QStringLiteral("ServerInfoTimer"));
        // Index 2 is the deals page, the only one where deal removal is enabled; the lot-time
        // timer runs only on the lot page at index 0.
        tabs->setCurrentIndex(2);
        QVERIFY(makler->panForMacler()->btnDelDeal->isEnabled());
        QVERIFY(serverInfo->interval() > 1000); // the 150 ms kick went back to the period's interval
        QVERIFY(!makler->findChild<QTimer *>(QStringLiteral("UpdateTimeDemandTimer"))->isActive());
        // A loaded lot list stamps the header's exchange time as its refresh time.
        auto *refreshed = makler->findChild<QLabel *>(QStringLiteral("lblRefreshTime"));
        refreshed->clear();
        // The exchange time is set before switching back, so the lot list loaded by the switch
        // stamps this value on the label.
        makler->state().exchangeTime = QStringLiteral("12:34:56");
        tabs->setCurrentIndex(0);
        QCOMPARE(refreshed->text(), QStringLiteral("12:34:56"));
        QVERIFY(!makler->panForMacler()->btnDelDeal->isEnabled());
        QVERIFY(makler->findChild<QTimer *>(QStringLiteral("UpdateTimeDemandTimer"))->isActive());
        // The switches ran ticks and started timers, which are stopped for the cases after this
        // one.
        tradingwindow::stopAllTimers(*makler);
    }

    void clientListToggleClosesTheOtherPanels()
    {
        QVERIFY(buyer);
        QWidget *clients = buyer->findChild<QWidget *>(QStringLiteral("sbPanClientsList"));
        QWidget *card = buyer->findChild<QWidget *>(QStringLiteral("sbPanAboutDemand"));
        // The lot card is given a width and shown, so that opening the client list has another
        // panel to close.
        card->setFixedWidth(200);
        card->show();
        buyer->btnClientsListClick();
        QVERIFY(clients->isVisible());
        // A width above zero is checked because the side panel opens by width as well as by
        // visibility.
        QVERIFY(clients->maximumWidth() > 0);
        QVERIFY(card->isHidden());
        buyer->RzPanel4Click();
        QVERIFY(clients->isHidden());
        // Two toggles in a row open and then close the list again.
        buyer->btnClientsListClick();
        buyer->btnClientsListClick();
        QVERIFY(clients->isHidden());
    }

    void numberEditsTakeDigitsAndPointOnly_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("digits and point") << "12.5" << "12.5";
        // Anything but digits and the point is dropped as it is typed: "1,5" keeps "15" and "-3"
        // keeps "3".
        QTest::newRow("comma discarded") << "1,5" << "15";
        QTest::newRow("letters and blanks") << "a 7b" << "7";
        QTest::newRow("minus") << "-3" << "3";
    }
    void numberEditsTakeDigitsAndPointOnly()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QVERIFY(buyer);
        // The bid panel's own edit, as the window bound it.
        auto *spin = buyer->findChild<QDoubleSpinBox *>(QStringLiteral("edBuyValue0"));
        QVERIFY(spin);
        auto *edit = spin->findChild<QLineEdit *>();
        QVERIFY(edit);
        // The spin box belongs to the shared buyer window, so its value and enabled state are
        // restored at the end.
        const bool wasEnabled = spin->isEnabled();
        const double was = spin->value();
        // The box is enabled for the typing, since it is not necessarily enabled at this point.
        spin->setEnabled(true);
        edit->clear();
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), kept);
        // Backspace still works: "12.5" becomes "12." and "7" becomes empty.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), kept.left(kept.size() - 1));
        spin->setValue(was);
        spin->setEnabled(wasEnabled);
    }

    void deliveryDatePickersIgnoreKeys()
    {
        QVERIFY(buyer);
        auto *picker = buyer->findChild<QDateEdit *>(QStringLiteral("dtpBuyDelivPeriodDateFrom"));
        QVERIFY(picker);
        const bool wasEnabled = picker->isEnabled();
        const QDate was = picker->date();
        picker->setEnabled(true);
        // A known date, then arrow, digit and delete keys; the date must be unchanged afterwards.
        picker->setDate(QDate(2026, 5, 1));
        QTest::keyClick(picker, Qt::Key_Up);
        QTest::keyClicks(picker, QStringLiteral("15"));
        QTest::keyClick(picker, Qt::Key_Delete);
        QCOMPARE(picker->date(), QDate(2026, 5, 1));
        // The picker's date and enabled state are restored for the cases that follow.
        picker->setDate(was);
        picker->setEnabled(wasEnabled);
    }

    void panelButtonsHighlightOnHover_data()
    {
        QTest::addColumn<int>("hover");
        QTest::addColumn<uint>("bg");
        QTest::addColumn<uint>("fg");
        // Each row gives a hover kind and its expected background and text colours as TColor
        // integers, which the test converts with fromTColor.
        QTest::newRow("auctioneer action") << int(PanelButton::Hover::Action) << 7592185u << 3552822u;
        QTest::newRow("correction send") << int(PanelButton::Hover::EditAction) << 7592185u << 4539717u;
        QTest::newRow("list button") << int(PanelButton::Hover::List) << 13948116u << 4539717u;
        QTest::newRow("basises") << int(PanelButton::Hover::Basis) << 13948116u << 6908265u;
    }
    void panelButtonsHighlightOnHover()
    {
        QFETCH(int, hover);
        QFETCH(uint, bg);
        QFETCH(uint, fg);
        PanelButton b(QStringLiteral("x"), PanelButton::Hover(hover));
        // At rest every kind shows the same background and white text.
        QCOMPARE(b.background(), PanelButton::fromTColor(9474192));
        QCOMPARE(b.textColor(), QColor(Qt::white));
        QEvent enter(QEvent::Enter);
        // Enter and Leave are sent to the button directly, so no real mouse movement is needed.
        QApplication::sendEvent(&b, &enter);
        QCOMPARE(b.background(), PanelButton::fromTColor(bg));
        QCOMPARE(b.textColor(), PanelButton::fromTColor(fg));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&b, &leave);
        // Leaving restores the resting colours.
        QCOMPARE(b.background(), PanelButton::fromTColor(9474192));
        QCOMPARE(b.textColor(), QColor(Qt::white));
    }

    void closingAsksAndOnlyABuyerLeavesTheService()
    {
        QVERIFY(makler && buyer);
        const QString buyerKey = buyerModule->context().strSessionKey;
        const QString maklerKey = maklerModule->context().strSessionKey;
        // A session-stage request used to tell whether a session key is still accepted.
        const QString probe = QStringLiteral("ID_SECTION=2\x7fID_SESSION=1#");

        // "No" keeps the window.
        MessageBox::clearShown();
        MessageBox::queueAnswer(QMessageBox::No);
        // Answering No makes close() return false, keeps the window shown and asks exactly one
        // question.
        QVERIFY(!buyer->close());
        QVERIFY(buyer->isVisible());
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Завершить программу?")});
        // After the refused close the buyer's key still works.
        QVERIFY(tradingwindow::trade(exchange.baseUrl(), buyerKey, QStringLiteral("GetSessionStage"), probe));

        QSignalSpy closed(buyer.get(), &TradingWindow::closed);
        MessageBox::queueAnswer(QMessageBox::Yes);
        QVERIFY(buyer->close());
        // The closed signal fires once for the accepted close.
        QCOMPARE(closed.count(), 1);
        // ResetInterface: the exchange forgot the buyer's key.
        QVERIFY(!tradingwindow::trade(exchange.baseUrl(), buyerKey, QStringLiteral("GetSessionStage"), probe));

        MessageBox::queueAnswer(QMessageBox::Yes);
        QVERIFY(makler->close());
        // The auctioneer's close also asks, but his key is still accepted afterwards.
        QVERIFY(tradingwindow::trade(exchange.baseUrl(), maklerKey, QStringLiteral("GetSessionStage"), probe));
    }

    void cleanupTestCase()
    {
        // The windows are destroyed while message boxes are still in test mode.
        makler.reset();
        buyer.reset();
        MessageBox::setTestMode(false);
    }
};

// QTEST_MAIN supplies main() and runs the private slots in declaration order. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestTradingWindow)
#include "tst_tradingwindow.moc"
