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


void setCaption(QWidget *w, const QString &text)
{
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

void applyComboContent(QWidget *control, const ComboContent &content)
{
    if (!control)
        return;
    const QSignalBlocker block(control);
    if (auto *combo = qobject_cast<QComboBox *>(control)) {
        combo->clear();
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
        return;
    }
    control->setEnabled(content.enabled);
}

} // namespace terminal::binding
