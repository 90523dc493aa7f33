/*
 * A single-row-select, read-only table for list grids. It lays out its columns from percentage
 * shares, the header's caption floors and a sample width for the last column. It reports user row
 * choices, page moves past either end, and column layout changes through signals. setRows() must
 * be called before the selection logic and layout take effect, because the selection model only
 * exists once a model is set.
 */
#include "ListGridView.h"

#include "GridLook.h"
#include "ListGridHeader.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace terminal {

ListGridView::ListGridView(const QString &name, ListGridHeader *header, Columns columns, QWidget *parent)
    : QTableView(parent), m_header(header), m_columns(std::move(columns))
{
    setObjectName(name);
    // The view becomes the header's parent, so the header is deleted with the view.
    m_header->setParent(this);
    setHorizontalHeader(m_header);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QFont f = font();
    f.setBold(true);
    setFont(f);
    // Row height follows the bold font: its line height plus 8, but never under 20 pixels.
    verticalHeader()->setDefaultSectionSize(qMax(20, fontMetrics().height() + 8));
    setStyleSheet(QStringLiteral("QTableView { background: %1; color: %2; gridline-color: #b4b4b4;"
                                 " border: 1px solid #808080; }")
                      .arg(gridlook::colour(gridlook::kGridBack).name(), gridlook::colour(gridlook::kGridText).name()));
    setMinimumHeight(80);
}

void ListGridView::setRows(QAbstractItemModel *model)
{
    setModel(model);
    // Connected after setModel, because only then does selectionModel() belong to this model.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) {
                // m_programmatic is true only inside setCurrentRow, so rows the code selects emit
                // no rowChosen; only user moves do.
                if (!m_programmatic && current.isValid())
                    emit rowChosen(current.row());
            });
    // Captions decide the columns' least widths.
    connect(model, &QAbstractItemModel::headerDataChanged, this, [this] {
        layoutColumns();
        m_header->viewport()->update();
    });
    layoutColumns();
}

int ListGridView::currentRow() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

void ListGridView::setCurrentRow(int row)
{
    // Out-of-range rows and a view with no model are ignored, so the current row stays as it is.
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    m_programmatic = true;
    selectionModel()->setCurrentIndex(model()->index(row, m_columns.currentColumn),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_programmatic = false;
}

int ListGridView::columnFloor(int) const
{
    return 0;
}

// Shares are percentages of the viewport width, floored per column; the last column takes what is
// left. Example: width 300, shares 30/30/20, floors 50, last floor 60, restLess 10 → 90+90+60 =
// 240, overflow 240+60+10−300 = 10; if column 0 gives way and its least width is 50, it drops to
// 80, and the last column gets max(60, 300−230−10) = 60.
void ListGridView::layoutColumns()
{
    if (!model())
        return;
    const int count = m_columns.shares.size();
    const int width = viewport()->width();
    const int last = count - 1;
    QVector<int> widths(count);
    QVector<int> floors(count);
    for (int c = 0; c <= last; ++c)
        floors[c] = qMax(m_header->captionFloor(c), columnFloor(c));
    // The last column is never narrower than its sample text plus 6 pixels, whatever space
    // remains.
    floors[last] = qMax(floors[last], fontMetrics().horizontalAdvance(m_columns.lastSample) + 6);
    int used = 0;
    for (int c = 0; c < last; ++c) {
        widths[c] = qMax(qRound(width * m_columns.shares[c] / 100.0), floors[c]);
        used += widths[c];
    }
    // In a narrow grid the wide text columns give way first, so that the last column
    // stays in sight; only then does the grid scroll sideways.
    int overflow = used + floors[last] + m_columns.restLess - width;
    for (const int c : qAsConst(m_columns.giveWay)) {
        if (overflow <= 0)
            break;
        // A column that gives way never shrinks below its floor or the width of the sample word.
        const int least = qMax(floors[c], fontMetrics().horizontalAdvance(QStringLiteral("Пиловочник")));
        const int give = qMin(overflow, qMax(0, widths[c] - least));
        widths[c] -= give;
        used -= give;
        overflow -= give;
    }
    // The last column's share value is never read here: it takes the leftover width after
    // restLess, or its floor if that is larger.
    widths[last] = qMax(floors[last], width - used - m_columns.restLess);
    for (int c = 0; c <= last; ++c)
        setColumnWidth(c, widths[c]);
    // The header's height follows its captions at these widths.
    m_header->updateGeometry();
    updateGeometries();
    emit columnsLaidOut();
}

void ListGridView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    layoutColumns();
}

void ListGridView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // Horizontal scrolling moves columns on screen, so listeners of columnsLaidOut are told as
    // well; vertical scrolling does not.
    if (dx != 0)
        emit columnsLaidOut();
}

// Hook for subclasses: return true to consume a key before the page handling and the default
// handling below.
bool ListGridView::gridKey(QKeyEvent *)
{
    return false;
}

void ListGridView::keyPressEvent(QKeyEvent *event)
{
    if (gridKey(event)) {
        event->accept();
        return;
    }
    const int row = currentRow();
    // PageDown on the last row, or PageUp on the first row or with no current row (−1), is
    // reported instead of handled, so that the owner can load the next or previous page.
    if (model() && event->key() == Qt::Key_PageDown && row == model()->rowCount() - 1) {
        emit pageDownOnLastRow();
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

} // namespace terminal
