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

QColor colour(unsigned int tcolor)
{
    return QColor(int(tcolor & 0xFF), int((tcolor >> 8) & 0xFF), int((tcolor >> 16) & 0xFF));
}

constexpr int kMarkerSize = 16;

// A rounded tile with a white sign on it. Kept as images: they need no display
// and may outlive the application object.
QImage tile(const QColor &fill, const std::function<void(QPainter &)> &sign)
{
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

LotGridDelegate::LotGridDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QPixmap LotGridDelegate::marker(int index)
{
    const QImage &image = markerImage(index);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

int LotGridDelegate::markerIndex(const LotRowState &row)
{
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

void LotGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const LotListModel *>(index.model());
    if (!model) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const LotRowState &row = model->rowState(index.row());
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->fillRect(option.rect, backColor(row, selected));

    if (index.column() == LotListModel::ColState) {
        const int m = markerIndex(row);
        if (m >= 0) {
            const QRect r(QPoint(0, 0), QSize(kMarkerSize, kMarkerSize));
            painter->drawImage(r.translated(option.rect.center() - r.center()), markerImage(m));
        }
        painter->restore();
        return;
    }

    const QString text = model->cell(index.row(), index.column()).trimmed();
    if (!text.isEmpty()) {
        painter->setFont(option.font);
        painter->setPen(textColor(row, selected));
        const QRect area = option.rect.adjusted(2, 0, -2, 0);
        const auto align = Qt::Alignment(model->data(index, Qt::TextAlignmentRole).toInt());
        // A text wider than its column ends in "…", so a cut name is never taken for a whole one.
        const QString shown = option.fontMetrics.elidedText(text, Qt::ElideRight, area.width());
        painter->drawText(area, int(align) | Qt::TextSingleLine, shown);
    }
    painter->restore();
}

QSize LotGridDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.setHeight(qMax(s.height(), qMax(kMarkerSize + 4, option.fontMetrics.height() + 8)));
    return s;
}

} // namespace terminal
