#pragma once
// Applies the logic's decisions (control changes and combo contents, keyed by
// objectName) to the widgets under a root. Programmatic changes emit no change signals.

#include "common/ComboContent.h"
#include "common/ControlPatch.h"

class QWidget;

namespace terminal::binding {

// Visible, enabled and captions of the named controls; absent names are skipped.
void applyControlPatch(QWidget *root, const ControlPatch &patch);
// The caption of a label, button, group box, line edit, or a time picker's "hh:mm:ss".
void setCaption(QWidget *control, const QString &text);
// Replaces the items of a combo box or list box and selects as told.
void applyComboContent(QWidget *control, const ComboContent &content);
void applyComboContents(QWidget *root, const ComboContents &contents);

// The text a caption change reads back (labels, buttons, time pickers as "hh:mm:ss").
QString controlText(const QWidget *control);

} // namespace terminal::binding
