/*
 * A fixed, non-clickable horizontal header that draws its own captions. textFlags() decides per
 * column whether a caption wraps. captionFloor() gives the least column width that keeps a caption
 * whole, and sizeHint() gives the height the tallest caption needs at the current column widths.
 * The owning view reads both when it lays out its columns.
 */
#include "ListGridHeader.h"

#include "GridLook.h"

#include <QPainter>
#include <QRegularExpression>

namespace terminal {

namespace {

// Padding inside each section. captionFloor() and sizeHint() add it as well, so measured and
// painted text get the same space.
constexpr int kPadX = 3;
constexpr int kPadY = 3;

} // namespace

ListGridHeader::ListGridHeader(std::function<bool(int)> wraps, bool boxed, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent), m_wraps(std::move(wraps)), m_boxed(boxed)
{
    setHighlightSections(false);
    setSectionsClickable(false);
    // Fixed sections: only the owning view sets column widths, so users cannot drag a caption
    // narrower than its floor.
    setSectionResizeMode(QHeaderView::Fixed);
    setMinimumSectionSize(8);
    setDefaultAlignment(Qt::AlignCenter);
    // The strip right of the last column is part of the header row, not a gap in it.
    QPalette p = palette();
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        p.setColor(role, gridlook::colour(gridlook::kHeaderBack));
    setPalette(p);
    setAutoFillBackground(true);
    viewport()->setAutoFillBackground(true);
}

int ListGridHeader::textFlags(int column) const
{
    // The same flags are used to measure in sizeHint and to draw in paintSection, so the measured
    // height matches the drawn text.
    return Qt::AlignCenter | (m_wraps(column) ? Qt::TextWordWrap : Qt::TextSingleLine);
}

QString ListGridHeader::captionOf(int column) const
{
    return model() ? model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
}

QFont ListGridHeader::captionFont() const
{
    QFont f = font();
    f.setBold(true);
    return f;
}

QColor ListGridHeader::captionColour(int) const
{
    return gridlook::colour(gridlook::kHeaderText);
}

// Measured in the bold caption font. Example: a wrapped caption whose longest word is 50 px gives
// 50 + 2×3 + 2 = 58.
int ListGridHeader::captionFloor(int column) const
{
    const QFontMetrics fm(captionFont());
    const QString text = captionOf(column);
    int widest = 0;
    if (m_wraps(column)) {
        // A static regular expression is compiled once and shared by all calls.
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        const QStringList words = text.split(blanks, Qt::SkipEmptyParts);
        for (const QString &w : words)
            widest = qMax(widest, fm.horizontalAdvance(w));
    } else {
        widest = fm.horizontalAdvance(text);
    }
    return widest + 2 * kPadX + 2;
}

QSize ListGridHeader::sizeHint() const
{
    const QFontMetrics fm(captionFont());
    int height = fm.height();
    const int columns = model() ? model()->columnCount() : 0;
    for (int c = 0; c < columns; ++c) {
        if (isSectionHidden(c))
            continue;
        // Measures each visible caption at its column's width minus padding (at least 1 px); the
        // 10000-pixel height only bounds the measuring rectangle.
        const int width = qMax(1, sectionSize(c) - 2 * kPadX);
        const QRect need = fm.boundingRect(QRect(0, 0, width, 10000), textFlags(c), captionOf(c));
        height = qMax(height, need.height());
    }
    // One pixel more than the text needs, as the row grows to fit its captions.
    return QSize(length(), height + 2 * kPadY + 1);
}

void ListGridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    const QColor back = gridlook::colour(gridlook::kHeaderBack);
    painter->save();
    painter->fillRect(rect, back);
    // The separator is the background colour lightened to 135%.
    painter->setPen(back.lighter(135));
    if (m_boxed)
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
    else
        painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->setPen(captionColour(logicalIndex));
    painter->setFont(captionFont());
    painter->drawText(rect.adjusted(kPadX, kPadY, -kPadX, -kPadY), textFlags(logicalIndex), captionOf(logicalIndex));
    painter->restore();
}

} // namespace terminal
