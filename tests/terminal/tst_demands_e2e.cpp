// Corrections and withdrawals from the trading windows of a seller, two buyers and the
// auctioneer against a real exchange: in period 1 the seller corrects a lot's price and
// terms and the buyers see it corrected; in period 2 the auctioneer removes the last
// bid and both buyers see the previous leader again; in period 3 the seller's
// own-demands page lists his lots and corrects one from its panel.
#include "tradingwindow_fixture.h"
#include "tst_window_driver.h"

#include "demands/SelfDemandsController.h"
#include "demands/CorrectionPanel.h"
#include "market/LotGridView.h"
#include "market/LotListModel.h"
#include "market/LotPageController.h"
#include "market/LotPageState.h"
#include "market/DemandPrices.h"
#include "pages/Demands3Page.h"
#include "pages/DemandsPage.h"
#include "service/MessageBox.h"
#include "session/ViewRules.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QTableWidget>
#include <QtTest>

#include <set>

using tradingwindow::lots;
using tradingwindow::text;
using tradingwindow::click;
using tradingwindow::rowOf;
using tradingwindow::pick;

using namespace terminal;

// Drives four trading windows, each logged in as a different user against one exchange process. Qt
// Test runs the private slots in declaration order, and the later slots rely on what earlier ones
// left behind: lotNumber, the current period and the bids already placed.
class TestDemandsE2E : public QObject
{
    Q_OBJECT

    ExchangeProcess exchange;
    // The windows are declared after the modules, so on destruction in reverse order they go
    // before the modules they were started from; cleanupTestCase resets them even earlier.
    std::unique_ptr<ApplicationModule> sellerModule, firstModule, secondModule, maklerModule;
    std::unique_ptr<TradingWindow> seller, first, second, makler;
    // Key from a separate makler login, used only to send SetPeriodState requests; it is not taken
    // from maklerModule's session.
    QString maklerKey;
    // Empty until sellerCorrectsInPeriod1 fills it, and every later slot finds its rows by it, so
    // those slots depend on that one having run first.
    QString lotNumber; // the seller's lot corrected in period 1

    // The sale-demands grid of the window's lot page.
    static LotGridView *grid(TradingWindow &w) { return w.demandsPage()->sgSaleDemands(); }
    // Looks the edit up by object name anywhere under the window; findChild gives nullptr when no
    // child has that name.
    static QDoubleSpinBox *spin(TradingWindow &w, const QString &name) { return w.findChild<QDoubleSpinBox *>(name); }
    // The user types into a number edit and leaves it.
    static void type(QDoubleSpinBox *e, double value)
    {
        // setValue emits valueChanged but not editingFinished, so the signal is emitted by hand to
        // reach handlers that act only when editing ends.
        e->setValue(value);
        emit e->editingFinished();
    }

