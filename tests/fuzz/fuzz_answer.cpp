// Answer texts of the exchange as the terminal reads them: records, one-list answers and
// list values, whatever a peer sends; the session's results protocol.
#include "FuzzInput.h"
#include "ResultsProtocol.h"
#include "WireText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString answer = fuzz::text(data, size);
    const QVector<wire::ResponseRecord> records = wire::readRecords(answer);
    for (const wire::ResponseRecord &r : records) {
        (void)r.intValue(QStringLiteral("ID_DEMAND"), -1);
        (void)r.doubleValue(QStringLiteral("CUR_PRICE"), 0);
        (void)wire::SplitListValue(r.value(QStringLiteral("CARGO_SORT_VALUE1")));
    }
    const wire::ResponseRecord one = wire::readOneList(answer);
    (void)wire::toIntDef(one.value(QStringLiteral("COUNT")), 0);
    bool ok = false;
    (void)wire::parseDecimal(answer.left(64), &ok);
    // A protocol read is whole and consistent: lots ascending, every amount at its
    // currency's decimals, totals that add up or a refusal.
    QString error;
    const report::ResultsProtocol p = report::readResultsProtocol(answer, &error);
    if (error.isEmpty()) {
        for (int i = 1; i < p.lots.size(); ++i)
            fuzz::require(p.lots.at(i - 1).numLot < p.lots.at(i).numLot);
        for (const report::ProtocolLot &l : p.lots)
            fuzz::require(l.startCost.decimals() == l.decimals && l.finalCost.decimals() == l.decimals);
        QVector<report::ProtocolTotal> totals;
        (void)report::protocolTotals(p, &totals, &error);
    } else {
        fuzz::require(p.lots.isEmpty());
    }
    // What a trader types is made sendable.
    fuzz::require(!wire::hasForbiddenChar(wire::sanitizeUserValue(answer)));
    return 0;
}
