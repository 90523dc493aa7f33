/*
 * Keeps, for each WindowControl key, the widgets that decision applies to, held through QPointer
 * so that destroyed widgets drop out by themselves. add() skips null and repeated widgets.
 * widgets() returns only the ones still alive. apply() and fill() use those lists directly in
 * place of objectName lookups.
 */
#include "ControlTable.h"

#include "common/ui/ControlBinding.h"

#include <QAbstractButton>
#include <QSignalBlocker>

namespace terminal {

void ControlTable::add(WindowControl key, QWidget *widget)
{
    // operator[] creates the key's entry even when no widget is added, so has() is true after
    // adding only nulls.
    QList<QPointer<QWidget>> &list = m_widgets[key];
    if (widget && !list.contains(widget))
        list.append(widget);
}

void ControlTable::add(WindowControl key, std::initializer_list<QWidget *> widgets)
{
    for (QWidget *w : widgets)
        add(key, w);
}

void ControlTable::addAll(WindowControl key, const QList<QWidget *> &widgets)
{
    for (QWidget *w : widgets)
        add(key, w);
}

QList<QWidget *> ControlTable::widgets(WindowControl key) const
{
    QList<QWidget *> alive;
    // A destroyed widget's QPointer reads null; its entry stays in the list but is skipped here on
    // every call.
    for (const QPointer<QWidget> &w : m_widgets.value(key)) {
        if (w)
            alive.append(w.data());
    }
    return alive;
}

void ControlTable::apply(const WindowPatch &patch) const
{
    // Same order as applyControlPatch; a key with no registered widgets gives an empty list and is
    // skipped.
    for (auto it = patch.visible.cbegin(); it != patch.visible.cend(); ++it) {
        for (QWidget *w : widgets(it.key()))
            w->setVisible(it.value());
    }
    for (auto it = patch.enabled.cbegin(); it != patch.enabled.cend(); ++it) {
        for (QWidget *w : widgets(it.key()))
            w->setEnabled(it.value());
    }
    for (auto it = patch.captions.cbegin(); it != patch.captions.cend(); ++it) {
        for (QWidget *w : widgets(it.key()))
            binding::setCaption(w, it.value());
    }
    for (auto it = patch.checked.cbegin(); it != patch.checked.cend(); ++it) {
        for (QWidget *w : widgets(it.key())) {
            if (auto *b = qobject_cast<QAbstractButton *>(w)) {
                const QSignalBlocker block(b);
                b->setChecked(it.value());
            }
        }
    }
}

void ControlTable::fill(const WindowCombos &combos) const
{
    for (auto it = combos.cbegin(); it != combos.cend(); ++it) {
        // Every widget registered under a key receives the same items, selection and enabled
        // state.
        for (QWidget *w : widgets(it.key()))
            binding::applyComboContent(w, it.value());
    }
}

} // namespace terminal
