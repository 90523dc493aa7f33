#pragma once
// The deals page without its widgets: the filter (search values, own or all deals,
// market type, order, display currency, unit and the totals' currency), the request
// it sends, the units the exchange lists, the paging, the total, the totals of the
// page, and the rows with the selection following its deal across reloads.

#include "DealListModel.h"
#include "DealService.h"
#include "common/ListPageModel.h"

#include <QStringList>

struct ReferenceLists;

namespace terminal {

struct SessionContext;
struct TradingState;

struct DealListFilter
{
    int selfDeal = 0;        // the item of "Отображать"
    QString marketType;      // ID_MARKET_TYPE; empty: every market
    int order = 1;           // the item of "Сортировка по"
    QString displayCurrency; // CODE_VAL_OUT_DEAL; empty: the deals' own currencies
    QString unit;            // the unit's short name
    QString sumCurrency;     // CODE_VAL_OUT, the totals' currency
    QString sumCurrencyName; // its name, the totals' display format
};

class DealPageModel : public ListPageModel
{
    Q_OBJECT
public:
    DealPageModel(DealListModel &rows, const SessionContext &ctx, TradingState &state, QObject *parent = nullptr);

    DealListModel &rows() const { return m_rows; }

    const DealListFilter &filter() const { return m_filter; }
    void setFilter(const DealListFilter &filter) { m_filter = filter; }

    // The units of GetDealsEdIzm.
    void setUnits(const DealUnits &units) { m_units = units; }
    const DealUnits &units() const { return m_units; }

    DealListRequest request() const;

    // The grid's sort column for an entry of "Сортировка по": entries 0..9 are the
    // grid's columns 0..9, "Номер сделки" has none (-1).
    static int sortColumnOf(int orderEntry);

    // A GetDeals answer: `findCount` deals of `response`, `allCount` in all, the display
    // currency's name. The deal that was selected at `currentRow` stays selected, else
    // the same row (the last of a shorter page).
    Reselection showList(const ReferenceLists &lists, const QString &response, int findCount, int allCount,
                         const QString &displayCurrency, int currentRow);
    // No deals: the first page, empty, total 0, and the exchange's totals of `response`.
    void showNoDeals(const ReferenceLists &lists, const QString &response);
    // The page's sum and volume as the totals show them.
    const DealTotals &totals() const { return m_totals; }
    void clearRows();

private:
    DealListModel &m_rows;
    const SessionContext &m_ctx;
    DealListFilter m_filter;
    DealUnits m_units;
    DealTotals m_totals;
};

} // namespace terminal
