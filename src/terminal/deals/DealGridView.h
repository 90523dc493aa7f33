#pragma once
// sgDeals: the deals grid. Whole-row selection, columns sized in per cent of the
// grid's width (never narrower than their captions need), a header whose sort
// column reads white, the firm's own deals in green on grey. It reports the user's
// row choices, header presses and the paging keys; what they do is the page's
// business.

#include <QTableView>

namespace terminal {

class DealListModel;
struct DealRowState;

class DealGridView : public QTableView
{
    Q_OBJECT
public:
    explicit DealGridView(QWidget *parent = nullptr);

    void setDealModel(DealListModel *model);
    DealListModel *dealModel() const { return m_model; }

    int currentRow() const;
    // Makes `row` current without reporting it as the user's choice.
    void setCurrentRow(int row);

    // Columns 2..7, 9, 11 and 12 wrap their captions.
    static bool wraps(int column);
    // Text and background of a data row.
    static QColor textColor(const DealRowState &row, bool selected);
    static QColor backColor(const DealRowState &row, bool selected);

    void layoutColumns();

signals:
    void rowChosen(int row);
    void headerPressed(int column);
    void pageDownOnLastRow();
    void pageUpOnFirstRow();
    void columnsLaidOut();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    DealListModel *m_model = nullptr;
    QHeaderView *m_header = nullptr;
    bool m_programmatic = false;
};

} // namespace terminal
