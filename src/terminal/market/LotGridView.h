#pragma once
// sgSaleDemands: the lot grid. Whole-row selection, columns sized in per cent of
// the grid's width (never narrower than their captions need: the grid scrolls
// sideways instead), the header of LotGridHeader and the cells of LotGridDelegate.
// It reports the user's row choices and the paging keys; what they do is the lot
// page's business.

#include <QTableView>

namespace terminal {

class LotGridHeader;
class LotListModel;

class LotGridView : public QTableView
{
    Q_OBJECT
public:
    explicit LotGridView(QWidget *parent = nullptr);

    void setLotModel(LotListModel *model);
    LotListModel *lotModel() const { return m_model; }

    // Current model row, -1 when none.
    int currentRow() const;
    // Makes `row` current (column 1) without reporting it as the user's choice.
    void setCurrentRow(int row);

    // Column widths in per cent of the grid's width; the last column takes the rest
    // less 12 pixels.
    static double share(int column);
    void layoutColumns();

signals:
    // The user made `row` current (mouse or keys).
    void rowChosen(int row);
    // A click on the row that already was current.
    void rowClickedAgain(int row);
    void pageDownOnLastRow();
    void pageUpOnFirstRow();
    // Enter or Return on a row: the keyboard's way to the bid panel.
    void enterPressed(int row);
    // Columns were laid out anew (widths or sideways scroll changed).
    void columnsLaidOut();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    LotListModel *m_model = nullptr;
    LotGridHeader *m_header = nullptr;
    bool m_programmatic = false;
    int m_rowBeforePress = -1; // current row while a mouse press is handled
};

} // namespace terminal