    // Sets a period's state on the exchange through the makler key; type is the 1-based period
    // number, mapped through arrPeriodIDs[type - 1], so setPeriod(2, 3) sends the second period id
    // with state 3. Returns whether the trade call succeeded.
    bool setPeriod(int type, int state)
    {
        // Session and period ids come only from the seller's context.
        const SessionContext &ctx = sellerModule->context();
        // Fields are separated by the \x7f character and the request ends with '#'.
        const QString request = QStringLiteral("ID_SECTION=2\x7fID_SESSION=%1\x7fID_PERIOD=%2\x7fSTATE=%3#")
                                    .arg(ctx.iSessionID)
                                    .arg(ctx.arrPeriodIDs.value(type - 1))
                                    .arg(state);
        return tradingwindow::trade(exchange.baseUrl(), maklerKey, QStringLiteral("SetPeriodState"), request);
    }
    // Each window learns the period as its timers would, its view rebuilt.
    void follow(int period)
    {
        // Loops over the addresses of the unique_ptr members, so the address can be compared with
        // &seller and the others to pick the matching module context.
        for (auto *pair : {&seller, &first, &second, &makler}) {
            TradingWindow &w = **pair;
            // A QVERIFY or QCOMPARE failing here returns only from follow(); the failure is
            // recorded, but the calling slot goes on.
            QVERIFY(tradingwindow::readPeriodState(w));
            SessionContext &ctx = pair == &seller ? sellerModule->context()
                                  : pair == &first ? firstModule->context()
                                  : pair == &second ? secondModule->context()
                                                    : maklerModule->context();
            QCOMPARE(ctx.iCurPeriod, period);
            // Every period is set to state 3 before follow() is called, so any other value means
            // this window has not picked up the change.
            QCOMPARE(ctx.iPeriodState, 3);
            w.SetViewByRolePeriod(ctx.iCurRole, ctx.iCurPeriod, true);
            // In period 3 the seller's window shows the own-demands page, which
            // ownDemandsPageInPeriod3 reloads itself, so the lot page reload is skipped for it.
            if (period != 3 || pair != &seller)
                w.demandsPage()->reloadList();
        }
    }
    // Saves a screenshot of the widget under the given name, passing true through to
    // tradingwindow::shot.
    static void shot(QWidget &w, const char *name) { tradingwindow::shot(w, name, true); }

private slots:
    // Test mode for MessageBox is set before the windows start, so messages raised during startup
    // are recorded and can be shown in the QVERIFY2 failure text. Period 1 is then set to state 3
    // and every window follows it.
    void initTestCase()
    {
        QVERIFY2(exchange.start(), qPrintable(exchange.errorText()));
        MessageBox::setTestMode(true);
        sellerModule = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("seller1"));
        firstModule = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("buyer1"));
        secondModule = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("buyer2"));
        maklerModule = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("makler"));
        QVERIFY(sellerModule && firstModule && secondModule && maklerModule);
        seller = tradingwindow::started(*sellerModule, QSize(1366, 768));
        first = tradingwindow::started(*firstModule, QSize(1366, 768));
        second = tradingwindow::started(*secondModule, QSize(1366, 768));
        makler = tradingwindow::started(*maklerModule, QSize(1366, 768));
        QVERIFY2(seller && first && second && makler, qPrintable(MessageBox::shownTexts().join(u'|')));
        // login returns a pair whose first member is the session key.
        maklerKey = tradingwindow::login(exchange.baseUrl(), QStringLiteral("makler")).first;
        QVERIFY(setPeriod(1, 3));
        follow(1);
    }
    // Each slot starts with an empty record of shown messages, so its comparisons see only its own
    // dialogs.
    void init() { MessageBox::clearShown(); }

    // Every control the view rules decide about is bound in the window; the panels'
    // controls exist.
    void namedControlsExist()
    {
        // Collects every control any view decision mentions, over six roles, periods 1 to 5,
        // states 0 to 4 and both sides, with sessionStage fixed at 15.
        std::set<WindowControl> keys;
        QSet<QString> names;
        for (int role : {1, 3, 4, 5, 6, 10})
            for (int period = 1; period <= 5; ++period)
                for (int state = 0; state <= 4; ++state)
                    for (int side : {1, 2}) {
                        ViewInput in;
                        in.role = role;
                        in.period = period;
                        in.periodState = state;
                        in.salerBuyerState = side;
                        in.sessionStage = 15;
                        // The free function SetViewByRolePeriod is called here, not the window's
                        // member of the same name.
                        const ViewDecision d = SetViewByRolePeriod(in);
                        for (WindowControl key : d.visible.keys() + d.enabled.keys() + d.captions.keys() + d.closePanels)
                            keys.insert(key);
                    }
        // Bindings are checked in the makler window only; keys are kept as ints so a failing
        // QCOMPARE prints them.
        QList<int> unbound;
        for (WindowControl key : keys)
            if (makler->controls().widgets(key).isEmpty())
                unbound << int(key);
        QCOMPARE(unbound, QList<int>());
        for (const char *n : {"btnEditDemand", "btnDelLastBuyDemand", "sbPanEditDemand", "btnOKEditDemand",
                              "btnCancelEditDemand", "lblEditDemand", "seEditCost", "edEditLotValue", "btnEditDemand3",
                              "lblPer3Demand", "sePer3Cost", "sgSelfDemands", "Panel22", "cbDemands3Count",
                              "cbDemands3Currency", "rpPanCurSelfDemand", "rpPanNumSelfDemand", "btnNextSelfLot",
                              "btnPreviousSelfLot", "sbPanPer3Demand", "lblSelf3Cost", "cbPeriods", "sePriceStep"})
            names.insert(QString::fromLatin1(n));
        QStringList missing;
        for (const QString &n : qAsConst(names))
            if (!makler->findChild<QObject *>(n))
                missing << n;
        // Sorted so the comparison does not depend on QSet's iteration order.
        missing.sort();
        QCOMPARE(missing, QStringList());
    }

    // Period 1: the seller corrects his lot's price and terms from the lot page.
    void sellerCorrectsInPeriod1()
    {
        TradingWindow &w = *seller;
        // Takes the first row whose state marks it as the seller's own demand; the `row < 0` loop
        // condition stops the search there.
        int row = -1;
        for (int r = 0; r < lots(w)->rowCount() && row < 0; ++r)
            if (lots(w)->rowState(r).bSelfDemand)
                row = r;
        QVERIFY(row >= 0);
        lotNumber = lots(w)->cell(row, LotListModel::ColLot);
        pick(w, row);
        click(w, "btnEditDemand");
        QVERIFY(w.demandsPage()->lots()->openPanels().edit);
        CorrectionPanel *panel = w.demandsPage()->editPanel();
        QCOMPARE(text(w, "lblEditNumLot"), lotNumber);
        // The OK button stays disabled while the panel matches the lot.
        QVERIFY(!w.findChild<QAbstractButton *>(QStringLiteral("btnOKEditDemand"))->isEnabled());

        // Unchanged: refused before anything is sent.
        panel->apply();
        QCOMPARE(MessageBox::shownTexts(),
                 QStringList{QStringLiteral("В заявку не внесены изменения, корректировка невозможна")});
        MessageBox::clearShown();

        // One step up on every sort, and new information.
        const double before = spin(w, QStringLiteral("seEditCost"))->value();
        // stepBy(1) raises the value by one single step; the following check fails if it was
        // already at the maximum.
        spin(w, QStringLiteral("seEditCost"))->stepBy(1);
        QVERIFY(spin(w, QStringLiteral("seEditCost"))->value() > before);
        QVERIFY(lotState(w).dirty.bEditDirty);
        w.findChild<QPlainTextEdit *>(QStringLiteral("meEditAddInfo"))->setPlainText(QStringLiteral("Скорректировано"));
        // A dirty panel stays as the user left it across a reload.
        const double raised = spin(w, QStringLiteral("seEditCost"))->value();
        // A reload must not overwrite the values of a dirty panel.
        w.demandsPage()->reloadList();
        QCOMPARE(spin(w, QStringLiteral("seEditCost"))->value(), raised);
        shot(w, "correction-panel");
        click(w, "btnOKEditDemand");
        // A successful correction shows no message, names the lot in the status label, clears the
        // dirty flag and marks the row corrected.
        QVERIFY2(MessageBox::shownTexts().isEmpty(), qPrintable(MessageBox::shownTexts().join(u'|')));
        QVERIFY(text(w, "lblCurrentState").contains(lotNumber));
        QVERIFY(!lotState(w).dirty.bEditDirty);
        QVERIFY(lots(w)->rowState(rowOf(w, lotNumber)).bPrCorrect);

        // A buyer sees it corrected, at the new price.
        TradingWindow &b = *first;
        // The buyer's list is refreshed from the exchange; the prices are compared as the
        // displayed cell text.
        b.demandsPage()->reloadList();
        const int buyerRow = rowOf(b, lotNumber);
        QVERIFY(buyerRow >= 0);
        QVERIFY(lots(b)->rowState(buyerRow).bPrCorrect);
        QCOMPARE(lots(b)->cell(buyerRow, LotListModel::ColPrice), lots(w)->cell(rowOf(w, lotNumber), LotListModel::ColPrice));
        click(w, "btnEditDemand"); // the same button closes it
        QVERIFY(!w.demandsPage()->lots()->openPanels().edit);
    }

    // A volume above the lot's own is put back to it, with the sort named.
    void volumeAboveTheLotIsPutBack()
    {
        TradingWindow &w = *seller;
        pick(w, rowOf(w, lotNumber));
        click(w, "btnEditDemand");
        // Searches the six slots, 0 to 5, for the first whose start label has text, meaning the
        // lot has that sort.
        int slot = -1;
        for (int i = 0; i < 6 && slot < 0; ++i)
            if (!text(w, qPrintable(QStringLiteral("lblStartEditValue%1").arg(i))).isEmpty())
                slot = i;
        QVERIFY(slot >= 0);
        const double limit = text(w, qPrintable(QStringLiteral("lblStartEditValue%1").arg(slot))).toDouble();
        QDoubleSpinBox *value = spin(w, QStringLiteral("edEditValue%1").arg(slot));
        // setValue alone triggers the check. For example, with a limit of 100, setting 101 shows
        // one message and puts the value back to 100.
        value->setValue(limit + 1);
        QCOMPARE(MessageBox::shownTexts().size(), 1);
        QVERIFY(MessageBox::shownTexts().first().endsWith(QStringLiteral("\" больше допустимого!")));
        QCOMPARE(value->value(), limit);
        click(w, "btnCancelEditDemand");
        QVERIFY(!w.demandsPage()->lots()->openPanels().edit);
    }

    // Period 2: two bids, then the auctioneer removes the last one.
    void auctioneerRemovesTheLastBid()
    {
        // Period 1 is set to state 1 before period 2 is set to 3.
        QVERIFY(setPeriod(1, 1));
        QVERIFY(setPeriod(2, 3));
        follow(2);
        // The first buyer bids at the corrected price, the second one step above him.
        TradingWindow &b1 = *first;
        pick(b1, rowOf(b1, lotNumber));
        click(b1, "btnAddDemand");
        auto *finance = b1.findChild<QComboBox *>(QStringLiteral("cbBuyFinance"));
        // The finance choice is made only when its combo is shown; setCurrentIndex does not emit
        // activated, so it is emitted by hand.
        if (!finance->isHidden()) {
            finance->setCurrentIndex(0);
            emit finance->activated(0);
        }
        click(b1, "btnOKBuyDemand");
        QVERIFY2(MessageBox::shownTexts().isEmpty(), qPrintable(MessageBox::shownTexts().join(u'|')));
        TradingWindow &b2 = *second;
        b2.demandsPage()->reloadList();
        pick(b2, rowOf(b2, lotNumber));
        click(b2, "btnAddDemand");
        finance = b2.findChild<QComboBox *>(QStringLiteral("cbBuyFinance"));
        if (!finance->isHidden()) {
            finance->setCurrentIndex(0);
            emit finance->activated(0);
        }
        click(b2, "btnOKBuyDemand");
        QVERIFY2(MessageBox::shownTexts().isEmpty(), qPrintable(MessageBox::shownTexts().join(u'|')));
        b1.demandsPage()->reloadList();
        QVERIFY(!lots(b1)->rowState(rowOf(b1, lotNumber)).bSelfBuying);
        // Once the second buyer has bid, the first buyer no longer leads; the price he now sees is
        // kept for comparison after the removal.
        const QString outbidPrice = lots(b1)->cell(rowOf(b1, lotNumber), LotListModel::ColPrice);

        TradingWindow &m = *makler;
        m.demandsPage()->reloadList();
        pick(m, rowOf(m, lotNumber));
        // "Нет": nothing is removed.
        MessageBox::queueAnswer(QMessageBox::No);
        click(m, "btnDelLastBuyDemand");
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Снять заявку на покупку?")});
        QCOMPARE(MessageBox::shownIcons(), QList<QMessageBox::Icon>{QMessageBox::Information});
        // After the No reply, the first buyer is still outbid.
        b1.demandsPage()->reloadList();
        QVERIFY(!lots(b1)->rowState(rowOf(b1, lotNumber)).bSelfBuying);
        MessageBox::clearShown();
        MessageBox::queueAnswer(QMessageBox::Yes);
        click(m, "btnDelLastBuyDemand");
        // After the Yes reply, only the question itself is recorded, with no error message after
        // it.
        QCOMPARE(MessageBox::shownTexts().size(), 1); // the question only
        QVERIFY(text(m, "lblCurrentState").contains(lotNumber));

        // Both buyers see the first buyer lead again, at his price.
        b1.demandsPage()->reloadList();
        b2.demandsPage()->reloadList();
        QVERIFY(lots(b1)->rowState(rowOf(b1, lotNumber)).bSelfBuying);
        QVERIFY(lots(b2)->rowState(rowOf(b2, lotNumber)).bBuying);
        QVERIFY(!lots(b2)->rowState(rowOf(b2, lotNumber)).bSelfBuying);
        // Once the last bid is removed, the price differs from the one seen while he was outbid.
        QVERIFY(lots(b1)->cell(rowOf(b1, lotNumber), LotListModel::ColPrice) != outbidPrice);
    }

    // Period 3: the seller's own demands, one of them corrected from the page's panel.
    void ownDemandsPageInPeriod3()
    {
        QVERIFY(setPeriod(2, 1));
        QVERIFY(setPeriod(3, 3));
        follow(3);
        TradingWindow &w = *seller;
        // The page is cast with static_cast, so its index is checked first; a wrong page here
        // would make the cast invalid.
        QCOMPARE(w.pageControl()->currentIndex(), 1);
        auto *page = static_cast<Demands3Page *>(w.pageControl()->widget(1));
        page->reloadList();
        QTableWidget *g = page->sgSelfDemands();
        QVERIFY(g->rowCount() > 1);
        // The count label must show at least as many demands as the grid has rows.
        QVERIFY(text(w, "rpPanNumSelfDemand").toInt() >= g->rowCount());
        SelfDemandsController *c = page->selfDemands();
        int corrected = -1, other = -1;
        for (int r = 0; r < g->rowCount(); ++r) {
            // Every listed row must be an own demand; column 1 holds the lot number.
            QVERIFY(c->rowState(r).bSelfDemand);
            if (g->item(r, 1)->text() == lotNumber)
                corrected = r;
            else if (other < 0)
                other = r;
        }
        QVERIFY(corrected >= 0 && other >= 0);
        QVERIFY(c->rowState(corrected).bPrCorrect);
        QVERIFY(!c->rowState(other).bPrCorrect);

        // The card follows the selection; the double click opens the correction panel.
        const QString otherLot = g->item(other, 1)->text();
        // Both the grid's current cell and the controller's selection call are set, mirroring what
        // a user's click does.
        g->setCurrentCell(other, 1);
        c->sgSelfDemandsSelectCell(other, true);
        QCOMPARE(text(w, "lblSelf3NumLot"), otherLot);
        // togglePanel stands in for the double click and shows the page's third pane.
        c->togglePanel();
        QVERIFY(page->thirdPaneVisible());
        QCOMPARE(text(w, "lblPer3NumLot"), otherLot);
        // A price is open wherever the demand has one; the volumes may be the shippers'.
        QDoubleSpinBox *edit = nullptr;
        // Takes the first enabled edit, checking all six value edits before any price edit.
        for (const char *stem : {"edPer3Value%1", "edPer3Price%1"})
            for (int i = 0; i < 6 && !edit; ++i)
                if (QDoubleSpinBox *e = spin(w, QString::fromLatin1(stem).arg(i)); e->isEnabled())
                    edit = e;
        QVERIFY(edit);
        // Lowers the value by one and emits editingFinished, which must set bPer3Dirty.
        type(edit, edit->value() - 1);
        QVERIFY(c->bPer3Dirty);
        // The dirty panel survives a reload; the selection stays on its demand.
        page->reloadList();
        // After the reload, the current row must still be the demand being edited.
        QCOMPARE(g->item(g->currentRow(), 1)->text(), otherLot);
        QCOMPARE(text(w, "lblPer3NumLot"), otherLot);
        shot(w, "own-demands-page");
        click(w, "btnEditDemand3");
        QVERIFY2(MessageBox::shownTexts().isEmpty(), qPrintable(MessageBox::shownTexts().join(u'|')));
        QVERIFY(!c->bPer3Dirty);
        // The row is looked up again by its lot number rather than by reusing the earlier index.
        int row = -1;
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->item(r, 1)->text() == otherLot)
                row = r;
        QVERIFY(c->rowState(row).bPrCorrect);
    }

    void cleanupTestCase()
    {
        // Windows are reset explicitly here, before the modules; the exchange goes when the test
        // object is destroyed.
        seller.reset();
        first.reset();
        second.reset();
        makler.reset();
    }

private:
    // The lot page's shared state, including the panels' dirty flags.
    static LotPageState &lotState(TradingWindow &w) { return w.demandsPage()->lots()->lotState(); }
};

// QTEST_MAIN creates the application and runs the slots; the moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestDemandsE2E)
#include "tst_demands_e2e.moc"
