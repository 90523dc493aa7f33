/*
 * Builds the two requests of the counter-demand queue and turns the list answer into numbered grid
 * rows. All members are static and hold no state. The lot page sends writer's request, passes the
 * response to rows, and later uses infoWriter with the id of the chosen row.
 */
#include "CounterQueue.h"

#include "app/Roles.h"
#include "common/DisplayFormat.h"
#include "common/Misc.h"

#include "WireText.h"

namespace terminal {

wire::RequestWriter CounterQueue::writer(const CounterQueueRequest &r)
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SECTION"), r.sectionId)
        .add(QStringLiteral("ID_SESSION"), r.sessionId)
        .add(QStringLiteral("ID_DEMAND"), r.demandId)
        .add(QStringLiteral("CUR_DEMAND"), 1)
        .add(QStringLiteral("UPDATE"), 1);
    // CODE_VAL_OUT is sent only for a non-empty code.
    if (!r.currencyCode.isEmpty())
        w.add(QStringLiteral("CODE_VAL_OUT"), r.currencyCode);
    w.add(QStringLiteral("COUNT_DEMANDS"), kCount);
    return w;
}

wire::RequestWriter CounterQueue::infoWriter(int sectionId, int sessionId, int counterId)
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SECTION"), sectionId)
        .add(QStringLiteral("ID_SESSION"), sessionId)
        .add(QStringLiteral("ID_DEMAND"), counterId);
    return w;
}

QVector<CounterQueueRow> CounterQueue::rows(const QString &response, const ReferenceLists &lists)
{
    QVector<CounterQueueRow> all;
    for (const wire::ResponseRecord &r : wire::readRecords(response)) {
        // Records without ID_DEMAND are skipped, so they neither become rows nor advance the
        // running number.
        if (!r.has(QStringLiteral("ID_DEMAND")))
            continue;
        CounterQueueRow row;
        row.id = r.intValue(QStringLiteral("ID_DEMAND"), -1);
        row.own = r.intValue(QStringLiteral("ALTER_SELF"), 0) > 0;
        const QString currency = r.value(QStringLiteral("VALUTA"));
        // The first cell numbers the kept rows from 1; for example, the third kept record shows
        // "3". The time keeps only its last 8 characters after trimming, so a value ending in
        // "hh:mm:ss" shows just that.
        row.cells << QString::number(all.size() + 1) << r.value(QStringLiteral("LOT_VALUE"))
                  << FormatFloat(GetCurrencyDisplayFormat(lists, currency),
                                 wire::parseDecimal(r.value(QStringLiteral("PRICE"))))
                         .trimmed()
                  << r.value(QStringLiteral("TIME_DEMAND")).trimmed().right(8);
        all.append(row);
    }
    return all;
}

bool CounterQueue::showsShippers(int role, bool ownCounter, bool ownLot)
{
    // Roles 1, 3, 4 and 10 always qualify; any other role needs isTraderRole and at least one of
    // the two ownership flags.
    const bool staff = role == 1 || role == 3 || role == 4 || role == 10;
    return staff || (isTraderRole(role) && (ownCounter || ownLot));
}

} // namespace terminal
