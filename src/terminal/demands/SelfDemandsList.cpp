/*
 * Builds the paged GetSaleDemands request for the user's own demands and turns the answer's
 * records into grid rows with their row states. writer collects the fields, text wraps them under
 * the request name, and rows reads every record that carries ID_DEMAND into one SelfDemandRow.
 */
#include "SelfDemandsList.h"

#include "common/DisplayFormat.h"
#include "common/Misc.h"
#include "market/LotListModel.h"

#include "WireText.h"

namespace terminal {

wire::RequestWriter SelfDemandsList::writer(const SelfDemandsRequest &r)
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SECTION"), r.sectionId)
        .add(QStringLiteral("ID_SESSION"), r.sessionId)
        .add(QStringLiteral("SELF_DEMAND"), 1);
    // UPDATE is sent only when the flag is set; a false flag leaves the field out instead of
    // sending 0.
    if (r.update)
        w.add(QStringLiteral("UPDATE"), 1);
    if (!r.currencyCode.isEmpty())
        w.add(QStringLiteral("CODE_VAL_OUT"), r.currencyCode);
    w.add(QStringLiteral("CUR_DEMAND"), r.start).add(QStringLiteral("COUNT_DEMANDS"), r.count);
    return w;
}

QString SelfDemandsList::text(const SelfDemandsRequest &r)
{
    return wire::requestText(QStringLiteral("GetSaleDemands"), writer(r));
}

QVector<SelfDemandRow> SelfDemandsList::rows(const QString &response, const ReferenceLists &lists,
                                            const QString &displayCurrency)
{
    QVector<SelfDemandRow> all;
    for (const wire::ResponseRecord &r : wire::readRecords(response)) {
        // A record without ID_DEMAND gives no row, so the result can be shorter than the record
        // count.
        if (!r.has(QStringLiteral("ID_DEMAND")))
            continue;
        SelfDemandRow row;
        row.state.iDemand = r.intValue(QStringLiteral("ID_DEMAND"), -1);
        row.state.bSelfDemand = r.intValue(QStringLiteral("SELF_DEMAND"), 0) > 0;
        row.state.bAlterDemand = r.intValue(QStringLiteral("ALTER_DEMAND"), 0) > 0;
        row.state.bPrCorrect = r.intValue(QStringLiteral("PR_CORRECT"), 0) > 0;
        const QString valuta = r.value(QStringLiteral("VALUTA"));
        // The first column is left empty and the lot number fills the second; the goods cells,
        // ACT, the pcc text, the price and the currency follow in that order.
        row.cells = QStringList{QString(), r.value(QStringLiteral("NUM_LOT"))};
        for (const QString &goods : LotListModel::goodsCells(r))
            row.cells << goods;
        // The price is formatted with the record's own VALUTA even when a non-empty
        // displayCurrency replaces the name in the last column.
        row.cells << r.value(QStringLiteral("ACT")) << LotListModel::pccText(r)
                  << AmountText(lists, valuta, r.value(QStringLiteral("PRICE")))
                  << (displayCurrency.isEmpty() ? valuta : displayCurrency);
        all << row;
    }
    return all;
}

} // namespace terminal
