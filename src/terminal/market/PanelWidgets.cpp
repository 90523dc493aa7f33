/*
 * Holds helpers and a spin box shared by the bid and correction panels. They write DemandPrices'
 * six prices, lot value and per-sort sums into widgets, fill and select combo items, build field
 * grids and date edits, and apply a template's captions. The writers mostly block signals, so
 * filling a panel is not taken for the user's edits. StepSpinBox makes the total a read-only
 * stepper that reports steps, Enter and typing through its three callbacks, each of which may be
 * left empty.
 */
#include "PanelWidgets.h"

#include "DemandPrices.h"
#include "SortSums.h"
#include "TemplateCaptions.h"
#include "common/DisplayFormat.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QWheelEvent>

namespace terminal::panel {

void showPrices(QDoubleSpinBox *const *prices, const DemandPrices &demand)
{
    // The array must hold six edits.
    for (int i = 0; i < 6; ++i) {
        // Each blocker lasts one iteration, so every edit is unblocked right after its value is
        // set.
        const QSignalBlocker block(prices[i]);
        prices[i]->setValue(demand.GetPrice(i).toDouble());
    }
}

void showStepped(QDoubleSpinBox *const *prices, QLineEdit *lotValue, const DemandPrices &demand)
{
    showPrices(prices, demand);
    const QSignalBlocker block(lotValue);
    // Trimmed because the grouped pattern can leave surrounding spaces.
    lotValue->setText(FormatFloat(QStringLiteral("### ### ### ### ### ##0.####"), demand.LotValue()).trimmed());
}

StepSpinBox::StepSpinBox(QWidget *parent) : AmountSpinBox(parent)
{
    setReadOnly(true);
    // Read-only, but not greyed: the sum is the panel's main figure.
    QPalette pal = palette();
    // A slightly lighter Window colour instead of the disabled look.
    pal.setColor(QPalette::Base, pal.color(QPalette::Window).lighter(106));
    setPalette(pal);
    setToolTip(QStringLiteral("Стоимость меняется шагом цены: стрелки ▲/▼, клавиши ↑/↓ или +/−"));
}

void StepSpinBox::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    // Enter is consumed only when the callback is set; otherwise the base handles it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && entered) {
        event->accept();
        entered();
        return;
    }
    // Matched by text, so both the keypad and the main row's keys step.
    if (text == QLatin1String("+") || text == QLatin1String("-")) {
        event->accept();
        stepBy(text == QLatin1String("+") ? 1 : -1);
        return;
    }
    // Other printable characters are swallowed; with Ctrl or Alt they reach the base, so shortcuts
    // keep working.
    if (!text.isEmpty() && text.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        event->accept();
        if (typed)
            typed();
        return;
    }
    AmountSpinBox::keyPressEvent(event);
}

void StepSpinBox::stepBy(int steps)
{
    // Any size becomes one step: stepBy(10) reports +1. The box's value is never changed here; the
    // callback does it.
    if (stepped && steps != 0)
        stepped(steps > 0 ? 1 : -1);
}

QAbstractSpinBox::StepEnabled StepSpinBox::stepEnabled() const
{
    // Both are always enabled, so the arrows never grey out at the box's limits.
    return StepUpEnabled | StepDownEnabled;
}

void StepSpinBox::wheelEvent(QWheelEvent *event)
{
    // Accepted so the wheel neither steps the box nor scrolls its parent.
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
    // Without such an item the current selection stays.
    const int i = c->findData(id);
    if (i >= 0) {
        const QSignalBlocker block(c);
        c->setCurrentIndex(i);
    }
}

SortAmounts showSortTotals(const SortTotals &totals, const DemandPrices &demand,
                           const std::function<QString(const wire::Money &)> &money)
{
    const SortAmounts amounts = sortAmounts(demand.Lists(), sortLines(demand), demand.Currency(), demand.ShownAct());
    for (int i = 0; i < 6; ++i) {
        totals.acts[i]->setValue(amounts.acts[size_t(i)].toDouble());
        totals.costs[i]->setValue(amounts.costs[size_t(i)].toDouble());
    }
    totals.startPrice->setText(money(demand.StartPrice()));
    totals.curPrice->setText(money(demand.CurPrice()));
    // "-" when the sums have no VAT to show.
    totals.sumAct->setText(amounts.actShown ? money(amounts.actSum) : QStringLiteral("-"));
    return amounts;
}

QGridLayout *fieldGrid(QWidget *body)
{
    auto *grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 4, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);
    return grid;
}

QDateEdit *deliveryDateEdit(const QString &name, QWidget *parent)
{
    auto *d = new QDateEdit(parent);
    d->setObjectName(name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // The special text shows at the minimum date, so the field looks blank until set.
    d->setSpecialValueText(QStringLiteral(" "));
    return d;
}

void showTemplateCaptions(const GoodsCaptionLabels &labels, const TemplateFieldCaptions &captions)
{
    auto caption = [](QLabel *l, const QString &text) {
        // A null caption leaves the label; an empty but non-null one clears it.
        if (l && !text.isNull())
            l->setText(text);
    };
    caption(labels.sizeGood, captions.sizeGood);
    caption(labels.sort, captions.sort);
    caption(labels.poroda, captions.poroda);
    caption(labels.diameter, captions.diameter);
    for (int i = 0; i < 6; ++i)
        caption(labels.sortCaptions[i], captions.sortSlots[size_t(i)]);
}

} // namespace terminal::panel
