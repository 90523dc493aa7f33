#pragma once
// Shows the logic's decisions on one widget: a caption, the contents of a drop-down.
// Programmatic changes emit no change signals.

#include "common/ComboContent.h"

class QWidget;

namespace terminal::binding {

// The caption of a label, button, group box, line edit, or a time picker's "hh:mm:ss".
void setCaption(QWidget *control, const QString &text);
// Replaces the items of a combo box or list box and selects as told.
void applyComboContent(QWidget *control, const ComboContent &content);

} // namespace terminal::binding
