/*
 * Applies Misc's rules to Qt widgets: each function reads combos and date pickers into plain
 * values, calls the matching Misc function and writes the result back. A combo item's object is
 * its int user data, and a picker whose date equals its minimum holds no date. Programmatic
 * changes to combos and pickers are made under a QSignalBlocker, so the panels' change handlers do
 * not run for them.
 */
#include "MiscWidgets.h"

#include "Misc.h"
#include "app/Clock.h"

#include <QComboBox>
#include <QDateEdit>
#include <QSignalBlocker>
#include <QVariant>

namespace {

// -1 when nothing is selected; otherwise the current item's user data read as an int.
int selectedObject(const QComboBox *combo)
{
    return combo->currentIndex() < 0 ? -1 : combo->currentData().toInt();
}

// An unset property reads as 0.
int tagOf(const QObject *object)
{
    return object->property("Tag").toInt();
}

void fillCombo(QComboBox *combo, const ComboItems &items)
{
    combo->clear();
    for (const ComboItem &item : items)
        combo->addItem(item.text, item.id);
}

// Falls back to index 0 when no item carries the object.
void selectObjectOrFirst(QComboBox *combo, int object)
{
    const int index = combo->findData(object);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

} // namespace

QDate DateEditDate(const QDateEdit *edit)
{
    // A date equal to minimumDate() counts as no date and reads as null.
    return edit->date() == edit->minimumDate() ? QDate() : edit->date();
}

void ClearDateEdit(QDateEdit *edit)
{
    const QSignalBlocker blocker(edit);
    edit->setDate(edit->minimumDate());
}

void FillBranches(const ReferenceLists &lists, const QString &clientID, bool enableIfSeveral, QComboBox *combo)
{
    const QSignalBlocker blocker(combo);
    fillCombo(combo, BranchesOfClient(lists, clientID));
    // Nothing is chosen until the caller selects a branch.
    combo->setCurrentIndex(-1);
    // Without enableIfSeveral the enabled state stays as it was; with it, a single branch or none
    // disables the combo.
    if (enableIfSeveral)
        combo->setEnabled(combo->count() > 1);
}

// An id that is no integer searches for -1; when no item carries -1, the first item is selected.
void SelectItemByObject(const QString &idText, QComboBox *combo)
{
    bool ok = false;
    const int id = idText.trimmed().toInt(&ok);
    const QSignalBlocker blocker(combo);
    selectObjectOrFirst(combo, ok ? id : -1);
}

void FillDeliveryMethods(QComboBox *termCombo, QComboBox *methodCombo)
{
    // Read before the refill because clear() drops the selection; the old method is kept if it is
    // still offered, otherwise the first item is selected.
    const int remembered = selectedObject(methodCombo);
    const QSignalBlocker blocker(methodCombo);
    fillCombo(methodCombo, DeliveryMethodItems(selectedObject(termCombo), tagOf(methodCombo)));
    selectObjectOrFirst(methodCombo, remembered);
}

void ArrangeDeliveryControls(const ReferenceLists &lists, int rightEdge, QComboBox *termCombo,
                             QComboBox *methodCombo, QComboBox *extraCombo, QWidget *extraLabel,
                             QDateEdit *dateFrom, QDateEdit *dateTo)
{
    // Snapshot of the controls, laid out by ArrangeDeliveryLayout with the clock's current date,
    // then applied back.
    DeliveryControlsState st;
    st.term = selectedObject(termCombo);
    st.method = selectedObject(methodCombo);
    st.termRect = termCombo->geometry();
    st.methodRect = methodCombo->geometry();
    st.dateFromRect = dateFrom->geometry();
    st.dateToRect = dateTo->geometry();
    st.dateFrom = DateEditDate(dateFrom);
    st.dateTo = DateEditDate(dateTo);
    st.dateFromVisible = !dateFrom->isHidden();
    st.dateToVisible = !dateTo->isHidden();
    st.extraTag = tagOf(extraCombo);
    st.extraIndex = extraCombo->currentIndex();
    st.extraVisible = !extraCombo->isHidden();

    const DeliveryControlsState out = ArrangeDeliveryLayout(lists, rightEdge, st, terminal::Clock::today());

    // The term combo is not moved; only the method combo and the two pickers get new geometry.
    methodCombo->setGeometry(out.methodRect);
    dateFrom->setGeometry(out.dateFromRect);
    dateTo->setGeometry(out.dateToRect);
    {
        const QSignalBlocker blockFrom(dateFrom);
        const QSignalBlocker blockTo(dateTo);
        // A date is written only when the layout changed it, which happens when an empty but
        // needed picker is filled with today.
        if (out.dateFrom != st.dateFrom)
            dateFrom->setDate(out.dateFrom);
        if (out.dateTo != st.dateTo)
            dateTo->setDate(out.dateTo);
    }
    dateFrom->setVisible(out.dateFromVisible);
    dateTo->setVisible(out.dateToVisible);
    // The count check skips an index the combo cannot hold, such as 0 on an empty combo.
    if (out.extraIndex != st.extraIndex && out.extraIndex < extraCombo->count()) {
        const QSignalBlocker blocker(extraCombo);
        extraCombo->setCurrentIndex(out.extraIndex);
    }
    extraCombo->setVisible(out.extraVisible);
    extraLabel->setVisible(out.extraVisible);
}

bool IsLongTermDeal(const ReferenceLists &lists, QComboBox *termCombo, QDateEdit *dateFrom, QDateEdit *dateTo)
{
    return IsLongTermDealFor(lists, selectedObject(termCombo), !dateTo->isHidden(),
                             DateEditDate(dateFrom), DateEditDate(dateTo));
}

QString BuildDeliveryRequest(QComboBox *termCombo, QComboBox *methodCombo,
                             QDateEdit *dateFrom, QDateEdit *dateTo)
{
    // Checked only in debug builds.
    Q_ASSERT(termCombo->currentIndex() >= 0 && methodCombo->currentIndex() >= 0);
    return BuildDeliveryRequestFor(selectedObject(termCombo), selectedObject(methodCombo),
                                   !dateFrom->isHidden(), DateEditDate(dateFrom),
                                   !dateTo->isHidden(), DateEditDate(dateTo));
}
