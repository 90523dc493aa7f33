// The lot page's side frames and the address period against a real exchange: buyer1
// compares a lot seller1 corrected with its first version and reads a lot's delivery
// bases; in period 5 the auctioneer approves the address lots and the deal of
// seller1's lot to buyer1 shows on both parties' deals pages.
// With BRONTAL_SHOTS=folder the address page and the frames are written there as
// pictures (1366×768 and 1000×600).
#include "tradingwindow_fixture.h"
#include "tst_window_driver.h"

#include "common/ui/PageKit.h"
#include "deals/DealGridView.h"
#include "deals/DealListModel.h"
#include "market/AddressPageController.h"
#include "market/LotGridHeader.h"
#include "market/LotGridView.h"
#include "market/LotListModel.h"
#include "market/LotPageController.h"
#include "market/LotSelection.h"
#include "demands/SelfDemandsController.h"
#include "market/DeliveryBases.h"
#include "market/DeliveryBasesDialog.h"
#include "market/LotComparison.h"
#include "pages/DealsPage.h"
#include "pages/Demands3Page.h"
#include "pages/AddressLotsPage.h"
#include "pages/DemandsPage.h"
#include "service/MessageBox.h"
#include "session/PeriodState.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

using tradingwindow::lots;

using namespace terminal;

// Drives four trading windows (seller, buyer, auctioneer, observer) and two extra direct logins
// against one exchange process started once. QtTest runs the private slots in declaration order,
// and they share the exchange's state. buyerComparesACorrectedLot edits a lot that later slots
// still see. ownDemandBasesDialog leaves period 1 for period 3, and auctioneerApprovesAddressLots
// leaves period 3 for period 5, so reordering or running one slot alone changes what the exchange
// reports.
class TestAddressE2E : public QObject
{
    Q_OBJECT

    ExchangeProcess exchange;
    // Modules are declared before the windows, so members are destroyed in reverse order and the
    // windows go before the modules they were started from. Each module's context is what follow()
    // and demandRequest() read.
    std::unique_ptr<ApplicationModule> sellerModule, buyerModule, maklerModule, observerModule;
    std::unique_ptr<TradingWindow> seller, buyer, makler, observer;
    // Session keys from separate logins, used for direct service calls that go around the windows:
    // maklerKey sets period states, sellerKey edits and queries the seller's lots.
    QString maklerKey, sellerKey;

