#pragma once
// Controls the bid and correction panels are both made of.

#include "common/AmountSpinBox.h"
#include "common/Misc.h"

#include <functional>

class QComboBox;
class QDateEdit;
class QGridLayout;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;

class DemandPrices;

namespace terminal {
struct SortAmounts;
struct TemplateFieldCaptions;
} // namespace terminal

namespace terminal::panel {

// The model's shown prices in the six price edits, without signalling a change.
void showPrices(QDoubleSpinBox *const *prices, const DemandPrices &demand);
// After the cost's up/down: the prices and the total volume as the model has them now.
void showStepped(QDoubleSpinBox *const *prices, QLineEdit *lotValue, const DemandPrices &demand);

// The total's arrows, Up/Down and +/- step the prices; the field is read-only (it
// looks so), typing shows how to change it, the wheel changes nothing, Enter submits.
class StepSpinBox : public AmountSpinBox
{
public:
    std::function<void(int)> stepped; // +1 up, -1 down
    std::function<void()> entered;    // Enter or Return
    std::function<void()> typed;      // a character the field does not take
    explicit StepSpinBox(QWidget *parent = nullptr);
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

QLabel *label(const QString &name, const QString &text, QWidget *parent);
// Replaces the items without signalling a change.
void setItems(QComboBox *c, const ComboItems &items);
// Selects the item of object `id`, if there is one, without signalling a change.
void selectByObject(QComboBox *c, int id);
// The grid of a panel's caption and field rows in its scrolled body.
QGridLayout *fieldGrid(QWidget *body);
// A delivery date: picked from a calendar, dd.MM.yyyy, blank until set.
QDateEdit *deliveryDateEdit(const QString &name, QWidget *parent);

// The goods' caption labels a lot's template renames.
struct GoodsCaptionLabels
{
    QLabel *sizeGood = nullptr;
    QLabel *sort = nullptr;
    QLabel *poroda = nullptr;
    QLabel *diameter = nullptr;
    QLabel *const *sortCaptions = nullptr; // six, the sorts' lines
};
// The template's captions on the labels; a caption the template does not give leaves
// the panel's own.
void showTemplateCaptions(const GoodsCaptionLabels &labels, const TemplateFieldCaptions &captions);

// The sums by sort and the totals a panel shows under its sorts.
struct SortTotals
{
    QDoubleSpinBox *const *acts = nullptr;  // six, VAT by sort
    QDoubleSpinBox *const *costs = nullptr; // six, cost by sort
    QLabel *startPrice = nullptr;
    QLabel *curPrice = nullptr;
    QLabel *sumAct = nullptr;
};
// Shows `demand`'s sums on `totals` (amounts written by `money`) and gives them back
// for the panel's own total.
SortAmounts showSortTotals(const SortTotals &totals, const DemandPrices &demand,
                           const std::function<QString(const wire::Money &)> &money);

} // namespace terminal::panel
