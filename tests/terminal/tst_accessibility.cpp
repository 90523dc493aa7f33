// What screen readers and automation see of the main windows: every text field, spin
// box and drop-down is named by its caption (not by its value) or, where the caption is
// an instruction, has it as its description; the login ways are radio buttons, the
// trading window is a window.
#include "tradingwindow_fixture.h"

#include "common/ui/Captions.h"
#include "login/CertificateSource.h"
#include "login/LoginDialog.h"
#include "market/LotGridView.h"
#include "market/LotListModel.h"
#include "market/LotPageController.h"
#include "pages/DemandsPage.h"
#include "service/MessageBox.h"
#include "service/NetworkWorker.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QLabel>
#include <QtTest>

using namespace terminal;

namespace {

// No containers: the dialog's certificate list stays empty.
class NoCertificates : public CertificateSource
{
public:
    // Reports success with an empty list, so the dialog shows no certificates and raises no error.
    bool GetContainerList(ContainerList *list, QString *) override
    {
        list->clear();
        return true;
    }
    // Signing returns an empty PendingPost; nothing in these tests asks to sign.
    PendingPost SignByCont(const SigningEntry &, const QString &, const QByteArray &, double, QObject *,
                           SignDone) override
    {
        return {};
    }
    PendingPost SignByIDCard(const QByteArray &, double, QObject *, SignDone) override { return {}; }
};

// Looks through all of root's descendant labels for the one whose buddy is the control. Returns
// null when the control has no caption.
QLabel *captionOf(QWidget *root, QWidget *control)
{
    const auto labels = root->findChildren<QLabel *>();
    for (QLabel *l : labels) {
        if (l->buddy() == control)
            return l;
    }
    return nullptr;
}

// The line edit inside a spin box or drop-down is part of that control.
bool isPartOfAnother(QWidget *w)
{
    QWidget *p = w->parentWidget();
    return p && (p->inherits("QAbstractSpinBox") || p->inherits("QComboBox"));
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

    ExchangeProcess exchange;
    std::unique_ptr<ApplicationModule> module;
    std::unique_ptr<TradingWindow> window;
    std::unique_ptr<ApplicationModule> auctioneerModule;
    std::unique_ptr<TradingWindow> auctioneer;
    std::unique_ptr<NetworkWorker> worker;
    NoCertificates certificates;
    std::unique_ptr<LoginDialog> dialog;

    // Prepares the screen for one data row and returns the widget to inspect. The result is the
    // login dialog, the auctioneer window, a numbered page, or page 0, optionally with the bid
    // panel opened on the first sale row. Lot panels are closed first so that a panel left open by
    // an earlier row stays out of later checks.
    QWidget *rootNamed(const QString &which)
    {
        if (which == QLatin1String("login"))
            return dialog.get();
        if (which.startsWith(QLatin1String("page "))) {
            window->demandsPage()->lots()->closeLotPanels();
            // which.mid(5) drops the "page " prefix, so "page 3" selects index 3.
            window->pageControl()->setCurrentIndex(which.mid(5).toInt());
            // Timers are stopped again after the switch so that no tick alters the page during the
            // check.
            tradingwindow::stopAllTimers(*window);
            QApplication::processEvents();
            return window.get();
        }
        if (which == QLatin1String("auctioneer"))
            return auctioneer.get();
        window->pageControl()->setCurrentIndex(0);
        LotPageController *lots = window->demandsPage()->lots();
        lots->closeLotPanels();
        if (which == QLatin1String("bid panel")) {
            LotGridView *grid = window->demandsPage()->sgSaleDemands();
            grid->setCurrentRow(0);
            lots->sgSaleDemandsSelectCell(0, LotPageController::Sender::Grid);
            // Row 0 is selected through the controller, as a grid click would, before the add
            // button is pressed, so the bid panel opens for that lot.
            window->findChild<QAbstractButton *>(QStringLiteral("btnAddDemand"))->click();
        }
        QApplication::processEvents();
        return window.get();
    }

private slots:
    // One exchange serves every test. buyer1 and makler each get a logged-in module and a started
    // 1366×768 window. A login dialog backed by no certificates is shown alongside them.
    void initTestCase()
    {
        QVERIFY2(exchange.start(), qPrintable(exchange.errorText()));
        MessageBox::setTestMode(true);
        module = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("buyer1"));
        QVERIFY(module);
        window = tradingwindow::started(*module, QSize(1366, 768));
        QVERIFY(window);
        window->show();
        auctioneerModule = tradingwindow::loggedIn(exchange.baseUrl(), QStringLiteral("makler"));
        QVERIFY(auctioneerModule);
        auctioneer = tradingwindow::started(*auctioneerModule, QSize(1366, 768));
        QVERIFY(auctioneer);
        auctioneer->show();
        worker = std::make_unique<NetworkWorker>();
        dialog = std::make_unique<LoginDialog>(*worker, certificates);
        dialog->show();
    }

