// Bids from the bid panel of two buyers' trading windows against a real exchange:
// the auctioneer opens period 2; a buyer bids on a lot without bids at its current
// price, a second buyer outbids him one step above, the first takes the lead back and
// is asked before raising his own leading bid.
#include "tradingwindow_fixture.h"
#include "tst_window_driver.h"

#include "SessionTestRig.h"
#include "TestHttpServer.h"
#include "app/Clock.h"
#include "market/BidHistoryView.h"
#include "market/BuyDemandRequest.h"
#include "market/LotGridView.h"
#include "market/LotListModel.h"
#include "market/LotPageController.h"
#include "market/LotPageState.h"
#include "market/DemandPrices.h"
#include "market/BidPanel.h"
#include "pages/DemandsPage.h"
#include "service/MessageBox.h"
#include "session/AlertPopup.h"
#include "session/AlertSettingsDialog.h"
#include "session/DesktopAlerts.h"
#include "trading/ChangeWaiter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTableWidget>
#include <QDir>
#include <QtTest>

using tradingwindow::lots;
using tradingwindow::text;
using tradingwindow::click;
using tradingwindow::rowOf;
using tradingwindow::pick;

using namespace terminal;

class TestBiddingE2E : public QObject
{
    Q_OBJECT

    ExchangeProcess exchange;
    std::unique_ptr<ApplicationModule> firstModule, secondModule;
    std::unique_ptr<TradingWindow> first, second;
    QString lotNumber; // the lot both buyers bid on

    std::unique_ptr<TradingWindow> start(ApplicationModule &m) { return tradingwindow::started(m, QSize(1366, 768)); }

    static LotGridView *grid(TradingWindow &w) { return w.demandsPage()->sgSaleDemands(); }
    static LotPageState &lotState(TradingWindow &w) { return w.demandsPage()->lots()->lotState(); }
    static DemandPrices &demand(TradingWindow &w) { return *lotState(w).FDemand; }
    static double cost(TradingWindow &w) { return w.findChild<QDoubleSpinBox *>(QStringLiteral("seBuyCost"))->value(); }
    // The user picks a row of the grid.
    static void stepCost(TradingWindow &w, int steps)
    {
        w.findChild<QDoubleSpinBox *>(QStringLiteral("seBuyCost"))->stepBy(steps);
    }
    // The window's view of the period after the auctioneer's change.
    static void readPeriod(TradingWindow &w, SessionContext &ctx)
    {
        QVERIFY(tradingwindow::readPeriodState(w));
        QCOMPARE(ctx.iCurPeriod, 2);
        QCOMPARE(ctx.iPeriodState, 3);
        w.SetViewByRolePeriod(ctx.iCurRole, ctx.iCurPeriod, false);
        w.demandsPage()->reloadList();
    }
    // The session finances residents' bids: the source is the user's choice.
    static void chooseFinance(TradingWindow &w)
    {
        auto *c = w.findChild<QComboBox *>(QStringLiteral("cbBuyFinance"));
        if (c->isHidden())
            return;
        QVERIFY(c->count() > 0);
        c->setCurrentIndex(0);
        emit c->activated(0);
    }
    // A lot without bids, own demands or counter demands; -1 when there is none.
    static int freshRow(TradingWindow &w)
    {
        for (int r = 0; r < lots(w)->rowCount(); ++r) {
            const LotRowState s = lots(w)->rowState(r);
            if (!s.bBuying && !s.bSelfDemand && !s.bAlterDemand)
                return r;
        }
        return -1;
    }
    // A key as the user presses it: to the control that has the focus.
    static void key(TradingWindow &w, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *focus = w.focusWidget();
        QTest::keyClick(focus ? focus : &w, k, modifiers);
    }
    // Tab until `target` has the focus, once round the window at most.
    static bool tabTo(TradingWindow &w, QWidget *target)
    {
        for (int i = 0; i < 300 && w.focusWidget() != target; ++i)
            key(w, Qt::Key_Tab);
        return w.focusWidget() == target;
    }
    // Opens the panel on `lot` and submits a bid `up` steps above the offered price.
    void bid(TradingWindow &w, int up) { bidOn(w, lotNumber, up); }
    static void bidOn(TradingWindow &w, const QString &lot, int up)
    {
        const int row = rowOf(w, lot);
        QVERIFY(row >= 0);
        pick(w, row);
        if (!w.demandsPage()->lots()->openPanels().buy)
            click(w, "btnAddDemand");
        QVERIFY(w.demandsPage()->lots()->openPanels().buy);
        QCOMPARE(text(w, "lblBuyNumLot"), lot);
        const double offered = cost(w);
        stepCost(w, up);
        QVERIFY(up == 0 || cost(w) > offered);
        chooseFinance(w);
        click(w, "btnOKBuyDemand");
    }

