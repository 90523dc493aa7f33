// The lot page of a trading window against a real exchange: a buyer pages through the
// lots, searches by name, opens the lot card and switches the display currency, keeps
// a lot on the observed list; a plain selection asks the exchange nothing; a seller's
// card does not name the seller. With BRONTAL_SHOTS=folder the page is written there
// as PNG files, with lots and with the card open.
#include "tradingwindow_fixture.h"

#include "common/Misc.h"
#include "market/LotGridDelegate.h"
#include "market/LotGridView.h"
#include "market/LotListModel.h"
#include "market/LotPageController.h"
#include "market/LotPageState.h"
#include "pages/DemandsPage.h"
#include "service/MessageBox.h"

#include <QDir>
#include <QLabel>
#include <QTableWidget>
#include <QDoubleSpinBox>
#include <QtTest>

using namespace terminal;

// Test object shared by all test functions: one exchange process and two logged-in windows, a
// buyer's and a seller's. The functions run in declaration order and build on each other's
// leftovers: a test may start on the page, row, sort or open card the previous one left, so
// reordering or skipping tests changes what the later ones see.
class TestLotPage : public QObject
{
    Q_OBJECT

    ExchangeProcess exchange;
    // The modules stay reachable because tests reach into their gateway and context directly. They
    // are declared before the windows, so the windows are destroyed first even without the
    // explicit resets in cleanupTestCase.
    std::unique_ptr<ApplicationModule> buyerModule, sellerModule;
    std::unique_ptr<TradingWindow> buyer, seller;

    // Every window starts at 1366x768, so the panel widths that bidPanelToggles checks as
    // percentages of the grid panel follow from this size.
    std::unique_ptr<TradingWindow> start(ApplicationModule &m) { return tradingwindow::started(m, QSize(1366, 768)); }

    // A missing label yields "<no NAME>" instead of a null dereference, so a failing QCOMPARE
    // prints which object name was not found; for example, text(w, "lbX") with no such label gives
    // "<no lbX>".
    static QString text(QWidget *w, const char *name)
    {
        auto *l = w->findChild<QLabel *>(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
    }
    // isVisibleTo(w) judges visibility relative to the window, so the answer does not depend on
    // the window being on screen; a missing child counts as not shown.
    static bool shown(QWidget *w, const char *name)
    {
        QWidget *c = w->findChild<QWidget *>(QString::fromLatin1(name));
        return c && c->isVisibleTo(w);
    }
    // Refuses a missing, disabled or hidden button and reports its object name, so a test cannot
    // press what a user could not. QVERIFY2 returns only from this helper, not from the calling
    // test.
    static void click(QWidget *w, const char *name)
    {
        auto *b = w->findChild<QAbstractButton *>(QString::fromLatin1(name));
        QVERIFY2(b && b->isEnabled() && b->isVisibleTo(w), name);
        b->click();
    }
    // A choice of the user in a combo (the page reacts to choices, not to changes).
    static void choose(QWidget *w, const char *name, const QString &item)
    {
        auto *c = w->findChild<QComboBox *>(QString::fromLatin1(name));
        QVERIFY2(c, name);
        // findText needs the exact item text; -1 fails with the item's text as the message.
        const int i = c->findText(item);
        QVERIFY2(i >= 0, qPrintable(item));
        // setCurrentIndex alone does not emit activated, so the signal is emitted by hand to
        // reproduce what a user's pick sends.
        c->setCurrentIndex(i);
        emit c->activated(i);
    }
    // The demands page's sale grid; lots() is its model, whose cell() and rowState() give the
    // displayed text and the per-row flags the tests read.
    static LotGridView *grid(TradingWindow &w) { return w.demandsPage()->sgSaleDemands(); }
    static LotListModel *lots(TradingWindow &w) { return grid(w)->lotModel(); }
    // Clicks the centre of the row's name cell on the viewport, so the selection goes through the
    // grid's own mouse handling, as a user's click would, rather than through setCurrentRow.
    static void clickRow(TradingWindow &w, int row)
    {
        LotGridView *g = grid(w);
        const QRect r = g->visualRect(g->model()->index(row, LotListModel::ColName));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }
    // A hidden or missing panel reads as width 0, which is what every "closed" check compares
    // against.
    static int panelWidth(TradingWindow &w, const char *name)
    {
        QWidget *p = w.findChild<QWidget *>(QString::fromLatin1(name));
        return p && !p->isHidden() ? p->width() : 0;
    }
    // Does nothing unless BRONTAL_SHOTS names a folder. mkpath creates nested folders.
    // processEvents lets pending layout and painting finish before grab, so the PNG shows the
    // current state.
    static void save(TradingWindow &w, const QString &name)
    {
        const QString folder = qEnvironmentVariable("BRONTAL_SHOTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        QApplication::processEvents();
        QVERIFY(w.grab().save(folder + u'/' + name + QStringLiteral(".png")));
    }

private slots:
    void initTestCase()
    {
        // The exchange's own error text becomes the failure message when it does not start.
        QVERIFY2(exchange.start(), qPrintable(exchange.errorText()));
        // Test mode is switched on before the logins, so that every message shown from here on is
        // recorded in shownTexts.
        MessageBox::setTestMode(true);
        buyerModule = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("buyer1"));
        sellerModule = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("seller1"));
        QVERIFY(buyerModule && sellerModule);
        buyer = start(*buyerModule);
        seller = start(*sellerModule);
        // If either window fails to start, the recorded messages joined with '|' explain why.
        QVERIFY2(buyer && seller, qPrintable(MessageBox::shownTexts().join(u'|')));
    }
    // Clears the recorded message texts before every test function, so checks such as
    // shownTexts().isEmpty() see only that function's messages.
    void init() { MessageBox::clearShown(); }

