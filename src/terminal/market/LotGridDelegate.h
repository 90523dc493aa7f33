#pragma once
// Draws the cells of the lot grid: the row's marker image in column 0, the texts
// aligned per column, and the colours of own and corrected lots, selected or not.

#include "common/ui/ListGridDelegate.h"

namespace terminal {

struct LotRowState;

class LotGridDelegate : public ListGridDelegate
{
    Q_OBJECT
public:
    explicit LotGridDelegate(QObject *parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The 16 x 16 row markers: 0 an own buy demand leads, 2 another firm's buy
    // demand leads, 4 counter demands are queued; a null pixmap for any other index.
    static QPixmap marker(int index);
    // Marker index of a row; -1 for none.
    static int markerIndex(const LotRowState &row);
    // Text and background of a data row.
    static QColor textColor(const LotRowState &row, bool selected);
    static QColor backColor(const LotRowState &row, bool selected);

protected:
    QColor backColour(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QColor textColour(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool paintMark(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace terminal
