#pragma once
// sgSaleDemands: the lot grid, a list grid with the header of LotGridHeader and the
// cells of LotGridDelegate. Besides the list grids' row choices and paging keys it
// reports a click on the row that already was current and Enter on a row.

#include "common/ui/ListGridView.h"

namespace terminal {

class LotListModel;

class LotGridView : public ListGridView
{
    Q_OBJECT
public:
    explicit LotGridView(QWidget *parent = nullptr);

    void setLotModel(LotListModel *model);
    LotListModel *lotModel() const { return m_model; }

    // Column widths in per cent of the grid's width; the last column takes the rest
    // less 12 pixels.
    static double share(int column);

signals:
    // A click on the row that already was current.
    void rowClickedAgain(int row);
    // Enter or Return on a row: the keyboard's way to the bid panel.
    void enterPressed(int row);

protected:
    int columnFloor(int column) const override;
    bool gridKey(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    LotListModel *m_model = nullptr;
    int m_rowBeforePress = -1; // current row while a mouse press is handled
};

} // namespace terminal
