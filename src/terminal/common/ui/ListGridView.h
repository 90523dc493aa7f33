#pragma once
// A list grid of the trading window (lots, deals): whole-row selection, columns sized
// in per cent of the grid's width and never narrower than their captions need (the
// wide text columns give way first in a narrow grid, then it scrolls sideways), the
// grids' look. It reports the user's row choices and the paging keys; what they do is
// the page's business.

#include <QTableView>
#include <QVector>

namespace terminal {

class ListGridHeader;

class ListGridView : public QTableView
{
    Q_OBJECT
public:
    // How the columns share the width: per cent of the grid's width for every column but
    // the last, which takes the rest less `restLess` pixels; `giveWay` are the columns
    // that narrow first; the last column never gets narrower than `lastSample` needs.
    struct Columns
    {
        QVector<double> shares;
        int restLess = 12;
        QVector<int> giveWay;
        QString lastSample;
        int currentColumn = 0; // the column a made-current row's cursor goes to
    };

    ListGridView(const QString &name, ListGridHeader *header, Columns columns, QWidget *parent = nullptr);

    // Current model row, -1 when none.
    int currentRow() const;
    // Makes `row` current without reporting it as the user's choice.
    void setCurrentRow(int row);

    void layoutColumns();

signals:
    // The user made `row` current (mouse or keys).
    void rowChosen(int row);
    void pageDownOnLastRow();
    void pageUpOnFirstRow();
    // Columns were laid out anew (widths or sideways scroll changed).
    void columnsLaidOut();

protected:
    // Sets the rows the grid shows (once).
    void setRows(QAbstractItemModel *model);
    ListGridHeader *header() const { return m_header; }
    // The least width of `column` besides its caption's.
    virtual int columnFloor(int column) const;
    // A key the grid handles itself before the paging keys; true when it did.
    virtual bool gridKey(QKeyEvent *event);

    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    ListGridHeader *m_header;
    Columns m_columns;
    bool m_programmatic = false;
};

} // namespace terminal
