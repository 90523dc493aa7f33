#pragma once
// What every list page of the trading window is without its widgets: its paging, the
// total the exchange counts, and its rows by identifier (lot, demand, deal), so that
// the selection follows its row's identifier across reloads. The typed page models
// (lots, own demands, address lots, deals) add their request, filter and rows; the
// page's view shows what the signals say.

#include "ListPaging.h"

#include <QObject>
#include <QStringList>
#include <QVector>

namespace terminal {

// Where a reloaded list puts its selection. It stays on the row identifier that was
// selected, found wherever it moved. One that left takes its side panels with it (they
// would show or act on another row); the grid then stands on the row it had (the last
// one of a shorter list) with no panel on it.
struct Reselection
{
    int row = -1;             // the row to make current; -1: the list has no rows
    bool lotLeft = false;     // the selected identifier is no longer in the list
    bool closePanels = false; // its open panels close, and the status line says why
};

class ListPageModel : public QObject
{
    Q_OBJECT
public:
    // `start` is the list's start in the window-wide state, `count` the window's page
    // size; `searchFields` the cells of the page's search row (none: 0).
    ListPageModel(int &start, int &count, int searchFields = 0, QObject *parent = nullptr);

    const ListPaging &paging() const { return m_paging; }
    int total() const { return m_paging.total(); }

    // Paging moves; each one that moves says so through pagingChanged.
    void firstPage();
    void searchFirstPage();
    bool nextPage(bool gridHasRows);
    bool previousPage();
    void afterSearch();
    void setTotal(int total);
    // The window's page size (one for every paged list); the paging stays where it is.
    void setPageSize(int count) { m_paging.setCount(count); }

    // The search values the request sends, by search column; applied by "Применить".
    const QStringList &search() const { return m_search; }
    // Missing values are empty; extra ones are not the page's.
    void setSearch(const QStringList &values);

    // The identifiers of the rows shown; -1 for an empty row or none.
    const QVector<int> &rowIds() const { return m_ids; }
    int idAt(int row) const { return row >= 0 && row < m_ids.size() ? m_ids.at(row) : -1; }
    int rowOf(int id) const { return id > 0 ? int(m_ids.indexOf(id)) : -1; }
    // The list emptied (its one blank row).
    void clearRows() { m_ids.clear(); }
    // The rows of a reload, `ids` by row, while `currentRow` was current and a panel of
    // the selected row was open or not. `shown` names the identifier to follow when it is
    // another than the current row's (a panel open on it); 0: the current row's.
    Reselection reload(int currentRow, const QVector<int> &ids, bool panelsOpen, int shown = 0);

    // The rule of reload: `selected` at `selectedRow` before it (-1: none).
    static Reselection reselect(int selected, int selectedRow, const QVector<int> &ids, bool panelsOpen);

signals:
    void pagingChanged();
    void totalChanged();

private:
    ListPaging m_paging;
    QStringList m_search;
    QVector<int> m_ids;
};

} // namespace terminal
