#include "PanelWidgets.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QWheelEvent>

namespace terminal::panel {

void StepSpinBox::stepBy(int steps)
{
    if (stepped && steps != 0)
        stepped(steps > 0 ? 1 : -1);
}

QAbstractSpinBox::StepEnabled StepSpinBox::stepEnabled() const
{
    return StepUpEnabled | StepDownEnabled;
}

void StepSpinBox::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

QLabel *label(const QString &name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

void setItems(QComboBox *c, const ComboItems &items)
{
    const QSignalBlocker block(c);
    c->clear();
    for (const ComboItem &item : items)
        c->addItem(item.text, item.id);
}

void selectByObject(QComboBox *c, int id)
{
    const int i = c->findData(id);
    if (i >= 0) {
        const QSignalBlocker block(c);
        c->setCurrentIndex(i);
    }
}

} // namespace terminal::panel
