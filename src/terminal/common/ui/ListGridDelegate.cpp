/*
 * Base for list-grid cell painting. paint() fills the cell with the subclass's background colour.
 * It then lets paintMark() draw a marker, and otherwise draws the trimmed text on one line in the
 * subclass's text colour, elided at the cell's width.
 */
#include "ListGridDelegate.h"

#include <QPainter>

namespace terminal {

Qt::Alignment ListGridDelegate::textAlignment(const QModelIndex &index) const
{
    return Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
}

bool ListGridDelegate::paintMark(QPainter *, const QStyleOptionViewItem &, const QModelIndex &) const
{
    return false;
}

void ListGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->fillRect(option.rect, backColour(option, index));
    if (!paintMark(painter, option, index)) {
        // Trimming means a cell holding only spaces shows just its background.
        const QString text = index.data().toString().trimmed();
        if (!text.isEmpty()) {
            painter->setFont(option.font);
            painter->setPen(textColour(option, index));
            // A 2-pixel inset on each side keeps the text off the grid lines; the ellipsis is
            // fitted to this narrower width.
            const QRect area = option.rect.adjusted(2, 0, -2, 0);
            const QString shown = option.fontMetrics.elidedText(text, Qt::ElideRight, area.width());
            painter->drawText(area, int(textAlignment(index)) | Qt::TextSingleLine, shown);
        }
    }
    painter->restore();
}

} // namespace terminal
