// A counter-demand round from the trading windows against a real exchange: buyer1 sends
// a counter demand in period 2 and finds it in the lot's queue, buyer2 does not; in
// period 3 the seller opens the queue of his own demand, loads buyer1's terms into the
// editable copy and sends it as a correction, which makes buyer1 the lot's leader; in
// period 4 the auctioneer's fixed deals give buyer1 the deal.
#include "tradingwindow_fixture.h"
#include "tst_window_driver.h"

#include "demands/LotPageCounters.h"
#include "demands/SelfDemandsController.h"
#include "demands/CorrectionPanel.h"
#include "market/LotGridView.h"
#include "market/LotListModel.h"
#include "market/LotPageController.h"
#include "market/LotSelection.h"
#include "pages/Demands3Page.h"
#include "pages/DemandsPage.h"
#include "service/MessageBox.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QTableWidget>
#include <QtTest>

using tradingwindow::lots;
using tradingwindow::text;
using tradingwindow::click;
using tradingwindow::rowOf;
using tradingwindow::pick;

using namespace terminal;

class TestCountersE2E : public QObject
{
    Q_OBJECT

    ExchangeProcess exchange;
    std::unique_ptr<ApplicationModule> sellerModule, firstModule, secondModule;
    std::unique_ptr<TradingWindow> seller, first, second;
    QString maklerKey;
    QString lot; // the seller's lot buyer1 answers

    static QTableWidget *lotQueue(TradingWindow &w) { return w.demandsPage()->sgCrossDemands(); }
    static int queued(QTableWidget *q)
    {
        int n = 0;
        for (int r = 0; r < q->rowCount(); ++r)
            n += counterqueue::idAt(q, r) > 0 ? 1 : 0;
        return n;
    }

