/*
 * Keeps the lot page's filter and turns it, with the session's section and session ids and the
 * current paging window, into a list request, then feeds list answers into the grid's row model
 * and reports where the selection moves. The paging start and count sit in the shared TradingState
 * (iDemandsStart, iCountDemands), which the base ListPageModel is given at construction. The lot
 * total is written both to TradingState's iDemandsTotal and to the base, so the two never disagree
 * after an answer.
 */
#include "LotPageModel.h"

#include "LotListModel.h"
#include "app/SessionContext.h"
#include "trading/TradingState.h"

namespace terminal {

// The base pages over the state's start and count fields, so paging moves land in the window's
// TradingState.
LotPageModel::LotPageModel(LotListModel &rows, const SessionContext &ctx, TradingState &state, QObject *parent)
    : ListPageModel(state.iDemandsStart, state.iCountDemands, LotListRequest::kSearchFields, parent),
      m_rows(rows),
      m_ctx(ctx),
      m_state(state)
{
}

LotListRequest LotPageModel::request(bool update) const
{
    LotListRequest r;
    r.sectionId = m_ctx.iSectionID;
    r.sessionId = m_ctx.iSessionID;
    r.arrSaleFilter = search();
    r.filterCode = m_filter.filterCode;
    r.certificate = m_filter.certificate;
    r.update = update;
    r.currencyCode = m_filter.currencyCode;
    r.marketType = m_filter.marketType;
    r.sortBy = m_filter.sortBy;
    r.start = paging().start();
    r.count = paging().count();
    return r;
}

Reselection LotPageModel::showList(const ReferenceLists &lists, const QString &response, int findCount, int allCount,
                                   const QString &displayCurrency, int currentRow, bool panelsOpen)
{
    // Written before the rows are filled so the state and the base show the same total as the
    // grid.
    m_state.iDemandsTotal = allCount;
    setTotal(allCount);
    // Filled before reload so the reselection sees the new page's lot ids.
    m_rows.fill(lists, response, findCount, displayCurrency);
    return reload(currentRow, m_rows.ids(), panelsOpen);
}

Reselection LotPageModel::showNoLots(int currentRow, bool panelsOpen)
{
    // The reselection is decided first, against an empty id list, so a lot whose panel was open is
    // treated as gone before the page is reset.
    const Reselection r = reload(currentRow, {}, panelsOpen);
    m_state.iDemandsTotal = 0;
    setTotal(0);
    firstPage();
    clearRows();
    return r;
}

void LotPageModel::clearRows()
{
    m_rows.clear();
    // The grid's model is emptied first, then the base's own row state.
    ListPageModel::clearRows();
}

} // namespace terminal
