#pragma once
// The rows of the deals grid: the thirteen cell texts of each deal of the shown page
// and its row state. Model row r is the grid's data row r + 1 (the grid's row 0 is
// its header). Without deals the model holds one empty row.

#include "DealRowState.h"
#include "common/ListTableModel.h"

#include <QString>

struct ReferenceLists;

namespace wire {
class ResponseRecord;
}

namespace terminal {

// The page's totals as the two panels show them.
struct DealTotals
{
    QString sum = QStringLiteral("0");    // rpPanSumDeals
    QString volume = QStringLiteral("0"); // rpPanVolDeals

    // SUM_DEALS in the display format of `currency`, VOL_DEALS with up to four
    // decimals; a missing or malformed figure shows 0.
    static DealTotals read(const ReferenceLists &lists, const wire::ResponseRecord &record, const QString &currency);
};

using DealRows = ListTableModel<DealRowState, 13>;

class DealListModel : public DealRows
{
    Q_OBJECT
public:
    enum Column {
        ColLot,       // NUM_LOT
        ColRegNumber, // REG_NUMBER
        ColName,      // NAME_GOOD
        ColWood,      // WOOD
        ColDiameter,  // DIAMETER
        ColSize,      // SIZE_GOOD
        ColSort,      // SORT
        ColLocation,  // LOCATION
        ColValue,     // LOT_VALUE
        ColGoodPrice, // GOOD_PRICE
        ColCurrency,  // display currency or VALUTA
        ColPcc,       // "+" for PCC = 1
        ColSum,       // SUM_DEAL in the currency's display format
        ColumnCount
    };
    static_assert(ColumnCount == kColumns, "the cells of a row are the grid's columns");
    // More rows than any page size the page offers is no answer to our request.
    static constexpr int kMaxRows = 1000;

    explicit DealListModel(QObject *parent = nullptr);

    // The header column of the sort order (white caption); -1 for none.
    void setSortColumn(int column);
    int sortColumn() const { return m_sortColumn; }

    // Reads a GetDeals answer: the first `findCount` records are deals (records
    // without a positive ID_DEAL are left out). `displayCurrency` is the name chosen
    // in "Валюта отображения", empty for the deals' own currencies: amounts are
    // converted into it by the session's cross course; a deal without a course to
    // it keeps its own currency. Returns the number of deal rows.
    int fill(const ReferenceLists &lists, const QString &response, int findCount, const QString &displayCurrency);

    // Model row of deal `id`; -1 when it is not on the page.
    int rowOfDeal(int id) const;
    bool hasDeals() const { return hasRows(); }

    static Qt::Alignment alignment(int column);

protected:
    Qt::Alignment columnAlignment(int column) const override { return alignment(column); }

private:
    int m_sortColumn = 0;
};

} // namespace terminal
