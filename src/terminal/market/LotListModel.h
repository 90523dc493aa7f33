#pragma once
// The rows of the lot grid: the fifteen cell texts of each lot as the list answer
// gives them, and the row's state record. The grid keeps no data of its own; it
// draws what this model holds. Model row r is the grid's data row r + 1 (the grid's
// row 0 is its header). Without lots the model holds one empty row.

#include "LotRowState.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>

#include <array>

struct ReferenceLists;

namespace terminal {

class LotListModel : public QAbstractTableModel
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

    explicit LotListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setCaptions(const QStringList &captions);
    QString caption(int column) const { return m_captions.value(column); }

    // One empty row with an empty state.
    void clear();
    // Reads a list answer: `findCount` records of `response`; records without a
    // non-negative ID_DEMAND are left out. `displayCurrency` is the text of the
    // display-currency combo, empty when the lot's own currency is shown; `lists`
    // give the currencies' display formats. Returns the number of lot rows (0: the
    // model holds its one empty row).
    int fill(const ReferenceLists &lists, const QString &response, int findCount, const QString &displayCurrency);

    // The state of model row `row`; an empty state outside the rows.
    const LotRowState &rowState(int row) const;
    QString cell(int row, int column) const;
    bool hasLots() const { return !m_rows.isEmpty() && !m_rows.first().state.isEmpty(); }

    // One second off every running lot countdown (column 14); true when a cell changed.
    bool countdownTick();

    // Column 14 of a record: the last eight characters of the trimmed TIME_LIFE,
    // after BUY_COUNT and "/" when there are buy demands.
    static QString timeCellText(const QString &timeLife, int buyCount);
    // A column-14 text one second later: "3/00:04:59" gives "3/00:04:58"; a time of
    // zero or no time stays as it is.
    static QString countdownStep(const QString &cell);
    // Column 13: PRICE in the display format of `currency`, trimmed; a text that is
    // no number is shown as received.
    static QString priceText(const ReferenceLists &lists, const QString &price, const QString &currency);

private:
    struct Row
    {
        LotRowState state;
        std::array<QString, ColumnCount> cells;
    };

    void resize(int rows);

    QVector<Row> m_rows;
    QStringList m_captions;
};

} // namespace terminal
