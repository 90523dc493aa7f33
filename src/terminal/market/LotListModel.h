#pragma once
// The rows of the lot grid: the fifteen cell texts of each lot as the list answer
// gives them, and the row's state record. The grid keeps no data of its own; it
// draws what this model holds. Without lots the model holds one empty row.

#include "LotRowState.h"
#include "common/ListTableModel.h"

#include <QSet>
#include <QString>

#include <array>

struct ReferenceLists;

namespace wire {
class ResponseRecord;
}

namespace terminal {

using LotRows = ListTableModel<LotRowState, 15>;

class LotListModel : public LotRows
{
    Q_OBJECT
public:
    enum Column {
        ColState,      // marker image
        ColLot,        // NUM_LOT
        ColName,       // NAME_GOOD
        ColWood,       // WOOD
        ColDiameter,   // DIAMETER
        ColSize,       // SIZE_GOOD
        ColSort,       // SORT
        ColLocation,   // LOCATION, trimmed
        ColValue,      // LOT_VALUE
        ColGoodPrice,  // GOOD_PRICE
        ColCurrency,   // display currency or VALUTA
        ColAct,        // ACT
        ColPcc,        // "+" for PCC = 1
        ColPrice,      // PRICE in the currency's display format
        ColTime,       // BUY_COUNT "/" countdown
        ColumnCount
    };
    static_assert(ColumnCount == kColumns, "the cells of a row are the grid's columns");

    explicit LotListModel(QObject *parent = nullptr);

    // Reads a list answer: `findCount` records of `response`; records without a
    // non-negative ID_DEMAND are left out. `displayCurrency` is the text of the
    // display-currency combo, empty when the lot's own currency is shown; `lists`
    // give the currencies' display formats. Returns the number of lot rows (0: the
    // model holds its one empty row).
    int fill(const ReferenceLists &lists, const QString &response, int findCount, const QString &displayCurrency);

    // Pushed rows (list records): each replaces the shown row of its lot; lots not shown
    // are left out. Returns the lots whose rows were replaced.
    QSet<int> update(const ReferenceLists &lists, const QString &records, const QString &displayCurrency);

    bool hasLots() const { return hasRows(); }

    // One second off every running lot countdown (column 14); true when a cell changed.
    bool countdownTick();

    // The goods of a list record as every list grid shows them in its columns 2..8:
    // name, species, diameter, size, sort, location (trimmed) and volume.
    static std::array<QString, 7> goodsCells(const wire::ResponseRecord &r);
    // "+" for a lot with a price-correction condition (PCC = 1).
    static QString pccText(const wire::ResponseRecord &r);
    // Column 14 of a record: the last eight characters of the trimmed TIME_LIFE,
    // after BUY_COUNT and "/" when there are buy demands.
    static QString timeCellText(const QString &timeLife, int buyCount);
    // A column-14 text one second later: "3/00:04:59" gives "3/00:04:58"; a time of
    // zero or no time stays as it is.
    static QString countdownStep(const QString &cell);
    // The seconds a column-14 cell's countdown has left; -1 when it shows none.
    static int countdownSeconds(const QString &cell);
    // Column 13: PRICE in the display format of `currency`, trimmed; a text that is
    // no number is shown as received.
    static QString priceText(const ReferenceLists &lists, const QString &price, const QString &currency);

protected:
    // A list record as a row; false for one without a non-negative ID_DEMAND.
    static bool readRow(const ReferenceLists &lists, const wire::ResponseRecord &r, const QString &displayCurrency,
                        Row *row);
    Qt::Alignment columnAlignment(int column) const override;
    QVariant columnToolTip(int column) const override;
};

} // namespace terminal