    void startUpShowsTheFirstPage()
    {
        TradingWindow &w = *buyer;
        // The export session opens on its export lots; "Все" shows the home market's too.
        auto *market = w.findChild<QComboBox *>(QStringLiteral("cbDemandsMarketType"));
        QVERIFY(market->isEnabled());
        // Compares against the name the window's lists give for the code "EXPORT", not against a
        // fixed caption.
        QCOMPARE(market->currentText(), GetMarketTypeName(w.state().lists, QStringLiteral("EXPORT")));
        const int exportLots = text(&w, "rpPanNumDemand").toInt();
        // Only a range is checked: the export lots must fill more than one page of 30 and still be
        // fewer than all 120.
        QVERIFY2(exportLots > 30 && exportLots < 120, qPrintable(text(&w, "rpPanNumDemand")));
        // After "Все" all 120 lots count, and the first page of 30 runs from lot 1 to lot 30.
        choose(&w, "cbDemandsMarketType", QStringLiteral("Все"));
        QCOMPARE(text(&w, "rpPanNumDemand"), QStringLiteral("120"));
        QCOMPARE(text(&w, "rpPanCurDemand"), QStringLiteral("1-30"));
        QCOMPARE(lots(w)->rowCount(), 30);
        QCOMPARE(lots(w)->cell(0, LotListModel::ColLot), QStringLiteral("1"));
        QCOMPARE(lots(w)->cell(29, LotListModel::ColLot), QStringLiteral("30"));
        QVERIFY(!lots(w)->cell(0, LotListModel::ColPrice).isEmpty());
        // The first row is current as the list comes in, and named under the grid.
        QCOMPARE(grid(w)->currentRow(), 0);
        QCOMPARE(text(&w, "lbCurLot"), QStringLiteral("1"));
        // Making row 0 current also sets the window's iSaleDemandId to that row's demand id.
        QCOMPARE(buyer->state().iSaleDemandId, lots(w)->rowState(0).iDemand);
        // On the first page there is no previous page, so only the next button is shown.
        QVERIFY(!shown(&w, "btnPreviousLot"));
        QVERIFY(shown(&w, "btnNextLot"));
        QCOMPARE(lots(w)->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Сост."));
        QCOMPARE(lots(w)->headerData(12, Qt::Horizontal).toString(), QStringLiteral("УКЦ"));
        save(w, QStringLiteral("lotpage-buyer"));
    }

    // Starts on page 1-30, as left by the previous test. Each next moves on by 30: 31-60, then
    // 61-90, then 91-120, where next is hidden because 120 is the total. One previous goes back to
    // 61-90, whose 1-based start, 61, is kept in iDemandsStart.
    void buyerPagesThroughTheLots()
    {
        TradingWindow &w = *buyer;
        click(&w, "btnNextLot");
        QCOMPARE(text(&w, "rpPanCurDemand"), QStringLiteral("31-60"));
        QCOMPARE(lots(w)->cell(0, LotListModel::ColLot), QStringLiteral("31"));
        QVERIFY(shown(&w, "btnPreviousLot"));
        click(&w, "btnNextLot");
        click(&w, "btnNextLot");
        QCOMPARE(text(&w, "rpPanCurDemand"), QStringLiteral("91-120"));
        QCOMPARE(lots(w)->cell(29, LotListModel::ColLot), QStringLiteral("120"));
        QVERIFY(!shown(&w, "btnNextLot"));
        click(&w, "btnPreviousLot");
        QCOMPARE(text(&w, "rpPanCurDemand"), QStringLiteral("61-90"));
        QCOMPARE(w.state().iDemandsStart, 61);

        // The page size is the window's, for every paged list.
        choose(&w, "cbDemandsCount", QStringLiteral("60"));
        QCOMPARE(text(&w, "rpPanCurDemand"), QStringLiteral("1-60"));
        QCOMPARE(lots(w)->rowCount(), 60);
        QCOMPARE(w.state().iCountDemands, 60);
        QVERIFY(!shown(&w, "btnPreviousLot"));
        click(&w, "btnNextLot");
        QCOMPARE(text(&w, "rpPanCurDemand"), QStringLiteral("61-120"));
        // Going back to 30 per page leaves page 1-30 for the tests that follow.
        choose(&w, "cbDemandsCount", QStringLiteral("30"));
        QCOMPARE(text(&w, "rpPanCurDemand"), QStringLiteral("1-30"));
        QCOMPARE(lots(w)->cell(0, LotListModel::ColLot), QStringLiteral("1"));
    }

    // The name sort is checked by QString's <=, which compares UTF-16 code units, not locale
    // order. The lot-number sort and page 1-30 are restored at the end for later tests.
    void sortingKeepsThePage()
    {
        TradingWindow &w = *buyer;
        click(&w, "btnNextLot");
        choose(&w, "cbSortBy", QStringLiteral("Наименование"));
        QCOMPARE(text(&w, "rpPanCurDemand"), QStringLiteral("31-60"));
        for (int r = 1; r < lots(w)->rowCount(); ++r)
            QVERIFY(lots(w)->cell(r - 1, LotListModel::ColName) <= lots(w)->cell(r, LotListModel::ColName));
        choose(&w, "cbSortBy", QStringLiteral("Номер лота"));
        click(&w, "btnPreviousLot");
        QCOMPARE(text(&w, "rpPanCurDemand"), QStringLiteral("1-30"));
    }

    void buyerSearchesByName()
    {
        TradingWindow &w = *buyer;
        QTableWidget *search = w.demandsPage()->sgSaleFilter();
        // Column 1 of the filter row's first line holds the name fragment. The lowercase "брус" is
        // expected to match names containing "Брус".
        search->setItem(0, 1, new QTableWidgetItem(QStringLiteral("брус")));
        click(&w, "btnSetFilter");
        const int found = text(&w, "rpPanNumDemand").toInt();
        // Between 1 and 29 matches fit on one page, which is why next must be hidden below.
        QVERIFY2(found > 0 && found < 30, qPrintable(text(&w, "rpPanNumDemand")));
        QCOMPARE(lots(w)->rowCount(), found);
        for (int r = 0; r < found; ++r)
            QVERIFY(lots(w)->cell(r, LotListModel::ColName).contains(QStringLiteral("Брус")));
        QVERIFY(!shown(&w, "btnNextLot")); // everything is on this page

        // Enter in the search row applies it as well.
        search->item(0, 1)->setText(QStringLiteral("Пиловочник"));
        // The text is set on the item directly and Return is sent to the table itself, so no
        // editor is involved in applying the search.
        QTest::keyClick(search, Qt::Key_Return);
        QVERIFY(lots(w)->cell(0, LotListModel::ColName).startsWith(QStringLiteral("Пиловочник")));
        QVERIFY(text(&w, "rpPanNumDemand").toInt() != found);

        // Clearing restores all 120 lots and empties the search cell.
        click(&w, "btnClearFilter");
        QCOMPARE(text(&w, "rpPanNumDemand"), QStringLiteral("120"));
        QCOMPARE(search->item(0, 1)->text(), QString());
        QVERIFY(shown(&w, "btnNextLot"));
    }

    // A row chosen while no side panel is open asks the exchange nothing: with the
    // exchange out of reach, no failure is reported.
    void selectionWithoutPanelRequestsNothing()
    {
        TradingWindow &w = *buyer;
        QCOMPARE(panelWidth(w, "sbPanAboutDemand"), 0);
        LotPageState &lot = w.demandsPage()->lots()->lotState();
        // Both dirty flags are raised by hand so that the test can see a plain selection clear
        // them.
        lot.dirty.bBuyDirty = true;
        lot.dirty.bEditDirty = true;
        const ServiceConnection saved = buyerModule->gateway().connection();
        ServiceConnection dead = saved;
        // Port 9 on the loopback address stands for an exchange out of reach: any request made
        // during the click would fail and produce a status text or a message.
        dead.BasePath = QStringLiteral("http://127.0.0.1:9");
        buyerModule->gateway().setConnection(dead);
        // The status label is emptied first, so an empty label afterwards means nothing wrote to
        // it.
        w.ShowStatus(QString());
        clickRow(w, 4);
        // The working connection comes back right after the click, before the checks, so a failing
        // check does not leave the window cut off for the later tests.
        buyerModule->gateway().setConnection(saved);

        QCOMPARE(grid(w)->currentRow(), 4);
        QCOMPARE(w.state().iSaleDemandId, lots(w)->rowState(4).iDemand);
        QCOMPARE(text(&w, "lbCurLot"), lots(w)->cell(4, LotListModel::ColLot));
        QVERIFY(!lot.dirty.bBuyDirty && !lot.dirty.bEditDirty);
        QCOMPARE(text(&w, "lblCurrentState"), QString());
        QVERIFY(MessageBox::shownTexts().isEmpty());
        // No lot was loaded into FDemand, which confirms that the exchange was not asked.
        QVERIFY(!lot.FDemand);
    }

    void cardFollowsTheDisplayCurrency()
    {
        TradingWindow &w = *buyer;
        clickRow(w, 2);
        click(&w, "btnInfoDemand");
        QVERIFY(panelWidth(w, "sbPanAboutDemand") > 0);
        // While the card is open the button caption gains " / Скрыть".
        QCOMPARE(w.findChild<QAbstractButton *>(QStringLiteral("btnInfoDemand"))->text(), QStringLiteral("О заявке / Скрыть"));
        QCOMPARE(text(&w, "lblInfoNumLot"), lots(w)->cell(2, LotListModel::ColLot));
        QCOMPARE(text(&w, "lblInfoNameGood"), lots(w)->cell(2, LotListModel::ColName));
        QCOMPARE(text(&w, "lblInfoValuta"), lots(w)->cell(2, LotListModel::ColCurrency));
        // startsWith, because the cost label may hold more text after the price the grid shows.
        QVERIFY(text(&w, "lblInfoCost").startsWith(lots(w)->cell(2, LotListModel::ColPrice)));
        // A buyer sees who sells.
        QVERIFY(shown(&w, "meInfoSaler"));
        QVERIFY(text(&w, "meInfoSaler").contains(QStringLiteral(" \\ ")));
        save(w, QStringLiteral("lotpage-buyer-card"));

        // Every lot in roubles: the grid and the open card follow, the row stays.
        choose(&w, "cbDemandsCurrency", QStringLiteral("BYN"));
        QCOMPARE(grid(w)->currentRow(), 2);
        for (int r = 0; r < lots(w)->rowCount(); ++r)
            QCOMPARE(lots(w)->cell(r, LotListModel::ColCurrency), QStringLiteral("BYN"));
        QCOMPARE(text(&w, "lblInfoValuta"), QStringLiteral("BYN"));
        QCOMPARE(text(&w, "lblInfoAct"), lots(w)->cell(2, LotListModel::ColAct));
        QVERIFY(text(&w, "lblInfoCost").startsWith(lots(w)->cell(2, LotListModel::ColPrice)));
        QCOMPARE(w.demandsPage()->lots()->lotState().FDemand->Currency(), QStringLiteral("BYN"));

        // Another row refills the open card, and so does the same row chosen again.
        clickRow(w, 3);
        QCOMPARE(text(&w, "lblInfoNumLot"), lots(w)->cell(3, LotListModel::ColLot));
        // The label is emptied by hand, so the second click on row 3 proves that choosing the
        // already current row refills the card rather than being ignored.
        w.findChild<QLabel *>(QStringLiteral("lblInfoNumLot"))->clear();
        clickRow(w, 3);
        QCOMPARE(text(&w, "lblInfoNumLot"), lots(w)->cell(3, LotListModel::ColLot));

        // "Валюта заявки" goes back to each lot's own currency; the card now shows row 3.
        choose(&w, "cbDemandsCurrency", QStringLiteral("Валюта заявки"));
        QCOMPARE(text(&w, "lblInfoValuta"), lots(w)->cell(3, LotListModel::ColCurrency));

        // The card's own ">" closes it alone.
        click(&w, "btnHideInfoDemand");
        QCOMPARE(panelWidth(w, "sbPanAboutDemand"), 0);
        // Once closed, the caption loses its " / Скрыть" suffix.
        QCOMPARE(w.findChild<QAbstractButton *>(QStringLiteral("btnInfoDemand"))->text(), QStringLiteral("О заявке"));
    }

    // The bid panel: "Закрыть" toggles it between closed and 69 % of the grid's panel,
    // its header ">" between closed and 50 %; both forget the unsent edit.
    void bidPanelToggles_data()
    {
        // Each data row pairs a button's object name with the width, in percent of the grid panel,
        // that it opens the bid panel to.
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("percent");
        QTest::newRow("Закрыть") << "btnCancelBuyDemand" << 69;
        QTest::newRow(">") << "btnHideBuyDemand" << 50;
    }
    // Clicking by code works although the button sits in the hidden panel, which the click helper
    // would refuse. Both widths and the dirty flag are read first and compared only after
    // closeLotPanels, so a failed comparison still leaves the panels closed. The expected width
    // uses integer division: with a 1000-pixel grid panel, "Закрыть" expects 1000 * 69 / 100 =
    // 690.
    void bidPanelToggles()
    {
        QFETCH(QString, button);
        QFETCH(int, percent);
        TradingWindow &w = *buyer;
        LotPageController *lots = w.demandsPage()->lots();
        LotPageState &lot = lots->lotState();
        auto *b = w.findChild<QAbstractButton *>(button);
        QVERIFY(b);
        lots->closeLotPanels();
        lot.dirty.bBuyDirty = true;
        b->click(); // pressed by code: the panel that holds it is closed
        const int opened = panelWidth(w, "sbPanBuyDemand");
        const bool dirtyAfterOpen = lot.dirty.bBuyDirty;
        b->click();
        const int closed = panelWidth(w, "sbPanBuyDemand");
        lots->closeLotPanels();
        QCOMPARE(opened, w.demandsPage()->gridPanel()->width() * percent / 100);
        QVERIFY(!dirtyAfterOpen);
        QCOMPARE(closed, 0);
    }

    // An open bid panel follows the display currency: prices in the new one, the price
    // model too, and back.
    void bidPanelFollowsTheDisplayCurrency()
    {
        // Row 3 is the card's row from cardFollowsTheDisplayCurrency; the "Закрыть" button opens
        // the closed bid panel, as bidPanelToggles showed.
        TradingWindow &w = *buyer;
        LotPageController *page = w.demandsPage()->lots();
        page->closeLotPanels();
        clickRow(w, 3); // the row the card shows
        w.findChild<QAbstractButton *>(QStringLiteral("btnCancelBuyDemand"))->click(); // opens the closed panel
        QVERIFY(panelWidth(w, "sbPanBuyDemand") > 0);
        const auto price = [&w](int slot) {
            return w.findChild<QDoubleSpinBox *>(QStringLiteral("edBuyPrice%1").arg(slot));
        };
        int slot = 0;
        // Takes the first of price slots 0..5 with a non-zero price; slot 6 means the lot has
        // none, and the QVERIFY stops the test. The spin boxes are named edBuyPrice0..edBuyPrice5.
        while (slot < 6 && page->lotState().FDemand->GetPrice(slot).isZero())
            ++slot;
        QVERIFY(slot < 6 && price(slot));
        const double own = page->lotState().FDemand->GetPrice(slot).toDouble(); // in the lot's currency
        choose(&w, "cbDemandsCurrency", QStringLiteral("BYN"));
        QCOMPARE(page->lotState().FDemand->Currency(), QStringLiteral("BYN"));
        // After the switch the spin box must equal the converted price held by FDemand, so the
        // panel and the price model agree.
        QCOMPARE(price(slot)->value(), page->lotState().FDemand->GetPrice(slot).toDouble());
        // A lot already priced in BYN can keep the same number, so a changed value is required
        // only for lots in another currency.
        if (lots(w)->cell(3, LotListModel::ColCurrency) != QStringLiteral("BYN"))
            QVERIFY(price(slot)->value() != own);
        choose(&w, "cbDemandsCurrency", QStringLiteral("Валюта заявки"));
        // Going back must restore the lot's own price; QCOMPARE on doubles compares fuzzily, so
        // small rounding in the round trip passes.
        QCOMPARE(price(slot)->value(), own);
        page->closeLotPanels();
    }

    // The lot's prices at a delivery basis reach its price model and the panel that asked.
    void basisPricesOfTheSelectedLot()
    {
        // Relies on a lot loaded into FDemand by the previous tests, and takes the basis from the
        // open card's delivery condition.
        TradingWindow &w = *buyer;
        LotPageController *page = w.demandsPage()->lots();
        QVERIFY(page->lotState().FDemand);
        const QString basis = w.findChild<QLabel *>(QStringLiteral("meInfoDelivCondition"))->text();
        QVERIFY(!basis.isEmpty());
        // The spy is attached before the call, so it catches the signal emitted during
        // GetBasisPrices.
        QSignalSpy applied(page, &LotPageController::basisPricesApplied);
        const wire::Money cost = page->lotState().FDemand->CurPrice();
        QVERIFY(page->GetBasisPrices(basis, 2));
        QCOMPARE(applied.size(), 1);
        // The signal's first argument carries back the same number, 2, that was passed to
        // GetBasisPrices.
        QCOMPARE(applied.takeFirst().at(0).toInt(), 2);
        QCOMPARE(page->lotState().FDemand->CurPrice(), cost); // the lot's own basis: its own prices

        // The status is emptied first, so a non-empty status below can only come from the failed
        // request for an unknown basis, which also emits no signal.
        w.ShowStatus(QString());
        QVERIFY(!page->GetBasisPrices(QStringLiteral("FCA нигде"), 2));
        QVERIFY(applied.isEmpty());
        QVERIFY(!text(&w, "lblCurrentState").isEmpty());
    }

    void observedListAndAnEmptyFilter()
    {
        TradingWindow &w = *buyer;
        // Row 5's demand id is read now to be matched later as the only row of the observed
        // filter.
        clickRow(w, 5);
        const int lotId = lots(w)->rowState(5).iDemand;
        click(&w, "btnSetObserved");
        QVERIFY(lots(w)->rowState(5).bObserved);
        QCOMPARE(w.findChild<QAbstractButton *>(QStringLiteral("btnSetObserved"))->text(),
                 QStringLiteral("Убрать заявку из наблюдаемых"));
        // Marking a lot leaves a text in the status label.
        QVERIFY(!text(&w, "lblCurrentState").isEmpty());

        choose(&w, "cbDemandFilter", QStringLiteral("Наблюдаемые"));
        QCOMPARE(text(&w, "rpPanNumDemand"), QStringLiteral("1"));
        QCOMPARE(lots(w)->rowState(0).iDemand, lotId);

        // Off the list again: the observed filter now finds nothing.
        click(&w, "btnSetObserved");
        // Removing the only observed lot while that filter is active leaves a count of 0 but keeps
        // one empty placeholder row in the model, and the buttons that act on a lot are disabled.
        QCOMPARE(text(&w, "rpPanNumDemand"), QStringLiteral("0"));
        QCOMPARE(lots(w)->rowCount(), 1);
        QVERIFY(lots(w)->rowState(0).isEmpty());
        for (const char *name : {"btnInfoDemand", "btnCompareDemands", "btnSetObserved"})
            QVERIFY2(!w.findChild<QWidget *>(QString::fromLatin1(name))->isEnabled(), name);

        // Back to "Все" restores 120 lots and re-enables the lot buttons.
        choose(&w, "cbDemandFilter", QStringLiteral("Все"));
        QCOMPARE(text(&w, "rpPanNumDemand"), QStringLiteral("120"));
        QVERIFY(w.findChild<QWidget *>(QStringLiteral("btnInfoDemand"))->isEnabled());
    }

    // Marks that need bids and corrections, drawn from an answer of such lots: the
    // marker images, the own and corrected colours and the countdown under the grid.
    void rowMarksAndCountdown()
    {
        TradingWindow &w = *buyer;
        // Builds one synthetic lot record. Each space-separated flag becomes a field set to 1;
        // SkipEmptyParts makes "" add no flag. The answer replaces the real lots in the model.
        auto lot = [](wire::AnswerWriter &a, int id, const char *flags, const char *time, int bids) {
            a.field(QStringLiteral("ID_DEMAND"), id).field(QStringLiteral("NUM_LOT"), id);
            a.field(QStringLiteral("NAME_GOOD"), QStringLiteral("Пиловочник хвойный")).field(QStringLiteral("VALUTA"), "USD");
            a.field(QStringLiteral("PRICE"), "12345.6").field(QStringLiteral("TIME_LIFE"), time);
            a.field(QStringLiteral("BUY_COUNT"), bids);
            for (const QString &f : QString::fromLatin1(flags).split(u' ', Qt::SkipEmptyParts))
                a.field(f, 1);
            a.endRecord();
        };
        wire::AnswerWriter a;
        lot(a, 1, "SELF_DEMAND", "", 0);
        lot(a, 2, "BUYING BUY_SELF", "00:04:59", 3);
        lot(a, 3, "BUYING", "00:10:00", 1);
        lot(a, 4, "ALTER_DEMAND PR_CORRECT", "", 0);
        lot(a, 5, "SELF_DEMAND PR_CORRECT", "", 0);
        // Fills the model with five lots from the synthetic answer instead of the exchange.
        lots(w)->fill(w.state().lists, a.text(), 5, QString());
        grid(w)->setCurrentRow(1);
        // iPeriodState is set to 3 only for this one tick and reset to 0 right after, so later
        // code sees the usual value.
        buyerModule->context().iPeriodState = 3;
        w.demandsPage()->countdownTick();
        buyerModule->context().iPeriodState = 0;
        // One tick takes a second off: "00:04:59" becomes "00:04:58", prefixed by BUY_COUNT and
        // "/", giving "3/00:04:58"; row 2 turns from 1 and "00:10:00" into "1/00:09:59".
        QCOMPARE(lots(w)->cell(1, LotListModel::ColTime), QStringLiteral("3/00:04:58"));
        QCOMPARE(lots(w)->cell(2, LotListModel::ColTime), QStringLiteral("1/00:09:59"));
        // The label under the grid repeats the countdown of the current row, row 1.
        QCOMPARE(text(&w, "lbCurLotTime"), QStringLiteral("3/00:04:58"));
        auto *time = w.findChild<QLabel *>(QStringLiteral("lbCurLotTime"));
        QCOMPARE(time->palette().color(QPalette::WindowText), QColor(0, 0x80, 0)); // the firm leads it
        QApplication::processEvents();

        // Pixels are sampled from one grab of the viewport, taken after processEvents has let the
        // grid repaint.
        const QImage shot = grid(w)->viewport()->grab().toImage();
        // A negative offset x samples the cell centre; otherwise it samples the cell's top-left
        // plus the offset, where (1, 2) lands just inside the corner on the background.
        auto pixel = [&](int row, int column, QPoint offset) {
            const QRect r = grid(w)->visualRect(lots(w)->index(row, column));
            return QColor(shot.pixel(offset.x() < 0 ? r.center() : r.topLeft() + offset));
        };
        // A marker counts as drawn when the centre of column 0 differs in colour from that cell's
        // background corner.
        auto markerFill = [&](int row) { return pixel(row, 0, QPoint(-1, -1)) != pixel(row, 0, QPoint(1, 2)) ? 1 : 0; };
        // Own lot: light grey; corrected lots drawn normally; the others grid grey.
        QCOMPARE(pixel(0, LotListModel::ColName, QPoint(1, 2)), QColor(0xee, 0xee, 0xee));
        QCOMPARE(pixel(3, LotListModel::ColName, QPoint(1, 2)), QColor(0xd4, 0xd4, 0xd4));
        // Row 4 carries both SELF_DEMAND and PR_CORRECT; the second argument selects a different
        // colour set, as the true and false cases show.
        QCOMPARE(LotGridDelegate::textColor(lots(w)->rowState(4), false), QColor(0x40, 0x40, 0xc0)); // corrected wins
        QCOMPARE(LotGridDelegate::textColor(lots(w)->rowState(4), true), QColor(0xc0, 0xc0, 0xff));
        QCOMPARE(LotGridDelegate::textColor(lots(w)->rowState(0), true), QColor(0xff, 0xff, 0x80));
        // Markers in rows 2..4 (own lead, another's lead, counter demands); none in row 1.
        QCOMPARE(markerFill(0), 0);
        for (int row = 1; row <= 3; ++row)
            QVERIFY2(markerFill(row), qPrintable(QString::number(row)));
        QCOMPARE(LotGridDelegate::markerIndex(lots(w)->rowState(1)), 0);
        QCOMPARE(LotGridDelegate::markerIndex(lots(w)->rowState(2)), 2);
        QCOMPARE(LotGridDelegate::markerIndex(lots(w)->rowState(3)), 4);
        save(w, QStringLiteral("lotpage-marks"));
        // Reloading brings back the exchange's 120 real lots in place of the five synthetic ones.
        w.demandsPage()->reloadList();
        QCOMPARE(text(&w, "rpPanNumDemand"), QStringLiteral("120"));
    }

    // Runs in the seller's window, whose first lot is the seller's own. The card of row 1 hides
    // both the seller field and its caption and leaves the field empty.
    void sellerCardHidesTheSeller()
    {
        TradingWindow &w = *seller;
        // The first lot is the seller's own: drawn in the own-lot colours.
        QVERIFY(lots(w)->rowState(0).bSelfDemand);
        QCOMPARE(LotGridDelegate::textColor(lots(w)->rowState(0), false), QColor(0x2e, 0x77, 0x1c));
        clickRow(w, 1);
        click(&w, "btnInfoDemand");
        QCOMPARE(text(&w, "lblInfoNumLot"), lots(w)->cell(1, LotListModel::ColLot));
        QVERIFY(!shown(&w, "meInfoSaler"));
        QVERIFY(!shown(&w, "lblFieldInfoSaler"));
        QCOMPARE(text(&w, "meInfoSaler"), QString());
        save(w, QStringLiteral("lotpage-seller-card"));
        // At the window's least size the card still shows its figures whole.
        w.resize(w.minimumSize());
        QApplication::processEvents();
        QWidget *card = w.findChild<QWidget *>(QStringLiteral("LotCardView"));
        for (const char *name : {"lblInfoCost", "lblInfoCost5", "lblInfoCurPrice"}) {
            auto *l = card->findChild<QLabel *>(QString::fromLatin1(name));
            // The label's content width must hold the advance of its whole current text.
            QVERIFY2(l->contentsRect().width() >= l->fontMetrics().horizontalAdvance(l->text()), name);
            // mapTo puts the label's right edge into card coordinates, and that edge must not pass
            // the card's width.
            QVERIFY2(l->mapTo(card, QPoint(l->width(), 0)).x() <= card->width(), name);
        }
        save(w, QStringLiteral("lotpage-seller-card-minimum"));
    }

    void cleanupTestCase()
    {
        // The windows are destroyed before test mode is switched off, so messages raised while
        // they close are still only recorded.
        buyer.reset();
        seller.reset();
        MessageBox::setTestMode(false);
    }
};

// QTEST_MAIN creates the application and runs the private slots in declaration order. The moc
// include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestLotPage)
#include "tst_lotpage.moc"
