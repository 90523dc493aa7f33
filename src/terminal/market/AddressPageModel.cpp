/*
 * Builds the GetSaleDemandsAddr request from the filter, the search values and the paging, and
 * turns its answer into the AddressLotRow cells the grid shows. It also assembles the address
 * card's data, adding the seller and, by role, the buyer to the lot card. The row list always
 * holds at least one row: it is constructed with one, and both an empty answer and clearRows reset
 * it to a single empty row. showList passes the rows' lot ids to ListPageModel::reload, which
 * decides where the selection goes.
 */
#include "AddressPageModel.h"

#include "DemandPrices.h"
#include "LotListModel.h"
#include "LotTexts.h"
#include "app/SessionContext.h"
#include "common/DisplayFormat.h"
#include "common/Misc.h"
#include "trading/TradingState.h"

#include "WireText.h"

#include <algorithm>

namespace terminal {

namespace {

// Maps a status filter code to the request flag it sets. The code is compared as decimal text, so
// filterCode 10 becomes "10" and sends NOTAPPROVED=1; any other code sends no status flag.
const char *const kFilterKeys[][2] = {{"9", "APPROVED"}, {"10", "NOTAPPROVED"}, {"11", "NOTCONSIDERED"}};

// Joins the party's name, client and branch with the seller separator, in that order.
QString parties(const wire::ResponseRecord &info, const char *name, const char *client, const char *branch)
{
    return info.value(QLatin1String(name)) + lottext::sellerSeparator() + info.value(QLatin1String(client))
           + lottext::sellerSeparator() + info.value(QLatin1String(branch));
}

} // namespace

AddressCardData AddressCardData::build(const wire::ResponseRecord &info, const DemandPrices &demand,
                                       const LotCardInput &in, int role)
{
    AddressCardData d;
    d.lot = LotCardData::build(info, demand, in);
    d.seller = parties(info, "NAME_SALER", "NAME_CLIENT_SALER", "NAME_BRANCH_SALER");
    // Role 1 gets no buyer: the flag is off and the buyer text stays empty.
    d.buyerShown = role != 1;
    if (d.buyerShown)
        d.buyer = parties(info, "NAME_BUYER", "NAME_CLIENT_BUYER", "NAME_BRANCH_BUYER");
    return d;
}

// Paging is bound to TradingState's iDemandsStart and iCountDemands, so the start and count are
// shared with whatever else reads those fields.
AddressPageModel::AddressPageModel(const SessionContext &ctx, TradingState &state, QObject *parent)
    : ListPageModel(state.iDemandsStart, state.iCountDemands, LotListRequest::kSearchFields, parent),
      m_ctx(ctx),
      m_rows(1)
{
}

QString AddressPageModel::requestText(bool update) const
{
    return wire::requestText(QStringLiteral("GetSaleDemandsAddr"), writer(update));
}

wire::RequestWriter AddressPageModel::writer(bool update) const
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SECTION"), m_ctx.iSectionID).add(QStringLiteral("ID_SESSION"), m_ctx.iSessionID);
    for (int i = 0; i < LotListRequest::kSearchFields; ++i) {
        // Each search value is sanitised, and an empty one sends no key. A missing index reads as
        // empty through value().
        const QString value = wire::sanitizeUserValue(search().value(i));
        if (!value.isEmpty())
            w.add(LotListRequest::searchKey(i), value);
    }
    const QString code = QString::number(m_filter.filterCode);
    for (const auto &k : kFilterKeys)
        if (code == QLatin1String(k[0]))
            w.add(QLatin1String(k[1]), 1);
    w.add(QStringLiteral("CERTIFICATE"), m_filter.certificate);
    if (update)
        w.add(QStringLiteral("UPDATE"), 1);
    // An empty currency code sends no CODE_VAL_OUT at all.
    if (!m_filter.currencyCode.isEmpty())
        w.add(QStringLiteral("CODE_VAL_OUT"), m_filter.currencyCode);
    w.add(QStringLiteral("SORTBY"), m_filter.sortBy);
    w.add(QStringLiteral("CUR_DEMAND"), paging().start());
    w.add(QStringLiteral("COUNT_DEMANDS"), paging().count());
    return w;
}

Reselection AddressPageModel::showList(const ReferenceLists &lists, const QString &response, int findCount,
                                       const QString &displayCurrency, int currentRow, bool cardOpen)
{
    // A find count of zero or less shows one empty row and reloads with no ids.
    if (findCount <= 0) {
        m_rows = {AddressLotRow()};
        return reload(currentRow, {}, cardOpen);
    }
    const QVector<wire::ResponseRecord> records = wire::readRecords(response);
    // Only as many records as both the count and the answer have are used: with findCount 5 and 3
    // records, 3 rows are written. resize keeps the earlier rows up to that count and drops the
    // rest, so 20 old rows and 5 new records leave rows 0 to 4.
    const int count = qMin(findCount, int(records.size()));
    m_rows.resize(qMax(1, count));
    QVector<int> ids;
    for (int i = 0; i < count; ++i) {
        const wire::ResponseRecord &r = records.at(i);
        const int id = r.intValue(QStringLiteral("ID_DEMAND"), -1);
        // A record without its lot keeps the row as it was.
        if (id >= 0) {
            AddressLotRow &row = m_rows[i];
            row.id = id;
            auto &c = row.cells;
            c[AddressLotRow::ColStatus] = r.value(QStringLiteral("ADDR_STATUS"));
            c[AddressLotRow::ColLot] = r.value(QStringLiteral("NUM_LOT"));
            auto goods = LotListModel::goodsCells(r);
            // The goods cells are moved into consecutive columns starting at LotListModel's
            // ColName.
            std::move(goods.begin(), goods.end(), c.begin() + LotListModel::ColName);
            c[9] = r.value(QStringLiteral("GOOD_PRICE"));
            const QString rowCurrency = r.value(QStringLiteral("VALUTA"));
            // The currency column shows the display currency when one is chosen, but the cost is
            // still formatted in the row's own currency.
            c[AddressLotRow::ColCurrency] = displayCurrency.isEmpty() ? rowCurrency : displayCurrency;
            c[11] = r.value(QStringLiteral("ACT"));
            c[AddressLotRow::ColPcc] = LotListModel::pccText(r);
            c[AddressLotRow::ColCost] = FormatFloat(GetCurrencyDisplayFormat(lists, rowCurrency),
                                                    r.doubleValue(QStringLiteral("PRICE"), 0));
            for (QString &cell : c)
                cell = cell.trimmed();
        }
        // A kept row contributes its old id, possibly -1, so the ids always line up with the rows.
        ids << m_rows.at(i).id;
    }
    // Nothing was chosen yet: nothing to follow.
    if (currentRow < 0) {
        // reload still takes the new ids, but with no row and the card treated as closed.
        ListPageModel::reload(-1, ids, false);
        return Reselection();
    }
    return reload(currentRow, ids, cardOpen);
}

void AddressPageModel::clearRows()
{
    m_rows = {AddressLotRow()};
    ListPageModel::clearRows();
}

} // namespace terminal
