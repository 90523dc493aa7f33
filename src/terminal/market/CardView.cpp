/*
 * Base card widget. The constructor builds the header and scrolled body through card::shell. A
 * subclass then fills the body with caption, value, fieldPairs, sortGrid and memoRows, and each
 * records its labels in m_labels by objectName. Last, it calls finish or finishWithButton to put
 * the body into its scroll area. Later updates from card data go through label(), which maps the
 * unsuffixed keys to the suffixed label names.
 */
#include "CardView.h"

#include "common/ui/PanelButton.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace terminal {

CardView::CardView(const QString &name, const QString &title, const card::ShellNames &names, QWidget *parent,
                   const QString &suffix)
    : QWidget(parent), m_shell(card::shell(this, title, names)), m_suffix(suffix)
{
    setObjectName(name);
}

QLabel *CardView::keep(QLabel *l)
{
    // A second label with the same objectName replaces the first in the map, so names must be
    // unique for lookups to find the right one.
    m_labels.insert(l->objectName(), l);
    return l;
}

QLabel *CardView::caption(const QString &name, const QString &text)
{
    return keep(card::caption(name, text, body()));
}

QLabel *CardView::value(const QString &name)
{
    return keep(card::value(name, body()));
}

QLabel *CardView::label(const QString &key) const
{
    if (m_suffix.isEmpty())
        return m_labels.value(key);
    // "lblInfoCost" → "lblInfoCostAdr", "lblInfoValue3" → "lblInfoValueAdr3".
    int digits = key.size();
    // A key without trailing digits gets the suffix at its end; a key made only of digits gets it
    // at the front.
    while (digits > 0 && key.at(digits - 1).isDigit())
        --digits;
    return m_labels.value(key.left(digits) + m_suffix + key.mid(digits));
}

QGridLayout *CardView::fieldPairs(std::initializer_list<Field> fields)
{
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(3);
    int at = 0;
    for (const Field &f : fields) {
        const int line = at / 2;
        const int side = at % 2;
        grid->addWidget(caption(QLatin1String(f.captionName), QString::fromUtf8(f.captionText)), line, side * 2);
        grid->addWidget(value(QLatin1String(f.valueName)), line, side * 2 + 1);
        ++at;
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    return grid;
}

QWidget *CardView::sortGrid(const card::SortGridNames &names)
{
    return card::sortGrid(body(), names, &m_labels);
}

QGridLayout *CardView::memoRows(std::initializer_list<card::MemoRow> rows, int extraHeight)
{
    return card::memoRows(body(), rows, extraHeight, &m_labels);
}

void CardView::showTexts(const QHash<QString, QString> &texts)
{
    // Keys with no matching label are skipped silently.
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        if (QLabel *l = label(it.key()))
            l->setText(it.value());
}

void CardView::clearTexts(const QStringList &keys)
{
    for (const QString &key : keys)
        if (QLabel *l = label(key))
            l->clear();
}

void CardView::showSlots(const card::SortGridNames &names, const QHash<QString, QString> &texts,
                         const char *quantityKey)
{
    for (int i = 0; i < 6; ++i)
        card::setSlotOffered(m_labels, names, i, texts.value(card::slotName(quantityKey, i)) != QLatin1String("0"));
}

QList<QWidget *> CardView::slotValues(const card::SortGridNames &names, int first) const
{
    QList<QWidget *> out;
    // A negative first is clamped to 0, and a first of 6 or more gives an empty list; labels come
    // slot by slot, in stem order within each slot.
    for (int i = qMax(first, 0); i < 6; ++i)
        for (const char *stem : names.valueStems)
            if (QLabel *l = m_labels.value(card::slotName(stem, i)))
                out << l;
    return out;
}

void CardView::finish()
{
    card::finish(m_shell);
}

QAbstractButton *CardView::finishWithButton(const QString &name, const QString &text)
{
    auto *button = new PanelButton(text, PanelButton::Hover::Action, body());
    button->setObjectName(name);
    button->hide();
    auto *row = new QHBoxLayout;
    row->addWidget(button);
    row->addStretch(1);
    // The stretch after the button row keeps the content at the top, and the body is handed to the
    // scroll area only after its layout is complete.
    bodyLayout()->addLayout(row);
    bodyLayout()->addStretch(1);
    finish();
    return button;
}

} // namespace terminal
