// The trading window as traders see it, at the usual screen sizes and at its minimum
// size: header, auctioneer panel and list controls must neither be clipped nor overlap.
// With BRONTAL_SHOTS=folder the windows are also written there as PNG files.
#include "tst_tfmain_fixture.h"

#include "common/ui/PanelButton.h"
#include "service/MessageBox.h"

#include <QDir>
#include <QLabel>
#include <QTabWidget>
#include <QtTest>

using namespace terminal;

// Checks the layout of two logged-in trading windows, one for makler and one for buyer1. Both are
// built once in initTestCase and shared by all rows.
class TestTFMainLayout : public QObject
{
    Q_OBJECT

    ExchangeProcess exchange;
    std::unique_ptr<TClientDataModule> maklerModule, buyerModule;
    // Declared after the modules, so the windows are destroyed first.
    std::unique_ptr<TFMain> makler, buyer;

    std::unique_ptr<TFMain> start(TClientDataModule &m) { return tfmain::started(m); }

    static void resizeTo(TFMain &w, const QSize &size)
    {
        // Clears any maximized or full-screen state so the resize takes effect. The events are
        // then handled twice so layout work posted by the first pass also runs before measuring.
        w.setWindowState(Qt::WindowNoState);
        w.resize(size);
        w.show();
        QApplication::processEvents();
        QApplication::processEvents();
    }

    static void save(TFMain &w, const QString &name)
    {
        const QString folder = qEnvironmentVariable("BRONTAL_SHOTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        // A save that fails makes the test fail.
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
            // Controls hidden in the window, or zero width, are skipped entirely.
            if (!c->isVisibleTo(window) || c->width() == 0)
                continue;
            const QRect r(c->mapTo(window, QPoint(0, 0)), c->size());
            QVERIFY2(windowRect.contains(r), qPrintable(c->objectName() + QStringLiteral(" is cut off")));
            if (auto *b = qobject_cast<PanelButton *>(c)) {
                // The caption fits, on as many lines as the button is high.
                const QRect need = b->fontMetrics().boundingRect(QRect(0, 0, b->width() - 8, 1000),
                                                                 Qt::AlignCenter | Qt::TextWordWrap, b->text());
                QVERIFY2(need.width() <= b->width() - 4 && need.height() <= b->height(),
                         qPrintable(b->objectName() + QStringLiteral(" is too small for its caption")));
                leaves << c;
            } else if (auto *l = qobject_cast<QLabel *>(c); l && !l->text().isEmpty() && !l->wordWrap()) {
                // An unwrapped label must fit its whole one-line text in its contents rect.
                QVERIFY2(l->contentsRect().width() >= l->fontMetrics().horizontalAdvance(l->text()),
                         qPrintable(l->objectName() + QStringLiteral(" '") + l->text() + QStringLiteral("' is cut")));
                leaves << c;
            } else if (c->inherits("QComboBox") || c->inherits("QAbstractSpinBox") || c->inherits("QCheckBox")) {
                leaves << c;
            }
        }
        // Each pair is compared once: n leaves give n(n-1)/2 checks.
        for (int i = 0; i < leaves.size(); ++i) {
            for (int j = i + 1; j < leaves.size(); ++j) {
                const QRect a(leaves[i]->mapTo(window, QPoint(0, 0)), leaves[i]->size());
                const QRect b(leaves[j]->mapTo(window, QPoint(0, 0)), leaves[j]->size());
                // The shade label lies under the exchange's name by design.
                if (leaves[i]->objectName().startsWith(QLatin1String("NRVXLabel"))
                    && leaves[j]->objectName().startsWith(QLatin1String("NRVXLabel")))
                    continue;
                QVERIFY2(!a.intersects(b), qPrintable(leaves[i]->objectName() + QStringLiteral(" overlaps ")
                                                      + leaves[j]->objectName()));
            }
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(exchange.start(), qPrintable(exchange.errorText()));
        MessageBox::setTestMode(true);
        maklerModule = tfmain::loggedIn(exchange.baseUrl(), QStringLiteral("makler"));
        buyerModule = tfmain::loggedIn(exchange.baseUrl(), QStringLiteral("buyer1"));
        QVERIFY(maklerModule && buyerModule);
        makler = start(*maklerModule);
        buyer = start(*buyerModule);
        QVERIFY(makler && buyer);
        // A period in progress, as traders mostly see the window.
        MessageBox::queueAnswer(QMessageBox::Yes);
        makler->findChild<QAbstractButton *>(QStringLiteral("btnStartPeriod"))->click();
        // Stops makler's timers so the window holds still while it is measured, and fetches the
        // buyer's period state once by hand.
        tfmain::stopAllTimers(*makler);
        buyer->TimerGetPeriodStateTimer();
    }

    void windowFitsTheScreen_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QSize>("size");
        // Six rows: two users at each of three sizes, 1000x600 being the minimum.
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
        TFMain &w = who == QLatin1String("makler") ? *makler : *buyer;
        resizeTo(w, size);
        // Must be exactly the requested size. A larger minimum size would make this fail.
        QCOMPARE(w.size(), size);
        save(w, QStringLiteral("tfmain-%1-%2x%3").arg(who).arg(size.width()).arg(size.height()));
        checkArea(&w, w.findChild<QWidget *>(QStringLiteral("panHeader")));
        if (who == QLatin1String("makler"))
            checkArea(&w, w.findChild<QWidget *>(QStringLiteral("panForMacler")));
        checkArea(&w, w.findChild<QWidget *>(QStringLiteral("panStatus")));
        // The lot page's list controls and action buttons stay on screen.
        QWidget *lots = w.findChild<QWidget *>(QStringLiteral("tsDemands"));
        // These four controls are checked only for staying inside the window.
        for (const char *name : {"cbDemandsMarketType", "btnNextLot", "btnClearFilter", "lblRefreshTime"}) {
            QWidget *c = lots->findChild<QWidget *>(QString::fromLatin1(name));
            const QRect r(c->mapTo(&w, QPoint(0, 0)), c->size());
            QVERIFY2(w.rect().contains(r), name);
        }
    }

