/*
 * Qt Test suite for the terminal's shared widget helpers: branch and delivery-method combo
 * filling, selection by item data, delivery-row layout, the long-term check, delivery request
 * text, number-edit rejection messages and key filtering. Before each test, init rebuilds the
 * shared ReferenceLists, which the tests pass to FillBranches, ArrangeDeliveryControls and
 * IsLongTermDeal. DeliveryRow builds one panel of widgets per test. Delivery tests call
 * FillDeliveryMethods before choosing a method or arranging, because both read the method list
 * that call builds.
 */
#include "common/AmountSpinBox.h"
#include "common/MiscWidgets.h"
#include "common/ui/KeyFilter.h"
#include "common/ReferenceLists.h"

#include "WireText.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

namespace {

// Delimiter placed after every name=value field in the expected BuildDeliveryRequest output.
const QChar D(wire::kDel);
// Delivery-method text whose item data is 1 in these tests.
const QString kRegistration = QStringLiteral("с даты регистрации договора на Бирже");
// Delivery-method text whose item data is 3; it stays selected across term changes in
// fillDeliveryMethods.
const QString kDeliveryStart = QStringLiteral("с даты начала поставки");

// Returns item texts in index order; an empty combo gives an empty list.
QStringList itemTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

} // namespace

// The delivery-term row of a panel: term, method, dates and the long-term-only combo.
class DeliveryRow
{
public:
    // The row keeps a reference to lists, so it must not outlive them. The widgets are children of
    // panel, and panel deletes them. Term item data 30, 32 and 180 match the ids in
    // slDeliveryPeriods. With term 10..110 on a 500-wide row, arrange puts dateFrom at 120 and the
    // method edits end at 480.
    explicit DeliveryRow(const ReferenceLists &lists) : lists(lists)
    {
        term = new QComboBox(&panel);
        method = new QComboBox(&panel);
        extra = new QComboBox(&panel);
        extraLabel = new QLabel(QStringLiteral("Условие продажи"), &panel);
        dateFrom = new QDateEdit(&panel);
        dateTo = new QDateEdit(&panel);
        term->setGeometry(10, 5, 100, 20);
        method->setGeometry(300, 5, 150, 20);
        dateFrom->setGeometry(0, 5, 90, 20);
        dateTo->setGeometry(0, 5, 90, 20);
        term->addItem(QStringLiteral("30 дней"), 30);
        term->addItem(QStringLiteral("По датам"), 32);
        term->addItem(QStringLiteral("180 дней"), 180);
        extra->addItems({QStringLiteral("с фиксированной ценой"), QStringLiteral("с изменяемой ценой")});
        // Starts with no selection, so arrangeOrdinaryTerm can see arrange pick index 0.
        extra->setCurrentIndex(-1);
        for (QDateEdit *e : {dateFrom, dateTo}) {
            e->setMinimumDate(QDate(2000, 1, 1));
            // Qt shows the special value text when the date equals the minimum, so a date at the
            // minimum appears blank.
            e->setSpecialValueText(QStringLiteral(" "));
            ClearDateEdit(e);
        }
    }

    // findData returns -1 for an unknown id, so selecting an absent id such as 99 clears the
    // selection.
    void selectTerm(int id) { term->setCurrentIndex(term->findData(id)); }
    void selectMethod(int id) { method->setCurrentIndex(method->findData(id)); }
    void arrange() { ArrangeDeliveryControls(lists, 500, term, method, extra, extraLabel, dateFrom, dateTo); }

    const ReferenceLists &lists;
    QWidget panel;
    QComboBox *term;
    QComboBox *method;
    QComboBox *extra;
    QLabel *extraLabel;
    QDateEdit *dateFrom;
    QDateEdit *dateTo;
};

// The lists field is shared by all test functions and reset in init.
class TestMiscWidgets : public QObject
{
    Q_OBJECT

    ReferenceLists lists;

private slots:
    void init()
    {
        // Resets the lists so that entries added in one test cannot leak into the next.
        lists = ReferenceLists();
        ReferenceLists &r = lists;
        // Flat triples: owner id, branch id, name. Owner 5 has two branches and owner 6 has one.
        r.slBranches.append({"5", "51", "Филиал 1",
                             "6", "61", "Другой клиент",
                             "5", "52", "Филиал 2"});
        // Flat quadruples. Only the 180-day row has 1 in the third field, and it is the only term
        // the tests treat as long-term without dates.
        r.slDeliveryPeriods.append({"30", "30 дней", "0", "30",
                                    "32", "По датам", "0", "0",
                                    "180", "180 дней", "1", "180"});
    }

