// Messages and deposit between the auctioneer's and two buyers' trading windows against
// a real exchange: the auctioneer sends buyer1 a template, buyer1's tab counts it at the
// next poll and the message reads; buyer2's does not. The auctioneer switches deposit
// control on; buyer2's bid over its free deposit is refused, a smaller one goes through
// and the deposit frame shows the lock.
#include "tradingwindow_fixture.h"

#include "comms/DepositView.h"
#include "comms/MessagesView.h"
#include "market/LotGridView.h"
#include "market/LotListModel.h"
#include "market/LotPageController.h"
#include "market/LotSelection.h"
#include "pages/DemandsPage.h"
#include "service/MessageBox.h"
#include "session/PeriodState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTableWidget>
#include <QtTest>

using namespace terminal;

// Three logged-in trading windows (auctioneer, buyer1 and buyer2) share one exchange across all
// test functions. Each function sees what earlier ones left: sent messages, the running period and
// deposit control switched on.
class TestCommsE2E : public QObject
{
    Q_OBJECT

    ExchangeProcess exchange;
    // Each module holds the login session its window uses. The windows are declared after the
    // modules, so they are destroyed first even without cleanupTestCase.
    std::unique_ptr<ApplicationModule> maklerModule, firstModule, secondModule;
    std::unique_ptr<TradingWindow> makler, first, second;

    // Every window opens at 1366×768, so all the screenshots share one size.
    std::unique_ptr<TradingWindow> start(ApplicationModule &m) { return tradingwindow::started(m, QSize(1366, 768)); }

