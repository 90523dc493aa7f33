// The trading window as traders see it, at the usual screen sizes and at its minimum
// size: header, auctioneer panel and list controls must neither be clipped nor overlap.
// With BRONTAL_SHOTS=folder the windows are also written there as PNG files.
#include "tradingwindow_fixture.h"

#include "common/ui/FitLabel.h"
#include "common/ui/PageKit.h"
#include "common/ui/PanelButton.h"
#include "deals/DealGridView.h"
#include "market/LotGridHeader.h"
#include "market/LotGridView.h"
#include "market/LotListModel.h"
#include "market/LotPageController.h"
#include "pages/DemandsPage.h"
#include "service/MessageBox.h"
#include "session/AuctioneerPanel.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QtTest>

using namespace terminal;

class TestTradingWindowLayout : public QObject
{
    Q_OBJECT

    ExchangeProcess exchange;
    std::unique_ptr<ApplicationModule> maklerModule, buyerModule;
    std::unique_ptr<TradingWindow> makler, buyer;

    std::unique_ptr<TradingWindow> start(ApplicationModule &m) { return tradingwindow::started(m); }

    static void resizeTo(TradingWindow &w, const QSize &size)
    {
        w.setWindowState(Qt::WindowNoState);
        w.resize(size);
        w.show();
        QApplication::processEvents();
        QApplication::processEvents();
    }

