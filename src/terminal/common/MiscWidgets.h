#pragma once
// Widget side of the shared helpers: fills and lays out the branch and
// delivery-term controls by the rules in Misc.
//
// Conventions:
//  - an item's object is its Qt::UserRole data (an int);
//  - a combo's Tag is its dynamic property "Tag" (int, 0 when unset);
//  - a date picker holds no date while its date equals its minimumDate()
//    (give it a specialValueText such as " " to show that as blank);
//  - "visible" is the control's own flag (!isHidden()), not its parents';
//  - programmatic changes made here emit no change signals: the change handlers
//    of the panels react to the user only.

class QComboBox;
class QDateEdit;
class QDate;
class QWidget;
class QString;
struct ReferenceLists;

void FillBranches(const ReferenceLists &lists, const QString &clientID, bool enableIfSeveral, QComboBox *combo);
void SelectItemByObject(const QString &idText, QComboBox *combo);

void FillDeliveryMethods(QComboBox *termCombo, QComboBox *methodCombo);
void ArrangeDeliveryControls(const ReferenceLists &lists, int rightEdge, QComboBox *termCombo,
                             QComboBox *methodCombo, QComboBox *extraCombo, QWidget *extraLabel,
                             QDateEdit *dateFrom, QDateEdit *dateTo);
bool IsLongTermDeal(const ReferenceLists &lists, QComboBox *termCombo, QDateEdit *dateFrom, QDateEdit *dateTo);
// Both combos must have a selection.
QString BuildDeliveryRequest(QComboBox *termCombo, QComboBox *methodCombo,
                             QDateEdit *dateFrom, QDateEdit *dateTo);

// The date of a picker, null when it holds no date; and the way to empty it.
QDate DateEditDate(const QDateEdit *edit);
void ClearDateEdit(QDateEdit *edit);
