// The shippers rules (inclusion, totals, per-sort sums, marking of the counter
// demand's shippers) and the dialog on the offscreen platform.
#include "market/ShippersRules.h"
#include "market/ShippersView.h"
#include "service/MessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace terminal;

namespace {

// Builds one shipper with a fixed location. Values holds the volumes for six sorts, and Volume is
// the figure that totalText adds up. A State of 0 is included, and toggle sets it to 1 to exclude
// the shipper.
ShipperInfo shipper(const QString &name, double volume, std::array<double, 6> values, quint8 state = 0)
{
    ShipperInfo s;
    s.Name = name;
    s.Location = QStringLiteral("г. Минск");
    s.Volume = volume;
    s.Values = values;
    s.State = state;
    return s;
}

// Entry 0 carries no shipper.
ShipperList lotShippers()
{
    // The volumes add to 100 + 50.5 + 25 = 175.5, the starting total. The sums by sort start at
    // {10, 110, 30.5, 0, 0, 25}.
    return ShipperList{ShipperInfo(), shipper(QStringLiteral("Лесхоз А"), 100, {10, 90, 0, 0, 0, 0}),
                         shipper(QStringLiteral("Лесхоз Б"), 50.5, {0, 20, 30.5, 0, 0, 0}),
                         shipper(QStringLiteral("Лесхоз В"), 25, {0, 0, 0, 0, 0, 25})};
}

// Gives one digit per shipper, skipping entry 0. For example "010" means only the second shipper
// is excluded.
QString states(const ShipperList &list)
{
    QString s;
    for (int i = 1; i < list.size(); ++i)
        s += QString::number(list.at(i).State);
    return s;
}

// Writes "g" or "r" for the two marking colours and the number for any other colour, so unmarked
// entries read as "0".
QString colours(const ShipperList &list)
{
    QStringList out;
    for (int i = 1; i < list.size(); ++i)
        out << (list.at(i).Color == ShippersRules::kGreen ? QStringLiteral("g")
                : list.at(i).Color == ShippersRules::kRed ? QStringLiteral("r")
                                                          : QString::number(list.at(i).Color));
    return out.join(u',');
}

} // namespace

