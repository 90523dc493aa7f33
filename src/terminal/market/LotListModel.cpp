/*
 * Turns list answers into the lot grid's rows. readRow maps one record's fields to the fifteen
 * cells and the state flags, fill replaces the whole page, and update swaps in pushed records for
 * lots already shown, matched by ID_DEMAND. countdownTick rewrites the time cells in place through
 * countdownStep, and priceText formats prices with the currency's display format from the
 * reference lists.
 */
#include "LotListModel.h"

#include "LotTexts.h"
#include "common/DisplayFormat.h"
#include "common/Misc.h"

#include "WireText.h"

#include <QTime>

#include <algorithm>

namespace terminal {

namespace {

const QString kTimeFormat = QStringLiteral("hh:mm:ss");

bool positive(const wire::ResponseRecord &r, const QString &name)
{
    // A field that reads as the default 0, or any value up to 0, gives false.
    return r.intValue(name, 0) > 0;
}

} // namespace

LotListModel::LotListModel(QObject *parent) : LotRows(parent) {}

Qt::Alignment LotListModel::columnAlignment(int column) const
{
    constexpr Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    constexpr Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    constexpr Qt::Alignment centre = Qt::AlignCenter;
    // Marker, numbers right, currency, VAT and cost centred, the texts left.
    static const Qt::Alignment byColumn[ColumnCount] = {centre, right, left, left,  left,   left,  left, left,
                                                        right,  right, centre, centre, right, centre, left};
    return column >= 0 && column < ColumnCount ? byColumn[column] : left;
}

QVariant LotListModel::columnToolTip(int column) const
{
    return column == ColPcc ? QVariant(lottext::pccHint()) : QVariant();
}

int LotListModel::fill(const ReferenceLists &lists, const QString &response, int findCount,
                       const QString &displayCurrency)
{
    // A count of zero or less clears the model without parsing the response.
    if (findCount <= 0) {
        clear();
        return 0;
    }
    const QVector<wire::ResponseRecord> records = wire::readRecords(response);
    QVector<Row> rows;
    rows.reserve(qMin(findCount, records.size()));
    // Only the first findCount records are read, or fewer if the answer holds fewer; skipped
    // records still use up the count, so fewer rows may result.
    for (int i = 0; i < findCount && i < records.size(); ++i) {
        Row row;
        if (readRow(lists, records.at(i), displayCurrency, &row))
            rows.append(std::move(row));
    }
    return showRows(std::move(rows));
}

QSet<int> LotListModel::update(const ReferenceLists &lists, const QString &records, const QString &displayCurrency)
{
    QSet<int> changed;
    QVector<Row> &shown = rows();
    for (const wire::ResponseRecord &r : wire::readRecords(records)) {
        Row row;
        // Records without an ID are dropped, and so is every record while the model holds only its
        // empty row.
        if (!readRow(lists, r, displayCurrency, &row) || !hasRows())
            continue;
        // A linear search by lot ID replaces the first match and repaints its whole row.
        for (int i = 0; i < shown.size(); ++i) {
            if (shown.at(i).state.iDemand != row.state.iDemand)
                continue;
            shown[i] = std::move(row);
            changed.insert(shown.at(i).state.iDemand);
            emit dataChanged(index(i, 0), index(i, ColumnCount - 1));
            break;
        }
    }
    return changed;
}

bool LotListModel::readRow(const ReferenceLists &lists, const wire::ResponseRecord &r, const QString &displayCurrency,
                           Row *row)
{
    // A missing ID_DEMAND reads as -1, which rejects the record.
    const int id = r.intValue(QStringLiteral("ID_DEMAND"), -1);
    if (id < 0)
        return false;
    LotRowState &s = row->state;
    s.iDemand = id;
    s.bSelfDemand = positive(r, QStringLiteral("SELF_DEMAND"));
    s.bBuying = positive(r, QStringLiteral("BUYING"));
    s.bSelfBuying = positive(r, QStringLiteral("BUY_SELF"));
    s.bAlterDemand = positive(r, QStringLiteral("ALTER_DEMAND"));
    s.bPrCorrect = positive(r, QStringLiteral("PR_CORRECT"));
    s.bObserved = positive(r, QStringLiteral("OBSERVED_DEMAND"));

    auto &c = row->cells;
    const QString valuta = r.value(QStringLiteral("VALUTA"));
    c[ColLot] = r.value(QStringLiteral("NUM_LOT"));
    auto goods = goodsCells(r);
    // The seven goods texts fill columns 2 to 8 in order.
    std::move(goods.begin(), goods.end(), c.begin() + ColName);
    c[ColGoodPrice] = r.value(QStringLiteral("GOOD_PRICE"));
    // The cell shows the display currency, but the price is still formatted with the lot's own
    // VALUTA.
    c[ColCurrency] = displayCurrency.isEmpty() ? valuta : displayCurrency;
    c[ColAct] = r.value(QStringLiteral("ACT"));
    c[ColPcc] = pccText(r);
    c[ColPrice] = priceText(lists, r.value(QStringLiteral("PRICE")), valuta);
    c[ColTime] = timeCellText(r.value(QStringLiteral("TIME_LIFE")), r.intValue(QStringLiteral("BUY_COUNT"), 0));
    return true;
}

bool LotListModel::countdownTick()
{
    // first and last bound the changed rows so that one dataChanged covers them all, including any
    // unchanged rows between them.
    int first = -1;
    int last = -1;
    QVector<Row> &all = rows();
    for (int r = 0; r < all.size(); ++r) {
        QString &time = all[r].cells[ColTime];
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

std::array<QString, 7> LotListModel::goodsCells(const wire::ResponseRecord &r)
{
    return {r.value(QStringLiteral("NAME_GOOD")), r.value(QStringLiteral("WOOD")),
            r.value(QStringLiteral("DIAMETER")),  r.value(QStringLiteral("SIZE_GOOD")),
            r.value(QStringLiteral("SORT")),      r.value(QStringLiteral("LOCATION")).trimmed(),
            r.value(QStringLiteral("LOT_VALUE"))};
}

QString LotListModel::pccText(const wire::ResponseRecord &r)
{
    return r.intValue(QStringLiteral("PCC"), 0) == 1 ? QStringLiteral("+") : QString();
}

QString LotListModel::timeCellText(const QString &timeLife, int buyCount)
{
    // For example, TIME_LIFE " 00:05:00 " with BUY_COUNT 3 gives "3/00:05:00", and with 0 buys
    // just "00:05:00"; an empty time drops the count too.
    const QString time = timeLife.trimmed().right(8);
    if (!time.isEmpty() && buyCount > 0)
        return QString::number(buyCount) + u'/' + time;
    return time;
}

// The countdown at the end of a column-14 cell; invalid when there is none.
static QTime countdownOf(const QString &cell)
{
    // Only the last eight characters count; a two-digit hour is tried first, then a one-digit
    // hour.
    const QString text = cell.right(8).trimmed();
    const QTime time = QTime::fromString(text, kTimeFormat);
    return time.isValid() ? time : QTime::fromString(text, QStringLiteral("H:mm:ss"));
}

int LotListModel::countdownSeconds(const QString &cell)
{
    const QTime time = countdownOf(cell);
    // For example, "3/00:04:59" gives 299.
    return time.isValid() ? time.msecsSinceStartOfDay() / 1000 : -1;
}

QString LotListModel::countdownStep(const QString &cell)
{
    if (cell.isEmpty())
        return cell;
    // Everything before the last eight characters, such as "3/", is kept as it stands.
    const QString prefix = cell.left(qMax(0, cell.size() - 8));
    const QTime time = countdownOf(cell);
    // At 00:00:00 the countdown stops instead of wrapping round to 23:59:59.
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
