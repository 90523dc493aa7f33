#include "LotGridView.h"

#include "LotGridColours.h"
#include "LotGridDelegate.h"
#include "LotGridHeader.h"
#include "LotListModel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace terminal {

namespace {

const double kShares[LotListModel::ColumnCount] = {4, 3, 18, 7, 11, 5, 4, 10, 4, 6, 4, 3, 3, 11, 0};
constexpr int kRestLess = 12;

QString hex(unsigned int tcolor)
{
    return QColor(int(tcolor & 0xFF), int((tcolor >> 8) & 0xFF), int((tcolor >> 16) & 0xFF)).name();
}

} // namespace

LotGridView::LotGridView(QWidget *parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("sgSaleDemands"));
    m_header = new LotGridHeader(this);
    setHorizontalHeader(m_header);
    setItemDelegate(new LotGridDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Arrows move between lots; Tab leaves the grid for the next control.
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QFont f = font();
    f.setBold(true);
    setFont(f);
    verticalHeader()->setDefaultSectionSize(qMax(20, fontMetrics().height() + 8));
    setStyleSheet(QStringLiteral("QTableView { background: %1; color: %2; gridline-color: #b4b4b4;"
                                 " border: 1px solid #808080; }")
                      .arg(hex(lotcolour::kGridBack), hex(lotcolour::kGridText)));
    setMinimumHeight(80);
    // A press on the row that already was current chooses it again.
    connect(this, &QAbstractItemView::pressed, this, [this](const QModelIndex &index) {
        if (m_rowBeforePress >= 0 && index.row() == m_rowBeforePress)
            emit rowClickedAgain(index.row());
    });
}

void LotGridView::setLotModel(LotListModel *model)
{
    m_model = model;
    setModel(model);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) {
                if (!m_programmatic && current.isValid())
                    emit rowChosen(current.row());
            });
    // Captions decide the columns' least widths.
    connect(model, &QAbstractItemModel::headerDataChanged, this, [this] { layoutColumns(); });
    layoutColumns();
}

int LotGridView::currentRow() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

void LotGridView::setCurrentRow(int row)
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return;
    m_programmatic = true;
    selectionModel()->setCurrentIndex(m_model->index(row, LotListModel::ColLot),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_programmatic = false;
}

double LotGridView::share(int column)
{
    return column >= 0 && column < LotListModel::ColumnCount ? kShares[column] : 0;
}

void LotGridView::layoutColumns()
{
    if (!m_model)
        return;
    const int width = viewport()->width();
    const int last = LotListModel::ColumnCount - 1;
    QVector<int> widths(LotListModel::ColumnCount);
    QVector<int> floors(LotListModel::ColumnCount);
    for (int c = 0; c <= last; ++c) {
        floors[c] = m_header->captionFloor(c);
        if (c == LotListModel::ColState)
            floors[c] = qMax(floors[c], 16 + 6); // the marker
        if (c == LotListModel::ColLot)
            floors[c] = qMax(floors[c], fontMetrics().horizontalAdvance(QStringLiteral("234")) + 4);
        if (c == last)
            floors[c] = qMax(floors[c], fontMetrics().horizontalAdvance(QStringLiteral("99/00:00:00")) + 6);
    }
    int used = 0;
    for (int c = 0; c < last; ++c) {
        widths[c] = qMax(qRound(width * kShares[c] / 100.0), floors[c]);
        used += widths[c];
    }
    // In a narrow grid the wide text columns give way first, so that the lot's time
    // stays in sight; only then does the grid scroll sideways.
    int overflow = used + floors[last] + kRestLess - width;
    for (const int c : {int(LotListModel::ColName), int(LotListModel::ColLocation), int(LotListModel::ColDiameter),
                        int(LotListModel::ColWood)}) {
        if (overflow <= 0)
            break;
        const int least = qMax(floors[c], fontMetrics().horizontalAdvance(QStringLiteral("Пиловочник")));
        const int give = qMin(overflow, qMax(0, widths[c] - least));
        widths[c] -= give;
        used -= give;
        overflow -= give;
    }
    widths[last] = qMax(floors[last], width - used - kRestLess);
    for (int c = 0; c <= last; ++c)
        setColumnWidth(c, widths[c]);
    // The header's height follows its captions at these widths.
    m_header->updateGeometry();
    updateGeometries();
    emit columnsLaidOut();
}

void LotGridView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    layoutColumns();
}

void LotGridView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (dx != 0)
        emit columnsLaidOut();
}

void LotGridView::keyPressEvent(QKeyEvent *event)
{
    const int row = currentRow();
    if (m_model && event->key() == Qt::Key_PageDown && row == m_model->rowCount() - 1) {
        emit pageDownOnLastRow();
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && row >= 0) {
        emit enterPressed(row);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_PageUp && row <= 0) {
        emit pageUpOnFirstRow();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void LotGridView::mousePressEvent(QMouseEvent *event)
{
    m_rowBeforePress = currentRow();
    QTableView::mousePressEvent(event);
    m_rowBeforePress = -1;
}

} // namespace terminal
