// Deals made by the exchange itself, seen from three trading windows and the
// auctioneer's: two buyers bid on a lot of seller1, the countdown ends (the exchange's
// clock is moved), and with nobody fixing deals the deal shows on the winner's and
// the seller's deals pages and not on the losing buyer's. The winner opens the card
// and writes the deal information document; the auctioneer cancels the deal.
// With BRONTAL_SHOTS=folder the page and the card are written there as pictures.
#include "tradingwindow_fixture.h"
#include "tst_window_driver.h"

#include "SoapCodec.h"
#include "TestHttpServer.h"

#include "deals/DealGridView.h"
#include "deals/DealListModel.h"
#include "deals/DealsPageController.h"
#include "deals/ResultsProtocolDialog.h"
#include "market/LotGridView.h"
#include "market/LotListModel.h"
#include "market/LotPageController.h"
#include "market/LotSelection.h"
#include "pages/DealsPage.h"
#include "pages/DemandsPage.h"
#include "service/MessageBox.h"
#include "session/DesktopAlerts.h"
#include "session/PeriodState.h"
#include "session/AuctioneerPanel.h"
#include "common/ui/PanelButton.h"
#include "trading/ChangeWaiter.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using tradingwindow::lots;
using tradingwindow::text;
using tradingwindow::click;

using namespace terminal;

// Qt Test runs the private slots in the order they are declared, and each one builds on the state
// left by the one before. The lot chosen by the bidding test, the deal it produces, the documents
// folder and the `opened` list all carry forward. Running a single test function alone will
// therefore fail.
class TestDealsE2E : public QObject
{
    Q_OBJECT

    ExchangeProcess exchange;
    // One logged-in module per participant: winner is buyer2, loser is buyer1, then the seller and
    // the auctioneer. Each window below is started from the matching module.
    std::unique_ptr<ApplicationModule> winnerModule, loserModule, sellerModule, maklerModule;
    // Declared after the modules, so that on destruction the windows go before the modules they
    // were started from.
    std::unique_ptr<TradingWindow> winner, loser, seller, makler;
    // Empty until the bidding test picks a lot that belongs to the seller and has no bids. Every
    // later test looks its rows up by this number.
    QString lotNumber;
    // Temporary folder that the documentsFolder hooks point at. Written documents land here and
    // are removed with it.
    QTemporaryDir documents;
    // Each path handed to the openFile hook, in order. Tests clear it before the step whose
    // openings they check.
    QStringList opened;
    // Returned by the openFile hook, so a test can make opening fail and see the warning path.
    bool opens = true; // whether the desktop has a program for the documents

    // Every window starts at 1366x768. The card test shrinks the winner's window and later
    // restores this size.
    std::unique_ptr<TradingWindow> start(ApplicationModule &m) { return tradingwindow::started(m, QSize(1366, 768)); }

