#pragma once
// The address lots of period 5 without their widgets: the filter (search values, the
// approval status shown, certificate, display currency, sort order), the request it
// sends, the paging (shared with the lot list), the total, the rows with their lots'
// approval status, the selection following its lot, and what the card shows.

#include "LotCardData.h"
#include "LotPageModel.h"
#include "common/ListPageModel.h"

#include <QStringList>
#include <QVector>

#include <array>

class DemandPrices;
struct ReferenceLists;

namespace wire {
class RequestWriter;
class ResponseRecord;
}

namespace terminal {

struct SessionContext;
struct TradingState;

struct AddressLotRow
{
    enum Column { ColStatus = 0, ColLot = 1, ColCurrency = 10, ColPcc = 12, ColCost = 13, ColumnCount = 14 };

    int id = -1; // ID_DEMAND; -1: the row is empty
    std::array<QString, ColumnCount> cells;
};

// The address lot's card: the lot card's texts with the parties.
struct AddressCardData
{
    LotCardData lot;
    QString seller;          // the seller, his client and branch
    QString buyer;           // likewise the buyer; empty when not shown
    bool buyerShown = true;  // the observer does not see who buys

    static AddressCardData build(const wire::ResponseRecord &info, const DemandPrices &demand, const LotCardInput &in,
                                 int role);
};

class AddressPageModel : public ListPageModel
{
    Q_OBJECT
public:
    AddressPageModel(const SessionContext &ctx, TradingState &state, QObject *parent = nullptr);

    // The lot list's filter: "Отображать" 9 approved, 10 not approved, 11 not
    // considered; no market type.
    const LotListFilter &filter() const { return m_filter; }
    void setFilter(const LotListFilter &filter) { m_filter = filter; }

    wire::RequestWriter writer(bool update) const;
    // The request a load sends (without the session key).
    QString requestText(bool update) const;

    // The rows shown, at least the one empty row.
    const QVector<AddressLotRow> &rows() const { return m_rows; }
    // A list answer: `findCount` lots of `response`, the display currency's name (empty:
    // the lots' own). A record without its lot keeps the row as it was. Returns where
    // the selection goes from `currentRow` (none while nothing was chosen yet).
    Reselection showList(const ReferenceLists &lists, const QString &response, int findCount,
                         const QString &displayCurrency, int currentRow, bool cardOpen);
    void clearRows();

private:
    const SessionContext &m_ctx;
    LotListFilter m_filter;
    QVector<AddressLotRow> m_rows;
};

} // namespace terminal
