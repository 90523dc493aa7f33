#pragma once
// The lot page without its widgets: the filter the user set (search values, content
// filter, certificate, display currency, market type, sort order), the request it
// sends, the paging, the total, and the rows of the grid with the selection following
// its lot across reloads.

#include "LotListRequest.h"
#include "common/ListPageModel.h"

#include <QStringList>

struct ReferenceLists;

namespace terminal {

class LotListModel;
struct SessionContext;
struct TradingState;

struct LotListFilter
{
    int filterCode = LotListRequest::All; // the item of "Отображать"
    int certificate = 0;                  // the item index of "Наличие сертификата"
    QString currencyCode;                 // CODE_VAL_OUT; empty: each lot's own currency
    QString marketType;                   // ID_MARKET_TYPE; empty: every market
    int sortBy = 0;                       // the item index of "Сортировка"
};

class LotPageModel : public ListPageModel
{
    Q_OBJECT
public:
    // `rows` are the grid's; the page's start and size are the window's (`state`).
    LotPageModel(LotListModel &rows, const SessionContext &ctx, TradingState &state, QObject *parent = nullptr);

    LotListModel &rows() const { return m_rows; }

    const LotListFilter &filter() const { return m_filter; }
    void setFilter(const LotListFilter &filter) { m_filter = filter; }

    // The list request of the shown page.
    LotListRequest request(bool update) const;

    // A list answer: `findCount` lots of `response` on the page, `allCount` in all, the
    // display currency's name (empty: the lots' own). Returns where the selection goes
    // from `currentRow`; a lot that left closes the open panels (`panelsOpen`).
    Reselection showList(const ReferenceLists &lists, const QString &response, int findCount, int allCount,
                         const QString &displayCurrency, int currentRow, bool panelsOpen);
    // The list has no lots (the exchange said so): the first page, empty, total 0.
    Reselection showNoLots(int currentRow, bool panelsOpen);
    // The grid's one blank row.
    void clearRows();

private:
    LotListModel &m_rows;
    const SessionContext &m_ctx;
    TradingState &m_state;
    LotListFilter m_filter;
};

} // namespace terminal
