#pragma once
// sgDeals: the deals grid, a list grid whose sort column's caption reads white and
// whose firm's own deals show in green on grey. Besides the list grids' row choices
// and paging keys it reports header presses.

#include "common/ui/ListGridView.h"

namespace terminal {

class DealListModel;
struct DealRowState;

class DealGridView : public ListGridView
{
    Q_OBJECT
public:
    explicit DealGridView(QWidget *parent = nullptr);

    void setDealModel(DealListModel *model);
    DealListModel *dealModel() const { return m_model; }

    // Columns 2..7, 9, 11 and 12 wrap their captions.
    static bool wraps(int column);
    // Text and background of a data row.
    static QColor textColor(const DealRowState &row, bool selected);
    static QColor backColor(const DealRowState &row, bool selected);

signals:
    void headerPressed(int column);

protected:
    int columnFloor(int column) const override;

private:
    DealListModel *m_model = nullptr;
};

} // namespace terminal