    // Yields an empty string when no QLabel of that name exists, so a comparison against a missing
    // label fails instead of dereferencing null.
    static QString text(QWidget &w, const QString &name)
    {
        auto *l = w.findChild<QLabel *>(name);
        return l ? l->text() : QString();
    }
    // The button must exist, be enabled and be visible within w before it is clicked. QVERIFY2
    // only returns from this helper, so a failure is recorded and the calling slot goes on to its
    // next check.
    static void click(QWidget &w, const char *name)
    {
        auto *b = w.findChild<QAbstractButton *>(QString::fromLatin1(name));
        QVERIFY2(b && b->isEnabled() && b->isVisibleTo(&w), name);
        b->click();
    }
    // Reloads the lot list first so rows added or changed on the exchange are present. It then
    // moves the grid's current row and separately tells the lot controller of the selection with
    // Sender::Grid; both are done because the test calls them one by one.
    static void pick(TradingWindow &w, const QString &lot)
    {
        w.demandsPage()->reloadList();
        for (int r = 0; r < lots(w)->rowCount(); ++r)
            if (lots(w)->cell(r, LotListModel::ColLot) == lot) {
                w.demandsPage()->sgSaleDemands()->setCurrentRow(r);
                w.demandsPage()->lots()->sgSaleDemandsSelectCell(r, LotPageController::Sender::Grid);
                return;
            }
        QFAIL(qPrintable(QStringLiteral("lot %1 is not listed").arg(lot)));
    }
    // Sends op with a single "Request" string part under the given key and parses the "Response"
    // part as one record. A reply without that part is parsed as empty text.
    wire::ResponseRecord ask(const QString &key, const char *op, const QString &request)
    {
        const auto r = tradingwindow::post(exchange.baseUrl(), wire::englServ(), QLatin1String(op),
                                    {wire::SoapValue::string(QStringLiteral("Request"), request)}, key);
        const wire::SoapValue *response = r.message.part(QStringLiteral("Response"));
        return wire::readOneList(response ? response->text : QString());
    }
    // Fields are separated by the 0x7f character and the text ends in '#'. With session 7 and id
    // 12 this gives ID_SECTION=2, ID_SESSION=7, ID_DEMAND=12 joined that way.
    QString demandRequest(int id) const
    {
        return QStringLiteral("ID_SECTION=2\x7fID_SESSION=%1\x7fID_DEMAND=%2#").arg(sellerModule->context().iSessionID).arg(id);
    }
    // type is 1-based. arrPeriodIDs.value(type - 1, type) falls back to the type itself when the
    // context holds no ID at that position; for example type 5 with only four IDs sends
    // ID_PERIOD=5. The request goes out under the auctioneer's key.
    bool setPeriod(int type, int state)
    {
        const SessionContext &ctx = sellerModule->context();
        return tradingwindow::trade(exchange.baseUrl(), maklerKey, QStringLiteral("SetPeriodState"),
                             QStringLiteral("ID_SECTION=2\x7fID_SESSION=%1\x7fID_PERIOD=%2\x7fSTATE=%3#")
                                 .arg(ctx.iSessionID)
                                 .arg(ctx.arrPeriodIDs.value(type - 1, type))
                                 .arg(state));
    }
    // Covers seller, buyer and auctioneer only; the observer is switched by hand later. Comparing
    // the pointer to the member picks the module that started that window. Each window re-reads
    // the period state, must have reached period, and then switches its pages for its role and
    // period.
    void follow(int period)
    {
        for (auto *pair : {&seller, &buyer, &makler}) {
            TradingWindow &w = **pair;
            QVERIFY(tradingwindow::readPeriodState(w));
            SessionContext &ctx = pair == &seller ? sellerModule->context()
                                  : pair == &buyer ? buyerModule->context()
                                                   : maklerModule->context();
            QCOMPARE(ctx.iCurPeriod, period);
            w.SetViewByRolePeriod(ctx.iCurRole, ctx.iCurPeriod, true);
        }
    }
    static void shot(QWidget &w, const char *name) { tradingwindow::shot(w, name, true); }

private slots:
    // The exchange must be up before any login. Window start-up failures are reported with every
    // message-box text recorded so far, joined by '|'.
    void initTestCase()
    {
        QVERIFY2(exchange.start(), qPrintable(exchange.errorText()));
        // Test mode is switched on before any window starts, so boxes shown during start-up are
        // recorded and can be read back by shownTexts.
        MessageBox::setTestMode(true);
        sellerModule = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("seller1"));
        buyerModule = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("buyer1"));
        maklerModule = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("makler"));
        QVERIFY(sellerModule && buyerModule && maklerModule);
        seller = tradingwindow::started(*sellerModule, QSize(1366, 768));
        buyer = tradingwindow::started(*buyerModule, QSize(1366, 768));
        makler = tradingwindow::started(*maklerModule, QSize(1366, 768));
        observerModule = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("observer"));
        QVERIFY(observerModule);
        observer = tradingwindow::started(*observerModule, QSize(1366, 768));
        QVERIFY2(seller && buyer && makler && observer, qPrintable(MessageBox::shownTexts().join(u'|')));
        maklerKey = tradingwindow::login(exchange.baseUrl(), QStringLiteral("makler")).first;
        sellerKey = tradingwindow::login(exchange.baseUrl(), QStringLiteral("seller1")).first;
        // Puts period 1 into state 3. In the auctioneer tests, 3, 2 and 1 are the states that the
        // start, pause and stop requests send.
        QVERIFY(setPeriod(1, 3));
        follow(1);
    }
    // Clears recorded box texts so each slot compares only the boxes it caused.
    void init() { MessageBox::clearShown(); }

    // seller1 takes a sort of his lot down by one unit and rewrites its information;
    // buyer1's comparison shows both versions and paints what changed red.
    void buyerComparesACorrectedLot()
    {
        TradingWindow &w = *buyer;
        seller->demandsPage()->reloadList();
        // The first of seller1's own lots fills id and lot; the second fills untouched and ends
        // the loop. The conditional expression picks which variable receives each value.
        int id = -1, corrected = -1;
        QString lot, untouched;
        for (int r = 0; r < lots(*seller)->rowCount(); ++r) {
            if (!lots(*seller)->rowState(r).bSelfDemand)
                continue;
            (id < 0 ? id : corrected) = lots(*seller)->rowState(r).iDemand;
            (lot.isEmpty() ? lot : untouched) = lots(*seller)->cell(r, LotListModel::ColLot);
            if (corrected > 0)
                break;
        }
        // Both an editable lot and a second, never-edited own lot must exist.
        QVERIFY(id > 0 && !untouched.isEmpty());
        // The current card supplies the delivery condition, client and per-sort values copied
        // unchanged into the edit.
        const wire::ResponseRecord info = ask(sellerKey, "GetDemandInfo", demandRequest(id));
        QStringList items{QStringLiteral("ID_SECTION=2"),
                          QStringLiteral("ID_SESSION=%1").arg(sellerModule->context().iSessionID),
                          QStringLiteral("ID_PERIOD=1"), QStringLiteral("ID_DEMAND=%1").arg(id),
                          QStringLiteral("ID_NAPRAV=2"),
                          QStringLiteral("DELIVERY_CONDITION=") + info.value(QStringLiteral("DELIVERY_CONDITION")),
                          QStringLiteral("ADD_INFORMATION=Исправленная редакция"),
                          QStringLiteral("ID_CLIENT=") + info.value(QStringLiteral("ID_CLIENT"))};
        double total = 0;
        int changed = -1;
        // Up to six sort slots, 0 to 5; a slot without a positive good id is skipped. Only the
        // first sort with more than one unit is lowered, so its quantity stays positive. For
        // quantities 5 and 3 this sends 4 and 3, a LOT_VALUE of 7, and changed = 0. Prices are
        // copied as they are.
        for (int i = 0; i < 6; ++i) {
            if (info.intValue(QStringLiteral("ID_GOOD%1").arg(i), 0) <= 0)
                continue;
            double q = info.doubleValue(QStringLiteral("LOT_VALUE%1").arg(i), 0);
            if (changed < 0 && q > 1) {
                changed = i;
                q -= 1;
            }
            total += q;
            items << QStringLiteral("LOT_VALUE%1=%2").arg(i).arg(wire::formatDecimal(q))
                  << QStringLiteral("PRICE%1=%2").arg(i).arg(info.value(QStringLiteral("PRICE%1").arg(i)));
        }
        QVERIFY(changed >= 0);
        items << QStringLiteral("LOT_VALUE=") + wire::formatDecimal(total);
        // Items are joined with the 0x7f separator and end with '#', the same layout as
        // demandRequest().
        QVERIFY(tradingwindow::trade(exchange.baseUrl(), sellerKey, QStringLiteral("EditEngCombinedDemand"),
                              items.join(QChar(0x7f)) + u'#'));

        pick(w, lot);
        click(w, "btnCompareDemands");
        // The frame object must exist and the lot controller must also record the compare panel as
        // open.
        LotComparison *frame = w.compareFrame();
        QVERIFY(frame && w.demandsPage()->lots()->openPanels().compare);
        QVERIFY(text(*frame, "lblEditionNew").startsWith(QStringLiteral("Заявка от ")));
        QVERIFY(text(*frame, "lblEditionOld").startsWith(QStringLiteral("Заявка от ")));
        QCOMPARE(text(*frame, "lblInfoNumLotOld"), lot);
        QCOMPARE(text(*frame, "meInfoAddInfoNew"), QStringLiteral("Исправленная редакция"));
        const QString quantity = QStringLiteral("lblInfoValue%1").arg(changed);
        // These values follow from the edit. The lowered sort's quantity, the lot total, the cost
        // and the added information must differ between the two sides, and the side fetched with
        // true must carry the "differs" property.
        for (const QString &stem : {quantity, QStringLiteral("lblInfoLotValue"), QStringLiteral("lblInfoCost"),
                                    QStringLiteral("meInfoAddInfo")}) {
            QVERIFY2(frame->side(stem, true)->text() != frame->side(stem, false)->text(), qPrintable(stem));
            QVERIFY2(frame->side(stem, true)->property("differs").toBool(), qPrintable(stem));
        }
        // The lot number, the good names and the lowered sort's price were not edited, so the side
        // fetched with true must not be marked.
        for (const QString &stem : {QStringLiteral("lblInfoNumLot"), QStringLiteral("meInfoNameGood"),
                                    QStringLiteral("lblInfoPrice%1").arg(changed)})
            QVERIFY2(!frame->side(stem, true)->property("differs").toBool(), qPrintable(stem));
        shot(w, "compare-demands");

        // A lot never corrected: both sides alike, nothing red.
        pick(w, untouched);
        QCOMPARE(text(*frame, "lblInfoNumLotNew"), untouched);
        QCOMPARE(text(*frame, "lblInfoNumLotOld"), untouched);
        for (const QLabel *l : frame->findChildren<QLabel *>())
            QVERIFY2(!l->property("differs").toBool(), qPrintable(l->objectName()));
        // Closing through the frame's own button must also clear the controller's compare flag.
        click(*frame, "pnClose");
        QVERIFY(!w.demandsPage()->lots()->openPanels().compare);
    }

    // The bases frame lists a lot's bases, the main one marked, and shows the chosen
    // basis' prices: at the main basis the lot card's own.
    void basesFrameShowsBasisPrices()
    {
        TradingWindow &w = *buyer;
        w.demandsPage()->reloadList();
        // A lot offered on more than one basis.
        QString lot;
        // Asks the service for each listed lot's delivery bases under the seller's key. The loop
        // stops at the first lot with more than one basis record, because the later check needs a
        // second row.
        for (int r = 0; r < lots(w)->rowCount() && lot.isEmpty(); ++r) {
            const auto a = tradingwindow::post(exchange.baseUrl(), wire::englServ(), QStringLiteral("GetGoodsBasis"),
                                        {wire::SoapValue::string(QStringLiteral("Request"),
                                                                 QStringLiteral("ID_DEMAND=%1#")
                                                                     .arg(lots(w)->rowState(r).iDemand))},
                                        sellerKey);
            if (wire::readRecords(a.message.part(QStringLiteral("Response"))->text).size() > 1)
                lot = lots(w)->cell(r, LotListModel::ColLot);
        }
        QVERIFY(!lot.isEmpty());
        pick(w, lot);
        // The lot card's six price labels are read first; they are the reference prices for the
        // main basis.
        click(w, "btnInfoDemand");
        QStringList cardPrices;
        for (int i = 0; i < 6; ++i)
            cardPrices << text(w, QStringLiteral("lblInfoPrice%1").arg(i));
        click(w, "btnBasisesDemand");
        DeliveryBases *frame = w.basisesFrame();
        QVERIFY(frame && w.demandsPage()->lots()->openPanels().basis);
        QTableWidget *grid = frame->sgBasises();
        QVERIFY(grid->rowCount() >= 1);
        int main = -1;
        // Column 1 holds "+" for the main basis. If several rows carried it, the last one would be
        // kept.
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->item(r, 1)->text() == QLatin1String("+"))
                main = r;
        QVERIFY(main >= 0);
        QVERIFY(frame->basisesInfo()[size_t(main)].bBasic);
        // Selecting the main row must show that row's delivery condition from column 0, a
        // non-empty price, and exactly the card's six prices.
        frame->sgBasisesSelectCell(main);
        QCOMPARE(text(*frame, "lblDeliveryConditionValue"), grid->item(main, 0)->text());
        QVERIFY(!text(*frame, "lblPriceValue").isEmpty());
        for (int i = 0; i < 6; ++i)
            QCOMPARE(text(*frame, QStringLiteral("lblCurPrice%1").arg(i)), cardPrices.at(i));
        // Another basis costs more per unit: its prices are its own.
        const int other = main == 0 ? 1 : 0;
        // Only the grid's current cell is moved, without calling sgBasisesSelectCell, so the frame
        // must follow the grid's own current-cell change.
        grid->setCurrentCell(other, 0);
        QCOMPARE(text(*frame, "lblDeliveryConditionValue"), grid->item(other, 0)->text());
        // Counts the sort prices that differ from the card's; at least one must differ at the
        // other basis.
        int dearer = 0;
        for (int i = 0; i < 6; ++i)
            dearer += text(*frame, QStringLiteral("lblCurPrice%1").arg(i)) != cardPrices.at(i) ? 1 : 0;
        QVERIFY(dearer > 0);
        // Threshold prices stay hidden on the lot page.
        QVERIFY(frame->findChild<QLabel *>(QStringLiteral("lblLimitPrice"))->isHidden());
        shot(w, "basises-demand");
        click(*frame, "pnClose");
        QVERIFY(!w.demandsPage()->lots()->openPanels().basis);
    }

    // Period 3: "Базисы поставки" of the period-3 pane opens the dialog on the seller's
    // own demand; no threshold prices outside sessions of type 3, no close button of the frame.
    void ownDemandBasesDialog()
    {
        // Period 1 is put in state 1 before period 3 is put in state 3. follow(3) then requires
        // every trader window to report period 3.
        QVERIFY(setPeriod(1, 1));
        QVERIFY(setPeriod(3, 3));
        follow(3);
        TradingWindow &w = *seller;
        auto *page = static_cast<Demands3Page *>(w.pageControl()->widget(PageDemands3));
        page->reloadList();
        SelfDemandsController *c = page->selfDemands();
        QTableWidget *g = page->sgSelfDemands();
        // The seller needs at least one own demand for the bases dialog to open on.
        QVERIFY(g->rowCount() > 0 && c->rowState(0).iDemand > 0);
        // Both the grid's current cell and the controller's selection are set, as pick() does on
        // the lot page.
        g->setCurrentCell(0, 1);
        c->sgSelfDemandsSelectCell(0, true);
        // Opens the third pane, where the bases button sits; it is toggled again at the end to
        // close it.
        c->togglePanel();
        QVERIFY(page->thirdPaneVisible());
        bool shown = false;
        // Replaces how the dialog is shown. The hook runs the checks on the built dialog and sets
        // shown, which proves the click reached it. Failed checks inside the lambda only return
        // from the lambda.
        c->setShowBasises([&](QDialog &d) {
            shown = true;
            auto *form = static_cast<DeliveryBasesDialog *>(&d);
            QCOMPARE(form->windowTitle(), QStringLiteral("Базисы поставки"));
            QVERIFY(form->frame()->sgBasises()->rowCount() >= 1);
            QVERIFY(!text(*form, "lblDeliveryConditionValue").isEmpty());
            QVERIFY(form->findChild<QAbstractButton *>(QStringLiteral("pnClose"))->isHidden());
            QVERIFY(form->findChild<QLabel *>(QStringLiteral("lblLimitPrice0"))->isHidden());
        });
        click(w, "btnCross3BasisesDemand");
        QVERIFY(shown);
        // A session of type 3 shows them (the seller sees his own).
        DeliveryBasesDialog typeThree(&w, sellerModule->gateway(), w.state().lists, w.state().FCaptions, 3,
                                      c->rowState(0).iDemand, QString(), QStringLiteral("1"));
        QVERIFY(!typeThree.findChild<QLabel *>(QStringLiteral("lblLimitPrice0"))->isHidden());
        QVERIFY(!text(typeThree, "lblLimitPrice0").isEmpty());
        c->togglePanel();
        // Stops period 3 so the next slot can move to period 5.
        QVERIFY(setPeriod(3, 1));
    }

    // Period 5: the address page lists each firm's address lots; the auctioneer's
    // approval (after a "No" that sends nothing) makes the deals, seen by both parties.
    void auctioneerApprovesAddressLots()
    {
        // Starts period 5, and every trader window must follow.
        QVERIFY(setPeriod(5, 3));
        follow(5);
        // The page the period brings up shows its lots at once, and so does a window
        // that logs in during the period.
        for (TradingWindow *w : {seller.get(), buyer.get(), makler.get()}) {
            QCOMPARE(w->pageControl()->currentIndex(), int(PageDemandsAdress));
            QVERIFY(w->adressPage()->lots()->rowDemand(0) > 0);
        }
        {
            // A window started during period 5 must open on the address page with lots. The block
            // scope destroys it before the rest of the slot.
            auto module = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("makler"));
            QVERIFY(module);
            auto late = tradingwindow::started(*module, QSize(1366, 768));
            QVERIFY(late);
            QCOMPARE(late->pageControl()->currentIndex(), int(PageDemandsAdress));
            QVERIFY(late->adressPage()->lots()->rowDemand(0) > 0);
        }

        AddressLotsPage *page = makler->adressPage();
        page->reloadList();
        QTableWidget *grid = page->sgSaleDemandsAdress();
        // At least two rows are needed, because a trader's own page is later required to list
        // fewer rows than the auctioneer's.
        QVERIFY(grid->rowCount() >= 2);
        int row = -1;
        QString lot;
        // Looks up each row's address card through the service and takes the first row whose buyer
        // and seller names are the two firms the test expects.
        for (int r = 0; r < grid->rowCount() && row < 0; ++r) {
            const wire::ResponseRecord card = ask(maklerKey, "GetDemandInfoAddr", demandRequest(page->lots()->rowDemand(r)));
            if (card.value(QStringLiteral("NAME_BUYER")) == QStringLiteral("ТимберЭкспорт")
                && card.value(QStringLiteral("NAME_SALER")) == QStringLiteral("Северолес")) {
                row = r;
                lot = grid->item(r, AddressPageController::ColLot)->text();
            }
        }
        QVERIFY(row >= 0);
        // Before approval the lot has the not-yet-considered status.
        QCOMPARE(grid->item(row, AddressPageController::ColStatus)->text(), QStringLiteral("Не рассмотрена"));
        grid->setCurrentCell(row, 1);
        click(*makler, "btnInfoDemandAdr");
        QVERIFY(page->lots()->cardOpen());
        QCOMPARE(text(*makler, "lblInfoNumLotAdr"), lot);
        QVERIFY(text(*makler, "meInfoBuyAdr").startsWith(QStringLiteral("ТимберЭкспорт \\ ")));
        QVERIFY(text(*makler, "meInfoSalerAdr").startsWith(QStringLiteral("Северолес \\ ")));
        QVERIFY(!text(*makler, "lblInfoCostAdr").isEmpty());
        shot(*makler, "address-lots-card");
        // On the smallest window the card takes what the grid leaves; the grid's captions stay whole.
        const QSize size = makler->size();
        makler->resize(1000, 600);
        QApplication::processEvents();
        QVERIFY(grid->width() >= pagekit::kGridBesidePanelsWidth);
        const QString cut = tradingwindow::cutHeaderCaption(grid, &LotGridHeader::wraps);
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
        makler->resize(size);
        QApplication::processEvents();

        // Each trader's page lists the lot; another firm's lots are not there.
        for (TradingWindow *w : {seller.get(), buyer.get()}) {
            w->adressPage()->reloadList();
            QTableWidget *g = w->adressPage()->sgSaleDemandsAdress();
            bool seen = false;
            for (int r = 0; r < g->rowCount(); ++r)
                seen = seen || (g->item(r, 1) && g->item(r, 1)->text() == lot);
            QVERIFY(seen);
            QVERIFY(g->rowCount() < grid->rowCount());
        }

        // The observer sees the seller, neither the buyer's caption nor his name.
        {
            TradingWindow &o = *observer;
            SessionContext &ctx = observerModule->context();
            QVERIFY(tradingwindow::readPeriodState(o));
            o.SetViewByRolePeriod(ctx.iCurRole, ctx.iCurPeriod, true);
            QCOMPARE(o.pageControl()->currentIndex(), int(PageDemandsAdress));
            QVERIFY(o.findChild<QAbstractButton *>(QStringLiteral("btnAdressDeals"))->isHidden());
            o.adressPage()->reloadList();
            o.adressPage()->sgSaleDemandsAdress()->setCurrentCell(row, 1);
            click(o, "btnInfoDemandAdr");
            QCOMPARE(text(o, "lblInfoNumLotAdr"), lot);
            QVERIFY(!o.findChild<QLabel *>(QStringLiteral("meInfoSalerAdr"))->isHidden());
            QVERIFY(o.findChild<QLabel *>(QStringLiteral("lblFieldInfoNameBuyAdr"))->isHidden());
            QVERIFY(o.findChild<QLabel *>(QStringLiteral("meInfoBuyAdr"))->isHidden());
            QCOMPARE(text(o, "meInfoBuyAdr"), QString());
        }

        // The regulator approves too; his page fits a laptop screen as the auctioneer's does.
        {
            // The regulator is started at 1000×600. Its approve button is visible, and neither its
            // size hint nor its actual width, nor that of its hidden lot page or its address page,
            // may exceed 1000.
            auto module = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("regulator"));
            QVERIFY(module);
            auto r = tradingwindow::started(*module, QSize(1000, 600));
            QVERIFY(r);
            SessionContext &ctx = module->context();
            tradingwindow::readPeriodState(*r);
            r->SetViewByRolePeriod(ctx.iCurRole, ctx.iCurPeriod, true);
            QCOMPARE(r->pageControl()->currentIndex(), int(PageDemandsAdress));
            r->adressPage()->reloadList();
            QApplication::processEvents();
            QVERIFY(!r->findChild<QAbstractButton *>(QStringLiteral("btnAdressDeals"))->isHidden());
            QVERIFY2(r->minimumSizeHint().width() <= 1000, qPrintable(QString::number(r->minimumSizeHint().width())));
            QVERIFY2(r->width() <= 1000, qPrintable(QString::number(r->width())));
            // Its lot page, out of sight in period 5, does not make the window wider either.
            QVERIFY2(r->pageControl()->minimumSizeHint().width() <= 1000,
                     qPrintable(QString::number(r->pageControl()->minimumSizeHint().width())));
            QVERIFY2(r->adressPage()->width() <= 1000, qPrintable(QString::number(r->adressPage()->width())));
            // The search row's buttons stay whole beside a grid wider than the page.
            auto *clearSearch = r->findChild<QWidget *>(QStringLiteral("btnClearFilterAdr"));
            // The right edge of the clear-search button, mapped into window coordinates, must not
            // pass the window's width.
            QVERIFY(clearSearch->mapTo(r.get(), QPoint(clearSearch->width(), 0)).x() <= r->width());
            shot(*r, "address-lots-regulator");
        }

        // A lot number searched, then the certificate filter changed: page 1 again,
        // without the number, the search row emptied.
        {
            QTableWidget *search = page->sgSaleFilterAdr();
            // Cell (0,0) of the search row may not have an item yet, so one is created before its
            // text is set.
            if (!search->item(0, 0))
                search->setItem(0, 0, new QTableWidgetItem);
            search->item(0, 0)->setText(lot);
            page->lots()->applySearch();
            // rpPanNumDemandAdr holds the count of lots found: 1 for a single lot number here, and
            // 0 when the list is empty below.
            QCOMPARE(text(*makler, "rpPanNumDemandAdr"), QStringLiteral("1"));
            QVERIFY(page->lots()->requestText(true).contains(QStringLiteral("NUM_LOT=") + lot));
            auto *cert = makler->findChild<QComboBox *>(QStringLiteral("cbCertificateFilterAdr"));
            // setCurrentIndex does not emit activated, which Qt emits only for user choices, so
            // the signal is emitted by hand to reach the page's handler.
            cert->setCurrentIndex(0);
            emit cert->activated(0);
            QVERIFY(!page->lots()->requestText(true).contains(QStringLiteral("NUM_LOT")));
            QCOMPARE(search->item(0, 0)->text(), QString());
            // With the number dropped, the list is back to all eight address lots of the test
            // data.
            QCOMPARE(grid->rowCount(), 8);
            grid->setCurrentCell(row, 1);
        }

        // The queued No answers the confirmation. The question must have been shown, and the lot's
        // status must stay unchanged.
        MessageBox::queueAnswer(QMessageBox::No);
        click(*makler, "btnAdressDeals");
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Одобрить сделки?")});
        QCOMPARE(grid->item(row, AddressPageController::ColStatus)->text(), QStringLiteral("Не рассмотрена"));

        MessageBox::queueAnswer(QMessageBox::Yes);
        click(*makler, "btnAdressDeals");
        // After Yes, the status line reports how many address deals were approved, and the lot
        // shows the approved status.
        QVERIFY2(text(*makler, "lblCurrentState").startsWith(QStringLiteral("Одобрено адресных сделок: ")),
                 qPrintable(text(*makler, "lblCurrentState")));
        QCOMPARE(grid->item(row, AddressPageController::ColStatus)->text(), QStringLiteral("Одобрена"));
        shot(*makler, "address-lots");

        // "Отображать" keeps one approval status, from page 1; none left undecided
        // empties the list and closes the card.
        auto *filter = makler->findChild<QComboBox *>(QStringLiteral("cbDemandFilterAdr"));
        // Each entry gives a combo index, the key the request must carry, and the status every
        // listed row must show. An empty status marks the filter that must leave no rows once
        // everything has been decided.
        const struct
        {
            int index;
            const char *key, *status;
        } filters[] = {{1, "APPROVED=1", "Одобрена"}, {2, "NOTAPPROVED=1", "Не одобрена"}, {3, "NOTCONSIDERED=1", ""}};
        for (const auto &f : filters) {
            filter->setCurrentIndex(f.index);
            emit filter->activated(f.index);
            QVERIFY(page->lots()->requestText(true).contains(QLatin1String(f.key)));
            // Every filter change returns the list to its first page, the range 1-30.
            QCOMPARE(text(*makler, "rpPanCurDemandAdr"), QStringLiteral("1-30"));
            if (*f.status == 0) {
                QCOMPARE(text(*makler, "rpPanNumDemandAdr"), QStringLiteral("0"));
                // With no rows, rowDemand(0) yields -1, the card is closed and the info button is
                // disabled.
                QCOMPARE(page->lots()->rowDemand(0), -1);
                QVERIFY(!page->lots()->cardOpen());
                QVERIFY(!makler->findChild<QAbstractButton *>(QStringLiteral("btnInfoDemandAdr"))->isEnabled());
                continue;
            }
            QVERIFY(grid->rowCount() > 0);
            for (int r = 0; r < grid->rowCount(); ++r)
                QCOMPARE(grid->item(r, AddressPageController::ColStatus)->text(), QString::fromUtf8(f.status));
        }
        // Index 0 drops all three approval keys from the request.
        filter->setCurrentIndex(0);
        emit filter->activated(0);
        for (const char *key : {"APPROVED", "NOTAPPROVED", "NOTCONSIDERED"})
            QVERIFY(!page->lots()->requestText(true).contains(QLatin1String(key)));

        // The deal made from the approved lot must appear on the deals page of both parties. The
        // failure message names which party lacked it.
        for (TradingWindow *w : {seller.get(), buyer.get()}) {
            w->pageControl()->setCurrentIndex(PageDeals);
            auto *deals = static_cast<DealsPage *>(w->page(PageDeals));
            deals->reloadList();
            DealListModel *model = deals->sgDeals()->dealModel();
            bool seen = false;
            for (int r = 0; r < model->rowCount(); ++r)
                seen = seen || model->cell(r, DealListModel::ColLot) == lot;
            QVERIFY2(seen, w == seller.get() ? "seller" : "buyer");
        }
    }
};

// QTEST_MAIN creates a widget application, which the trading windows need.
QTEST_MAIN(TestAddressE2E)
#include "tst_address_e2e.moc"
