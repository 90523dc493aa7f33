#pragma once
// Controls named by their captions: a caption label is linked to its control, so that
// its mnemonic focuses the control, and screen readers and automation find the control
// by the caption's text rather than by its current value.

#include <QString>

class QLabel;
class QWidget;

namespace terminal::captions {

// The caption as a control's name: no mnemonic marks, line breaks or trailing colon.
QString nameOf(const QString &caption);

// Links `caption` to `control` and names the control after it (nothing for a value label).
void link(QLabel *caption, QWidget *control);
// Names a control that has no caption label of its own.
void name(QWidget *control, const QString &caption);
// Names again every linked control under `root` after its caption's current text
// (captions that change with the shown record).
void renameLinked(QWidget *root);

// The widget is announced as an application window, not as a generic pane.
void markWindow(QWidget *window);

} // namespace terminal::captions