    void fillBranches()
    {
        QComboBox combo;
        QSignalSpy changed(&combo, QOverload<int>::of(&QComboBox::currentIndexChanged));
        // Keeps only owner 5's rows, in order, with the branch id as data. It leaves no selection
        // and emits no index change.
        FillBranches(lists, QStringLiteral("5"), true, &combo);
        QCOMPARE(itemTexts(&combo), (QStringList{"Филиал 1", "Филиал 2"}));
        QCOMPARE(combo.itemData(1).toInt(), 52);
        QCOMPARE(combo.currentIndex(), -1);
        QVERIFY(combo.isEnabled());
        QCOMPARE(changed.count(), 0);

        // A single branch leaves the combo disabled when enableIfSeveral is true.
        FillBranches(lists, QStringLiteral("6"), true, &combo);
        QCOMPARE(combo.count(), 1);
        QVERIFY(!combo.isEnabled());

        // Without enableIfSeveral the enabled state is the caller's.
        FillBranches(lists, QStringLiteral("5"), false, &combo);
        QCOMPARE(combo.count(), 2);
        QVERIFY(!combo.isEnabled());
    }

    void selectItemByObject_data()
    {
        QTest::addColumn<QString>("idText");
        QTest::addColumn<int>("index");
        // Item data in the combo is 5, -1 and 7 at indexes 0, 1 and 2. Text that is not an
        // integer, or is empty, matches the -1 item at index 1.
        QTest::newRow("found") << "7" << 2;
        QTest::newRow("blanks around") << " 7 " << 2;
        QTest::newRow("absent selects first") << "99" << 0;
        QTest::newRow("not an integer means -1") << "abc" << 1;
        QTest::newRow("empty means -1") << "" << 1;
    }
    void selectItemByObject()
    {
        QFETCH(QString, idText);
        QFETCH(int, index);
        QComboBox combo;
        combo.addItem(QStringLiteral("A"), 5);
        combo.addItem(QStringLiteral("B"), -1);
        combo.addItem(QStringLiteral("C"), 7);
        combo.setCurrentIndex(-1);
        SelectItemByObject(idText, &combo);
        QCOMPARE(combo.currentIndex(), index);
    }

    void fillDeliveryMethods()
    {
        DeliveryRow row(lists);
        row.selectTerm(30);
        // A Tag of 1 on the method combo limits the list to the registration method.
        row.method->setProperty("Tag", 1);
        FillDeliveryMethods(row.term, row.method);
        QCOMPARE(itemTexts(row.method), QStringList{kRegistration});
        QCOMPARE(row.method->currentData().toInt(), 1);

        row.method->setProperty("Tag", 0);
        FillDeliveryMethods(row.term, row.method);
        QCOMPARE(itemTexts(row.method), (QStringList{kRegistration, kDeliveryStart}));
        row.selectMethod(3);

        // The chosen method survives a term change when the new list has it.
        QSignalSpy changed(row.method, QOverload<int>::of(&QComboBox::currentIndexChanged));
        // Dated term 32 lists a "-" placeholder before the delivery-start method. Method 3 is
        // still listed, so it stays selected without an index-change signal.
        row.selectTerm(32);
        FillDeliveryMethods(row.term, row.method);
        QCOMPARE(itemTexts(row.method), (QStringList{"-", kDeliveryStart}));
        QCOMPARE(row.method->currentData().toInt(), 3);
        QCOMPARE(changed.count(), 0);

        // After the selection is cleared and the list refilled, the first item is selected.
        row.selectMethod(99);
        row.selectTerm(30);
        FillDeliveryMethods(row.term, row.method);
        QCOMPARE(row.method->currentIndex(), 0);
    }

    void arrangeDatedTerm()
    {
        DeliveryRow row(lists);
        row.selectTerm(32);
        FillDeliveryMethods(row.term, row.method);
        row.selectMethod(3);
        QSignalSpy dateChanged(row.dateTo, &QDateEdit::dateChanged);
        // Cleared dates become today without a dateChanged signal on dateTo. Layout: dateFrom at
        // 110+10=120, method at 120+90+10=220 and 160 wide, dateTo at 220+160+10=390, ending at
        // 480.
        row.arrange();

        const QDate today = QDate::currentDate();
        QCOMPARE(row.dateFrom->date(), today);
        QCOMPARE(row.dateTo->date(), today);
        QCOMPARE(dateChanged.count(), 0);
        QVERIFY(!row.dateFrom->isHidden());
        QVERIFY(!row.dateTo->isHidden());
        QCOMPARE(row.dateFrom->geometry(), QRect(120, 5, 90, 20));
        QCOMPARE(row.dateTo->geometry(), QRect(390, 5, 90, 20));
        QCOMPARE(row.method->geometry(), QRect(220, 5, 160, 20));
        QVERIFY(row.extra->isHidden());
        QVERIFY(row.extraLabel->isHidden());

        // Half a year between the dates makes it a long-term deal.
        row.dateFrom->setDate(today.addDays(-180));
        row.arrange();
        QCOMPARE(row.dateFrom->date(), today.addDays(-180));
        QVERIFY(!row.extra->isHidden());
        QVERIFY(!row.extraLabel->isHidden());

        // Leaving "from the start of delivery" hides the end date.
        row.selectMethod(99);
        // Without dateTo, the method edit widens to reach 480: 480-220=260.
        row.arrange();
        QVERIFY(row.dateTo->isHidden());
        QVERIFY(row.extra->isHidden());
        QCOMPARE(row.method->geometry(), QRect(220, 5, 260, 20));
    }

