#pragma once
// Controls the bid and correction panels are both made of.

#include "common/AmountSpinBox.h"
#include "common/Misc.h"

#include <functional>

class QComboBox;
class QLabel;

namespace terminal::panel {

// The total's arrows step the prices; typing and the wheel change nothing.
class StepSpinBox : public AmountSpinBox
{
public:
    std::function<void(int)> stepped; // +1 up, -1 down
    using AmountSpinBox::AmountSpinBox;
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;
    void wheelEvent(QWheelEvent *event) override;
};

QLabel *label(const QString &name, const QString &text, QWidget *parent);
// Replaces the items without signalling a change.
void setItems(QComboBox *c, const ComboItems &items);
// Selects the item of object `id`, if there is one, without signalling a change.
void selectByObject(QComboBox *c, int id);

} // namespace terminal::panel
