/*
 * Keeps the own-demands page state without widgets. Paging and the total go through the
 * ListPageModel base, and rows are stored with their LotRowState. On each reload, follow chooses
 * the demand to keep selected: the open correction panel's demand, or else the current row's. It
 * asks the base reload where that demand went. m_rows is never empty: the initial state, an empty
 * page and clearRows all leave one default row.
 */
#include "OwnDemandsModel.h"

#include "app/SessionContext.h"
#include "trading/TradingState.h"

namespace terminal {

OwnDemandsModel::OwnDemandsModel(const SessionContext &ctx, TradingState &state, QObject *parent)
    : ListPageModel(state.iSelfDemandsStart, state.iCountDemands, 0, parent), m_ctx(ctx), m_state(state), m_rows(1)
{
}

// Paging start and count come from the base, so the request always asks for the page the model is
// on.
SelfDemandsRequest OwnDemandsModel::request(bool update, const QString &currencyCode) const
{
    SelfDemandsRequest r;
    r.sectionId = m_ctx.iSectionID;
    r.sessionId = m_ctx.iSessionID;
    r.update = update;
    r.currencyCode = currencyCode;
    r.start = paging().start();
    r.count = paging().count();
    return r;
}

// Out-of-range rows, such as -1 for no current row, yield a default LotRowState.
LotRowState OwnDemandsModel::rowState(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).state : LotRowState();
}

// Linear search; an id of 0 or less never matches, and column 1 of the row's cells holds the lot
// text.
QString OwnDemandsModel::lotOf(int id) const
{
    for (const SelfDemandRow &r : m_rows)
        if (id > 0 && r.state.iDemand == id)
            return r.cells.value(1);
    return {};
}

Reselection OwnDemandsModel::follow(int currentRow, const QVector<int> &ids, bool panelOpen, int panelDemand)
{
    // The demand of the open correction panel (else the chosen one) stays selected,
    // wherever it moved; when it left, the panel closes rather than show another one.
    const int shown = panelOpen && panelDemand > 0 ? panelDemand : idAt(currentRow);
    const Reselection r = reload(currentRow, ids, panelOpen, shown);
    // Runs before showList replaces m_rows, so lotOf still searches the old rows where the leaving
    // demand is present.
    m_leftLot = r.lotLeft ? lotOf(shown) : QString();
    return r;
}

Reselection OwnDemandsModel::showList(const QVector<SelfDemandRow> &rows, int allCount, int currentRow,
                                      bool panelOpen, int panelDemand)
{
    // The total goes both to the shared TradingState and to the paging base.
    m_state.iSelfDemandsTotal = allCount;
    setTotal(allCount);
    QVector<int> ids;
    for (const SelfDemandRow &row : rows)
        ids << row.state.iDemand;
    const Reselection r = follow(currentRow, ids, panelOpen, panelDemand);
    // Replaced only after follow has computed m_leftLot from the old rows; an empty page becomes
    // the single default row.
    m_rows = rows.isEmpty() ? QVector<SelfDemandRow>(1) : rows;
    return r;
}

Reselection OwnDemandsModel::showNoDemands(int currentRow, bool panelOpen, int panelDemand)
{
    m_state.iSelfDemandsTotal = 0;
    setTotal(0);
    // A firm with no demands is shown from page one, so paging cannot point past an empty list.
    firstPage();
    const Reselection r = follow(currentRow, {}, panelOpen, panelDemand);
    clearRows();
    return r;
}

void OwnDemandsModel::clearRows()
{
    m_rows = QVector<SelfDemandRow>(1);
    ListPageModel::clearRows();
}

} // namespace terminal