    bool setPeriod(int type, int state)
    {
        const SessionContext &ctx = sellerModule->context();
        const QString request = QStringLiteral("ID_SECTION=2\x7fID_SESSION=%1\x7fID_PERIOD=%2\x7fSTATE=%3#")
                                    .arg(ctx.iSessionID)
                                    .arg(ctx.arrPeriodIDs.value(type - 1))
                                    .arg(state);
        return tradingwindow::trade(exchange.baseUrl(), maklerKey, QStringLiteral("SetPeriodState"), request);
    }
    void follow(int period)
    {
        for (auto *pair : {&seller, &first, &second}) {
            TradingWindow &w = **pair;
            QVERIFY(tradingwindow::readPeriodState(w));
            const SessionContext &ctx = pair == &seller  ? sellerModule->context()
                                        : pair == &first ? firstModule->context()
                                                         : secondModule->context();
            QCOMPARE(ctx.iCurPeriod, period);
            w.SetViewByRolePeriod(ctx.iCurRole, ctx.iCurPeriod, true);
            if (period != 3 || pair != &seller)
                w.demandsPage()->reloadList();
        }
    }
    static void shot(QWidget &w, const char *name) { tradingwindow::shot(w, name, true); }

private slots:
    void initTestCase()
    {
        QVERIFY2(exchange.start(), qPrintable(exchange.errorText()));
        MessageBox::setTestMode(true);
        sellerModule = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("seller1"));
        firstModule = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("buyer1"));
        secondModule = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("buyer2"));
        QVERIFY(sellerModule && firstModule && secondModule);
        seller = tradingwindow::started(*sellerModule, QSize(1366, 768));
        first = tradingwindow::started(*firstModule, QSize(1366, 768));
        second = tradingwindow::started(*secondModule, QSize(1366, 768));
        QVERIFY2(seller && first && second, qPrintable(MessageBox::shownTexts().join(u'|')));
        maklerKey = tradingwindow::login(exchange.baseUrl(), QStringLiteral("makler")).first;
        QVERIFY(setPeriod(2, 3));
        follow(2);
    }
    void init() { MessageBox::clearShown(); }

    // buyer1 offers one price step less for an untraded lot of the seller; the lot's
    // queue shows it to him as his own, and not to buyer2.
    void counterDemandInPeriod2()
    {
        TradingWindow &s = *seller;
        for (int r = 0; r < lots(s)->rowCount() && lot.isEmpty(); ++r) {
            const LotRowState st = lots(s)->rowState(r);
            if (st.bSelfDemand && !st.bBuying && !st.bAlterDemand)
                lot = lots(s)->cell(r, LotListModel::ColLot);
        }
        QVERIFY(!lot.isEmpty());

        TradingWindow &w = *first;
        w.TimerBtnBuyEnableTimer();
        pick(w, rowOf(w, lot));
        click(w, "btnAddAlterDemand");
        auto *cost = w.findChild<QDoubleSpinBox *>(QStringLiteral("seBuyCost"));
        const double atCurrent = cost->value();
        cost->stepBy(-1);
        QVERIFY(cost->value() < atCurrent);
        click(w, "btnOKBuyDemand");
        QVERIFY2(MessageBox::shownTexts().isEmpty(), qPrintable(MessageBox::shownTexts().join(u'|')));
        w.demandsPage()->reloadList();
        QVERIFY(lots(w)->rowState(rowOf(w, lot)).bAlterDemand);

        // His queue: one counter demand, his own.
        pick(w, rowOf(w, lot));
        click(w, "btnCrossDemand");
        QVERIFY(w.demandsPage()->lots()->openPanels().cross);
        QCOMPARE(queued(lotQueue(w)), 1);
        QVERIFY(lotQueue(w)->item(0, 0)->background().color() != QColor());
        QCOMPARE(text(w, "lblCrossNumLot"), lot);
        QCOMPARE(text(w, "lblBaseNumLot"), lot);
        // The lot's template names its fields.
        QVERIFY2(QStringList({QStringLiteral("Диаметр, см"), QStringLiteral("Сечение, мм"),
                              QStringLiteral("Диаметр/фракция")})
                     .contains(text(w, "lblFieldCrossDiameter")),
                 qPrintable(text(w, "lblFieldCrossDiameter")));
        QVERIFY(text(w, "lblCrossCost") != text(w, "lblBaseCost"));
        QVERIFY(w.findChild<QLabel *>(QStringLiteral("lblCrossCost"))->styleSheet().contains(QStringLiteral("#FF0000")));
        shot(w, "counter-queue-lot-page");

        // buyer2's queue of the same lot is empty.
        TradingWindow &other = *second;
        pick(other, rowOf(other, lot));
        click(other, "btnCrossDemand");
        QCOMPARE(queued(lotQueue(other)), 0);
        QVERIFY(text(other, "lblCrossNumLot").isEmpty());
        click(other, "btnCrossDemand");
        QVERIFY(!other.demandsPage()->lots()->openPanels().cross);
    }

    // The seller opens the queue of his demand, clicks buyer1's counter demand (its
    // terms fill the copy, which differs from the card in red) and sends it.
    void sellerMeetsItInPeriod3()
    {
        QVERIFY(setPeriod(2, 1));
        QVERIFY(setPeriod(3, 3));
        follow(3);
        TradingWindow &w = *seller;
        auto *page = static_cast<Demands3Page *>(w.pageControl()->widget(1));
        page->reloadList();
        QTableWidget *g = page->sgSelfDemands();
        SelfDemandsController *c = page->selfDemands();
        int row = -1;
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->item(r, 1) && g->item(r, 1)->text() == lot)
                row = r;
        QVERIFY(row >= 0);
        QVERIFY(c->rowState(row).bAlterDemand);
        g->setCurrentCell(row, 1);
        c->sgSelfDemandsSelectCell(row, true);
        click(w, "btnCross3InfoDemand");
        QVERIFY(page->thirdPaneVisible());
        QCOMPARE(w.findChild<QAbstractButton *>(QStringLiteral("btnCross3InfoDemand"))->text(),
                 QStringLiteral("Встречные / Скрыть"));
        QTableWidget *q = page->sgPer3CrossDemands();
        QCOMPARE(queued(q), 1);
        QCOMPARE(q->item(0, 0)->text(), QStringLiteral("1"));
        QVERIFY(!w.findChild<QAbstractButton *>(QStringLiteral("btnEditDemand3"))->isEnabled());
        const auto red = [&w](const QString &name) {
            return w.findChild<QWidget *>(name)->styleSheet().contains(QStringLiteral("#FF0000"));
        };
        // The copy agrees with the own demand's card: none of its figures is red.
        const QStringList figures{QStringLiteral("lblPer3StartPrice"), QStringLiteral("lblPer3CurPrice"),
                                  QStringLiteral("lblPer3SumAct"), QStringLiteral("lblPer3Act"),
                                  QStringLiteral("mePer3AddInfo")};
        for (const QString &name : figures)
            QVERIFY2(!red(name), qPrintable(name));

        // Selected by a refresh, its terms load but wait for the user.
        QVERIFY(w.findChild<QLabel *>(QStringLiteral("lbPer3CrossDemand"))->isHidden());
        c->sgPer3CrossDemandsSelectCell(0, false);
        QVERIFY(!w.findChild<QLabel *>(QStringLiteral("lbPer3CrossDemand"))->isHidden());
        QVERIFY(!c->bPer3Dirty);
        QVERIFY(!w.findChild<QAbstractButton *>(QStringLiteral("btnEditDemand3"))->isEnabled());
        // One sort's volume changed: that edit and the total turn red, the others do not.
        int slot = -1;
        for (int i = 0; i < 6 && slot < 0; ++i)
            if (w.findChild<QDoubleSpinBox *>(QStringLiteral("edPer3Value%1").arg(i))->isEnabled())
                slot = i;
        QVERIFY(slot >= 0);
        auto *volume = w.findChild<QDoubleSpinBox *>(QStringLiteral("edPer3Value%1").arg(slot));
        volume->setValue(volume->value() - 1);
        emit volume->editingFinished();
        QVERIFY(c->bPer3Dirty);
        QVERIFY(red(QStringLiteral("edPer3Value%1").arg(slot)));
        QVERIFY(red(QStringLiteral("edPer3LotValue")));
        for (int i = 0; i < 6; ++i)
            QCOMPARE(red(QStringLiteral("edPer3Value%1").arg(i)), i == slot);

        // The user's click drops those edits and loads the buyer's terms, ready to send.
        c->sgPer3CrossDemandsSelectCell(0, true);
        QVERIFY(!red(QStringLiteral("edPer3Value%1").arg(slot)));
        QVERIFY(!w.findChild<QLabel *>(QStringLiteral("lbPer3CrossDemand"))->isHidden());
        QVERIFY(c->bPer3Dirty);
        QVERIFY(w.findChild<QAbstractButton *>(QStringLiteral("btnEditDemand3"))->isEnabled());
        // buyer1's lower prices: the copy's cost and some price are red against the card.
        QVERIFY(w.findChild<QWidget *>(QStringLiteral("sePer3Cost"))->styleSheet().contains(QStringLiteral("#FF0000")));
        QVERIFY(red(QStringLiteral("lblPer3CurPrice")));
        bool redPrice = false;
        for (int i = 0; i < 6; ++i)
            redPrice = redPrice
                       || w.findChild<QWidget *>(QStringLiteral("edPer3Price%1").arg(i))->styleSheet().contains(
                           QStringLiteral("#FF0000"));
        QVERIFY(redPrice);
        shot(w, "counter-queue-period3");

        click(w, "btnEditDemand3");
        QVERIFY2(MessageBox::shownTexts().isEmpty(), qPrintable(MessageBox::shownTexts().join(u'|')));
        QVERIFY(!c->bPer3Dirty);
        // Met: it left the queue, and buyer1 now leads the lot.
        c->GetPer3CrossDemands(c->rowState(g->currentRow()).iDemand);
        QCOMPARE(queued(q), 0);
        first->demandsPage()->reloadList();
        QVERIFY(lots(*first)->rowState(rowOf(*first, lot)).bSelfBuying);
        second->demandsPage()->reloadList();
        const LotRowState other = lots(*second)->rowState(rowOf(*second, lot));
        QVERIFY(other.bBuying && !other.bSelfBuying);
    }

    // Period 4: nobody outbids; the auctioneer's fixed deals make buyer1's deal.
    void dealInPeriod4()
    {
        QVERIFY(setPeriod(3, 1));
        QVERIFY(setPeriod(4, 3));
        const SessionContext &ctx = sellerModule->context();
        QVERIFY(tradingwindow::trade(exchange.baseUrl(), maklerKey, QStringLiteral("FixedDeals"),
                              QStringLiteral("ID_SECTION=2\x7fID_SESSION=%1#").arg(ctx.iSessionID)));
        QVERIFY(tradingwindow::trade(exchange.baseUrl(), maklerKey, QStringLiteral("NoDemandForDeal"),
                              QStringLiteral("ID_SECTION=2\x7fID_SESSION=%1#").arg(ctx.iSessionID)));
    }

    void cleanupTestCase()
    {
        seller.reset();
        first.reset();
        second.reset();
    }
};

QTEST_MAIN(TestCountersE2E)
#include "tst_counters_e2e.moc"