class TestShippers : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Runs before every test. In test mode message texts are recorded instead of shown as
        // modal boxes, and clearing them keeps shownTexts limited to the current test.
        MessageBox::setTestMode(true);
        MessageBox::clearShown();
    }

    // Each row sets whether the action shows the Action and Save buttons and whether it shows the
    // second grid. "counter" edits without the second grid, "period 3" has both, and "counter
    // view" shows the grid but no buttons.
    void actions_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<bool>("alter");
        QTest::newRow("card") << 1 << false << false;
        QTest::newRow("unused editing") << 2 << true << false;
        QTest::newRow("bid") << 3 << false << false;
        QTest::newRow("counter") << 4 << true << false;
        QTest::newRow("period 3") << 5 << true << true;
        QTest::newRow("counter view") << 7 << false << true;
    }

    void actions()
    {
        QFETCH(int, action);
        QFETCH(bool, editing);
        QFETCH(bool, alter);
        QCOMPARE(ShippersRules::isEditingAction(action), editing);
        QCOMPARE(ShippersRules::showsAlter(action), alter);

        ShippersView dialog(nullptr, action, lotShippers(), lotShippers());
        // isVisibleTo checks the visibility each widget is meant to have inside the dialog, so the
        // dialog never has to be shown.
        QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("btnAction"))->isVisibleTo(&dialog), editing);
        QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("btnSave"))->isVisibleTo(&dialog), editing);
        QCOMPARE(dialog.findChild<QTableWidget *>(QStringLiteral("sgShippersAlter"))->isVisibleTo(&dialog), alter);
    }

    void copyLeavesEntryZeroEmpty()
    {
        ShipperList list = lotShippers();
        list[0].Name = QStringLiteral("не грузоотправитель");
        // The copy keeps all four entries and each shipper's data, but entry 0 comes out empty
        // even though the source gave it a name.
        const ShipperList copy = ShippersRules::copyShippers(list);
        QCOMPARE(copy.size(), 4);
        QVERIFY(copy.at(0).Name.isEmpty());
        QCOMPARE(copy.at(2).Name, QStringLiteral("Лесхоз Б"));
        QCOMPARE(copy.at(2).Values[2], 30.5);
    }

    void commonShippersMarked()
    {
        ShipperList main = lotShippers();
        ShipperList alter{ShipperInfo(), shipper(QStringLiteral("Лесхоз Г"), 5, {}),
                            shipper(QStringLiteral("Лесхоз Б"), 7, {})};
        // Marking goes by name. "Лесхоз Б" appears in both lists and turns green in each, and
        // every other shipper turns red.
        ShippersRules::markCommonShippers(main, alter);
        QCOMPARE(colours(main), QStringLiteral("r,g,r"));
        QCOMPARE(colours(alter), QStringLiteral("r,g"));

        // Without a second list everything is black; names must match exactly.
        ShipperList none;
        // The main list's colours are reset on every call. An empty second list leaves all of them
        // at 0, and a name that differs only in case counts as no match, giving all red.
        ShippersRules::markCommonShippers(main, none);
        QCOMPARE(colours(main), QStringLiteral("0,0,0"));
        ShipperList other{ShipperInfo(), shipper(QStringLiteral("лесхоз б"), 7, {})};
        ShippersRules::markCommonShippers(main, other);
        QCOMPARE(colours(main), QStringLiteral("r,r,r"));
    }

    // A correction answering a counter demand keeps only the shippers the buyer named
    // (by identifier); the others are excluded, and named again they come back.
    void counterDemandExcludesShippers()
    {
        ShipperList own = lotShippers();
        // The IDs become 11, 12 and 13, because markExcluded matches by ID and lotShippers leaves
        // the IDs unset.
        for (int i = 1; i < own.size(); ++i)
            own[i].ID = 10 + i;
        // The second list names only the second shipper, so the first and third are excluded
        // ("101"). Adding the third brings it back ("100"). Its 25 in the last sort then counts
        // again.
        ShipperList alter{ShipperInfo(), own.at(2)};
        ShippersRules::markExcluded(own, alter);
        QCOMPARE(states(own), QStringLiteral("101"));
        alter << own.at(3);
        ShippersRules::markExcluded(own, alter);
        QCOMPARE(states(own), QStringLiteral("100"));
        QCOMPARE(ShippersRules::sumsBySort(own)[5], 25.0);
    }

    void totalsFollowInclusion()
    {
        ShipperList list = lotShippers();
        QCOMPARE(ShippersRules::totalText(list), QStringLiteral("Всего: 175.5"));
        // Excluding "Лесхоз Б" takes 50.5 off the total: 175.5 − 50.5 = 125. The action caption
        // offers to return an excluded shipper and to remove an included one.
        ShippersRules::toggle(list, 2);
        QCOMPARE(states(list), QStringLiteral("010"));
        QCOMPARE(ShippersRules::totalText(list), QStringLiteral("Всего: 125"));
        QCOMPARE(ShippersRules::actionCaption(list, 2), QStringLiteral("Вернуть грузоотправителя"));
        QCOMPARE(ShippersRules::actionCaption(list, 1), QStringLiteral("Убрать грузоотправителя"));

        const std::array<double, 6> sums = ShippersRules::sumsBySort(list);
        // Without Б, its 20 and 30.5 leave the sums: sort 1 drops from 110 to 90 and sort 2 to 0.
        QCOMPARE(sums, (std::array<double, 6>{10, 90, 0, 0, 0, 25}));
        ShippersRules::toggle(list, 2);
        QCOMPARE(ShippersRules::sumsBySort(list), (std::array<double, 6>{10, 110, 30.5, 0, 0, 25}));
    }

    void changeAndRestore()
    {
        const ShipperList base = lotShippers();
        ShipperList list = base;
        ShippersRules::toggle(list, 1);
        // isChanged compares the inclusion states with the base list, so toggling the same row
        // twice counts as unchanged again.
        QVERIFY(ShippersRules::isChanged(list, base));
        ShippersRules::toggle(list, 1);
        QVERIFY(!ShippersRules::isChanged(list, base));

        ShippersRules::toggle(list, 1);
        ShippersRules::toggle(list, 2);
        ShippersRules::toggle(list, 3);
        // With all three excluded, nothing is included. restoreStates copies the base list's
        // states back. A list that holds only entry 0 has no included shipper either.
        QVERIFY(!ShippersRules::hasIncluded(list));
        ShippersRules::restoreStates(list, base);
        QCOMPARE(states(list), QStringLiteral("000"));
        QVERIFY(!ShippersRules::hasIncluded(ShipperList(1)));
    }

    void volumeText_data()
    {
        QTest::addColumn<double>("volume");
        QTest::addColumn<QString>("text");
        // Thousands are grouped with spaces. At most four decimals are kept and rounded, so
        // 12.123456 becomes 12.1235, and trailing zeros are dropped. 999.5 needs no group.
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("groups") << 1234567.125 << "1 234 567.125";
        QTest::newRow("four decimals") << 12.123456 << "12.1235";
        QTest::newRow("thousand") << 1000.0 << "1 000";
        QTest::newRow("under thousand") << 999.5 << "999.5";
    }

    void volumeText()
    {
        QFETCH(double, volume);
        QFETCH(QString, text);
        QCOMPARE(ShippersRules::volumeText(volume), text);
    }

    void dialogExcludeAndReturn()
    {
        // No second list is given. The grid starts on row 0, so the sort grid shows the first
        // shipper's 90 in sort 1. Save stays disabled until some state differs from the base.
        ShippersView dialog(nullptr, 4, lotShippers());
        dialog.show();
        auto *grid = dialog.findChild<QTableWidget *>(QStringLiteral("sgShippers"));
        auto *action = dialog.findChild<QPushButton *>(QStringLiteral("btnAction"));
        auto *save = dialog.findChild<QPushButton *>(QStringLiteral("btnSave"));
        auto *total = dialog.findChild<QLabel *>(QStringLiteral("lblShippersValue"));
        auto *sorts = dialog.findChild<QTableWidget *>(QStringLiteral("sgShipperSortValues"));
        QCOMPARE(grid->rowCount(), 3);
        QCOMPARE(grid->currentRow(), 0);
        QCOMPARE(sorts->item(0, 1)->text(), QStringLiteral("90"));
        QVERIFY(!save->isEnabled());

        // Moving to row 1 refreshes the sort grid with Б's values. One click excludes it: the
        // caption flips, the total drops to 125, the row is struck out and Save is enabled. A
        // second click undoes all of this.
        grid->setCurrentCell(1, 1);
        QCOMPARE(sorts->item(0, 2)->text(), QStringLiteral("30.5"));
        action->click();
        QCOMPARE(action->text(), QStringLiteral("Вернуть грузоотправителя"));
        QCOMPARE(total->text(), QStringLiteral("Всего: 125"));
        QVERIFY(grid->item(1, 1)->font().strikeOut());
        QVERIFY(save->isEnabled());
        action->click();
        QVERIFY(!save->isEnabled());
        QVERIFY(!grid->item(1, 1)->font().strikeOut());

        // Excluding everybody cannot be saved.
        for (int r = 0; r < 3; ++r) {
            grid->setCurrentCell(r, 1);
            action->click();
        }
        save->click();
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Нельзя убрать всех грузоотправителей")});
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), 0);
        grid->setCurrentCell(0, 1);
        action->click();
        save->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(states(dialog.shippers()), QStringLiteral("011"));
        QCOMPARE(states(dialog.shippersBase()), QStringLiteral("000"));
    }

    // EditShippers: "OK" takes the dialog's list, anything else restores the inclusion.
    void editShippers_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("after");
        QTest::newRow("saved") << true << "100";
        QTest::newRow("cancelled") << false << "001";
    }

    void editShippers()
    {
        QFETCH(bool, save);
        QFETCH(QString, after);
        ShipperList list = lotShippers();
        list[3].State = 1;
        // The zero-delay timer runs once EditShippers has entered its modal loop, and the dialog
        // is found as the active modal widget. The first click hits row 0 and excludes the first
        // shipper. Row 2 is the third shipper, which starts excluded, so the click returns it. A
        // failing QVERIFY here leaves only the lambda.
        QTimer::singleShot(0, this, [save] {
            auto *dialog = qobject_cast<ShippersView *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->findChild<QPushButton *>(QStringLiteral("btnAction"))->click(); // row 1 out
            dialog->findChild<QTableWidget *>(QStringLiteral("sgShippers"))->setCurrentCell(2, 1);
            dialog->findChild<QPushButton *>(QStringLiteral("btnAction"))->click(); // row 3 back
            if (save)
                dialog->findChild<QPushButton *>(QStringLiteral("btnSave"))->click();
            else
                dialog->reject();
        });
        // Returns true only when Save was clicked. After a rejection the list's states go back to
        // "001" and its other fields stay as they were.
        QCOMPARE(ShippersView::EditShippers(nullptr, 4, list), save);
        QCOMPARE(states(list), after);
        QCOMPARE(list.at(1).Name, QStringLiteral("Лесхоз А"));
    }
};

// The tests create widgets, so this uses the full application main rather than the GUI-less one.
QTEST_MAIN(TestShippers)
#include "tst_shippers.moc"
