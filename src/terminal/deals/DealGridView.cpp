/*
 * Shows the deal list as the grid sgDeals on ListGridView, with column shares, wrapping columns
 * and minimum widths. The header makes captions clickable, marks the model's sort column white,
 * and passes section presses to headerPressed. The delegate asks the DealListModel for each row's
 * DealRowState and colours text and background through textColor and backColor, so own deals
 * (bSelfDeal above 0) stand out. setDealModel keeps the model and hands it to the grid's rows.
 */
#include "DealGridView.h"

#include "DealListModel.h"
#include "common/ui/ListGridDelegate.h"
#include "common/ui/ListGridHeader.h"
#include "market/LotGridColours.h"

#include <QFontMetrics>


namespace terminal {

namespace {

using lotcolour::colour;

ListGridView::Columns dealColumns()
{
    ListGridView::Columns c;
    // One share per column, thirteen in all, in the model's column order.
    c.shares = {3, 10, 17, 7, 11, 7, 5, 11, 5, 6, 3, 3, 0};
    c.giveWay = {DealListModel::ColName, DealListModel::ColLocation, DealListModel::ColDiameter,
                 DealListModel::ColRegNumber};
    c.lastSample = QStringLiteral("999 999.99");
    c.currentColumn = DealListModel::ColLot;
    return c;
}

// Clickable captions; the sort order's column reads white.
class DealGridHeader : public ListGridHeader
{
public:
    // The header learns which columns wrap from DealGridView::wraps, the same rule the grid uses.
    DealGridHeader() : ListGridHeader(&DealGridView::wraps, true) { setSectionsClickable(true); }

protected:
    QColor captionColour(int column) const override
    {
        const auto *m = qobject_cast<const DealListModel *>(model());
        // Without a DealListModel, or for any other column, the base colour is kept.
        return m && m->sortColumn() == column ? QColor(Qt::white) : ListGridHeader::captionColour(column);
    }
};

class DealGridDelegate : public ListGridDelegate
{
public:
    using ListGridDelegate::ListGridDelegate;

protected:
    QColor backColour(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return DealGridView::backColor(stateOf(index), isSelected(option));
    }
    QColor textColour(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return DealGridView::textColor(stateOf(index), isSelected(option));
    }

private:
    static DealRowState stateOf(const QModelIndex &index)
    {
        const auto *model = qobject_cast<const DealListModel *>(index.model());
        // A model of another kind gives a default state, which both colour functions check with
        // isEmpty before reading bSelfDeal.
        return model ? model->rowState(index.row()) : DealRowState();
    }
};

} // namespace

DealGridView::DealGridView(QWidget *parent)
    : ListGridView(QStringLiteral("sgDeals"), new DealGridHeader, dealColumns(), parent)
{
    setItemDelegate(new DealGridDelegate(this));
    connect(header(), &QHeaderView::sectionPressed, this, &DealGridView::headerPressed);
}

void DealGridView::setDealModel(DealListModel *model)
{
    m_model = model;
    setRows(model);
}

bool DealGridView::wraps(int column)
{
    // Nine columns wrap: 2 to 7, 9, 11 and 12.
    return (column >= 2 && column <= 7) || column == 9 || column == 11 || column == 12;
}

QColor DealGridView::textColor(const DealRowState &row, bool selected)
{
    // Own deals keep their own text colour, with a separate shade when selected.
    if (!row.isEmpty() && row.bSelfDeal > 0)
        return colour(selected ? lotcolour::kOwnSelected : lotcolour::kOwn);
    return colour(selected ? lotcolour::kSelectedText : lotcolour::kGridText);
}

QColor DealGridView::backColor(const DealRowState &row, bool selected)
{
    // Selection wins over the own-deal shading.
    if (selected)
        return colour(lotcolour::kSelectedBack);
    if (!row.isEmpty() && row.bSelfDeal > 0)
        return colour(lotcolour::kOwnBack);
    return colour(lotcolour::kGridBack);
}

int DealGridView::columnFloor(int column) const
{
    // The lot column is never narrower than three digits plus 4 px.
    if (column == DealListModel::ColLot)
        return fontMetrics().horizontalAdvance(QStringLiteral("234")) + 4;
    // A deal's code is told apart only by its end ("02/13122026-15"): it is never cut.
    if (column == DealListModel::ColRegNumber) {
        QFont bold = font();
        bold.setBold(true);
        // Measured in bold, since that is the widest the code can be drawn, on a sample of the
        // code's longest form plus 8 px spare.
        return QFontMetrics(bold).horizontalAdvance(QStringLiteral("00/00000000-0000")) + 8;
    }
    // 0 leaves the other columns without a floor.
    return 0;
}

} // namespace terminal