    void controlsAreNamedByTheirCaptions_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("login dialog") << QStringLiteral("login");
        QTest::newRow("trading window") << QStringLiteral("trading window");
        QTest::newRow("bid panel") << QStringLiteral("bid panel");
        QTest::newRow("auctioneer's window") << QStringLiteral("auctioneer");
        // Pages 1 to 6; page 0 is covered by the trading window row.
        for (int page = 1; page < 7; ++page)
            QTest::newRow(qPrintable(QStringLiteral("page %1").arg(page))) << QStringLiteral("page %1").arg(page);
    }
    void controlsAreNamedByTheirCaptions()
    {
        QFETCH(QString, which);
        QWidget *root = rootNamed(which);
        int checked = 0;
        QStringList faults;
        const auto widgets = root->findChildren<QWidget *>();
        for (QWidget *w : widgets) {
            // Skips hidden widgets and the editor inside a spin box or drop-down; the parent
            // control is judged instead.
            if (!w->isVisibleTo(root) || isPartOfAnother(w))
                continue;
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
            QVERIFY(iface);
            const QAccessible::Role role = iface->role();
            // Only editable text, spin boxes and drop-downs are checked. checked counts them so
            // that a screen with none of them fails rather than passing empty.
            if (role != QAccessible::EditableText && role != QAccessible::SpinBox && role != QAccessible::ComboBox)
                continue;
            ++checked;
            const QString name = iface->text(QAccessible::Name);
            const QString id = w->objectName() + QStringLiteral(" (") + w->metaObject()->className() + u')';
            QLabel *caption = captionOf(root, w);
            // There are three faults: no name at all; a drop-down without a caption whose name is
            // just its current item; or a captioned control whose name differs from the caption's
            // name form and whose description does not begin with that form either.
            if (name.isEmpty())
                faults << id + QStringLiteral(" has no name");
            else if (role == QAccessible::ComboBox && !caption && name == iface->text(QAccessible::Value))
                faults << id + QStringLiteral(" is named by its item '") + name + u'\'';
            // A caption that is an instruction may be heard as the description instead.
            else if (caption && name != captions::nameOf(caption->text())
                     && !iface->text(QAccessible::Description).startsWith(captions::nameOf(caption->text())))
                faults << id + QStringLiteral(" is named '") + name + QStringLiteral("', its caption is '")
                              + caption->text() + u'\'';
        }
        QVERIFY(checked > 0);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        // A fixed expected name for one bid panel field pins the caption text itself, not only the
        // match between name and caption.
        if (which == QLatin1String("bid panel")) {
            auto *cost = window->findChild<QWidget *>(QStringLiteral("seBuyCost"));
            QCOMPARE(QAccessible::queryAccessibleInterface(cost)->text(QAccessible::Name),
                     QStringLiteral("Стоимость (с уч. НДС)"));
        }
    }

    void rolesOfTheWindows()
    {
        // Each login way must be a radio button, the dialog a dialog, and the trading window a
        // window named by its title.
        for (const char *name : {"RadioButtonLoginByEDS", "RadioButtonLoginByIDCard", "RadioButtonLoginByPassword"}) {
            QWidget *w = dialog->findChild<QWidget *>(QLatin1String(name));
            QVERIFY2(w, name);
            QCOMPARE(QAccessible::queryAccessibleInterface(w)->role(), QAccessible::RadioButton);
        }
        QCOMPARE(QAccessible::queryAccessibleInterface(dialog.get())->role(), QAccessible::Dialog);
        QAccessibleInterface *main = QAccessible::queryAccessibleInterface(window.get());
        QCOMPARE(main->role(), QAccessible::Window);
        QCOMPARE(main->text(QAccessible::Name), window->windowTitle());
    }

    // A drop-down's name is its caption whatever item is chosen; the item is its value.
    void dropDownNameStaysWhenTheItemChanges()
    {
        // Returns to page 0 with the lot panels closed before the drop-down is read.
        rootNamed(QStringLiteral("trading window"));
        auto *combo = window->findChild<QComboBox *>(QStringLiteral("cbDemandsCount"));
        QVERIFY(combo && combo->count() > 1);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(combo);
        const QString name = iface->text(QAccessible::Name);
        combo->setCurrentIndex(1);
        QCOMPARE(iface->text(QAccessible::Name), name);
        QCOMPARE(iface->text(QAccessible::Value), combo->currentText());
        QVERIFY(name != combo->currentText());
        // Its items are reachable as its list, the drop-down closed.
        QAccessibleInterface *list = iface->child(0);
        // child(0) must be the drop-down's own view, with one child per item, even though the list
        // is not shown.
        QVERIFY(list && list->object() == combo->view());
        QCOMPARE(list->childCount(), combo->count());
        QCOMPARE(list->child(1)->text(QAccessible::Name), combo->itemText(1));
        // Index 0 is restored so that later tests see the drop-down as it was.
        combo->setCurrentIndex(0);
    }

    void cleanupTestCase()
    {
        // The dialog and the windows are destroyed while their modules and the exchange still
        // exist. The modules and the exchange go later with the test object's members, and the
        // exchange is stopped by its destructor.
        dialog.reset();
        window.reset();
        auctioneer.reset();
        MessageBox::setTestMode(false);
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
