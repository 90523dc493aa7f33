#include "LotGridHeader.h"

#include "LotGridColours.h"

#include <QPainter>
#include <QRegularExpression>

namespace terminal {

namespace {

constexpr int kPadX = 3;
constexpr int kPadY = 3;

QColor colour(unsigned int tcolor)
{
    return QColor(int(tcolor & 0xFF), int((tcolor >> 8) & 0xFF), int((tcolor >> 16) & 0xFF));
}

int textFlags(int column)
{
    return Qt::AlignCenter | (LotGridHeader::wraps(column) ? Qt::TextWordWrap : Qt::TextSingleLine);
}

} // namespace

LotGridHeader::LotGridHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setHighlightSections(false);
    setSectionsClickable(false);
    setSectionResizeMode(QHeaderView::Fixed);
    setMinimumSectionSize(8);
    setDefaultAlignment(Qt::AlignCenter);
    // The strip right of the last column is part of the header row, not a gap in it.
    QPalette p = palette();
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        p.setColor(role, colour(lotcolour::kHeaderBack));
    setPalette(p);
    setAutoFillBackground(true);
    viewport()->setAutoFillBackground(true);
}

bool LotGridHeader::wraps(int column)
{
    return (column >= 2 && column <= 7) || column == 9 || column == 12 || column == 13;
}

QString LotGridHeader::captionOf(int column) const
{
    return model() ? model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
}

QFont LotGridHeader::captionFont() const
{
    QFont f = font();
    f.setBold(true);
    return f;
}

int LotGridHeader::captionFloor(int column) const
{
    const QFontMetrics fm(captionFont());
    const QString text = captionOf(column);
    int widest = 0;
    if (wraps(column)) {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        const QStringList words = text.split(blanks, Qt::SkipEmptyParts);
        for (const QString &w : words)
            widest = qMax(widest, fm.horizontalAdvance(w));
    } else {
        widest = fm.horizontalAdvance(text);
    }
    return widest + 2 * kPadX + 2;
}

QSize LotGridHeader::sizeHint() const
{
    const QFontMetrics fm(captionFont());
    int height = fm.height();
    const int columns = model() ? model()->columnCount() : 0;
    for (int c = 0; c < columns; ++c) {
        if (isSectionHidden(c))
            continue;
        const int width = qMax(1, sectionSize(c) - 2 * kPadX);
        const QRect need = fm.boundingRect(QRect(0, 0, width, 10000), textFlags(c), captionOf(c));
        height = qMax(height, need.height());
    }
    // One pixel more than the text needs, as the row grows to fit its captions.
    return QSize(length(), height + 2 * kPadY + 1);
}

void LotGridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    painter->save();
    painter->fillRect(rect, colour(lotcolour::kHeaderBack));
    painter->setPen(colour(lotcolour::kHeaderBack).lighter(135));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->setPen(colour(lotcolour::kHeaderText));
    painter->setFont(captionFont());
    painter->drawText(rect.adjusted(kPadX, kPadY, -kPadX, -kPadY), textFlags(logicalIndex), captionOf(logicalIndex));
    painter->restore();
}

} // namespace terminal
