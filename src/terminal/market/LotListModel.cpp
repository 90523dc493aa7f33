#include "LotListModel.h"

#include "LotTexts.h"
#include "common/DisplayFormat.h"
#include "common/Misc.h"

#include "WireText.h"

#include <QTime>

namespace terminal {

namespace {

const QString kTimeFormat = QStringLiteral("hh:mm:ss");

Qt::Alignment alignment(int column)
{
    switch (column) {
    case LotListModel::ColLot:
    case LotListModel::ColValue:
    case LotListModel::ColGoodPrice:
    case LotListModel::ColPcc:
        return Qt::AlignRight | Qt::AlignVCenter;
    case LotListModel::ColState:
    case LotListModel::ColCurrency:
    case LotListModel::ColAct:
    case LotListModel::ColPrice:
        return Qt::AlignCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

bool positive(const wire::ResponseRecord &r, const QString &name)
{
    return r.intValue(name, 0) > 0;
}

} // namespace

LotListModel::LotListModel(QObject *parent) : QAbstractTableModel(parent)
{
    m_rows.resize(1);
}

int LotListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int LotListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LotListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= ColumnCount)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_rows.at(index.row()).cells[size_t(index.column())];
    case Qt::TextAlignmentRole:
        return int(alignment(index.column()));
    case Qt::ToolTipRole:
        return index.column() == ColPcc ? QVariant(lottext::pccHint()) : QVariant();
    default:
        return {};
    }
}

QVariant LotListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return m_captions.value(section);
    if (role == Qt::ToolTipRole && section == ColPcc)
        return lottext::pccHint();
    return {};
}

void LotListModel::setCaptions(const QStringList &captions)
{
    m_captions = captions;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

void LotListModel::resize(int rows)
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

void LotListModel::clear()
{
    resize(1);
    m_rows[0] = Row();
    emit dataChanged(index(0, 0), index(0, ColumnCount - 1));
}

int LotListModel::fill(const ReferenceLists &lists, const QString &response, int findCount,
                       const QString &displayCurrency)
{
    if (findCount <= 0) {
        clear();
        return 0;
    }
    const QVector<wire::ResponseRecord> records = wire::readRecords(response);
    QVector<Row> rows;
    rows.reserve(qMin(findCount, records.size()));
    for (int i = 0; i < findCount && i < records.size(); ++i) {
        const wire::ResponseRecord &r = records.at(i);
        const int id = r.intValue(QStringLiteral("ID_DEMAND"), -1);
        if (id < 0)
            continue;
        Row row;
        LotRowState &s = row.state;
        s.iDemand = id;
        s.bSelfDemand = positive(r, QStringLiteral("SELF_DEMAND"));
        s.bBuying = positive(r, QStringLiteral("BUYING"));
        s.bSelfBuying = positive(r, QStringLiteral("BUY_SELF"));
        s.bAlterDemand = positive(r, QStringLiteral("ALTER_DEMAND"));
        s.bPrCorrect = positive(r, QStringLiteral("PR_CORRECT"));
        s.bObserved = positive(r, QStringLiteral("OBSERVED_DEMAND"));

        auto &c = row.cells;
        const QString valuta = r.value(QStringLiteral("VALUTA"));
        c[ColLot] = r.value(QStringLiteral("NUM_LOT"));
        c[ColName] = r.value(QStringLiteral("NAME_GOOD"));
        c[ColWood] = r.value(QStringLiteral("WOOD"));
        c[ColDiameter] = r.value(QStringLiteral("DIAMETER"));
        c[ColSize] = r.value(QStringLiteral("SIZE_GOOD"));
        c[ColSort] = r.value(QStringLiteral("SORT"));
        c[ColLocation] = r.value(QStringLiteral("LOCATION")).trimmed();
        c[ColValue] = r.value(QStringLiteral("LOT_VALUE"));
        c[ColGoodPrice] = r.value(QStringLiteral("GOOD_PRICE"));
        c[ColCurrency] = displayCurrency.isEmpty() ? valuta : displayCurrency;
        c[ColAct] = r.value(QStringLiteral("ACT"));
        c[ColPcc] = r.intValue(QStringLiteral("PCC"), 0) == 1 ? QStringLiteral("+") : QString();
        c[ColPrice] = priceText(lists, r.value(QStringLiteral("PRICE")), valuta);
        c[ColTime] = timeCellText(r.value(QStringLiteral("TIME_LIFE")), r.intValue(QStringLiteral("BUY_COUNT"), 0));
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

const LotRowState &LotListModel::rowState(int row) const
{
    static const LotRowState empty;
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).state : empty;
}

QString LotListModel::cell(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= ColumnCount)
        return {};
    return m_rows.at(row).cells[size_t(column)];
}

bool LotListModel::countdownTick()
{
    int first = -1;
    int last = -1;
    for (int r = 0; r < m_rows.size(); ++r) {
        QString &time = m_rows[r].cells[ColTime];
        if (time.isEmpty())
            continue;
        const QString next = countdownStep(time);
        if (next == time)
            continue;
        time = next;
        if (first < 0)
            first = r;
        last = r;
    }
    if (first < 0)
        return false;
    emit dataChanged(index(first, ColTime), index(last, ColTime), {Qt::DisplayRole});
    return true;
}

QString LotListModel::timeCellText(const QString &timeLife, int buyCount)
{
    const QString time = timeLife.trimmed().right(8);
    if (!time.isEmpty() && buyCount > 0)
        return QString::number(buyCount) + u'/' + time;
    return time;
}

QString LotListModel::countdownStep(const QString &cell)
{
    if (cell.isEmpty())
        return cell;
    const QString prefix = cell.left(qMax(0, cell.size() - 8));
    const QString text = cell.right(8).trimmed();
    QTime time = QTime::fromString(text, kTimeFormat);
    if (!time.isValid())
        time = QTime::fromString(text, QStringLiteral("H:mm:ss"));
    if (!time.isValid() || time.msecsSinceStartOfDay() == 0)
        return cell;
    return prefix + (QStringLiteral("00") + time.addSecs(-1).toString(kTimeFormat)).right(8);
}

QString LotListModel::priceText(const ReferenceLists &lists, const QString &price, const QString &currency)
{
    bool ok = false;
    const double value = wire::parseDecimal(price, &ok);
    if (!ok)
        return price.trimmed();
    return FormatFloat(GetCurrencyDisplayFormat(lists, currency), value).trimmed();
}

} // namespace terminal