    // The tab text carries the unread count, as in "Сообщения (1)". tabColor reads the colour the
    // test checks for red while unread and grey once read.
    static QString tabText(TradingWindow &w) { return w.pageControl()->tabText(PageMessages); }
    static QColor tabColor(TradingWindow &w) { return w.pageControl()->tabBar()->tabTextColor(PageMessages); }
    // processEvents lets the page-change handlers run before the test reads the page.
    static void showPage(TradingWindow &w, int index)
    {
        w.pageControl()->setCurrentIndex(index);
        QApplication::processEvents();
    }
    static void click(QWidget &w, const char *name)
    {
        // The button is looked up by object name. The check fails, naming the button, if it is
        // missing, disabled or hidden within w.
        auto *b = w.findChild<QAbstractButton *>(QString::fromLatin1(name));
        QVERIFY2(b && b->isEnabled() && b->isVisibleTo(&w), name);
        b->click();
    }
    static QString cell(QTableWidget *g, int row, int col)
    {
        // An empty grid cell has no item; it gives an empty string instead.
        const QTableWidgetItem *i = g->item(row, col);
        return i ? i->text() : QString();
    }
    static void shot(QWidget &w, const char *name) { tradingwindow::shot(w, name); }
    // The exchange's database, beside the running server (it writes in WAL mode).
    QSqlQuery sql(const QString &text, const QVariantList &params = {})
    {
        // Uses the "exchange" connection added in initTestCase. A failing statement aborts the
        // whole run with its SQL text through qFatal.
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("exchange"));
        QSqlQuery q(db);
        q.prepare(text);
        for (const QVariant &p : params)
            q.addBindValue(p);
        if (!q.exec())
            qFatal("%s", qPrintable(text));
        return q;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(exchange.start(), qPrintable(exchange.errorText()));
        // The tests read shown texts through MessageBox::shownTexts and queue answers with
        // queueAnswer, so message boxes run in test mode from here on.
        MessageBox::setTestMode(true);
        maklerModule = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("makler"));
        firstModule = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("buyer1"));
        secondModule = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("buyer2"));
        QVERIFY(maklerModule && firstModule && secondModule);
        makler = start(*maklerModule);
        first = start(*firstModule);
        second = start(*secondModule);
        // If a window fails to open, the failure prints the message texts shown so far.
        QVERIFY2(makler && first && second, qPrintable(MessageBox::shownTexts().join(u'|')));
        // The test opens the exchange's SQLite file through its own named connection, to read and
        // set amounts directly.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("exchange"));
        db.setDatabaseName(exchange.dbPath());
        QVERIFY(db.open());
        // busy_timeout makes this connection wait up to 10 s on the server's locks instead of
        // failing at once.
        sql(QStringLiteral("PRAGMA busy_timeout = 10000"));
    }
    // Each test function starts with no recorded message texts.
    void init() { MessageBox::clearShown(); }

    void templateMessageToOneBuyer()
    {
        // Both buyers have read what was there before (the exchange's greeting).
        for (TradingWindow *b : {first.get(), second.get()}) {
            // Opening each buyer's messages page counts the greeting as read. readPeriodState then
            // plays the next poll, after which the tab must show no count.
            showPage(*b, PageMessages);
            QVERIFY(b->messageFrame()->book().messageCount() >= 1);
            showPage(*b, PageDemands);
            tradingwindow::readPeriodState(*b);
            QCOMPARE(tabText(*b), QStringLiteral("Сообщения"));
        }

        TradingWindow &m = *makler;
        showPage(m, PageMessages);
        MessagesView *frame = m.messageFrame();
        // At 400 characters typed keys are dropped, Backspace too.
        auto *edit = frame->findChild<QTextEdit *>(QStringLiteral("mMessage"));
        // 400 characters fill the limit. Key A and Backspace both leave the text exactly as it
        // was.
        edit->setPlainText(QString(400, u'x'));
        QTest::keyClick(edit, Qt::Key_A);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->toPlainText(), QString(400, u'x'));
        // The size label reads typed characters over the limit.
        QCOMPARE(frame->findChild<QLabel *>(QStringLiteral("pnMessageSize"))->text(), QStringLiteral("400/400"));
        edit->clear();
        auto *templates = frame->findChild<QMenu *>(QStringLiteral("pmTemplates"));
        QVERIFY(templates && !templates->actions().isEmpty());
        // The first template's action text is kept so it can be compared with the sent message in
        // both windows.
        QAction *first0 = templates->findChild<QAction *>(QStringLiteral("miTemplate0"));
        QVERIFY(first0);
        const QString text = first0->text();
        first0->trigger();
        auto *sendAll = frame->findChild<QCheckBox *>(QStringLiteral("chbSendAll"));
        // Send-to-all is on by default. It is switched off so the message goes only to the chosen
        // trader.
        QVERIFY(sendAll->isChecked());
        sendAll->setChecked(false);
        // buyer1 in the trader grid.
        auto *traders = frame->findChild<QTableWidget *>(QStringLiteral("sgTraders"));
        const QString buyer1 = QStringLiteral("Покупалов Игорь Николаевич");
        int row = -1;
        // Column 2 of the trader grid holds the full name. If more than one row matches, the last
        // one wins.
        for (int r = 0; r < traders->rowCount(); ++r)
            if (cell(traders, r, 2) == buyer1)
                row = r;
        QVERIFY(row >= 0);
        traders->setCurrentCell(row, 2);
        // Choosing the cell must set FCurTrader to a positive trader ID before the send.
        QVERIFY(frame->FCurTrader() > 0);
        click(*frame, "btSend");
        auto *grid = frame->findChild<QTableWidget *>(QStringLiteral("sgMessages"));
        // The sent message is the grid's last row. Column 0 is the sender, column 1 the recipient
        // followed by " (", and column 3 the text.
        const int last = grid->rowCount() - 1;
        QCOMPARE(cell(grid, last, 0), QStringLiteral("Маклер"));
        QVERIFY(cell(grid, last, 1).startsWith(buyer1 + QStringLiteral(" (")));
        QCOMPARE(cell(grid, last, 3), text);
        shot(m, "comms-auctioneer-messages");

        // The next poll of each buyer.
        tradingwindow::readPeriodState(*first);
        tradingwindow::readPeriodState(*second);
        QCOMPARE(tabText(*first), QStringLiteral("Сообщения (1)"));
        QCOMPARE(tabColor(*first), QColor(255, 0, 0));
        QCOMPARE(tabText(*second), QStringLiteral("Сообщения"));

        // Opening the page marks the message read: the count leaves the text and the colour turns
        // grey.
        showPage(*first, PageMessages);
        QCOMPARE(tabText(*first), QStringLiteral("Сообщения"));
        QCOMPARE(tabColor(*first), QColor(0xc0, 0xc0, 0xc0));
        auto *read = first->messageFrame()->findChild<QTableWidget *>(QStringLiteral("sgMessages"));
        const int mine = read->rowCount() - 1;
        QCOMPARE(cell(read, mine, 0), QStringLiteral("Маклер"));
        QCOMPARE(cell(read, mine, 3), text);
        shot(*first, "comms-buyer-messages");
        // Read: the next poll counts nothing.
        showPage(*first, PageDemands);
        tradingwindow::readPeriodState(*first);
        QCOMPARE(tabText(*first), QStringLiteral("Сообщения"));
    }

    // The firm drop-down after the trader: his own firm or "ВСЕ" keep him chosen and the
    // message goes to him, not to his whole firm; another firm drops him, and the grid
    // then shows nobody chosen. A refused message keeps its text.
    void firmChoiceKeepsTheChosenTrader()
    {
        TradingWindow &m = *makler;
        showPage(m, PageMessages);
        MessagesView *frame = m.messageFrame();
        auto *traders = frame->findChild<QTableWidget *>(QStringLiteral("sgTraders"));
        auto *firms = frame->findChild<QComboBox *>(QStringLiteral("cbFirms"));
        auto *edit = frame->findChild<QTextEdit *>(QStringLiteral("mMessage"));
        auto *grid = frame->findChild<QTableWidget *>(QStringLiteral("sgMessages"));
        frame->findChild<QCheckBox *>(QStringLiteral("chbSendAll"))->setChecked(false);
        // setCurrentIndex alone does not emit activated, and the view acts on activated, so choose
        // emits it by hand.
        auto choose = [firms](int index) {
            firms->setCurrentIndex(index);
            emit firms->activated(index);
        };
        // Index 0 is "ВСЕ", where buyer1 is first chosen in the trader grid.
        choose(0);
        const QString buyer1 = QStringLiteral("Покупалов Игорь Николаевич");
        for (int r = 0; r < traders->rowCount(); ++r)
            if (cell(traders, r, 2) == buyer1)
                traders->setCurrentCell(r, 2);
        const qint64 id = frame->FCurTrader();
        QVERIFY(id > 0);
        // FTraders is read as a flat list; the entry right after the trader's ID is taken as his
        // firm's name.
        const QStringList &known = frame->book().FTraders();
        const QString firm = known.value(known.indexOf(QString::number(id)) + 1);
        QVERIFY(!firm.isEmpty());

        // Buyer1's own firm and then "ВСЕ": both must keep FCurTrader and the grid's current row
        // on buyer1.
        for (const int index : {firms->findText(firm), 0}) {
            QVERIFY(index >= 0);
            choose(index);
            QCOMPARE(frame->FCurTrader(), id);
            QCOMPARE(cell(traders, traders->currentRow(), 2), buyer1);
        }
        // The firm is chosen again for the send, so the message is addressed from the firm view
        // and must still name buyer1 alone.
        choose(firms->findText(firm));
        const QString text = QStringLiteral("Лично покупателю");
        edit->setPlainText(text);
        click(*frame, "btSend");
        const int last = grid->rowCount() - 1;
        QVERIFY2(cell(grid, last, 1).startsWith(buyer1 + QStringLiteral(" (")), qPrintable(cell(grid, last, 1)));
        QCOMPARE(cell(grid, last, 3), text);
        // A send the exchange accepts empties the editor.
        QVERIFY(edit->toPlainText().isEmpty());

        int other = -1;
        // Takes the first firm after "ВСЕ" whose name differs from buyer1's firm.
        for (int i = 1; i < firms->count() && other < 0; ++i)
            if (firms->itemText(i) != firm)
                other = i;
        QVERIFY(other > 0);
        choose(other);
        // Switching to it clears FCurTrader to 0 and sets the grid's current row to -1.
        QCOMPARE(frame->FCurTrader(), qint64(0));
        QCOMPARE(traders->currentRow(), -1);

        // "ВСЕ" and nobody chosen: the exchange refuses, the text stays for another try.
        choose(0);
        QCOMPARE(frame->FCurTrader(), qint64(0));
        const int before = grid->rowCount();
        edit->setPlainText(QStringLiteral("Без получателя"));
        // When the exchange refuses, the text stays, no grid row is added and the status label
        // shows something.
        click(*frame, "btSend");
        QCOMPARE(edit->toPlainText(), QStringLiteral("Без получателя"));
        QCOMPARE(grid->rowCount(), before);
        QVERIFY(!m.findChild<QLabel *>(QStringLiteral("lblCurrentState"))->text().isEmpty());
        edit->clear();
    }

    void depositControlOnABid()
    {
        // Period 2 runs.
        const SessionContext &ctx = secondModule->context();
        // Asks for a SetPeriodState on the second of buyer2's period IDs, so arrPeriodIDs must
        // hold at least two entries.
        const QString request = QStringLiteral("ID_SECTION=2\x7fID_SESSION=%1\x7fID_PERIOD=%2\x7fSTATE=3#")
                                    .arg(ctx.iSessionID)
                                    .arg(ctx.arrPeriodIDs.at(1));
        // The request is sent with the auctioneer's session key, not buyer2's.
        QVERIFY(tradingwindow::trade(exchange.baseUrl(), maklerModule->context().strSessionKey, QStringLiteral("SetPeriodState"),
                              request));

        // The auctioneer switches control on from the deposit frame.
        TradingWindow &m = *makler;
        showPage(m, PageDeposit);
        DepositView *dep = m.depositFrame();
        QVERIFY(!dep->FFirmsDepositInfo().isEmpty());
        auto *all = dep->findChild<QAbstractButton *>(QStringLiteral("btnAllFirm"));
        QCOMPARE(all->text(), QStringLiteral("Включить контроль всем"));
        // Yes is queued before the click so the confirmation gets an answer. Its question is then
        // the first recorded text.
        MessageBox::queueAnswer(QMessageBox::Yes);
        click(*dep, "btnAllFirm");
        QCOMPARE(MessageBox::shownTexts().value(0), QStringLiteral("Включить контроль всем?"));
        // Control is now on (1), and the same button offers to switch it off.
        QCOMPARE(dep->FIsNeedControlDeposit(), 1);
        QCOMPARE(all->text(), QStringLiteral("Отключить контроль всем"));

        // Two lots of buyer2's page without bids: the dearer needs more deposit than is left
        // free, the cheaper less (an estimate through the session's course; the exchange
        // decides exactly).
        TradingWindow &b = *second;
        tradingwindow::readPeriodState(b);
        // buyer2's window is set to its role and period and its lot list reloaded, so the grid
        // lists the lots checked below.
        b.SetViewByRolePeriod(ctx.iCurRole, ctx.iCurPeriod, false);
        b.demandsPage()->reloadList();
        LotListModel *lots = b.demandsPage()->sgSaleDemands()->lotModel();
        QString dear, cheap;
        double dearNeed = -1, cheapNeed = -1;
        for (int r = 0; r < lots->rowCount(); ++r) {
            const QString num = lots->cell(r, LotListModel::ColLot);
            // The query estimates a bid's deposit from the current cost, the session's deposit
            // percentage and the cross course. It then divides by 1, 10, 100 or 1000 by the
            // currency's decimals. With no course row the LEFT JOIN gives NULL and the lot is
            // skipped; lots that already have bids are skipped too.
            QSqlQuery q = sql(QStringLiteral("SELECT l.cur_cost * s.deposit_share_pct / 100.0 * k.count_out / k.count_in "
                                             "/ (CASE c.decimals WHEN 0 THEN 1 WHEN 1 THEN 10 WHEN 2 THEN 100 ELSE 1000 END), "
                                             "l.bid_count FROM lots l JOIN sessions s ON s.id = l.session_id "
                                             "JOIN currencies c ON c.code = l.currency_code "
                                             "LEFT JOIN cross_courses k ON k.session_id = l.session_id "
                                             "AND k.val_in = l.currency_code AND k.val_out = 933 "
                                             "WHERE l.session_id = ? AND l.num_lot = ?"),
                              {ctx.iSessionID, num});
            if (!q.next() || q.value(0).isNull() || q.value(1).toInt() != 0)
                continue;
            const double need = q.value(0).toDouble(); // BYN
            // dear keeps the highest need and cheap the lowest. The first usable lot sets both.
            if (need > dearNeed) {
                dearNeed = need;
                dear = num;
            }
            if (cheapNeed < 0 || need < cheapNeed) {
                cheapNeed = need;
                cheap = num;
            }
        }
        // The needs must differ by more than 1.5 times, so an amount between them lets only the
        // cheap bid through.
        QVERIFY(!dear.isEmpty() && cheapNeed * 1.5 < dearNeed);
        // The midpoint times 100 is stored as an integer, which money() below shows with two
        // decimals. For needs of 10.0 and 20.0 this gives 1500, shown as "15.00".
        const qint64 free = qint64((cheapNeed + dearNeed) / 2 * 100); // whole units of BYN
        // buyer2's client row for this session gets that amount as both full and free, with
        // nothing locked.
        sql(QStringLiteral("UPDATE deposits SET full_amount = ?, free_amount = ?, locked_amount = 0 WHERE session_id = ? "
                           "AND client_id = (SELECT c.id FROM clients c JOIN traders t ON t.firm_id = c.firm_id "
                           "WHERE t.login = 'buyer2')"),
            {free, free, ctx.iSessionID});

        // bidOn finds the lot's row and selects it as a grid click through the page controller. It
        // opens the buy panel if it is closed, picks the first finance option if shown, runs the
        // buy-enable timer handler and submits.
        const auto bidOn = [&](const QString &num) {
            int row = -1;
            for (int r = 0; r < lots->rowCount(); ++r)
                if (lots->cell(r, LotListModel::ColLot) == num)
                    row = r;
            QVERIFY(row >= 0);
            b.demandsPage()->sgSaleDemands()->setCurrentRow(row);
            b.demandsPage()->lots()->sgSaleDemandsSelectCell(row, LotPageController::Sender::Grid);
            if (!b.demandsPage()->lots()->openPanels().buy)
                click(b, "btnAddDemand");
            auto *finance = b.findChild<QComboBox *>(QStringLiteral("cbBuyFinance"));
            if (!finance->isHidden() && finance->count() > 0) {
                finance->setCurrentIndex(0);
                emit finance->activated(0);
            }
            // Called directly before the OK click; click() fails unless the button is enabled and
            // visible.
            b.TimerBtnBuyEnableTimer();
            click(b, "btnOKBuyDemand");
        };
        bidOn(dear);
        const QString status = b.findChild<QLabel *>(QStringLiteral("lblCurrentState"))->text();
        // The refusal may appear in a message box or in the status label, so the two are joined
        // and searched together.
        const QString refused = (MessageBox::shownTexts() << status).join(u'|');
        QVERIFY2(refused.contains(QStringLiteral("Недостаточно свободного задатка")), qPrintable(refused));
        MessageBox::clearShown();
        // The list is reloaded before the second bid, after the refused one.
        b.demandsPage()->reloadList();
        bidOn(cheap);
        QVERIFY2(MessageBox::shownTexts().isEmpty(), qPrintable(MessageBox::shownTexts().join(u'|')));

        // buyer2's deposit frame: its own client only, the amounts the exchange keeps.
        showPage(b, PageDeposit);
        const FirmDeposits &rows = b.depositFrame()->FFirmsDepositInfo();
        // buyer2 sees exactly one row: its own client.
        QCOMPARE(rows.size(), 1);
        QSqlQuery kept = sql(QStringLiteral("SELECT free_amount, locked_amount FROM deposits WHERE session_id = ? AND "
                                            "client_id = ?"),
                             {ctx.iSessionID, rows.first().ClientID.toLongLong()});
        QVERIFY(kept.next());
        const auto money = [](qint64 units) {
            // money formats hundredths as units and cents, e.g. 1234 gives "12.34" and 5 gives
            // "0.05".
            return QString::number(units / 100) + u'.' + QStringLiteral("%1").arg(units % 100, 2, 10, QLatin1Char('0'));
        };
        const qint64 locked = kept.value(1).toLongLong();
        QVERIFY(locked > 0);
        // Free plus locked still equals the amount written, so the lock was taken from the free
        // part.
        QCOMPARE(kept.value(0).toLongLong() + locked, free);
        QCOMPARE(rows.first().LockDeposit, money(locked));
        QCOMPARE(rows.first().FreeDeposit, money(free - locked));
        auto *grid = b.depositFrame()->findChild<QTableWidget *>(QStringLiteral("sgFirms"));
        // Column 5 of sgFirms shows the lock, and column 7 shows "+".
        QCOMPARE(cell(grid, 0, 5), money(locked));
        QCOMPARE(cell(grid, 0, 7), QStringLiteral("+"));
        // The action panel is the staff's.
        QVERIFY(b.depositFrame()->findChild<QWidget *>(QStringLiteral("pnDepositActions"))->isHidden());
        shot(b, "comms-buyer-deposit");
        // The auctioneer sees the lock too, and may exclude that client.
        dep->GetFirmsDeposit(1);
        auto *all7 = dep->findChild<QTableWidget *>(QStringLiteral("sgFirms"));
        int row = -1;
        for (int r = 0; r < dep->FFirmsDepositInfo().size(); ++r)
            if (dep->FFirmsDepositInfo().at(r).ClientID == rows.first().ClientID)
                row = r;
        QVERIFY(row >= 0);
        QCOMPARE(cell(all7, row, 5), money(locked));
        // Selecting buyer2's client row turns btnCurFirm into the switch-off for that client.
        all7->setCurrentCell(row, 1);
        QCOMPARE(dep->findChild<QAbstractButton *>(QStringLiteral("btnCurFirm"))->text(),
                 QStringLiteral("Отключить контроль"));
        shot(m, "comms-auctioneer-deposit");
    }

    // The traders and the deposits are listed a page at a time: ">>" and "<<" move by the
    // chosen page size and stop at the ends.
    void listsArePaged_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("names"); // grid, range, total, "<<", ">>", page size
        QTest::addColumn<int>("column");        // a column that tells the rows apart
        QTest::newRow("traders") << int(PageTraders)
                                 << QStringList{"sgTraders", "rpPanCurTrader", "rpPanNumTrader", "btnPreviousTrader",
                                                "btnNextTrader", "cbTradersCount"}
                                 << 3;
        QTest::newRow("deposits") << int(PageDeposit)
                                  << QStringList{"sgFirms", "rpPanCurFirm", "rpPanNumFirm", "btnPreviousPage",
                                                 "btnNextPage", "cbFirmsCount"}
                                  << 2;
    }
    void listsArePaged()
    {
        QFETCH(int, page);
        QFETCH(QStringList, names);
        QFETCH(int, column);
        TradingWindow &m = *makler;
        showPage(m, page);
        QWidget *p = m.pageControl()->widget(page);
        auto *grid = p->findChild<QTableWidget *>(names.at(0));
        auto *range = p->findChild<QLabel *>(names.at(1));
        auto *total = p->findChild<QLabel *>(names.at(2));
        auto *previous = p->findChild<QAbstractButton *>(names.at(3));
        auto *next = p->findChild<QAbstractButton *>(names.at(4));
        auto *size = p->findChild<QComboBox *>(names.at(5));
        QVERIFY(grid && range && total && previous && next && size);
        // The total label holds the number of rows. More than two are needed for a second page to
        // exist.
        const int all = total->text().toInt();
        QVERIFY2(all > 2, qPrintable(total->text()));
        // A page of two (the offered sizes exceed the demo's rows).
        const int savedSize = m.state().iCountDemands;
        // "2" is added and activated by hand, since setCurrentIndex does not emit activated.
        size->addItem(QStringLiteral("2"));
        size->setCurrentIndex(size->count() - 1);
        emit size->activated(size->currentIndex());
        QCOMPARE(range->text(), QStringLiteral("1-2"));
        QVERIFY(previous->isHidden());
        const QString firstOnPage = cell(grid, 0, column);
        QVERIFY(!firstOnPage.isEmpty() && !cell(grid, 1, column).isEmpty());

        next->click();
        // The second page shows 3–4, or 3 to the total when there are fewer than four rows.
        QCOMPARE(range->text(), QStringLiteral("3-%1").arg(qMin(4, all)));
        QVERIFY(!previous->isHidden());
        QVERIFY(cell(grid, 0, column) != firstOnPage);
        // guard caps the clicks at the row count, so a button that never hides cannot loop
        // forever.
        for (int guard = 0; guard < all && !next->isHidden(); ++guard)
            next->click();
        // On the last page the upper bound equals the total and ">>" is hidden.
        QCOMPARE(range->text().section(u'-', 1).toInt(), all);
        QVERIFY(next->isHidden());

        for (int guard = 0; guard < all && !previous->isHidden(); ++guard)
            previous->click();
        QCOMPARE(range->text(), QStringLiteral("1-2"));
        // Back on the first page, the same row heads the grid.
        QCOMPARE(cell(grid, 0, column), firstOnPage);
        m.state().iCountDemands = savedSize;
        size->removeItem(size->count() - 1);
    }

    void cleanupTestCase()
    {
        // The windows go first, while the modules and the database connection still exist. close()
        // runs on a temporary handle that is gone before removeDatabase.
        makler.reset();
        first.reset();
        second.reset();
        QSqlDatabase::database(QStringLiteral("exchange")).close();
        QSqlDatabase::removeDatabase(QStringLiteral("exchange"));
        MessageBox::setTestMode(false);
    }
};

// A full widget application, since the trading windows are real widgets.
QTEST_MAIN(TestCommsE2E)
#include "tst_comms_e2e.moc"