    static void save(TradingWindow &w, const QString &name)
    {
        const QString folder = qEnvironmentVariable("BRONTAL_SHOTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        QVERIFY(w.grab().save(folder + u'/' + name + QStringLiteral(".png")));
    }

    // Every shown control of `area` lies inside the window, shows its whole caption
    // and does not cover a shown sibling.
    static void checkArea(QWidget *window, QWidget *area)
    {
        QVERIFY(area);
        const QRect windowRect = window->rect();
        const auto children = area->findChildren<QWidget *>();
        QList<QWidget *> leaves;
        for (QWidget *c : children) {
            if (!c->isVisibleTo(window) || c->width() == 0)
                continue;
            const QRect r(c->mapTo(window, QPoint(0, 0)), c->size());
            // What a panel scrolls inside itself may lie beyond the window until scrolled to.
            if (!scrolledWithin(c, area))
                QVERIFY2(windowRect.contains(r), qPrintable(c->objectName() + QStringLiteral(" is cut off")));
            if (auto *b = qobject_cast<PanelButton *>(c)) {
                // The caption fits, on as many lines as the button is high.
                const QRect need = b->fontMetrics().boundingRect(QRect(0, 0, b->width() - 8, 1000),
                                                                 Qt::AlignCenter | Qt::TextWordWrap, b->text());
                QVERIFY2(need.width() <= b->width() - 4 && need.height() <= b->height(),
                         qPrintable(b->objectName() + QStringLiteral(" is too small for its caption")));
                leaves << c;
            } else if (auto *l = qobject_cast<QLabel *>(c); l && !l->text().isEmpty() && !l->wordWrap()) {
                // A fitting label may draw its text smaller, but not below its floor.
                QFont drawn = l->font();
                if (auto *fit = qobject_cast<FitLabel *>(l))
                    drawn.setPixelSize(fit->fittedPixelSize(l->contentsRect().width()));
                QVERIFY2(l->contentsRect().width() >= QFontMetrics(drawn).horizontalAdvance(l->text()),
                         qPrintable(l->objectName() + QStringLiteral(" '") + l->text() + QStringLiteral("' is cut")));
                leaves << c;
            } else if (auto *l = qobject_cast<QLabel *>(c); l && !l->text().isEmpty()) {
                // A wrapped caption: its longest word fits the width and its lines the height.
                const QRect room = l->contentsRect();
                const QRect need = l->fontMetrics().boundingRect(QRect(0, 0, room.width(), 10000),
                                                                 int(l->alignment()) | Qt::TextWordWrap, l->text());
                QVERIFY2(need.width() <= room.width() && need.height() <= room.height(),
                         qPrintable(l->objectName() + QStringLiteral(" '") + l->text() + QStringLiteral("' is cut")));
                leaves << c;
            } else if (c->inherits("QComboBox") || c->inherits("QAbstractSpinBox") || c->inherits("QCheckBox")) {
                leaves << c;
            }
        }
        for (int i = 0; i < leaves.size(); ++i) {
            for (int j = i + 1; j < leaves.size(); ++j) {
                const QRect a = shownPart(leaves[i], window);
                const QRect b = shownPart(leaves[j], window);
                // The shade label lies under the exchange's name by design.
                if (leaves[i]->objectName().startsWith(QLatin1String("NRVXLabel"))
                    && leaves[j]->objectName().startsWith(QLatin1String("NRVXLabel")))
                    continue;
                QVERIFY2(!a.intersects(b), qPrintable(leaves[i]->objectName() + QStringLiteral(" overlaps ")
                                                      + leaves[j]->objectName()));
            }
        }
    }

    // The part of `c` a scroll area shows, in window coordinates.
    static QRect shownPart(QWidget *c, QWidget *window)
    {
        QRect r(c->mapTo(window, QPoint(0, 0)), c->size());
        for (QWidget *p = c->parentWidget(); p && p != window; p = p->parentWidget()) {
            if (auto *scroll = qobject_cast<QAbstractScrollArea *>(p))
                r &= QRect(scroll->viewport()->mapTo(window, QPoint(0, 0)), scroll->viewport()->size());
        }
        return r;
    }

    static bool scrolledWithin(QWidget *c, QWidget *area)
    {
        for (QWidget *p = c->parentWidget(); p && p != area; p = p->parentWidget()) {
            if (qobject_cast<QAbstractScrollArea *>(p))
                return true;
        }
        return false;
    }

    static void checkHeader(QAbstractItemView *grid, const std::function<bool(int)> &wraps)
    {
        auto *view = qobject_cast<QTableView *>(grid);
        QVERIFY(view);
        const QString cut = tradingwindow::cutHeaderCaption(view, wraps);
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
    }

    // The page fits the window: nothing of it is reached by scrolling the whole page.
    static void checkNoPageScroll(TradingWindow &w)
    {
        auto *pages = w.findChild<QScrollArea *>(QStringLiteral("sbPages"));
        QVERIFY(pages);
        QVERIFY2(!pages->horizontalScrollBar()->isVisible(), "the page scrolls sideways");
        QVERIFY2(!pages->verticalScrollBar()->isVisible(), "the page scrolls down");
    }

    static void inWindow(TradingWindow &w, const char *name)
    {
        auto *c = w.findChild<QWidget *>(QString::fromLatin1(name));
        QVERIFY2(c && c->isVisible(), name);
        const QRect r(c->mapTo(&w, QPoint(0, 0)), c->size());
        QVERIFY2(w.rect().contains(r), qPrintable(QString::fromLatin1(name) + QStringLiteral(" is off the window")));
    }

    // The buyer's lot page with a lot chosen and its side panel `opener` open.
    void openLotPanel(const char *opener, const char *panel)
    {
        TradingWindow &w = *buyer;
        w.pageControl()->setCurrentIndex(0);
        LotGridView *grid = w.demandsPage()->sgSaleDemands();
        QVERIFY(grid->lotModel()->rowCount() > 0);
        grid->setCurrentRow(0);
        w.demandsPage()->lots()->sgSaleDemandsSelectCell(0, LotPageController::Sender::Grid);
        w.demandsPage()->lots()->closeLotPanels();
        w.findChild<QAbstractButton *>(QString::fromLatin1(opener))->click();
        QVERIFY(pagekit::sidePanelWidth(w.findChild<QWidget *>(QString::fromLatin1(panel))) > 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(exchange.start(), qPrintable(exchange.errorText()));
        MessageBox::setTestMode(true);
        maklerModule = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("makler"));
        buyerModule = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("buyer1"));
        QVERIFY(maklerModule && buyerModule);
        makler = start(*maklerModule);
        buyer = start(*buyerModule);
        QVERIFY(makler && buyer);
        // A period in progress, as traders mostly see the window.
        MessageBox::queueAnswer(QMessageBox::Yes);
        makler->findChild<QAbstractButton *>(QStringLiteral("btnStartPeriod"))->click();
        tradingwindow::stopAllTimers(*makler);
        buyer->TimerGetPeriodStateTimer();
    }

