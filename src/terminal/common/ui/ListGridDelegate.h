#pragma once
// Draws the cells of a list grid: the row's background, its text in the row's colour,
// aligned as the model says and ended in "…" when wider than its column (a cut name is
// never taken for a whole one). Which colours a row has is the grid's.

#include <QStyledItemDelegate>

namespace terminal {

class ListGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    // The row's colours; `option.state` says whether it is selected.
    virtual QColor backColour(const QStyleOptionViewItem &option, const QModelIndex &index) const = 0;
    virtual QColor textColour(const QStyleOptionViewItem &option, const QModelIndex &index) const = 0;
    static bool isSelected(const QStyleOptionViewItem &option) { return option.state & QStyle::State_Selected; }
    // The text's alignment in its cell; the model's by default.
    virtual Qt::Alignment textAlignment(const QModelIndex &index) const;
    // Draws a cell that shows no text (a marker); false for the cells with text.
    virtual bool paintMark(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
};

} // namespace terminal