    // The page stored at PageDeals is cast without a check, so it must be a DealsPage.
    static DealsPage *dealsPage(TradingWindow &w) { return static_cast<DealsPage *>(w.page(PageDeals)); }
    static DealListModel *deals(TradingWindow &w) { return dealsPage(w)->sgDeals()->dealModel(); }
    static DealsPageController *controller(TradingWindow &w) { return dealsPage(w)->deals(); }
    // Linear scan of the lot grid for the first row whose lot cell equals `lot`. The result feeds
    // QVERIFY/QCOMPARE checks as a row index.
    static int lotRow(TradingWindow &w, const QString &lot)
    {
        for (int r = 0; r < lots(w)->rowCount(); ++r)
            if (lots(w)->cell(r, LotListModel::ColLot) == lot)
                return r;
        // -1 means the lot is not on the list. Tests use this to assert that a sold lot is gone or
        // a cancelled one is back.
        return -1;
    }
    // Same scan over the deals model's lot column. Only the first deal of a lot is found.
    static int dealRow(TradingWindow &w, const QString &lot)
    {
        for (int r = 0; r < deals(w)->rowCount(); ++r)
            if (deals(w)->cell(r, DealListModel::ColLot) == lot)
                return r;
        // -1 when no deal of the lot is listed. Used for both the loser's page and the cancelled
        // deal.
        return -1;
    }
    // The trader looks at the deals page: the tab's change reloads it.
    static void showDeals(TradingWindow &w)
    {
        // Switching the tab alone is not relied on to refresh. The explicit reload that follows
        // makes the rows current before a test reads them.
        w.pageControl()->setCurrentIndex(PageDeals);
        QCOMPARE(w.pageControl()->currentIndex(), int(PageDeals));
        w.page(PageDeals)->reloadList();
    }
    static void shot(QWidget &w, const char *name) { tradingwindow::shot(w, name); }
    // A bid from the bid panel, `up` steps above the price offered.
    static void bid(TradingWindow &w, const QString &lot, int up)
    {
        // Reloads first so the row index matches what the exchange now holds, after the other
        // buyer's bid.
        w.demandsPage()->reloadList();
        const int row = lotRow(w, lot);
        QVERIFY(row >= 0);
        // Selects the row in the grid and also calls the controller's cell-select handler. Setting
        // the current row alone does not drive the controller.
        w.demandsPage()->sgSaleDemands()->setCurrentRow(row);
        w.demandsPage()->lots()->sgSaleDemandsSelectCell(row, LotPageController::Sender::Grid);
        // Opens the buy panel only if it is not already open; clicking again when open would
        // toggle it.
        if (!w.demandsPage()->lots()->openPanels().buy)
            click(w, "btnAddDemand");
        QCOMPARE(text(w, "lblBuyNumLot"), lot);
        // stepBy moves the price by whole spin-box steps. The loser bids with 0 (the offered
        // price) and the winner with 1, so the winner's bid is one step higher.
        w.findChild<QDoubleSpinBox *>(QStringLiteral("seBuyCost"))->stepBy(up);
        auto *finance = w.findChild<QComboBox *>(QStringLiteral("cbBuyFinance"));
        // A visible, non-empty finance combo needs a choice. activated is emitted by hand because
        // setCurrentIndex alone emits only currentIndexChanged, not activated.
        if (!finance->isHidden() && finance->count() > 0) {
            finance->setCurrentIndex(0);
            emit finance->activated(0);
        }
        click(w, "btnOKBuyDemand");
        // Any message box raised by the bid fails the test, and every text shown is joined with
        // '|' in the failure output.
        QVERIFY2(MessageBox::shownTexts().isEmpty(), qPrintable(MessageBox::shownTexts().join(u'|')));
        // Calls the window's timer handler directly instead of waiting for its timer, then closes
        // the panels so the next bid starts clean.
        w.TimerBtnBuyEnableTimer();
        w.demandsPage()->lots()->closeLotPanels();
    }
    // Reads the period state from the exchange into ctx and applies the view for the role and
    // period. True only for period index 2 in state 3, the state set in initTestCase.
    static bool readPeriod(TradingWindow &w, SessionContext &ctx)
    {
        tradingwindow::readPeriodState(w);
        w.SetViewByRolePeriod(ctx.iCurRole, ctx.iCurPeriod, false);
        return ctx.iCurPeriod == 2 && ctx.iPeriodState == 3;
    }

private slots:
    void initTestCase()
    {
        ExchangeProcess::Options options;
        // Passes the exchange a deal interval of 1, which is the once-a-second scheduler that the
        // deal test waits on.
        options.extraArgs << QStringLiteral("--deal-interval") << QStringLiteral("1");
        QVERIFY2(exchange.start(options), qPrintable(exchange.errorText()));
        QVERIFY(documents.isValid());
        // Test mode records message boxes and desktop alerts instead of showing them. Queued
        // answers stand in for the user.
        MessageBox::setTestMode(true);
        DesktopAlerts::setTestMode(true);
        winnerModule = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("buyer2"));
        loserModule = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("buyer1"));
        sellerModule = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("seller1"));
        maklerModule = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("makler"));
        QVERIFY(winnerModule && loserModule && sellerModule && maklerModule);
        winner = start(*winnerModule);
        loser = start(*loserModule);
        seller = start(*sellerModule);
        makler = start(*maklerModule);
        QVERIFY2(winner && loser && seller && makler, qPrintable(MessageBox::shownTexts().join(u'|')));

        // Period 2 runs; nobody's deal timer runs (the test drives every tick).
        const SessionContext &ctx = winnerModule->context();
        // The second period ID is used below, so at least two periods must exist.
        QVERIFY(ctx.arrPeriodIDs.size() > 1);
        // A separate auctioneer login supplies a key for the raw SetPeriodState call; the role is
        // not needed.
        const auto [key, role] = tradingwindow::login(exchange.baseUrl(), QStringLiteral("makler"));
        Q_UNUSED(role)
        QVERIFY(tradingwindow::trade(exchange.baseUrl(), key, QStringLiteral("SetPeriodState"),
                              QStringLiteral("ID_SECTION=2\x7fID_SESSION=%1\x7fID_PERIOD=%2\x7fSTATE=3#")
                                  .arg(ctx.iSessionID)
                                  .arg(ctx.arrPeriodIDs.at(1))));
        // Every window must see period 2 in state 3 before bidding starts.
        QVERIFY(readPeriod(*winner, winnerModule->context()));
        QVERIFY(readPeriod(*loser, loserModule->context()));
        QVERIFY(readPeriod(*seller, sellerModule->context()));
        QVERIFY(readPeriod(*makler, maklerModule->context()));

        // Documents go to a folder of the test's; nothing is opened.
        for (TradingWindow *w : {winner.get(), loser.get(), seller.get(), makler.get()}) {
            // Each window's deal controller gets the same hooks.
            DealWindowHooks &h = controller(*w)->hooks();
            // Documents go to the temporary folder.
            h.documentsFolder = [this] { return documents.path(); };
            // Opening records the path and reports success according to `opens`.
            h.openFile = [this](const QString &path) {
                opened << path;
                return opens;
            };
            // A fixed date makes any date-derived names independent of the day the test runs.
            h.today = [] { return QDate(2027, 1, 9); };
        }
    }
    // Runs before every test function, so each test sees only its own messages. Desktop alerts are
    // cleared separately where they matter.
    void init() { MessageBox::clearShown(); }

    void twoBuyersBidOnALotOfTheSeller()
    {
        TradingWindow &s = *seller;
        s.demandsPage()->reloadList();
        // Stops at the first row that is the seller's own lot with no bids on it.
        for (int r = 0; r < lots(s)->rowCount() && lotNumber.isEmpty(); ++r) {
            const LotRowState st = lots(s)->rowState(r);
            if (st.bSelfDemand && !st.bBuying)
                lotNumber = lots(s)->cell(r, LotListModel::ColLot);
        }
        QVERIFY(!lotNumber.isEmpty());
        bid(*loser, lotNumber, 0);
        // The loser bids first at the offered price and the winner one step above, so the winner
        // holds the top bid when time runs out.
        bid(*winner, lotNumber, 1);
        winner->demandsPage()->reloadList();
        // bSelfBuying on the winner's own list confirms that his bid leads.
        QVERIFY(lots(*winner)->rowState(lotRow(*winner, lotNumber)).bSelfBuying);
        // No deal while the countdown runs.
        showDeals(*winner);
        // The exchange closes deals only after the countdown, so no deal may exist yet.
        QCOMPARE(dealRow(*winner, lotNumber), -1);
    }

    void theExchangeMakesTheDealWhenTheCountdownEnds()
    {
        DesktopAlerts::clearShown();
        // 301000 ms is 5 minutes and 1 second. Alerts are cleared first so the next test counts
        // only the alerts this deal causes.
        QVERIFY(exchange.advanceClock(301000)); // past the session's trade time of 5 minutes
        // The exchange's own scheduler runs every second; no auctioneer acts.
        QTRY_VERIFY_WITH_TIMEOUT((showDeals(*winner), dealRow(*winner, lotNumber) >= 0), 15000);
        TradingWindow &w = *winner;
        const int row = dealRow(w, lotNumber);
        // bSelfDeal is 1 when the viewing trader is a party to the deal.
        QCOMPARE(deals(w)->rowState(row).bSelfDeal, 1);
        QVERIFY(!deals(w)->cell(row, DealListModel::ColRegNumber).isEmpty());
        QVERIFY(!deals(w)->cell(row, DealListModel::ColSum).isEmpty());
        // The summary panel counts the single deal, and its volume equals the row's value cell.
        QCOMPARE(text(w, "rpPanNumDeal"), QStringLiteral("1"));
        QCOMPARE(text(w, "rpPanVolDeals"), deals(w)->cell(row, DealListModel::ColValue));
        QVERIFY(text(w, "rpPanSumDeals") != QLatin1String("0"));
        auto *filter = w.findChild<QComboBox *>(QStringLiteral("cbDealFilter"));
        // A trader's filter offers exactly one choice, the one checked below.
        QCOMPARE(filter->count(), 1);
        QCOMPARE(filter->currentText(), QStringLiteral("Свои"));
        QVERIFY(w.findChild<QComboBox *>(QStringLiteral("cbDealsUnit"))->count() > 0);

        showDeals(*seller);
        QVERIFY(dealRow(*seller, lotNumber) >= 0);
        QCOMPARE(deals(*seller)->rowState(dealRow(*seller, lotNumber)).bSelfDeal, 1);
        showDeals(*loser);
        // The losing buyer sees neither the deal nor a count.
        QCOMPARE(dealRow(*loser, lotNumber), -1);
        QCOMPARE(text(*loser, "rpPanNumDeal"), QStringLiteral("0"));
        shot(w, "deals-page");
    }

    // The sold lot leaves the parties' lists: each is told of the deal once; the loser
    // is told nothing. The alert opens the deals page.
    void thePartiesAreToldOfTheDeal()
    {
        // Returning each party to the demands page and reloading is what raises the deal alerts.
        for (TradingWindow *t : {winner.get(), loser.get(), seller.get()}) {
            t->pageControl()->setCurrentIndex(PageDemands);
            t->demandsPage()->reloadList();
            // The second reload checks that an alert is not raised again for a deal already
            // reported.
            t->demandsPage()->reloadList();
        }
        QVector<Alert> told = DesktopAlerts::shownAlerts();
        // Two alerts: the loser gets none, and the repeated reload added none.
        QCOMPARE(told.size(), 2); // the winner's and the seller's
        const QString dealNumber = deals(*winner)->cell(dealRow(*winner, lotNumber), DealListModel::ColRegNumber);
        for (const Alert &a : told) {
            QCOMPARE(a.kind, AlertKind::Deal);
            QCOMPARE(a.lotNumber, lotNumber);
            QVERIFY(a.dealId > 0);
            // The alert text carries the deal's registration number, taken from the winner's list,
            // and the lot number.
            QCOMPARE(a.text, QStringLiteral("Заключена сделка №%1 по лоту №%2").arg(dealNumber, lotNumber));
        }
        // Clicking the newest alert must switch the winner from the demands page to the deals
        // page.
        winner->desktopAlerts()->clickLast();
        QCOMPARE(winner->pageControl()->currentIndex(), int(PageDeals));
    }

    // The observer's deals page lists every deal under "Все" as soon as he opens it.
    void theObserverSeesTheDeal()
    {
        // The observer gets a fresh module and window, which are dropped when this test returns.
        auto module = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("observer"));
        QVERIFY(module);
        auto o = start(*module);
        QVERIFY(o);
        // Only the state is loaded here; the result is not checked for the observer.
        readPeriod(*o, module->context());
        // Unlike showDeals, no explicit reload follows: the deal must already be listed when the
        // page is first shown.
        o->pageControl()->setCurrentIndex(PageDeals);
        QCOMPARE(o->pageControl()->currentIndex(), int(PageDeals));
        QCOMPARE(o->findChild<QComboBox *>(QStringLiteral("cbDealFilter"))->currentText(), QStringLiteral("Все"));
        QVERIFY2(dealRow(*o, lotNumber) >= 0, qPrintable(text(*o, "lblCurrentState")));
        QCOMPARE(text(*o, "rpPanNumDeal"), QStringLiteral("1"));
    }

    void theWinnerOpensTheCard()
    {
        TradingWindow &w = *winner;
        const int row = dealRow(w, lotNumber);
        // Selecting the row first is what gives the card a deal to show.
        dealsPage(w)->sgDeals()->setCurrentRow(row);
        // btnInfoDeal toggles the card, and its caption changes with the state. The same button
        // closes the card later in this test.
        click(w, "btnInfoDeal");
        QVERIFY(controller(w)->cardOpen());
        QCOMPARE(w.findChild<QAbstractButton *>(QStringLiteral("btnInfoDeal"))->text(), QStringLiteral("О сделке / Скрыть"));
        QCOMPARE(text(w, "lblDealNumLot"), lotNumber);
        QCOMPARE(text(w, "lblNumDeal"), deals(w)->cell(row, DealListModel::ColRegNumber));
        QCOMPARE(text(w, "lblDealValuta"), deals(w)->cell(row, DealListModel::ColCurrency));
        // The card's total is the list's sum.
        QVERIFY2(text(w, "lblDealCost").startsWith(deals(w)->cell(row, DealListModel::ColSum)),
                 qPrintable(text(w, "lblDealCost")));
        // Traders do not see who is on the other side.
        QVERIFY(!w.findChild<QWidget *>(QStringLiteral("meDealNameSaler"))->isVisibleTo(&w));
        // The seller-name field is both hidden and left empty for a trader.
        QVERIFY(text(w, "meDealNameSaler").isEmpty());
        // A reload keeps the deal selected and the card filled.
        w.page(PageDeals)->reloadList();
        // After a reload the same row stays current and the card still shows the lot.
        QCOMPARE(dealsPage(w)->sgDeals()->currentRow(), row);
        QCOMPARE(text(w, "lblDealNumLot"), lotNumber);
        shot(w, "deals-card");

        // On the smallest screen the page's controls stay in sight.
        w.resize(1000, 600);
        // Layout changes take effect only after events are processed, before positions are
        // measured.
        QApplication::processEvents();
        shot(w, "deals-card-1000x600");
        // Each named control must be visible and lie wholly inside the window's rectangle at
        // 1000x600.
        for (const char *name : {"cbDealsCodeValCurrency", "btnClearDealFilter", "rpPanVolDeals", "btnDealAccountList",
                                 "lblDealCost", "RzPanel3"}) {
            const QWidget *c = w.findChild<QWidget *>(QString::fromLatin1(name));
            // The control's top-left corner is mapped into window coordinates so it can be
            // compared with w.rect().
            const QRect r(c->mapTo(&w, QPoint(0, 0)), c->size());
            QVERIFY2(c->isVisible() && w.rect().contains(r), name);
        }
        click(w, "btnInfoDeal");
        QVERIFY(!controller(w)->cardOpen());
        QCOMPARE(w.findChild<QAbstractButton *>(QStringLiteral("btnInfoDeal"))->text(), QStringLiteral("О сделке"));
        QApplication::processEvents();
        // With the card closed the grid takes the page's width: more than 90%, for example over
        // 900 px on a 1000 px page.
        QVERIFY(dealsPage(w)->sgDeals()->width() > dealsPage(w)->width() * 9 / 10);
        shot(w, "deals-page-1000x600");
        // Restores the size that later tests and shots expect.
        w.resize(1366, 768);
        QApplication::processEvents();
    }

    // Read back by an independent reader: the cells named, one line each.
    static QStringList cells(const QString &path, const QStringList &names)
    {
        // An external Python process with openpyxl reads the workbook, so the check does not rely
        // on the writer's own code.
        QProcess reader;
        const QStringList script{QStringLiteral("-c"),
                                 QStringLiteral("import openpyxl,sys; ws=openpyxl.load_workbook(sys.argv[1]).active; "
                                                "[print(repr(ws[c].value)) for c in sys.argv[2:]]"),
                                 path};
        // The first argument is the path and the rest are cell names. The script prints repr() of
        // each value: text comes back in single quotes, and empty cells print as None.
        reader.start(QStringLiteral("/usr/bin/python3"), script + names);
        // On timeout (30 s) or a non-zero exit, the one returned line is stderr. The callers' size
        // check then fails with that output.
        if (!reader.waitForFinished(30000) || reader.exitCode() != 0)
            return {QString::fromUtf8(reader.readAllStandardError())};
        // One line per requested cell, in request order.
        return QString::fromUtf8(reader.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    void theWinnerWritesTheDocument()
    {
        TradingWindow &w = *winner;
        opened.clear();
        // Resets shared state, since earlier tests may have recorded openings.
        opens = true;
        // The page holds one deal of his: "all" changes nothing and is not asked.
        MessageBox::queueAnswer(QMessageBox::Yes); // open after writing
        click(w, "btnDealAccountList");
        // The expected subfolder sits inside the temporary folder returned by the documentsFolder
        // hook.
        const QString folder = QDir(documents.path()).filePath(QStringLiteral("2027.09.01_Лесоматериалы (внешний рынок)"));
        const QString saved =
            QStringLiteral("Информация по совершённым биржевым сделкам успешно сохранена в директорию \"")
            + QDir::toNativeSeparators(folder) + u'"';
        // Exactly two messages: the question, then the notice naming the folder with native
        // separators.
        QCOMPARE(MessageBox::shownTexts(), (QStringList{QStringLiteral("Открыть документ после сохранения?"), saved}));
        // Named by the registration number "02/ddmmyyyy-n", its slash a dash.
        const int row = dealRow(w, lotNumber);
        const QString reg = deals(w)->cell(row, DealListModel::ColRegNumber);
        QVERIFY2(QRegularExpression(QStringLiteral("^02/\\d{8}-\\d+$")).match(reg).hasMatch(), qPrintable(reg));
        // For example, "02/DDMMYYYY-7" becomes the file "02-DDMMYYYY-7.xlsx".
        const QString name = QString(reg).replace(u'/', u'-');
        // The folder holds only this one file.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{name + ".xlsx"});
        // The openFile hook was called once, with that file's full path.
        QCOMPARE(opened, QStringList{QDir(folder).filePath(name + ".xlsx")});

        // A8: Cyrillic ОАО; B11/F11 the parties, B13/F13 their clients (the demo firms trade
        // on their own accounts); F18 the price, a figure in the deal's currency.
        const QStringList got =
            cells(opened.first(), {"A4", "A8", "B11", "F11", "B13", "F13", "A18", "F18", "A1", "L18"});
        // Ten names were asked for, so ten lines must come back. A single stderr line fails here.
        QCOMPARE(got.size(), 10);
        QCOMPARE(got.at(0), QStringLiteral("'ИНФОРМАЦИЯ О СОВЕРШЕННОЙ БИРЖЕВОЙ СДЕЛКЕ'"));
        QVERIFY2(got.at(1).startsWith(QStringLiteral("'На биржевых торгах в \u041e\u0410\u041e ")),
                 qPrintable(got.at(1)));
        QCOMPARE(got.at(2), QStringLiteral("'ООО «Северолес»'"));
        QCOMPARE(got.at(3), QStringLiteral("'ЗАО «Деревообработка-Плюс»'"));
        // The client cells repeat the party cells.
        QCOMPARE(got.at(4), got.at(2));
        QCOMPARE(got.at(5), got.at(3));
        QCOMPARE(got.at(6), u'\'' + reg + u'\'');
        const QString currency = deals(w)->cell(row, DealListModel::ColCurrency);
        // The price cell starts with a non-zero digit and may contain spaces, non-breaking spaces
        // and a decimal part, followed by the deal's currency.
        const QRegularExpression price(QStringLiteral("^'[1-9][0-9 \u00a0]*(\\.\\d+)? ") + currency + "'$");
        QVERIFY2(price.match(got.at(7)).hasMatch(), qPrintable(got.at(7)));
        // A1 and L18 print None, so those cells are empty.
        QCOMPARE(got.at(8), QStringLiteral("None"));
        QCOMPARE(got.at(9), QStringLiteral("None"));

        // Again, not opened: the first document stays, the second is " (2)".
        MessageBox::clearShown();
        opened.clear();
        // No to the question: the document is still written, but it is not opened.
        MessageBox::queueAnswer(QMessageBox::No);
        click(w, "btnDealAccountList");
        // The question and the saved notice are shown again.
        QCOMPARE(MessageBox::shownTexts().size(), 2);
        QVERIFY(opened.isEmpty());
        QStringList files = QDir(folder).entryList(QDir::Files);
        files.sort();
        // The first file is kept and the new one gets " (2)". Sorting makes the comparison
        // independent of directory order.
        QCOMPARE(files, (QStringList{name + " (2).xlsx", name + ".xlsx"}));

        // No program for the type: the user is told where the document is.
        MessageBox::clearShown();
        // With `opens` false the hook reports failure after recording the path.
        opens = false;
        MessageBox::queueAnswer(QMessageBox::Yes);
        click(w, "btnDealAccountList");
        const QString third = QDir(folder).filePath(name + " (3).xlsx");
        // The third file is " (3)", and opening was still attempted once.
        QCOMPARE(opened, QStringList{third});
        QVERIFY(QFileInfo::exists(third));
        QCOMPARE(MessageBox::shownTexts().size(), 2);
        // The failure is appended to the saved notice together with the document's native path,
        // and the box is shown as a warning.
        QCOMPARE(MessageBox::shownTexts().last(),
                 saved
                     + QStringLiteral("\n\nОткрыть документ не удалось: не найдена программа для файлов XLSX.\n"
                                      "Документ: ")
                     + QDir::toNativeSeparators(third));
        QCOMPARE(MessageBox::shownIcons().last(), QMessageBox::Warning);
        // Restored so later tests that open documents see success.
        opens = true;
    }

    void anotherBuyerWritesNothing()
    {
        // The losing buyer's page holds no deal of his: one message, no questions.
        TradingWindow &w = *loser;
        // Calls the controller's handler directly instead of the button.
        controller(w)->btnDealAccountListClick();
        // A page without a deal of his gives one informational message and no open question.
        QCOMPARE(MessageBox::shownTexts(),
                 QStringList{QStringLiteral("На странице нет сделок, по которым можно сформировать информацию о "
                                            "совершённой биржевой сделке.")});
        QCOMPARE(MessageBox::shownIcons(), QList<QMessageBox::Icon>{QMessageBox::Information});
    }

    void theAuctioneerSearchesAndSorts()
    {
        TradingWindow &m = *makler;
        showDeals(m);
        QVERIFY(dealRow(m, lotNumber) >= 0);
        QTableWidget *search = dealsPage(m)->sgDealFilter();
        // What the user types into the two cells.
        auto type = [search](const QString &lot, const QString &code) {
            search->setItem(0, 0, new QTableWidgetItem(lot));
            search->setItem(0, 1, new QTableWidgetItem(code));
        };
        // A lot number expected to match no deal empties the list.
        type(QStringLiteral("9999"), QString());
        click(m, "btnSetDealFilter");
        // The controller reads both cells, and the empty code cell comes back as an empty string.
        QCOMPARE(controller(m)->filterValues(), (QStringList{QStringLiteral("9999"), QString()}));
        QCOMPARE(text(m, "rpPanNumDeal"), QStringLiteral("0"));
        QVERIFY(!deals(m)->hasDeals());
        // The real lot plus the deal's registration number, read from the winner's list, narrows
        // the list to that one deal.
        type(lotNumber, deals(*winner)->cell(dealRow(*winner, lotNumber), DealListModel::ColRegNumber));
        click(m, "btnSetDealFilter");
        QCOMPARE(text(m, "rpPanNumDeal"), QStringLiteral("1"));
        // The only row left is row 0.
        QCOMPARE(dealRow(m, lotNumber), 0);
        click(m, "btnClearDealFilter");
        // Clearing empties both filter values.
        QCOMPARE(controller(m)->filterValues(), (QStringList{QString(), QString()}));

        // A press on a column header sorts by it from the first page; the currency, VAT-mark
        // and cost columns do not sort.
        auto *order = m.findChild<QComboBox *>(QStringLiteral("cbDealsOrder"));
        // A header press sets the order combo's data to 2 for column 1 and resets to the first
        // page, "1-30".
        controller(m)->headerPressed(1);
        QCOMPARE(order->currentData().toInt(), 2);
        QCOMPARE(deals(m)->sortColumn(), 1);
        QCOMPARE(text(m, "rpPanCurDeal"), QStringLiteral("1-30"));
        // Columns 10, 11 and 12 do not sort, so the combo stays at index 1, where column 1 left
        // it.
        for (int column : {10, 11, 12}) {
            controller(m)->headerPressed(column);
            QCOMPARE(order->currentIndex(), 1);
        }
        // Column 0 does sort, moving the model's sort column back to 0.
        controller(m)->headerPressed(0);
        QCOMPARE(deals(m)->sortColumn(), 0);
    }

    void theRegulatorSeesThePartiesButWritesNoDocument()
    {
        auto module = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("regulator"));
        QVERIFY(module);
        auto w = start(*module);
        QVERIFY(w);
        QVERIFY(readPeriod(*w, module->context()));
        // Only the folder hook is set, because no document is written by the regulator.
        controller(*w)->hooks().documentsFolder = [this] { return documents.path(); };
        showDeals(*w);
        const int row = dealRow(*w, lotNumber);
        QVERIFY(row >= 0);
        // bSelfDeal is 0 because the regulator is not a party to the deal.
        QCOMPARE(deals(*w)->rowState(row).bSelfDeal, 0);
        dealsPage(*w)->sgDeals()->setCurrentRow(row);
        // The cell-select handler is driven directly, as in bid, so that button states follow the
        // selection.
        controller(*w)->sgDealsSelectCell(row);
        // The document button is enabled; the click below still finds no deal to document.
        QVERIFY(w->findChild<QWidget *>(QStringLiteral("btnDealAccountList"))->isEnabled());
        click(*w, "btnInfoDeal");
        // Unlike a trader, the regulator sees both party names and the protocol button.
        QVERIFY(w->findChild<QWidget *>(QStringLiteral("meDealNameSaler"))->isVisibleTo(w.get()));
        QVERIFY(!text(*w, "meDealNameSaler").isEmpty());
        QVERIFY(!text(*w, "meDealNameBuyer").isEmpty());
        QVERIFY(w->findChild<QWidget *>(QStringLiteral("btnResultsProtocol"))->isVisibleTo(w.get()));
        MessageBox::clearShown();
        // The message is the same as the losing buyer's: the regulator's own deals are none.
        click(*w, "btnDealAccountList");
        QCOMPARE(MessageBox::shownTexts(),
                 QStringList{QStringLiteral("На странице нет сделок, по которым можно сформировать информацию о "
                                            "совершённой биржевой сделке.")});
    }

    void theAuctioneerCancelsTheDeal()
    {
        TradingWindow &m = *makler;
        showDeals(m);
        // The cancel button sits on the auctioneer's panel, and it is enabled with the deal page
        // shown.
        QVERIFY(m.panForMacler()->btnDelDeal->isEnabled());
        auto *filter = m.findChild<QComboBox *>(QStringLiteral("cbDealFilter"));
        // The auctioneer's filter has two items, checked here by their texts.
        QCOMPARE(filter->itemText(0), QStringLiteral("Все"));
        QCOMPARE(filter->itemText(1), QStringLiteral("Реестр неблагонадежных"));
        const int row = dealRow(m, lotNumber);
        QVERIFY(row >= 0);
        dealsPage(m)->sgDeals()->setCurrentRow(row);

        // "No" to the first question leaves the deal.
        MessageBox::queueAnswer(QMessageBox::No);
        m.panForMacler()->btnDelDeal->click();
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Снять сделку?")});
        QCOMPARE(MessageBox::shownIcons(), QList<QMessageBox::Icon>{QMessageBox::Information});
        QVERIFY(dealRow(m, lotNumber) >= 0);

        // "No" to the start price still cancels: the lot goes back at the price it reached.
        MessageBox::clearShown();
        // Yes confirms the cancellation, and No to the second question keeps the reached price.
        MessageBox::queueAnswer(QMessageBox::Yes);
        MessageBox::queueAnswer(QMessageBox::No);
        m.panForMacler()->btnDelDeal->click();
        QCOMPARE(MessageBox::shownTexts(),
                 (QStringList{QStringLiteral("Снять сделку?"), QStringLiteral("Установить начальную цену?")}));
        // Cancelling reloads the list, and the deal is gone without an explicit reload.
        QCOMPARE(dealRow(m, lotNumber), -1); // reloaded
        // It was the only deal: the count and the totals go with it.
        QCOMPARE(text(m, "rpPanNumDeal"), QStringLiteral("0"));
        QCOMPARE(text(m, "rpPanVolDeals"), QStringLiteral("0"));
        // The winner's page loses the deal as well.
        showDeals(*winner);
        QCOMPARE(dealRow(*winner, lotNumber), -1);
        winner->pageControl()->setCurrentIndex(PageDemands);
        winner->demandsPage()->reloadList();
        // The lot is back on the winner's demands list.
        QVERIFY(lotRow(*winner, lotNumber) >= 0); // traded again
    }

    // The protocol lists every lot of the session, the cancelled deal with who cancelled
    // it, and totals; it is saved as a workbook and opened. Traders are not offered it.
    void theAuctioneerReadsTheProtocol()
    {
        showDeals(*winner);
        // A trader's window does not offer the protocol button.
        QVERIFY(!winner->findChild<QWidget *>(QStringLiteral("btnResultsProtocol"))->isVisibleTo(winner.get()));
        TradingWindow &m = *makler;
        showDeals(m);
        auto *button = m.findChild<QAbstractButton *>(QStringLiteral("btnResultsProtocol"));
        QVERIFY(button->isVisibleTo(&m));
        bool shown = false;
        opened.clear();
        // The hook receives the dialog in place of running it modally. It inspects the dialog,
        // takes a picture of it and presses save, so nothing blocks the test.
        controller(m)->hooks().runDialog = [&](QDialog &d) {
            shown = true;
            auto &dialog = static_cast<ResultsProtocolDialog &>(d);
            // The lots table has more than one row because it covers every lot of the session.
            QTableWidget *lots = dialog.lotsTable();
            QVERIFY(lots->rowCount() > 1);
            int row = -1;
            for (int r = 0; r < lots->rowCount(); ++r)
                if (lots->item(r, 0)->text() == lotNumber)
                    row = r;
            QVERIFY(row >= 0);
            // Column 7 counts both bids on the lot.
            QCOMPARE(lots->item(row, 7)->text(), QStringLiteral("2")); // both bids
            // The cancelled deal is marked in column 9, and column 12 records who cancelled it and
            // at what price.
            QVERIFY(lots->item(row, 9)->text().endsWith(QStringLiteral(" (отменена)")));
            QVERIFY2(lots->item(row, 12)->text().startsWith(QStringLiteral("Маклеров Андрей Петрович, ")),
                     qPrintable(lots->item(row, 12)->text()));
            QVERIFY(lots->item(row, 12)->text().endsWith(QStringLiteral("по достигнутой цене")));
            QVERIFY(dialog.totalsTable()->rowCount() > 0);
            dialog.show();
            dialog.resize(1366, 768);
            tradingwindow::shot(dialog, "deals-protocol", true);
            // Saving writes the workbook to the documents folder and opens it through the openFile
            // hook.
            dialog.findChild<QPushButton *>(QStringLiteral("btnSaveProtocol"))->click();
        };
        button->click();
        QVERIFY(shown);
        // The file name carries the session ID.
        const QString path = documents.filePath(QStringLiteral("Протокол торгов %1.xlsx").arg(maklerModule->context().iSessionID));
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(opened, QStringList{path});

        // An exchange that does not know the operation: the button goes, without a word.
        TestHttpServer unknown;
        // The scripted server answers every request with HTTP 500 and a SOAP client fault saying
        // the operation is not supported.
        unknown.setReply({500, "text/xml; charset=utf-8",
                          wire::writeSoapFault({QStringLiteral("SOAP-ENV:Client"),
                                                QStringLiteral("Operation GetDealsProtocol is not supported"), {}, {}}),
                          0});
        // The push channel, which follows the gateway's address, is left out: its wait
        // would reach the scripted peer too.
        if (auto *waiter = m.findChild<ChangeWaiter *>())
            waiter->stop();
        // The connection is saved so that it can be restored right after the click.
        ServiceGateway &gateway = maklerModule->gateway();
        const ServiceConnection toExchange = gateway.connection();
        ServiceConnection toUnknown = toExchange;
        // Only BasePath changes; the rest of the connection is copied from the exchange's.
        toUnknown.BasePath = QStringLiteral("http://") + unknown.hostPort();
        gateway.setConnection(toUnknown);
        shown = false;
        MessageBox::clearShown();
        button->click();
        // Restored before any check, so later reloads talk to the real exchange.
        gateway.setConnection(toExchange);
        // Exactly one request reached the scripted server, which was the protocol request.
        QCOMPARE(unknown.requestCount(), 1);
        QVERIFY(!shown);
        QVERIFY(MessageBox::shownTexts().isEmpty());
        // The fault hides the button without a dialog or message, and a page reload does not bring
        // it back.
        QVERIFY(!button->isVisibleTo(&m));
        showDeals(m);
        QVERIFY(!button->isVisibleTo(&m));
    }

    void cleanupTestCase()
    {
        // Windows are dropped while message boxes are still in test mode, so anything raised on
        // closing is recorded instead of shown.
        winner.reset();
        loser.reset();
        seller.reset();
        makler.reset();
        MessageBox::setTestMode(false);
    }
};

QTEST_MAIN(TestDealsE2E)
#include "tst_deals_e2e.moc"
