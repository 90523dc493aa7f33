#include "DealListModel.h"

#include "DealMoney.h"
#include "common/DisplayFormat.h"
#include "common/Misc.h"

#include "WireText.h"

namespace terminal {

namespace {

const QString kVolumeFormat = QStringLiteral("### ### ### ### ### ##0.####");

QString amountText(const ReferenceLists &lists, const QString &amount, const QString &currency)
{
    bool ok = false;
    const double value = wire::parseDecimal(amount, &ok);
    if (!ok)
        return amount.trimmed();
    return FormatFloat(GetCurrencyDisplayFormat(lists, currency), value).trimmed();
}

} // namespace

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

DealListModel::DealListModel(QObject *parent) : QAbstractTableModel(parent)
{
    m_rows.resize(1);
}

int DealListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int DealListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

Qt::Alignment DealListModel::alignment(int column)
{
    switch (column) {
    case ColLot:
    case ColValue:
    case ColGoodPrice:
    case ColPcc:
        return Qt::AlignRight | Qt::AlignVCenter;
    case ColCurrency:
        return Qt::AlignCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

QVariant DealListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= ColumnCount)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_rows.at(index.row()).cells[size_t(index.column())];
    case Qt::TextAlignmentRole:
        return int(alignment(index.column()));
    default:
        return {};
    }
}

QVariant DealListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount || role != Qt::DisplayRole)
        return {};
    return m_captions.value(section);
}

void DealListModel::setCaptions(const QStringList &captions)
{
    m_captions = captions;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

void DealListModel::setSortColumn(int column)
{
    if (column == m_sortColumn)
        return;
    m_sortColumn = column;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

void DealListModel::resize(int rows)
{
    rows = qMax(1, rows);
    const int now = m_rows.size();
    if (rows > now) {
        beginInsertRows(QModelIndex(), now, rows - 1);
        m_rows.resize(rows);
        endInsertRows();
    } else if (rows < now) {
        beginRemoveRows(QModelIndex(), rows, now - 1);
        m_rows.resize(rows);
        endRemoveRows();
    }
}

void DealListModel::clear()
{
    resize(1);
    m_rows[0] = Row();
    emit dataChanged(index(0, 0), index(0, ColumnCount - 1));
}

int DealListModel::fill(const ReferenceLists &lists, const QString &response, int findCount,
                        const QString &displayCurrency)
{
    const QVector<wire::ResponseRecord> records = wire::readRecords(response);
    const int take = qMin(qMin(findCount, kMaxRows), records.size());
    QVector<Row> rows;
    rows.reserve(qMax(0, take));
    for (int i = 0; i < take; ++i) {
        const wire::ResponseRecord &r = records.at(i);
        const int id = r.intValue(QStringLiteral("ID_DEAL"), -1);
        if (id <= 0)
            continue;
        Row row;
        row.state.iDeal = id;
        row.state.bSelfDeal = r.intValue(QStringLiteral("SELF_DEAL"), 0);

        QString currency = r.value(QStringLiteral("VALUTA"));
        QString sum = r.value(QStringLiteral("SUM_DEAL"));
        QString price = r.value(QStringLiteral("GOOD_PRICE"));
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
        c[ColName] = r.value(QStringLiteral("NAME_GOOD"));
        c[ColWood] = r.value(QStringLiteral("WOOD"));
        c[ColDiameter] = r.value(QStringLiteral("DIAMETER"));
        c[ColSize] = r.value(QStringLiteral("SIZE_GOOD"));
        c[ColSort] = r.value(QStringLiteral("SORT"));
        c[ColLocation] = r.value(QStringLiteral("LOCATION")).trimmed();
        c[ColValue] = r.value(QStringLiteral("LOT_VALUE"));
        c[ColGoodPrice] = price;
        c[ColCurrency] = currency;
        c[ColPcc] = r.intValue(QStringLiteral("PCC"), 0) == 1 ? QStringLiteral("+") : QString();
        c[ColSum] = amountText(lists, sum, currency);
        rows.append(std::move(row));
    }
    if (rows.isEmpty()) {
        clear();
        return 0;
    }
    const int count = rows.size();
    resize(count);
    m_rows.swap(rows);
    emit dataChanged(index(0, 0), index(count - 1, ColumnCount - 1));
    return count;
}

const DealRowState &DealListModel::rowState(int row) const
{
    static const DealRowState empty;
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).state : empty;
}

QString DealListModel::cell(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= ColumnCount)
        return {};
    return m_rows.at(row).cells[size_t(column)];
}

int DealListModel::rowOfDeal(int id) const
{
    if (id <= 0)
        return -1;
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rows.at(r).state.iDeal == id)
            return r;
    return -1;
}

} // namespace terminal