    void windowFitsTheScreen_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QSize>("size");
        for (const QString &who : {QStringLiteral("makler"), QStringLiteral("buyer1")}) {
            QTest::newRow(qPrintable(who + QStringLiteral("-1366x768"))) << who << QSize(1366, 768);
            QTest::newRow(qPrintable(who + QStringLiteral("-1920x1080"))) << who << QSize(1920, 1080);
            QTest::newRow(qPrintable(who + QStringLiteral("-minimum"))) << who << QSize(1000, 600);
        }
    }
    void windowFitsTheScreen()
    {
        QFETCH(QString, who);
        QFETCH(QSize, size);
        TradingWindow &w = who == QLatin1String("makler") ? *makler : *buyer;
        resizeTo(w, size);
        QCOMPARE(w.size(), size);
        save(w, QStringLiteral("tradingwindow-%1-%2x%3").arg(who).arg(size.width()).arg(size.height()));
        checkArea(&w, w.findChild<QWidget *>(QStringLiteral("panHeader")));
        if (who == QLatin1String("makler"))
            checkArea(&w, w.findChild<QWidget *>(QStringLiteral("panForMacler")));
        checkArea(&w, w.findChild<QWidget *>(QStringLiteral("panStatus")));
        // The lot page's list controls and action buttons stay on screen.
        for (const char *name : {"cbDemandsMarketType", "btnNextLot", "btnClearFilter", "lblRefreshTime"})
            inWindow(w, name);
    }

    void otherPagesAtTheUsualSize_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QSize>("size");
        QTest::newRow("deals") << 2 << QSize(1366, 768);
        QTest::newRow("traders") << 3 << QSize(1366, 768);
        QTest::newRow("deposit") << 4 << QSize(1366, 768);
        QTest::newRow("messages") << 5 << QSize(1366, 768);
        QTest::newRow("deals-minimum") << 2 << QSize(1000, 600);
        QTest::newRow("traders-minimum") << 3 << QSize(1000, 600);
        QTest::newRow("deposit-minimum") << 4 << QSize(1000, 600);
        QTest::newRow("messages-minimum") << 5 << QSize(1000, 600);
    }
    void otherPagesAtTheUsualSize()
    {
        QFETCH(int, page);
        QFETCH(QSize, size);
        resizeTo(*makler, size);
        makler->pageControl()->setCurrentIndex(page);
        tradingwindow::stopAllTimers(*makler);
        QApplication::processEvents();
        save(*makler, size == QSize(1366, 768) ? QStringLiteral("tradingwindow-makler-page%1").arg(page)
                                               : QStringLiteral("tradingwindow-makler-page%1-%2x%3")
                                                     .arg(page)
                                                     .arg(size.width())
                                                     .arg(size.height()));
        QWidget *shown = makler->pageControl()->currentWidget();
        QVERIFY(shown->isVisible());
        if (page == 2)
            checkHeader(shown->findChild<QAbstractItemView *>(QStringLiteral("sgDeals")), &DealGridView::wraps);
        if (page == 3)
            checkHeader(shown->findChild<QAbstractItemView *>(QStringLiteral("sgTraders")), [](int) { return true; });
        // The frames' own controls stay inside the window.
        for (const char *name : {"btSend", "chbSendAll", "btnAllFirm", "btnFirmsClearFilter", "cbTradersCount"}) {
            QWidget *c = shown->findChild<QWidget *>(QString::fromLatin1(name));
            if (!c || !c->isVisible())
                continue;
            const QRect r(c->mapTo(makler.get(), QPoint(0, 0)), c->size());
            QVERIFY2(makler->rect().contains(r), name);
        }
        makler->pageControl()->setCurrentIndex(0);
        tradingwindow::stopAllTimers(*makler);
    }

    // The bid panel on a laptop and at the window's minimum: the page does not scroll, the
    // panel's cost and submission are in sight, its captions and the grid's are whole,
    // and it shows a line only for the sorts the lot offers.
    void bidPanelFitsTheScreen_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("minimum") << QSize(1000, 600);
    }
    void bidPanelFitsTheScreen()
    {
        QFETCH(QSize, size);
        TradingWindow &w = *buyer;
        resizeTo(w, size);
        openLotPanel("btnAddDemand", "sbPanBuyDemand");
        QApplication::processEvents();
        QCOMPARE(w.size(), size);
        save(w, QStringLiteral("bidpanel-buyer1-%1x%2").arg(size.width()).arg(size.height()));
        checkNoPageScroll(w);
        inWindow(w, "seBuyCost");
        inWindow(w, "btnOKBuyDemand");
        auto *panel = w.findChild<QWidget *>(QStringLiteral("BidPanel"));
        QVERIFY(panel->width() >= panel->minimumSizeHint().width());
        checkArea(&w, panel);
        LotGridView *grid = w.demandsPage()->sgSaleDemands();
        QVERIFY(grid->width() >= pagekit::kGridBesidePanelsWidth);
        checkHeader(grid, &LotGridHeader::wraps);
        for (int i = 0; i < 6; ++i) {
            const QString n = QString::number(i);
            const QString volume = w.findChild<QLabel *>(QStringLiteral("lblStartBuyValue") + n)->text();
            const bool offered = volume.toDouble() != 0;
            QCOMPARE(w.findChild<QWidget *>(QStringLiteral("edBuyPrice") + n)->isVisible(), offered);
            QCOMPARE(w.findChild<QWidget *>(QStringLiteral("lblFieldBuySort") + n)->isVisible(), offered);
        }
        w.demandsPage()->lots()->closeLotPanels();
    }

    // A lot card at the window's minimum takes what the grid leaves: the grid keeps
    // readable columns, the page does not scroll.
    void lotCardLeavesTheGridReadable()
    {
        TradingWindow &w = *buyer;
        resizeTo(w, QSize(1000, 600));
        openLotPanel("btnInfoDemand", "sbPanAboutDemand");
        // The card's scroll area sizes its body for wrapped texts once the posted layout
        // requests have gone round.
        QTest::qWait(100);
        save(w, QStringLiteral("lotcard-buyer1-1000x600"));
        checkNoPageScroll(w);
        LotGridView *grid = w.demandsPage()->sgSaleDemands();
        QVERIFY(grid->width() >= pagekit::kGridBesidePanelsWidth);
        checkHeader(grid, &LotGridHeader::wraps);
        auto *card = w.findChild<QWidget *>(QStringLiteral("sbPanAboutDemand"));
        QVERIFY(card->width() >= card->minimumSizeHint().width());
        checkArea(&w, card);
        w.demandsPage()->lots()->closeLotPanels();
    }

    // On a laptop screen the longest period name still reads whole: in the header, drawn
    // smaller, and in the auctioneer's drop-down.
    void longPeriodNamesReadWhole()
    {
        TradingWindow &w = *makler;
        resizeTo(w, QSize(1000, 600));
        auto *name = w.findChild<FitLabel *>(QStringLiteral("lbNamePeriod"));
        QVERIFY(name);
        const QString saved = name->text();
        const QString longest = QStringLiteral("Корректировка заявок продавцов");
        name->setText(longest);
        QTest::qWait(50); // the header lays itself out again
        QFont f = name->font();
        f.setPixelSize(name->fittedPixelSize(name->contentsRect().width()));
        QVERIFY2(QFontMetrics(f).horizontalAdvance(longest) <= name->contentsRect().width(),
                 qPrintable(QStringLiteral("%1 px in %2").arg(f.pixelSize()).arg(name->contentsRect().width())));
        QVERIFY(f.pixelSize() >= 9);
        QComboBox *periods = w.panForMacler()->cbPeriods;
        QVERIFY(qobject_cast<FitComboBox *>(periods));
        const int index = periods->currentIndex();
        periods->setCurrentIndex(periods->count() - 2); // "Повторные торги"
        save(w, QStringLiteral("tradingwindow-makler-long-period-1000x600"));
        periods->setCurrentIndex(index);
        name->setText(saved);
    }

    void cleanupTestCase()
    {
        makler.reset();
        buyer.reset();
        MessageBox::setTestMode(false);
    }
};

QTEST_MAIN(TestTradingWindowLayout)
#include "tst_tradingwindow_layout.moc"
