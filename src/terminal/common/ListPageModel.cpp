/*
 * Wraps one list page's paging and search values in a QObject that signals each paging or total
 * change. It keeps the row identifiers of the last reload so that the next reload can find the
 * selected row again.
 */
#include "ListPageModel.h"

namespace terminal {

ListPageModel::ListPageModel(int &start, int &count, int searchFields, QObject *parent)
    : QObject(parent), m_paging(start, count)
{
    // One empty search value per search cell, so search() has a fixed size that setSearch keeps.
    for (int j = 0; j < searchFields; ++j)
        m_search << QString();
}

void ListPageModel::setSearch(const QStringList &values)
{
    for (int j = 0; j < m_search.size(); ++j)
        m_search[j] = values.value(j);
}

void ListPageModel::firstPage()
{
    m_paging.firstPage();
    emit pagingChanged();
}

void ListPageModel::searchFirstPage()
{
    m_paging.searchFirstPage();
    emit pagingChanged();
}

bool ListPageModel::nextPage(bool gridHasRows)
{
    if (!m_paging.next(gridHasRows))
        return false;
    emit pagingChanged();
    return true;
}

bool ListPageModel::previousPage()
{
    if (!m_paging.previous())
        return false;
    emit pagingChanged();
    return true;
}

void ListPageModel::afterSearch()
{
    m_paging.afterSearch();
    emit pagingChanged();
}

void ListPageModel::setTotal(int total)
{
    m_paging.setTotal(total);
    emit totalChanged();
}

Reselection ListPageModel::reload(int currentRow, const QVector<int> &ids, bool panelsOpen, int shown)
{
    // idAt reads the previous rows' identifiers, so this must run before m_ids takes the new ones.
    const Reselection r = reselect(shown > 0 ? shown : idAt(currentRow), currentRow, ids, panelsOpen);
    m_ids = ids;
    return r;
}

Reselection ListPageModel::reselect(int selected, int selectedRow, const QVector<int> &ids, bool panelsOpen)
{
    Reselection r;
    const int at = selected > 0 ? int(ids.indexOf(selected)) : -1;
    r.lotLeft = selected > 0 && at < 0;
    r.closePanels = r.lotLeft && panelsOpen;
    if (ids.isEmpty())
        return r;
    // Example: row 7 was selected, its identifier is gone and five rows came back, so the grid
    // stands on row 4.
    r.row = at >= 0 ? at : qBound(0, selectedRow, int(ids.size()) - 1);
    return r;
}

} // namespace terminal
