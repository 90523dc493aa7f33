/*
 * Wires a list page's paging controls, search row and grid to its page model, and leaves the
 * actual reading of a page to the derived controller's loadPage. Every connection is made once, in
 * the constructor. The path is always the same: a user action (the "<<"/">>" buttons, the
 * page-size choice, PageUp/PageDown at the grid's ends, or Enter and the search buttons) moves the
 * page model, then loadPage runs. The model's pagingChanged and totalChanged signals then redraw
 * the range, the buttons and the total. Derived classes hook in through afterPageMove, searchTaken
 * and runSearch.
 */
#include "ListPageController.h"

#include "ListGridView.h"
#include "PageKit.h"
#include "common/ListPageModel.h"
#include "service/MessageBox.h"
#include "service/ServiceErrors.h"
#include "service/ServiceGateway.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidget>

namespace terminal {

ListPageController::ListPageController(const ListPageControls &controls, ListPageModel &model, SessionContext &ctx,
                                       ErrorReporter &reporter, QObject *parent)
    : QObject(parent), m_controls(controls), m_page(model), m_ctx(ctx), m_reporter(reporter)
{
    // `c` refers to the stored copy in m_controls, so the connections below use the same pointers
    // the controller keeps.
    const ListPageControls &c = m_controls;
    connect(&m_page, &ListPageModel::pagingChanged, this, &ListPageController::showPaging);
    connect(&m_page, &ListPageModel::totalChanged, this, &ListPageController::showTotal);
    connect(c.next, &QAbstractButton::clicked, this, &ListPageController::nextPage);
    connect(c.previous, &QAbstractButton::clicked, this, &ListPageController::previousPage);
    // The user's choices only (choosing the same item again counts).
    connect(c.pageSize, qOverload<int>(&QComboBox::activated), this, &ListPageController::pageSizeChosen);
    // The paging keys at the grid's ends: a list grid says them, a plain table is watched.
    if (auto *grid = qobject_cast<ListGridView *>(c.grid)) {
        connect(grid, &ListGridView::pageDownOnLastRow, this, &ListPageController::nextPage);
        connect(grid, &ListGridView::pageUpOnFirstRow, this, &ListPageController::previousPage);
    } else {
        // A plain table sends no paging signals, so its key presses go through eventFilter, which
        // finds the grid's ends itself.
        c.grid->installEventFilter(this);
    }
    // The apply and clear buttons are connected whenever a search row exists, so a page that sets
    // `search` must set both buttons too.
    if (c.search) {
        connect(c.applySearch, &QAbstractButton::clicked, this, &ListPageController::applySearch);
        connect(c.clearSearch, &QAbstractButton::clicked, this, &ListPageController::clearSearch);
        // Enter in the search row applies it, typed into a cell or not.
        c.search->installEventFilter(this);
        // The event filter handles Enter on the table itself. This handler covers Enter typed
        // inside a cell's editor, which the table does not see as its own key press.
        pagekit::applyOnCommit(c.search, this, [this] { applySearch(); });
    }
    // Fills the labels from the model's current state, before any of its signals arrive.
    showPaging();
    showTotal();
}

void ListPageController::showPaging()
{
    const ListPaging &p = m_page.paging();
    m_controls.range->setText(p.range());
    m_controls.previous->setVisible(p.previousVisible());
    m_controls.next->setVisible(p.nextVisible());
}

void ListPageController::showTotal()
{
    m_controls.total->setText(m_page.paging().totalText());
}

bool ListPageController::gridHasRows() const
{
    // A grid with no model counts as having no rows.
    return m_controls.grid->model() && m_controls.grid->model()->rowCount() > 0;
}

void ListPageController::afterPageMove() {}

void ListPageController::nextPage()
{
    // The model decides whether a move is possible. When it returns false, nothing is loaded and
    // afterPageMove does not run.
    if (!m_page.nextPage(gridHasRows()))
        return;
    loadPage();
    afterPageMove();
}

void ListPageController::previousPage()
{
    if (!m_page.previousPage())
        return;
    loadPage();
    afterPageMove();
}

void ListPageController::resetToFirstPage()
{
    m_page.firstPage();
}

int ListPageController::chosenPageSize() const
{
    // Text that does not read as a number gives 0 from toInt, which pageSizeChosen rejects.
    return m_controls.pageSize->currentText().toInt();
}

void ListPageController::pageSizeChosen()
{
    const int count = chosenPageSize();
    if (count <= 0)
        return;
    // A new page size puts the list back on its first page before loading, so the shown range
    // starts at 1.
    m_page.setPageSize(count);
    resetToFirstPage();
    loadPage();
}

// --- the search row ---

QStringList ListPageController::takeSearchRow()
{
    QTableWidget *f = m_controls.search;
    // A value still being typed counts as typed.
    const QModelIndex at = f->currentIndex();
    // An editor that is still open has not yet written its text into the item. setModelData writes
    // it first, so a half-typed value is searched for too.
    if (QWidget *editor = at.isValid() ? f->indexWidget(at) : nullptr)
        if (editor->isVisible())
            f->itemDelegate()->setModelData(editor, f->model(), at);
    QStringList values;
    // Reads row 0 cell by cell, with an empty string for a cell that has no item. The list
    // therefore always has columnCount entries, in column order.
    for (int j = 0; j < f->columnCount(); ++j) {
        const QTableWidgetItem *item = f->item(0, j);
        values << (item ? item->text() : QString());
    }
    return values;
}

void ListPageController::emptySearchRow()
{
    QTableWidget *f = m_controls.search;
    for (int j = 0; j < f->columnCount(); ++j) {
        if (QTableWidgetItem *item = f->item(0, j))
            item->setText(QString());
    }
}

void ListPageController::searchTaken(const QStringList &) {}

void ListPageController::runSearch()
{
    // The model is put on the search's first page before the load, and told the search is done
    // only after it.
    m_page.searchFirstPage();
    loadPage();
    m_page.afterSearch();
}

void ListPageController::applySearch()
{
    const QStringList values = takeSearchRow();
    // The values are taken before the focus leaves the search row.
    m_controls.grid->setFocus();
    searchTaken(values);
    runSearch();
}

void ListPageController::clearSearch()
{
    emptySearchRow();
    // Clearing runs a full search with empty values, so the list reloads unfiltered.
    applySearch();
}

// --- refresh time and keys ---

void ListPageController::showRefreshTime(const QString &time)
{
    if (m_controls.refreshTime)
        m_controls.refreshTime->setText(time);
}

void ListPageController::listRefreshed(const QString &time)
{
    showRefreshTime(time);
    // The time is shown here first, then passed on through `refreshed` to the other pages that
    // show it.
    emit refreshed(time);
}

bool ListPageController::answered(const TradeCall &c)
{
    // A call that never ran is not answered, and it reports nothing.
    if (!c.called)
        return false;
    if (!c.result) {
        m_reporter.ShowStatus(c.ErrMsg);
        MessageBox::information(m_controls.page->window(), c.ErrMsg);
        return false;
    }
    return true;
}

bool ListPageController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    // Enter in the search row is consumed, so the table does not also act on it.
    if (watched == m_controls.search && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        applySearch();
        return true;
    }
    if (watched == m_controls.grid && m_controls.grid->model()) {
        // With no current row, `row` is -1, so PageUp counts as being on the first row. On a
        // 30-row page, PageDown on row 29 moves to the next page.
        const int row = m_controls.grid->currentIndex().isValid() ? m_controls.grid->currentIndex().row() : -1;
        if (key == Qt::Key_PageDown && row == m_controls.grid->model()->rowCount() - 1) {
            nextPage();
            return true;
        }
        if (key == Qt::Key_PageUp && row <= 0) {
            previousPage();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace terminal
