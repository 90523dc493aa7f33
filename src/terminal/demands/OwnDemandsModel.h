#pragma once
// The own-demands page without its widgets: the request of a page of the firm's own
// demands, the paging, the total, the rows with their row states, and the selection
// that follows the demand of the open correction panel (else the chosen one) across
// reloads.

#include "SelfDemandsList.h"
#include "common/ListPageModel.h"

#include <QVector>

namespace terminal {

struct SessionContext;
struct TradingState;

class OwnDemandsModel : public ListPageModel
{
    Q_OBJECT
public:
    OwnDemandsModel(const SessionContext &ctx, TradingState &state, QObject *parent = nullptr);

    // `currencyCode` is CODE_VAL_OUT of the display currency (empty: the demands' own).
    SelfDemandsRequest request(bool update, const QString &currencyCode) const;

    // The rows shown; at least the one empty row.
    const QVector<SelfDemandRow> &rows() const { return m_rows; }
    LotRowState rowState(int row) const;
    // The lot number of demand `id`; empty when it is not shown.
    QString lotOf(int id) const;
    // The lot of the demand that left the list at the last reload; empty when none did.
    QString leftLot() const { return m_leftLot; }

    // A page of demands read while `currentRow` was current and the correction panel was
    // open on `panelDemand` or not. Returns where the selection goes.
    Reselection showList(const QVector<SelfDemandRow> &rows, int allCount, int currentRow, bool panelOpen,
                         int panelDemand);
    // The firm has no demands (the exchange said so): the first page, total 0.
    Reselection showNoDemands(int currentRow, bool panelOpen, int panelDemand);
    void clearRows();

private:
    Reselection follow(int currentRow, const QVector<int> &ids, bool panelOpen, int panelDemand);

    const SessionContext &m_ctx;
    TradingState &m_state;
    QVector<SelfDemandRow> m_rows;
    QString m_leftLot;
};

} // namespace terminal
