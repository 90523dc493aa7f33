/*
 * A combo box whose current text and list lines are drawn word-wrapped and centred. A private
 * delegate sizes each list line through itemHeightFor, at the width of the list's viewport, and
 * paints it in highlight or base colours. paintEvent has the style draw the control without its
 * text, then draws the wrapped text itself in the edit field. The constructor installs a list view
 * with varying item heights and keeps the list's selection in step with the current index.
 */
#include "CertificateComboBox.h"

#include <QAbstractItemView>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>

namespace terminal {

namespace {

// Sizing and painting use the same flags, so a line's measured height matches the text that is
// drawn.
constexpr int kTextFlags = Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignTop;

class WrappedItemDelegate : public QStyledItemDelegate
{
public:
    explicit WrappedItemDelegate(CertificateComboBox *combo) : QStyledItemDelegate(combo), m_combo(combo) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // Before the list is laid out its viewport can be 0 wide, and the combo's own width is
        // used instead.
        const int width = m_combo->view()->viewport()->width() > 0 ? m_combo->view()->viewport()->width()
                                                                   : m_combo->width();
        return {width, m_combo->itemHeightFor(index.data(Qt::DisplayRole).toString(), width)};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Only the selected state changes colours; every other line is drawn with the base colour
        // and normal text colour.
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette &pal = option.palette;
        painter->save();
        painter->fillRect(option.rect, selected ? pal.highlight() : pal.base());
        painter->setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
        painter->setFont(m_combo->font());
        painter->drawText(option.rect, kTextFlags, index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

private:
    CertificateComboBox *m_combo;
};

} // namespace

CertificateComboBox::CertificateComboBox(QWidget *parent) : QComboBox(parent)
{
    auto *list = new QListView(this);
    // Lines differ in height, so the view must not assume every item has the same size.
    list->setUniformItemSizes(false);
    list->setWordWrap(true);
    setView(list);
    setItemDelegate(new WrappedItemDelegate(this));
    setMaxVisibleItems(20);
    // The list marks the chosen certificate while closed too: a screen reader finds the
    // choice among the list's items, not only in the drawn field.
    connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, list](int index) {
        // The lambda returns early when the list view has no selection model to update.
        if (!list->selectionModel())
            return;
        // An index of -1, for example in an emptied combo, gives an invalid model index, and the
        // selection is then cleared.
        const QModelIndex item = model()->index(index, modelColumn(), rootModelIndex());
        if (item.isValid())
            list->selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
        else
            list->selectionModel()->clearSelection();
    });
}

int CertificateComboBox::itemHeightFor(const QString &text, int width) const
{
    // The rectangle is 100000 pixels tall so the measured height is not clipped. The width is at
    // least 1, so a width of 0 is measured as 1 pixel.
    const QRect bound = fontMetrics().boundingRect(QRect(0, 0, qMax(width, 1), 100000), kTextFlags, text);
    return bound.height() + 5;
}

void CertificateComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // The text and icon are removed from the option, so the style draws only the frame and arrow.
    // The text is then drawn below, word-wrapped, without the icon.
    const QString text = opt.currentText;
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    // The text is inset 2 pixels left and right and 1 pixel top and bottom inside the edit field.
    painter.drawText(field.adjusted(2, 1, -2, -1), Qt::TextWordWrap | Qt::AlignCenter, text);
}

} // namespace terminal
