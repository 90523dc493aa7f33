/*
 * Applies the logic's decisions, keyed by objectName, to the widgets under a root. named()
 * collects every widget with a given name, including the root itself, so one key can reach several
 * widgets. setCaption() and controlText() recognise the same widget types in the same order with
 * the same "hh:mm:ss" time format, so a caption written and then read back gives the same text.
 * Each programmatic change runs under a QSignalBlocker, so slots listening for user edits are not
 * triggered.
 */
#include "ControlBinding.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

namespace terminal::binding {

namespace {

// findChildren searches recursively but never includes the root, so a root that carries the name
// is put first by hand; a name with no match gives an empty list, and its patch entry is then
// skipped.
QList<QWidget *> named(QWidget *root, const QString &name)
{
    QList<QWidget *> found = root->findChildren<QWidget *>(name);
    if (root->objectName() == name)
        found.prepend(root);
    return found;
}

} // namespace

void setCaption(QWidget *w, const QString &text)
{
    // The blocker lasts until the function returns, so textChanged or timeChanged from the setters
    // below reach no slot; a widget of any other type is left as it is.
    const QSignalBlocker block(w);
    if (auto *l = qobject_cast<QLabel *>(w))
        l->setText(text);
    else if (auto *b = qobject_cast<QAbstractButton *>(w))
        b->setText(text);
    else if (auto *t = qobject_cast<QDateTimeEdit *>(w))
        t->setTime(QTime::fromString(text, QStringLiteral("hh:mm:ss")));
    else if (auto *g = qobject_cast<QGroupBox *>(w))
        g->setTitle(text);
    else if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setText(text);
}

void applyControlPatch(QWidget *root, const ControlPatch &patch)
{
    // Groups are applied in a fixed order (visibility, enabled, captions, then checked), so one
    // patch can act on the same name in several groups.
    for (auto it = patch.visible.cbegin(); it != patch.visible.cend(); ++it) {
        for (QWidget *w : named(root, it.key()))
            w->setVisible(it.value());
    }
    for (auto it = patch.enabled.cbegin(); it != patch.enabled.cend(); ++it) {
        for (QWidget *w : named(root, it.key()))
            w->setEnabled(it.value());
    }
    for (auto it = patch.captions.cbegin(); it != patch.captions.cend(); ++it) {
        for (QWidget *w : named(root, it.key()))
            setCaption(w, it.value());
    }
    // A checked entry acts only on buttons; other widgets with that name are skipped.
    for (auto it = patch.checked.cbegin(); it != patch.checked.cend(); ++it) {
        for (QWidget *w : named(root, it.key())) {
            if (auto *b = qobject_cast<QAbstractButton *>(w)) {
                const QSignalBlocker block(b);
                b->setChecked(it.value());
            }
        }
    }
}

void applyComboContent(QWidget *control, const ComboContent &content)
{
    if (!control)
        return;
    // One blocker covers clear, the adds and the selection, so neither the emptied list nor the
    // new index emits currentIndexChanged or currentRowChanged.
    const QSignalBlocker block(control);
    if (auto *combo = qobject_cast<QComboBox *>(control)) {
        combo->clear();
        // Each item's id is stored as its user data, which later selection handlers can read back
        // in place of the display text.
        for (const ComboItem &item : content.items)
            combo->addItem(item.text, item.id);
        combo->setCurrentIndex(content.selected);
    } else if (auto *list = qobject_cast<QListWidget *>(control)) {
        list->clear();
        for (const ComboItem &item : content.items) {
            auto *row = new QListWidgetItem(item.text, list);
            row->setData(Qt::UserRole, item.id);
        }
        list->setCurrentRow(content.selected);
    } else {
        // A control that is neither a combo box nor a list widget is left unchanged, including its
        // enabled state.
        return;
    }
    control->setEnabled(content.enabled);
}

void applyComboContents(QWidget *root, const ComboContents &contents)
{
    // findChild returns only the first descendant with the name, unlike named(), and the root
    // itself is never matched; a missing name gives null, which applyComboContent ignores.
    for (auto it = contents.cbegin(); it != contents.cend(); ++it)
        applyComboContent(root->findChild<QWidget *>(it.key()), it.value());
}

QString controlText(const QWidget *control)
{
    if (auto *l = qobject_cast<const QLabel *>(control))
        return l->text();
    if (auto *b = qobject_cast<const QAbstractButton *>(control))
        return b->text();
    if (auto *t = qobject_cast<const QDateTimeEdit *>(control))
        return t->time().toString(QStringLiteral("hh:mm:ss"));
    if (auto *g = qobject_cast<const QGroupBox *>(control))
        return g->title();
    if (auto *e = qobject_cast<const QLineEdit *>(control))
        return e->text();
    return {};
}

} // namespace terminal::binding
