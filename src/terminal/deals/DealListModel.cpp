/*
 * Turns a GetDeals answer into the deals grid's rows and keeps the grid's column settings. fill
 * reads the records, keeps those with a positive ID_DEAL, converts each deal's sum and price into
 * the display currency when a cross course allows it, and lays out thirteen cell texts per row
 * before handing the rows to showRows. DealTotals::read formats the page's sum and volume for the
 * two panels. alignment gives each column's alignment, setSortColumn repaints the header when the
 * sort column changes, and rowOfDeal finds a deal among the shown rows.
 */
#include "DealListModel.h"

#include "DealMoney.h"
#include "market/LotListModel.h"
#include "common/DisplayFormat.h"
#include "common/Misc.h"

#include "WireText.h"

#include <algorithm>

namespace terminal {

namespace {

// The pattern FormatFloat gets for the volume total; the sum total uses the totals currency's own
// format instead.
const QString kVolumeFormat = QStringLiteral("### ### ### ### ### ##0.####");

} // namespace

// `ok` is reset by each parseDecimal call, so a malformed SUM_DEALS does not turn a good VOL_DEALS
// into 0, and a malformed VOL_DEALS does not affect the sum.
DealTotals DealTotals::read(const ReferenceLists &lists, const wire::ResponseRecord &record, const QString &currency)
{
    DealTotals t;
    bool ok = false;
    const double sum = wire::parseDecimal(record.value(QStringLiteral("SUM_DEALS")), &ok);
    t.sum = FormatFloat(GetCurrencyDisplayFormat(lists, currency), ok ? sum : 0).trimmed();
    const double volume = wire::parseDecimal(record.value(QStringLiteral("VOL_DEALS")), &ok);
    t.volume = FormatFloat(kVolumeFormat, ok ? AsCurrencyAmount(volume) : 0).trimmed();
    return t;
}

DealListModel::DealListModel(QObject *parent) : DealRows(parent) {}

Qt::Alignment DealListModel::alignment(int column)
{
    constexpr Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    constexpr Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    // Lot number, volume, price and the price-correction mark right, the currency centred.
    static const Qt::Alignment byColumn[ColumnCount] = {right, left,  left,  left,           left,  left, left,
                                                        left,  right, right, Qt::AlignCenter, right, left};
    // Out-of-range columns fall back to left alignment. For example, -1 and 13 (ColumnCount) both
    // give AlignLeft | AlignVCenter.
    return column >= 0 && column < ColumnCount ? byColumn[column] : left;
}

void DealListModel::setSortColumn(int column)
{
    // The same column again is a no-op, so no header repaint is signalled.
    if (column == m_sortColumn)
        return;
    m_sortColumn = column;
    // The whole header range is repainted because both the old and the new sort column's captions
    // change colour.
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

int DealListModel::fill(const ReferenceLists &lists, const QString &response, int findCount,
                        const QString &displayCurrency)
{
    const QVector<wire::ResponseRecord> records = wire::readRecords(response);
    // Example: findCount 30 with 31 records (the page model reads totals from the last record)
    // takes 30. A negative findCount gives a negative `take`, so the loop does not run, and qMax
    // keeps reserve() from getting a negative size.
    const int take = qMin(qMin(findCount, kMaxRows), records.size());
    QVector<Row> rows;
    rows.reserve(qMax(0, take));
    for (int i = 0; i < take; ++i) {
        const wire::ResponseRecord &r = records.at(i);
        const int id = r.intValue(QStringLiteral("ID_DEAL"), -1);
        // Skipped records still use up `take`, so fewer rows than `take` can result.
        if (id <= 0)
            continue;
        Row row;
        row.state.iDeal = id;
        row.state.bSelfDeal = r.intValue(QStringLiteral("SELF_DEAL"), 0);

        QString currency = r.value(QStringLiteral("VALUTA"));
        QString sum = r.value(QStringLiteral("SUM_DEAL"));
        QString price = r.value(QStringLiteral("GOOD_PRICE"));
        // Both amounts must convert, or neither is replaced. This keeps the price, sum and
        // currency cells of a row in one currency.
        if (!displayCurrency.isEmpty() && displayCurrency != currency) {
            const QString convertedSum = dealmoney::convert(lists, currency, displayCurrency, sum);
            const QString convertedPrice = dealmoney::convert(lists, currency, displayCurrency, price);
            if (!convertedSum.isEmpty() && !convertedPrice.isEmpty()) {
                sum = convertedSum;
                price = convertedPrice;
                currency = displayCurrency;
            }
        }
        auto &c = row.cells;
        c[ColLot] = r.value(QStringLiteral("NUM_LOT"));
        c[ColRegNumber] = r.value(QStringLiteral("REG_NUMBER"));
        auto goods = LotListModel::goodsCells(r);
        // The goods texts fill consecutive cells starting at ColName, in the order
        // LotListModel::goodsCells returns them.
        std::move(goods.begin(), goods.end(), c.begin() + ColName);
        c[ColGoodPrice] = price;
        c[ColCurrency] = currency;
        c[ColPcc] = LotListModel::pccText(r);
        // The sum is formatted for the currency the row finally shows, which is the converted one
        // or the deal's own.
        c[ColSum] = AmountText(lists, currency, sum);
        rows.append(std::move(row));
    }
    return showRows(std::move(rows));
}

int DealListModel::rowOfDeal(int id) const
{
    // Empty rows carry -1, so ids of 0 or less can never match. The answer is -1 without scanning.
    if (id <= 0)
        return -1;
    for (int r = 0; r < rowCount(); ++r)
        if (rowState(r).iDeal == id)
            return r;
    return -1;
}

} // namespace terminal