    // The notification a desktop without a tray gets: its texts, its place in the screen's
    // corner, a click that reports back; pictured over the window as a screen shows them.
    static void notificationPicture(TradingWindow &w, const Alert &alert)
    {
        AlertPopup popup(&w);
        QSignalSpy clicked(&popup, &AlertPopup::clicked);
        popup.showAlert(DesktopAlerts::titleOf(alert.kind), alert.text, 1);
        QVERIFY(popup.isVisible());
        QCOMPARE(popup.accessibleName(), QStringLiteral("Заявка перебита: ") + alert.text);
        QCOMPARE(AlertPopup::placeIn(QRect(0, 0, 1000, 600), QSize(320, 90)), QPoint(668, 498));
        QTest::mouseClick(&popup, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QVERIFY(!popup.isVisible());
        const QString folder = qEnvironmentVariable("BRONTAL_SHOTS");
        if (folder.isEmpty())
            return;
        const QSize was = w.size();
        for (const QSize screen : {QSize(1366, 768), QSize(1000, 600)}) {
            w.resize(screen);
            popup.showAlert(DesktopAlerts::titleOf(alert.kind), alert.text, 1);
            QApplication::processEvents();
            QPixmap picture = w.grab();
            QPainter p(&picture);
            p.drawPixmap(AlertPopup::placeIn(QRect(QPoint(0, 0), screen), popup.size()), popup.grab());
            p.end();
            picture.save(QStringLiteral("%1/bidding-notification-%2x%3.png").arg(folder).arg(screen.width()).arg(screen.height()));
        }
        popup.hide();
        w.resize(was);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(exchange.start(), qPrintable(exchange.errorText()));
        MessageBox::setTestMode(true);
        firstModule = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("buyer1"));
        secondModule = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("buyer2"));
        QVERIFY(firstModule && secondModule);
        first = start(*firstModule);
        second = start(*secondModule);
        QVERIFY2(first && second, qPrintable(MessageBox::shownTexts().join(u'|')));