    void otherPagesAtTheUsualSize_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QSize>("size");
        QTest::newRow("deals") << 2 << QSize(1366, 768);
        QTest::newRow("traders") << 3 << QSize(1366, 768);
        QTest::newRow("deposit") << 4 << QSize(1366, 768);
        QTest::newRow("messages") << 5 << QSize(1366, 768);
        QTest::newRow("traders-minimum") << 3 << QSize(1000, 600);
        QTest::newRow("deposit-minimum") << 4 << QSize(1000, 600);
        QTest::newRow("messages-minimum") << 5 << QSize(1000, 600);
    }
    void otherPagesAtTheUsualSize()
    {
        QFETCH(int, page);
        QFETCH(QSize, size);
        resizeTo(*makler, size);
        // Pages are chosen by index, 2 to 5.
        makler->pageControl()->setCurrentIndex(page);
        tfmain::stopAllTimers(*makler);
        QApplication::processEvents();
        save(*makler, size == QSize(1366, 768) ? QStringLiteral("tfmain-makler-page%1").arg(page)
                                               : QStringLiteral("tfmain-makler-page%1-%2x%3")
                                                     .arg(page)
                                                     .arg(size.width())
                                                     .arg(size.height()));
        QWidget *shown = makler->pageControl()->currentWidget();
        QVERIFY(shown->isVisible());
        // The frames' own controls stay inside the window.
        for (const char *name : {"btSend", "chbSendAll", "btnAllFirm", "btnFirmsClearFilter", "cbTradersCount"}) {
            QWidget *c = shown->findChild<QWidget *>(QString::fromLatin1(name));
            // Only the listed controls present and visible on this page are checked.
            if (!c || !c->isVisible())
                continue;
            const QRect r(c->mapTo(makler.get(), QPoint(0, 0)), c->size());
            QVERIFY2(makler->rect().contains(r), name);
        }
        // Returns to page 0 and stops the timers again, so later rows start from the lot page.
        makler->pageControl()->setCurrentIndex(0);
        tfmain::stopAllTimers(*makler);
    }

    void cleanupTestCase()
    {
        // The windows go before their modules.
        makler.reset();
        buyer.reset();
        MessageBox::setTestMode(false);
    }
};

QTEST_MAIN(TestTFMainLayout)
#include "tst_tfmain_layout.moc"
