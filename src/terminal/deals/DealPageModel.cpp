/*
 * Connects the deals rows to the shared paging model. The paging start and page size live in
 * TradingState's iDealsStart and iCountDemands, and two search fields (lot number and deal code)
 * take part. request assembles a GetDeals request from the session context, the filter, the unit
 * codes and the paging. showList and showNoDeals put an answer's rows, total and totals into the
 * model.
 */
#include "DealPageModel.h"

#include "app/SessionContext.h"
#include "trading/TradingState.h"

#include "WireText.h"

namespace terminal {

namespace {
constexpr int kSearchFields = 2;
} // namespace

DealPageModel::DealPageModel(DealListModel &rows, const SessionContext &ctx, TradingState &state, QObject *parent)
    : ListPageModel(state.iDealsStart, state.iCountDemands, kSearchFields, parent), m_rows(rows), m_ctx(ctx)
{
}

DealListRequest DealPageModel::request() const
{
    DealListRequest r;
    r.sectionId = m_ctx.iSectionID;
    r.sessionId = m_ctx.iSessionID;
    r.selfDeal = m_filter.selfDeal;
    r.numLot = search().value(0);
    r.numDeal = search().value(1);
    r.marketType = m_filter.marketType;
    r.order = m_filter.order;
    r.displayCurrency = m_filter.displayCurrency;
    // A unit name not in the GetDealsEdIzm list gives an empty CODE_ED_IZM.
    r.unitCode = m_units.codeOf(m_filter.unit);
    r.start = paging().start();
    r.sumCurrency = m_filter.sumCurrency;
    r.count = paging().count();
    return r;
}

int DealPageModel::sortColumnOf(int orderEntry)
{
    // Entry 10 ("Номер сделки") and any out-of-range entry give -1, so no header caption is
    // highlighted.
    return orderEntry >= 0 && orderEntry <= 9 ? orderEntry : -1;
}

Reselection DealPageModel::showList(const ReferenceLists &lists, const QString &response, int findCount, int allCount,
                                    const QString &displayCurrency, int currentRow)
{
    setTotal(allCount);
    m_rows.fill(lists, response, findCount, displayCurrency);
    // The totals come in the answer's last record.
    const QVector<wire::ResponseRecord> records = wire::readRecords(response);
    // The last record's fields are joined with the wire delimiter and read again as one list, so
    // DealTotals finds SUM_DEALS and VOL_DEALS there. An answer without records gives totals of 0.
    m_totals = DealTotals::read(
        lists, wire::readOneList(records.isEmpty() ? QString() : records.constLast().fields().join(QChar(wire::kDel))),
        m_filter.sumCurrencyName);
    // The card stays open on the row that takes the deal's place.
    return reload(currentRow, m_rows.ids(), false);
}

void DealPageModel::showNoDeals(const ReferenceLists &lists, const QString &response)
{
    setTotal(0);
    firstPage();
    clearRows();
    // Here the whole refusal answer is read as one list for the totals.
    m_totals = DealTotals::read(lists, wire::readOneList(response), m_filter.sumCurrencyName);
}

void DealPageModel::clearRows()
{
    // The deal rows are emptied first, then the base model's own row state.
    m_rows.clear();
    ListPageModel::clearRows();
}

} // namespace terminal