        // The auctioneer starts period 2 of the buyers' session.
        const SessionContext &ctx = firstModule->context();
        QVERIFY(ctx.arrPeriodIDs.size() > 1);
        const auto [key, role] = tradingwindow::login(exchange.baseUrl(), QStringLiteral("makler"));
        Q_UNUSED(role)
        QVERIFY(!key.isEmpty());
        const QString request = QStringLiteral("ID_SECTION=2\x7fID_SESSION=%1\x7fID_PERIOD=%2\x7fSTATE=3#")
                                    .arg(ctx.iSessionID)
                                    .arg(ctx.arrPeriodIDs.at(1));
        QVERIFY(tradingwindow::trade(exchange.baseUrl(), key, QStringLiteral("SetPeriodState"), request));
        readPeriod(*first, firstModule->context());
        readPeriod(*second, secondModule->context());
    }
    void init() { MessageBox::clearShown(); }

    static void shot(QWidget &w, const char *name) { tradingwindow::shot(w, name); }

    void firstBidAtTheCurrentPrice()
    {
        TradingWindow &w = *first;
        // A lot nobody bid on yet.
        int row = -1;
        for (int r = 0; r < lots(w)->rowCount() && row < 0; ++r) {
            const LotRowState s = lots(w)->rowState(r);
            if (!s.bBuying && !s.bSelfDemand)
                row = r;
        }
        QVERIFY(row >= 0);
        lotNumber = lots(w)->cell(row, LotListModel::ColLot);
        pick(w, row);
        click(w, "btnAddDemand");
        QVERIFY(w.demandsPage()->lots()->openPanels().buy);
        QVERIFY(w.demandsPage()->buyPanel()->isBidMode());
        QCOMPARE(text(w, "lblBuyNumLot"), lotNumber);
        QCOMPARE(w.findChild<QAbstractButton *>(QStringLiteral("btnOKBuyDemand"))->text(),
                 QStringLiteral("Купить лот №") + lotNumber);
        // At the current price; the down button cannot go below it.
        QCOMPARE(demand(w).Cost(), demand(w).MinCost());
        const double atCurrent = cost(w);
        QVERIFY(atCurrent > 0);
        stepCost(w, -1);
        QCOMPARE(cost(w), atCurrent);
        stepCost(w, 1);
        QVERIFY(cost(w) > atCurrent);
        QVERIFY(lotState(w).dirty.bBuyDirty);
        stepCost(w, -1);
        QCOMPARE(cost(w), atCurrent);

        // A dirty panel keeps the user's price when the list reloads.
        stepCost(w, 1);
        const double raised = cost(w);
        w.demandsPage()->reloadList();
        QCOMPARE(cost(w), raised);
        stepCost(w, -1);

        // The resident client of this session bids from a finance source.
        auto *finance = w.findChild<QComboBox *>(QStringLiteral("cbBuyFinance"));
        QVERIFY(!finance->isHidden());
        QCOMPARE(finance->currentIndex(), -1);
        click(w, "btnOKBuyDemand");
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Заполните источник финансирования!")});
        QVERIFY(!lots(w)->rowState(rowOf(w, lotNumber)).bBuying);
        MessageBox::clearShown();
        chooseFinance(w);
        QVERIFY(lotState(w).dirty.bBuyDirty);
        click(w, "btnOKBuyDemand");
        QVERIFY2(MessageBox::shownTexts().isEmpty(), qPrintable(MessageBox::shownTexts().join(u'|')));
        QVERIFY(!lotState(w).dirty.bBuyDirty);
        // No second click for a second.
        QVERIFY(!w.findChild<QAbstractButton *>(QStringLiteral("btnOKBuyDemand"))->isEnabled());
        QVERIFY(w.findChild<QTimer *>(QStringLiteral("TimerBtnBuyEnable"))->isActive());
        w.TimerBtnBuyEnableTimer();
        QVERIFY(w.findChild<QAbstractButton *>(QStringLiteral("btnOKBuyDemand"))->isEnabled());
        // The list shows the firm's bid.
        row = rowOf(w, lotNumber);
        QVERIFY(row >= 0);
        QVERIFY(lots(w)->rowState(row).bBuying);
        QVERIFY(lots(w)->rowState(row).bSelfBuying);
    }

    void secondBuyerOutbids()
    {
        TradingWindow &w = *second;
        w.demandsPage()->reloadList();
        const int row = rowOf(w, lotNumber);
        QVERIFY(row >= 0);
        QVERIFY(lots(w)->rowState(row).bBuying);
        QVERIFY(!lots(w)->rowState(row).bSelfBuying);
        pick(w, row);
        click(w, "btnAddDemand");
        // One step above the leading bid; down to it, not below.
        const double offered = cost(w);
        QVERIFY(demand(w).Cost() > demand(w).MinCost());
        stepCost(w, -1);
        QCOMPARE(demand(w).Cost(), demand(w).MinCost());
        const double atLeader = cost(w);
        QVERIFY(atLeader < offered);
        stepCost(w, -1);
        QCOMPARE(cost(w), atLeader);
        stepCost(w, 1);
        QCOMPARE(cost(w), offered);
        chooseFinance(w);
        shot(w, "bidding-second-buyer-panel");
        click(w, "btnOKBuyDemand");
        QVERIFY2(MessageBox::shownTexts().isEmpty(), qPrintable(MessageBox::shownTexts().join(u'|')));
        QVERIFY(lots(w)->rowState(rowOf(w, lotNumber)).bSelfBuying);

        DesktopAlerts::clearShown();
        first->demandsPage()->reloadList();
        QVERIFY(!lots(*first)->rowState(rowOf(*first, lotNumber)).bSelfBuying);
        QCOMPARE(DesktopAlerts::shownAlerts().size(), 1); // by the reload that shows it
        shot(*first, "bidding-first-buyer-outbid");
        // The outbid buyer is told once, whatever reloads follow; the alert opens the lot.
        first->demandsPage()->reloadList();
        first->UpdateTimeDemandTimerTimer();
        const QVector<Alert> told = DesktopAlerts::shownAlerts();
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first().kind, AlertKind::Outbid);
        QCOMPARE(told.first().lotNumber, lotNumber);
        QCOMPARE(told.first().text, QStringLiteral("Ваша заявка на лот №%1 перебита").arg(lotNumber));
        pick(*first, rowOf(*first, lotNumber) == 0 ? 1 : 0);
        first->pageControl()->setCurrentIndex(PageDeals);
        first->desktopAlerts()->clickLast();
        QCOMPARE(first->pageControl()->currentIndex(), int(PageDemands));
        QCOMPARE(lots(*first)->cell(grid(*first)->currentRow(), LotListModel::ColLot), lotNumber);
        notificationPicture(*first, told.first());
        // Each kind can be turned off.
        AlertSettingsDialog settings(AlertSettings{}, first.get());
        settings.findChild<QCheckBox *>(QStringLiteral("cbAlertOutbid"))->setChecked(false);
        QVERIFY(!settings.settings().outbid && settings.settings().ending);
        settings.show();
        shot(settings, "bidding-alert-settings");
    }

    void leaderIsAskedBeforeRaisingHisBid()
    {
        TradingWindow &w = *first;
        w.TimerBtnBuyEnableTimer();
        bid(w, 0); // takes the lead back
        QVERIFY2(MessageBox::shownTexts().isEmpty(), qPrintable(MessageBox::shownTexts().join(u'|')));
        QVERIFY(lots(w)->rowState(rowOf(w, lotNumber)).bSelfBuying);
        const QString price = lots(w)->cell(rowOf(w, lotNumber), LotListModel::ColPrice);

        // "Нет": nothing sent again, nothing shown but the question.
        w.TimerBtnBuyEnableTimer();
        MessageBox::queueAnswer(QMessageBox::No);
        bid(w, 0);
        QCOMPARE(MessageBox::shownTexts().size(), 1);
        QVERIFY2(MessageBox::shownTexts().first().contains(lotNumber), qPrintable(MessageBox::shownTexts().first()));
        QCOMPARE(MessageBox::shownIcons(), QList<QMessageBox::Icon>{QMessageBox::Information});
        QCOMPARE(lots(w)->cell(rowOf(w, lotNumber), LotListModel::ColPrice), price);

        // "Да": the same bid goes again as the leader's. The question comes between two
        // calls; the window stays busy while it is open, so its tick enables nothing.
        MessageBox::clearShown();
        w.TimerBtnBuyEnableTimer();
        MessageBox::queueAnswer(QMessageBox::Yes);
        bool enabledWhileAsked = true;
        MessageBox::setWhileShown([&w, &enabledWhileAsked] {
            w.TimerBtnBuyEnableTimer();
            enabledWhileAsked = w.findChild<QAbstractButton *>(QStringLiteral("btnOKBuyDemand"))->isEnabled();
        });
        bid(w, 0);
        MessageBox::setWhileShown(nullptr);
        QVERIFY(!enabledWhileAsked);
        QCOMPARE(MessageBox::shownTexts().size(), 1);
        QVERIFY(lots(w)->cell(rowOf(w, lotNumber), LotListModel::ColPrice) != price);
        QVERIFY(lots(w)->rowState(rowOf(w, lotNumber)).bSelfBuying);
    }

    void submissionChecks()
    {
        TradingWindow &w = *first;
        w.TimerBtnBuyEnableTimer();
        auto *quantity = w.findChild<QLineEdit *>(QStringLiteral("edBuyLotValue"));
        quantity->setText(QStringLiteral("0"));
        click(w, "btnOKBuyDemand");
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Неверно введен объём лота!")});
        QVERIFY(w.findChild<QAbstractButton *>(QStringLiteral("btnOKBuyDemand"))->isEnabled());
    }

    void closingThePanel()
    {
        TradingWindow &w = *first;
        QVERIFY(w.demandsPage()->lots()->openPanels().buy);
        click(w, "btnAddDemand"); // open in bid mode: the button closes it
        QVERIFY(!w.demandsPage()->lots()->openPanels().buy);
    }

    // The card's history: the lot's bids in order, the buyer's own marked, the other buyer
    // anonymous; the chart has the start and one point per bid.
    void cardShowsTheBidHistory()
    {
        TradingWindow &w = *first;
        pick(w, rowOf(w, lotNumber));
        click(w, "btnInfoDemand");
        QVERIFY(w.demandsPage()->lots()->openPanels().card);
        auto *view = w.findChild<BidHistoryView *>();
        QVERIFY(view && view->isVisibleTo(&w));
        QTableWidget *list = view->list();
        QVERIFY2(list->rowCount() >= 4, qPrintable(QString::number(list->rowCount())));
        QStringList bidders;
        for (int r = 0; r < list->rowCount(); ++r) {
            QCOMPARE(list->item(r, 0)->text().toInt(), r + 1);
            bidders << list->item(r, 4)->text();
        }
        QCOMPARE(bidders.first(), QStringLiteral("ваша заявка"));
        QCOMPARE(bidders.at(1), QStringLiteral("другой покупатель"));
        QCOMPARE(bidders.last(), QStringLiteral("ваша заявка"));
        QCOMPARE(list->item(list->rowCount() - 1, 3)->text(), QStringLiteral("лидирует"));
        QCOMPARE(list->item(1, 3)->text(), QStringLiteral("перебита"));
        // The last bid's cost is the lot's, as the list shows it.
        QCOMPARE(list->item(list->rowCount() - 1, 2)->text(), lots(w)->cell(rowOf(w, lotNumber), LotListModel::ColPrice));
        QCOMPARE(view->chartPoints(), 1 + list->rowCount());
        QCOMPARE(view->ownPoints(), int(bidders.count(QStringLiteral("ваша заявка"))));
        QApplication::processEvents();
        // The history lies below the terms: the card scrolls to it.
        auto *scroll = w.findChild<QScrollArea *>(QStringLiteral("sbInfoDemand"));
        scroll->ensureWidgetVisible(view);
        tradingwindow::shot(w, "bidding-card-history", true);
        click(w, "btnInfoDemand");
        QVERIFY(!w.demandsPage()->lots()->openPanels().card);
    }

    // A counter demand: the buyer's own (lower) price for a lot, queued on the exchange.
    void counterDemandBelowTheCurrentPrice()
    {
        TradingWindow &w = *second;
        w.TimerBtnBuyEnableTimer();
        w.demandsPage()->reloadList();
        int row = -1;
        for (int r = 0; r < lots(w)->rowCount() && row < 0; ++r) {
            const LotRowState s = lots(w)->rowState(r);
            if (!s.bBuying && !s.bSelfDemand && !s.bAlterDemand)
                row = r;
        }
        QVERIFY(row >= 0);
        const QString lot = lots(w)->cell(row, LotListModel::ColLot);
        pick(w, row);
        // A lot without delivery dates offers today's, as the terminal's clock has it.
        const QDate day(2031, 5, 20);
        {
            const ManualClock clock(QDateTime(day, QTime(10, 0)));
            click(w, "btnAddAlterDemand");
        }
        QVERIFY(w.demandsPage()->lots()->openPanels().buy);
        QVERIFY(!w.demandsPage()->buyPanel()->isBidMode());
        QCOMPARE(w.findChild<QDateEdit *>(QStringLiteral("dtpBuyDelivPeriodDateFrom"))->date(), day);
        QCOMPARE(w.findChild<QAbstractButton *>(QStringLiteral("btnOKBuyDemand"))->text(),
                 QStringLiteral("Подать заявку"));
        const double atCurrent = cost(w);
        stepCost(w, -1); // a counter demand may offer less than the current price
        QVERIFY(cost(w) < atCurrent);
        click(w, "btnOKBuyDemand");
        QVERIFY2(MessageBox::shownTexts().isEmpty(), qPrintable(MessageBox::shownTexts().join(u'|')));
        w.demandsPage()->reloadList();
        QVERIFY(lots(w)->rowState(rowOf(w, lot)).bAlterDemand);
        QVERIFY(!lots(w)->rowState(rowOf(w, lot)).bBuying); // no bid was made
        click(w, "btnAddAlterDemand"); // the same button closes it again
        QVERIFY(!w.demandsPage()->lots()->openPanels().buy);
    }

    // A slow submission. The one-second tick comes while the call is in flight; the
    // user's second click, which the window holds back while a call runs, reaches the
    // button once the handler is over. A slow peer takes the submission, the reload after
    // it reads the exchange: the second click must send nothing anywhere.
    void slowSubmissionIsSentOnce_data()
    {
        QTest::addColumn<bool>("counter");
        QTest::newRow("bid") << false;
        QTest::newRow("counter demand") << true;
    }
    void slowSubmissionIsSentOnce()
    {
        QFETCH(bool, counter);
        TradingWindow &w = *second;
        ServiceGateway &gateway = secondModule->gateway();
        const char *opener = counter ? "btnAddAlterDemand" : "btnAddDemand";
        w.TimerBtnBuyEnableTimer();
        w.demandsPage()->reloadList();
        int row = -1;
        for (int r = 0; r < lots(w)->rowCount() && row < 0; ++r) {
            const LotRowState s = lots(w)->rowState(r);
            if (!s.bBuying && !s.bSelfDemand && !s.bAlterDemand)
                row = r;
        }
        QVERIFY(row >= 0);
        const QString lot = lots(w)->cell(row, LotListModel::ColLot);
        pick(w, row);
        click(w, opener);
        QCOMPARE(w.demandsPage()->buyPanel()->isBidMode(), !counter);
        chooseFinance(w);
        auto *ok = w.findChild<QAbstractButton *>(QStringLiteral("btnOKBuyDemand"));

        TestHttpServer slow;
        slow.setReply({200, "text/xml; charset=utf-8", tradeAnswer(BuyDemandRequest::operation(counter), true, {}), 1000});
        const ServiceConnection toExchange = gateway.connection();
        ServiceConnection toSlow = toExchange;
        toSlow.BasePath = QStringLiteral("http://") + slow.hostPort();
        gateway.setConnection(toSlow);
        // Runs in the first call's local loop: had it run later, the reload would have
        // gone to the slow peer too.
        bool ticked = false;
        bool enabledByTick = true;
        QTimer::singleShot(0, &w, [&] {
            ticked = true;
            w.TimerBtnBuyEnableTimer();
            enabledByTick = ok->isEnabled();
            gateway.setConnection(toExchange);
        });
        click(w, "btnOKBuyDemand");
        QVERIFY(ticked);
        QVERIFY(!enabledByTick);
        QVERIFY(!ok->isEnabled()); // the reload is over, no tick came since
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(slow.requestCount(), 1);
        QVERIFY2(MessageBox::shownTexts().isEmpty(), qPrintable(MessageBox::shownTexts().join(u'|')));
        w.demandsPage()->reloadList();
        const LotRowState s = lots(w)->rowState(rowOf(w, lot));
        QVERIFY(!s.bBuying && !s.bAlterDemand); // the exchange got nothing from this panel

        w.TimerBtnBuyEnableTimer();
        QVERIFY(ok->isEnabled());
        click(w, opener); // closes the panel again
        QVERIFY(!w.demandsPage()->lots()->openPanels().buy);
    }

    // After a refusal the buyer changes his bid: the focus is on the panel's cost, in
    // sight, not on a grid cell scrolled away.
    void refusalReturnsTheFocusToTheCost()
    {
        TradingWindow &w = *second;
        ServiceGateway &gateway = secondModule->gateway();
        w.TimerBtnBuyEnableTimer();
        w.demandsPage()->reloadList();
        const int row = freshRow(w);
        QVERIFY(row >= 0);
        pick(w, row);
        click(w, "btnAddDemand");
        chooseFinance(w);
        grid(w)->setFocus();

        const QString refusal = QStringLiteral("Цена заявки ниже текущей цены лота");
        TestHttpServer refusing;
        refusing.setReply({200, "text/xml; charset=utf-8",
                           tradeAnswer(BuyDemandRequest::operation(false), false, {}, refusal, 1), 0});
        const ServiceConnection toExchange = gateway.connection();
        ServiceConnection toRefusing = toExchange;
        toRefusing.BasePath = QStringLiteral("http://") + refusing.hostPort();
        gateway.setConnection(toRefusing);
        click(w, "btnOKBuyDemand");
        gateway.setConnection(toExchange);
        QCOMPARE(MessageBox::shownTexts(), QStringList{refusal});
        QCOMPARE(w.focusWidget(), w.findChild<QWidget *>(QStringLiteral("seBuyCost")));
        w.TimerBtnBuyEnableTimer();
        click(w, "btnAddDemand"); // closes the panel
        QVERIFY(!w.demandsPage()->lots()->openPanels().buy);
    }

    // A bid without the mouse: Tab to the grid, arrows to the lot, Enter opens the panel
    // on its cost, Up raises it a step, the finance source by Tab and arrow, Enter submits.
    void keyboardOnlyBid()
    {
        TradingWindow &w = *second;
        w.TimerBtnBuyEnableTimer();
        w.demandsPage()->reloadList();
        const int target = freshRow(w);
        QVERIFY(target >= 0);
        const QString lot = lots(w)->cell(target, LotListModel::ColLot);
        w.show();
        QWidget *lotGrid = grid(w);
        auto *costBox = w.findChild<QWidget *>(QStringLiteral("seBuyCost"));
        auto *finance = w.findChild<QWidget *>(QStringLiteral("cbBuyFinance"));

        QVERIFY(tabTo(w, lotGrid));
        key(w, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < lots(w)->rowCount() && grid(w)->currentRow() != target; ++i)
            key(w, Qt::Key_Down);
        QCOMPARE(grid(w)->currentRow(), target);
        key(w, Qt::Key_Return);
        QVERIFY(w.demandsPage()->lots()->openPanels().buy);
        QVERIFY(w.demandsPage()->buyPanel()->isBidMode());
        QCOMPARE(text(w, "lblBuyNumLot"), lot);
        QCOMPARE(w.focusWidget(), costBox);
        const double offered = cost(w);
        key(w, Qt::Key_Up);
        QVERIFY(cost(w) > offered);
        key(w, Qt::Key_Minus);
        QCOMPARE(cost(w), offered);
        key(w, Qt::Key_Plus);
        const double raised = cost(w);
        QVERIFY(raised > offered);
        key(w, Qt::Key_5); // typing does not change the sum, and says how to
        QCOMPARE(cost(w), raised);
        QVERIFY(text(w, "lblCurrentState").contains(QStringLiteral("шагом цены")));
        if (finance->isVisible()) {
            QVERIFY(tabTo(w, finance));
            key(w, Qt::Key_Down);
            QCOMPARE(static_cast<QComboBox *>(finance)->currentIndex(), 0);
            QVERIFY(tabTo(w, costBox));
        }
        key(w, Qt::Key_Enter);
        QVERIFY2(MessageBox::shownTexts().isEmpty(), qPrintable(MessageBox::shownTexts().join(u'|')));
        const LotRowState s = lots(w)->rowState(rowOf(w, lot));
        QVERIFY(s.bBuying && s.bSelfBuying);
        w.hide();
    }

    // While the push channel holds, the window polls its list once a minute only, yet
    // another buyer's bid shows in it at once; when the channel stops, the polls are back.
    // (The lot bid on here is sold with the others when the countdowns end below.)
    void anotherBuyersBidShowsAtOnce()
    {
        TradingWindow &w = *first;
        auto *listPoll = w.findChild<QTimer *>(QStringLiteral("ServerInfoTimer"));
        auto *periodPoll = w.findChild<QTimer *>(QStringLiteral("TimerGetPeriodState"));
        w.demandsPage()->reloadList();
        const int row = freshRow(w);
        QVERIFY(row >= 0);
        const QString lot = lots(w)->cell(row, LotListModel::ColLot);
        w.StartTimers();
        QTRY_COMPARE_WITH_TIMEOUT(periodPoll->interval(), 60000, 15000);
        QVERIFY(listPoll->isActive());
        QVERIFY2(listPoll->interval() >= 60000, qPrintable(QString::number(listPoll->interval())));

        TradingWindow &b = *second;
        b.TimerBtnBuyEnableTimer();
        b.demandsPage()->reloadList();
        // The exchange streams the changes, with the changed rows of the page.
        auto *waiter = w.findChild<ChangeWaiter *>();
        QTRY_VERIFY_WITH_TIMEOUT(waiter->isActive(), 10000);
        QVERIFY(waiter->isStreaming());
        QSignalSpy pushedRows(waiter, &ChangeWaiter::rowsChanged);
        bidOn(b, lot, 0);
        QVERIFY2(MessageBox::shownTexts().isEmpty(), qPrintable(MessageBox::shownTexts().join(u'|')));
        QElapsedTimer shown;
        shown.start();
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(w, lot) >= 0 && lots(w)->rowState(rowOf(w, lot)).bBuying, 10000);
        qInfo("another buyer's bid in the list after %lld ms", shown.elapsed());
        QVERIFY(!pushedRows.isEmpty());

        // The wait names the lots shown: on the next page it is renewed for its lots, and
        // a bid on one of them shows at once.
        w.demandsPage()->lots()->nextPage();
        QTRY_VERIFY_WITH_TIMEOUT(lots(w)->rowCount() > 0 && rowOf(w, lot) < 0, 10000);
        b.demandsPage()->lots()->nextPage();
        QTRY_VERIFY_WITH_TIMEOUT(lots(b)->rowCount() > 0 && rowOf(b, lot) < 0, 10000);
        const QString next = lots(b)->cell(freshRow(b), LotListModel::ColLot);
        QVERIFY(rowOf(w, next) >= 0);
        QTest::qWait(500);
        b.TimerBtnBuyEnableTimer();
        bidOn(b, next, 0);
        QVERIFY2(MessageBox::shownTexts().isEmpty(), qPrintable(MessageBox::shownTexts().join(u'|')));
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(w, next) >= 0 && lots(w)->rowState(rowOf(w, next)).bBuying, 10000);
        w.demandsPage()->lots()->previousPage();
        b.demandsPage()->lots()->previousPage();
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(w, lot) >= 0 && rowOf(b, lot) >= 0, 10000);

        w.findChild<ChangeWaiter *>()->stop();
        QCOMPARE(periodPoll->interval(), 7000);
        QVERIFY(listPoll->interval() < 60000);
        tradingwindow::stopAllTimers(w);
    }

    // When the lot's countdown ends with a leader, the auctioneer's deal timer makes the deal
    // and the lot leaves the list.
    void dealAfterTheCountdown()
    {
        const auto [key, role] = tradingwindow::login(exchange.baseUrl(), QStringLiteral("makler"));
        Q_UNUSED(role)
        const QString session = QStringLiteral("ID_SECTION=2\x7fID_SESSION=%1#").arg(firstModule->context().iSessionID);
        QVERIFY(tradingwindow::trade(exchange.baseUrl(), key, QStringLiteral("Create_Deals_For_Sched"), session));
        first->demandsPage()->reloadList();
        QVERIFY(rowOf(*first, lotNumber) >= 0); // the countdown still runs
        QVERIFY(exchange.advanceClock(301000)); // past the session's trade time of 5 minutes
        QVERIFY(tradingwindow::trade(exchange.baseUrl(), key, QStringLiteral("Create_Deals_For_Sched"), session));
        QVERIFY(tradingwindow::trade(exchange.baseUrl(), key, QStringLiteral("NoDemandForDeal"), session));
        first->demandsPage()->reloadList();
        QCOMPARE(rowOf(*first, lotNumber), -1);
    }

    // The auctioneer pauses the period and fixes the deals of every traded lot.
    void auctioneerFixesTheDeals()
    {
        // A fresh lot with a bid.
        TradingWindow &b = *second;
        b.TimerBtnBuyEnableTimer();
        b.demandsPage()->reloadList();
        int row = -1;
        for (int r = 0; r < lots(b)->rowCount() && row < 0; ++r) {
            const LotRowState s = lots(b)->rowState(r);
            if (!s.bBuying && !s.bSelfDemand && !s.bAlterDemand)
                row = r;
        }
        QVERIFY(row >= 0);
        lotNumber = lots(b)->cell(row, LotListModel::ColLot);
        bid(b, 0);
        QVERIFY2(MessageBox::shownTexts().isEmpty(), qPrintable(MessageBox::shownTexts().join(u'|')));

        // The other buyer's bid panel is open on the lot below it, which the sale moves up.
        TradingWindow &a = *first;
        a.TimerBtnBuyEnableTimer();
        a.demandsPage()->reloadList();
        const int belowRow = rowOf(a, lotNumber) + 1;
        QVERIFY(belowRow > 0 && belowRow < lots(a)->rowCount());
        const QString below = lots(a)->cell(belowRow, LotListModel::ColLot);
        pick(a, belowRow);
        if (!a.demandsPage()->lots()->openPanels().buy)
            click(a, "btnAddDemand");
        QCOMPARE(text(a, "lblBuyNumLot"), below);

        auto module = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("makler"));
        QVERIFY(module);
        auto makler = start(*module);
        QVERIFY(makler);
        MessageBox::queueAnswer(QMessageBox::Yes); // "Установить состояние периода "Пауза"?"
        click(*makler, "btnPausePeriod");
        QCOMPARE(module->context().iPeriodState, 2);
        MessageBox::clearShown();
        MessageBox::queueAnswer(QMessageBox::Yes); // fix the deals of every traded lot
        click(*makler, "btnFixDeals");
        const QString fixed = QStringLiteral("Зафиксировано сделок: 1");
        QVERIFY2(MessageBox::shownTexts().contains(fixed), qPrintable(MessageBox::shownTexts().join(u'|')));
        QCOMPARE(makler->findChild<QLabel *>(QStringLiteral("lblCurrentState"))->text(), fixed);
        makler->demandsPage()->reloadList();
        QCOMPARE(rowOf(*makler, lotNumber), -1); // sold: no longer on offer
        shot(*makler, "bidding-auctioneer-fixed-deals");
        // The sold lot's own panel closes and says why; nothing opens on another lot.
        b.demandsPage()->reloadList();
        QCOMPARE(rowOf(b, lotNumber), -1); // sold
        QVERIFY(!b.demandsPage()->lots()->openPanels().anyOpen());
        QCOMPARE(text(b, "lblCurrentState"), QStringLiteral("Лот №%1 больше не в списке: панель закрыта").arg(lotNumber));
        pick(b, 0);
        QVERIFY(!b.demandsPage()->lots()->openPanels().anyOpen());

        // The panel below stays on its lot, now one row up.
        a.demandsPage()->reloadList();
        QCOMPARE(rowOf(a, lotNumber), -1);
        QCOMPARE(grid(a)->currentRow(), belowRow - 1);
        QCOMPARE(lots(a)->cell(grid(a)->currentRow(), LotListModel::ColLot), below);
        QVERIFY(a.demandsPage()->lots()->openPanels().buy);
        QCOMPARE(text(a, "lblBuyNumLot"), below);
        QCOMPARE(a.findChild<QAbstractButton *>(QStringLiteral("btnOKBuyDemand"))->text(),
                 QStringLiteral("Купить лот №") + below);

        // Another lot is chosen but its information cannot be read: the panel still shows
        // its lot, and its submission sends nothing rather than bid on the other one.
        ServiceGateway &gateway = firstModule->gateway();
        TestHttpServer refusing;
        refusing.setReply({200, "text/xml; charset=utf-8",
                           tradeAnswer(QStringLiteral("GetDemandInfo"), false, {}, QStringLiteral("Нет связи"), 1), 0});
        const ServiceConnection toExchange = gateway.connection();
        ServiceConnection toRefusing = toExchange;
        toRefusing.BasePath = QStringLiteral("http://") + refusing.hostPort();
        QVERIFY(belowRow < lots(a)->rowCount());
        gateway.setConnection(toRefusing);
        pick(a, belowRow);
        QCOMPARE(refusing.requestCount(), 1);
        QCOMPARE(text(a, "lblBuyNumLot"), below);
        MessageBox::clearShown();
        click(a, "btnOKBuyDemand");
        const int sent = refusing.requestCount();
        gateway.setConnection(toExchange);
        QCOMPARE(sent, 1);
        QVERIFY2(MessageBox::shownTexts().isEmpty(), qPrintable(MessageBox::shownTexts().join(u'|')));
        QVERIFY2(text(a, "lblCurrentState").contains(below), qPrintable(text(a, "lblCurrentState")));
    }

    void cleanupTestCase()
    {
        first.reset();
        second.reset();
        MessageBox::setTestMode(false);
    }
};

QTEST_MAIN(TestBiddingE2E)
#include "tst_bidding_e2e.moc"
