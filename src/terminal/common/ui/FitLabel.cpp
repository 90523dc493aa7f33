/*
 * Two widgets that shrink their font before cutting text. fittingSize() lowers the pixel size one
 * step at a time from the font's own size until the text fits or the floor is reached. Only then
 * is the text elided at that size, and the full text becomes the tooltip. FitComboBox does the
 * same for its chosen item's text and also widens its popup to fit the longest item.
 */
#include "FitLabel.h"

#include <QAbstractItemView>
#include <QFontInfo>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QStylePainter>

namespace terminal {

namespace {

// The largest pixel size not above `own` (down to `floor`) at which `text` fits `width`.
int fittingSize(QFont f, const QString &text, int width, int floor)
{
    // QFontInfo gives the pixel size actually used, even for a font set in points. Example: own
    // size 12, floor 9, text fits first at 10 → the loop tries 12, 11 and 10 and returns 10. If
    // nothing above 9 fits, it returns 9 without measuring.
    const int own = QFontInfo(f).pixelSize();
    for (int size = own; size > floor; --size) {
        f.setPixelSize(size);
        if (QFontMetrics(f).horizontalAdvance(text) <= width)
            return size;
    }
    return floor;
}

} // namespace

FitLabel::FitLabel(QWidget *parent, int minPixelSize) : QLabel(parent), m_minPixelSize(minPixelSize) {}

int FitLabel::fittedPixelSize(int width) const
{
    return fittingSize(font(), text(), width, m_minPixelSize);
}

void FitLabel::paintEvent(QPaintEvent *event)
{
    const QRect area = contentsRect();
    // Text that fits at the label's own font keeps QLabel's normal painting, including rich text
    // and its other features.
    if (fontMetrics().horizontalAdvance(text()) <= area.width()) {
        QLabel::paintEvent(event);
        return;
    }
    QFont f = font();
    f.setPixelSize(fittedPixelSize(area.width()));
    QPainter p(this);
    p.setFont(f);
    p.setPen(palette().color(foregroundRole()));
    const QString shown = QFontMetrics(f).elidedText(text(), Qt::ElideRight, area.width());
    p.drawText(area, int(alignment()), shown);
    // The tooltip is written only when it differs, so repaints do not set it again and again.
    if (toolTip() != text())
        setToolTip(text());
}


FitComboBox::FitComboBox(QWidget *parent, int minPixelSize) : QComboBox(parent), m_minPixelSize(minPixelSize) {}

void FitComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    // The edit field's rectangle from the style, not the widget's width, decides whether the text
    // fits, because the arrow takes part of the box.
    if (fontMetrics().horizontalAdvance(opt.currentText) > field.width()) {
        QFont f = font();
        f.setPixelSize(fittingSize(f, opt.currentText, field.width(), m_minPixelSize));
        p.setFont(f);
        if (toolTip() != opt.currentText)
            setToolTip(opt.currentText);
        opt.currentText = QFontMetrics(f).elidedText(opt.currentText, Qt::ElideRight, field.width());
    }
    p.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

void FitComboBox::showPopup()
{
    // The popup is never narrower than the box; each item adds 32 pixels to its text width.
    int widest = width();
    for (int i = 0; i < count(); ++i)
        widest = qMax(widest, fontMetrics().horizontalAdvance(itemText(i)) + 32);
    view()->setMinimumWidth(widest);
    QComboBox::showPopup();
}

} // namespace terminal
