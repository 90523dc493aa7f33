/*
 * Builds the lot grid from the shared list grid with the lot header, the lot delegate and fixed
 * column shares. It adds two signals: Enter on the current row, and a press on the row that was
 * already current. The second is caught by remembering the current row around the base press
 * handling.
 */
#include "LotGridView.h"

#include "LotGridDelegate.h"
#include "LotGridHeader.h"
#include "LotListModel.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace terminal {

namespace {

// One share per model column, fifteen in all; share() reads the same table.
const QVector<double> kShares{4, 3, 18, 7, 11, 5, 4, 10, 4, 6, 4, 3, 3, 11, 0};

ListGridView::Columns lotColumns()
{
    ListGridView::Columns c;
    c.shares = kShares;
    c.giveWay = {LotListModel::ColName, LotListModel::ColLocation, LotListModel::ColDiameter, LotListModel::ColWood};
    // Shaped like a column-14 text: a buy count, a slash and a countdown.
    c.lastSample = QStringLiteral("99/00:00:00");
    c.currentColumn = LotListModel::ColLot;
    return c;
}

} // namespace

LotGridView::LotGridView(QWidget *parent)
    : ListGridView(QStringLiteral("sgSaleDemands"), new LotGridHeader, lotColumns(), parent)
{
    setItemDelegate(new LotGridDelegate(this));
    // Arrows move between lots; Tab leaves the grid for the next control.
    setTabKeyNavigation(false);
    // A press on the row that already was current chooses it again.
    connect(this, &QAbstractItemView::pressed, this, [this](const QModelIndex &index) {
        if (m_rowBeforePress >= 0 && index.row() == m_rowBeforePress)
            emit rowClickedAgain(index.row());
    });
}

void LotGridView::setLotModel(LotListModel *model)
{
    m_model = model;
    setRows(model);
}

double LotGridView::share(int column)
{
    return column >= 0 && column < kShares.size() ? kShares.at(column) : 0;
}

int LotGridView::columnFloor(int column) const
{
    if (column == LotListModel::ColState)
        return 16 + 6; // the marker
    if (column == LotListModel::ColLot)
        return fontMetrics().horizontalAdvance(QStringLiteral("234")) + 4;
    return 0;
}

bool LotGridView::gridKey(QKeyEvent *event)
{
    const int row = currentRow();
    // Enter is consumed only when a row is current; otherwise the key goes back to the base.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && row >= 0) {
        emit enterPressed(row);
        return true;
    }
    return false;
}

void LotGridView::mousePressEvent(QMouseEvent *event)
{
    // The base handler emits pressed and moves the current row, so the row is saved before it and
    // cleared after. Clearing keeps presses outside a mouse event from matching.
    m_rowBeforePress = currentRow();
    ListGridView::mousePressEvent(event);
    m_rowBeforePress = -1;
}

} // namespace terminal