    void arrangeOrdinaryTerm()
    {
        DeliveryRow row(lists);
        row.selectTerm(30);
        FillDeliveryMethods(row.term, row.method);
        row.selectMethod(1);
        // A Tag of 1 on the extra combo makes arrange select its first item, even while it stays
        // hidden.
        row.extra->setProperty("Tag", 1);
        row.arrange();
        QVERIFY(row.dateFrom->isHidden());
        QVERIFY(row.dateTo->isHidden());
        // With both dates hidden, the method edit spans from 120 to 480.
        QCOMPARE(row.method->geometry(), QRect(120, 5, 360, 20));
        QCOMPARE(row.extra->currentIndex(), 0);
        QVERIFY(row.extra->isHidden());

        row.selectTerm(180);
        row.arrange();
        QVERIFY(!row.extra->isHidden());
        QVERIFY(!row.extraLabel->isHidden());
    }

    void isLongTermDeal()
    {
        DeliveryRow row(lists);
        row.term->setCurrentIndex(-1);
        // With no term selected, the deal is never long-term.
        QVERIFY(!IsLongTermDeal(lists, row.term, row.dateFrom, row.dateTo));

        row.selectTerm(32);
        row.dateFrom->setDate(QDate(2024, 1, 31));
        // January 31, 2024 plus 179 days is July 28, 2024. Plus 180 days gives July 29, the first
        // date counted as long-term.
        row.dateTo->setDate(QDate(2024, 1, 31).addDays(179));
        QVERIFY(!IsLongTermDeal(lists, row.term, row.dateFrom, row.dateTo));
        row.dateTo->setDate(QDate(2024, 1, 31).addDays(180));
        QVERIFY(IsLongTermDeal(lists, row.term, row.dateFrom, row.dateTo));
        row.dateTo->hide();
        // A hidden end date cancels the date test even when the span is 180 days.
        QVERIFY(!IsLongTermDeal(lists, row.term, row.dateFrom, row.dateTo));

        row.selectTerm(180);
        // The 180-day term counts as long-term regardless of the hidden end date.
        QVERIFY(IsLongTermDeal(lists, row.term, row.dateFrom, row.dateTo));
    }

    void buildDeliveryRequest()
    {
        DeliveryRow row(lists);
        row.selectTerm(32);
        FillDeliveryMethods(row.term, row.method);
        row.selectMethod(3);
        row.dateFrom->setDate(QDate(2024, 3, 1));
        row.dateTo->setDate(QDate(2024, 9, 15));
        row.arrange();
        // Dates are written as dd.MM.yyyy. Each field, including the last, is followed by the
        // delimiter.
        QCOMPARE(BuildDeliveryRequest(row.term, row.method, row.dateFrom, row.dateTo),
                 QStringLiteral("STAT_TERM=32") + D + "DELIVERY_METHOD=3" + D
                     + "DELIVERY_DATE_BEGIN=01.03.2024" + D + "DELIVERY_DATE_END=15.09.2024" + D);

        row.selectTerm(30);
        FillDeliveryMethods(row.term, row.method);
        row.selectMethod(1);
        row.arrange();
        // After arrange hides both date edits, the request carries only the term and method
        // fields.
        QCOMPARE(BuildDeliveryRequest(row.term, row.method, row.dateFrom, row.dateTo),
                 QStringLiteral("STAT_TERM=30") + D + "DELIVERY_METHOD=1" + D);
    }

    // A number edit refuses what it cannot hold and says why.
    void amountEditRejections_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reason");
        // An empty reason means the text is accepted.
        QTest::newRow("fits") << "120.5" << "";
        QTest::newRow("a fifth decimal") << "120.00001" << "Не более 4 знаков после точки";
        QTest::newRow("above the largest") << "2000" << "Не более 1 000.0000";
        QTest::newRow("no number") << "12a" << "Только цифры и точка";
    }
    void amountEditRejections()
    {
        QFETCH(QString, typed);
        terminal::AmountSpinBox box;
        box.setDecimals(4);
        box.setRange(0, 1000);
        // QTEST compares the result with this row's "reason" column.
        QTEST(box.rejection(typed), "reason");
    }

    // Editing shortcuts reach a number edit; letters do not.
    void numberEditsTakeShortcuts()
    {
        QLineEdit edit;
        terminal::KeyFilter filter(terminal::KeyFilter::Kind::Number);
        filter.attach(&edit);
        edit.setText(QStringLiteral("120.0000"));
        edit.setCursorPosition(edit.text().size());
        // Ctrl+A must reach the edit through the filter and select all the text.
        QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(edit.selectedText(), QStringLiteral("120.0000"));
        // "7" replaces the selection, "x" is dropped by the filter and "5" is appended, giving
        // "75".
        QTest::keyClicks(&edit, QStringLiteral("7x5"));
        QCOMPARE(edit.text(), QStringLiteral("75"));
    }
};

// Generates main() for this class. The moc include below is required because Q_OBJECT is declared
// in a .cpp file.
QTEST_MAIN(TestMiscWidgets)
#include "tst_miscwidgets.moc"
