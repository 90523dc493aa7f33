/*
 * Paints the lot grid's cells on top of the list grids' delegate. The row's state, found through
 * the LotListModel behind the index, picks the text and background colours and, in the state
 * column, a centred 16-pixel marker. Markers are drawn once into static images and looked up by
 * index, and marker() turns them into pixmaps.
 */
#include "LotGridDelegate.h"

#include "LotGridColours.h"
#include "LotListModel.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace terminal {

namespace {

using lotcolour::colour;

// Any other model, or none, yields one static default-constructed state, so the colour and marker
// functions always get a record.
const LotRowState &stateOf(const QModelIndex &index)
{
    static const LotRowState none;
    const auto *model = qobject_cast<const LotListModel *>(index.model());
    return model ? model->rowState(index.row()) : none;
}

constexpr int kMarkerSize = 16;

// A rounded tile with a white sign on it. Kept as images: they need no display
// and may outlive the application object.
QImage tile(const QColor &fill, const std::function<void(QPainter &)> &sign)
{
    // The image is filled transparent so the corners outside the rounded rectangle stay
    // see-through, and the half-pixel offset puts the 1-pixel border on whole pixels.
    QImage pm(kMarkerSize, kMarkerSize, QImage::Format_ARGB32_Premultiplied);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(fill.darker(140), 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, kMarkerSize - 1, kMarkerSize - 1), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    sign(p);
    return pm;
}

// An arrow pointing up: a bid raising the price.
void arrowUp(QPainter &p)
{
    QPainterPath path;
    // Coordinates are in the 16 x 16 tile: the tip is at (8, 2.5), the head is 10 pixels wide at y
    // 8, and a 4-pixel shaft runs down to 13.5.
    path.moveTo(8, 2.5);
    path.lineTo(13, 8);
    path.lineTo(10, 8);
    path.lineTo(10, 13.5);
    path.lineTo(6, 13.5);
    path.lineTo(6, 8);
    path.lineTo(3, 8);
    path.closeSubpath();
    p.drawPath(path);
}

// Three bars: a queue.
void queue(QPainter &p)
{
    p.drawRect(QRectF(3.5, 3.5, 9, 2));
    p.drawRect(QRectF(3.5, 7, 9, 2));
    p.drawRect(QRectF(3.5, 10.5, 9, 2));
}

const QImage &markerImage(int index)
{
    // Each image is built on its first call and kept for the program's life; indices 1, 3 and any
    // others give the null image.
    static const QImage own = tile(QColor(0x2e, 0x8b, 0x3a), arrowUp);
    static const QImage other = tile(QColor(0xd3, 0x5f, 0x1b), arrowUp);
    static const QImage counter = tile(QColor(0x2a, 0x62, 0xb5), queue);
    static const QImage none;
    switch (index) {
    case 0:
        return own;
    case 2:
        return other;
    case 4:
        return counter;
    default:
        return none;
    }
}

} // namespace

LotGridDelegate::LotGridDelegate(QObject *parent) : ListGridDelegate(parent) {}

QPixmap LotGridDelegate::marker(int index)
{
    const QImage &image = markerImage(index);
    // A null image gives a null pixmap instead of being converted.
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

int LotGridDelegate::markerIndex(const LotRowState &row)
{
    // The own firm leading comes first, then another firm leading, then queued counter demands; a
    // row with none of these has no marker.
    if (row.isEmpty())
        return -1;
    if (row.bSelfBuying)
        return 0;
    if (row.bBuying)
        return 2;
    if (row.bAlterDemand)
        return 4;
    return -1;
}

QColor LotGridDelegate::textColor(const LotRowState &row, bool selected)
{
    // A corrected lot's colour wins over an own lot's.
    if (!row.isEmpty() && row.bPrCorrect)
        return colour(selected ? lotcolour::kCorrectedSelected : lotcolour::kCorrected);
    if (!row.isEmpty() && row.bSelfDemand)
        return colour(selected ? lotcolour::kOwnSelected : lotcolour::kOwn);
    return colour(selected ? lotcolour::kSelectedText : lotcolour::kGridText);
}

QColor LotGridDelegate::backColor(const LotRowState &row, bool selected)
{
    if (selected)
        return colour(lotcolour::kSelectedBack);
    if (!row.isEmpty() && row.bSelfDemand)
        return colour(lotcolour::kOwnBack);
    return colour(lotcolour::kGridBack);
}

QColor LotGridDelegate::backColour(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return backColor(stateOf(index), isSelected(option));
}

QColor LotGridDelegate::textColour(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return textColor(stateOf(index), isSelected(option));
}

bool LotGridDelegate::paintMark(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Every column-0 cell returns true, marker or not, and the other columns return false.
    if (index.column() != LotListModel::ColState)
        return false;
    const int m = markerIndex(stateOf(index));
    if (m >= 0) {
        const QRect r(QPoint(0, 0), QSize(kMarkerSize, kMarkerSize));
        // The 16 x 16 square is moved so that its centre meets the cell's centre.
        painter->drawImage(r.translated(option.rect.center() - r.center()), markerImage(m));
    }
    return true;
}

QSize LotGridDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize s = ListGridDelegate::sizeHint(option, index);
    // The height is at least the marker plus 4 and the font height plus 8: with a 15-pixel font,
    // max(20, 23) gives 23.
    s.setHeight(qMax(s.height(), qMax(kMarkerSize + 4, option.fontMetrics.height() + 8)));
    return s;
}

} // namespace terminal
