/*
 * Parses a GetBidHistory answer, whose first record is the lot (number, currency, start cost) and
 * whose each later record is one bid. It also turns a bid's status and party into the texts
 * traders see.
 */
#include "BidHistory.h"

#include "WireText.h"

namespace terminal {

BidHistory BidHistory::read(const QString &response, int allCount)
{
    BidHistory h;
    const QVector<wire::ResponseRecord> records = wire::readRecords(response);
    // An answer with no records gives an empty history with total 0.
    if (records.isEmpty())
        return h;
    const wire::ResponseRecord &lot = records.first();
    h.lotId = lot.intValue(QStringLiteral("ID_DEMAND"), 0);
    h.lotNumber = lot.value(QStringLiteral("NUM_LOT"));
    h.currency = lot.value(QStringLiteral("VALUTA"));
    h.startCost = wire::Decimal::parse(lot.value(QStringLiteral("START_PRICE")));
    // A negative count is clamped to 0.
    h.total = qMax(0, allCount);
    for (int i = 1; i < records.size(); ++i) {
        const wire::ResponseRecord &r = records.at(i);
        BidHistoryEntry b;
        // Without NUM_BID, the bid is numbered by its record position, so the first bid is 1.
        b.number = r.intValue(QStringLiteral("NUM_BID"), i);
        // A time not in exactly this format gives an invalid QDateTime.
        b.time = QDateTime::fromString(r.value(QStringLiteral("TIME_DEMAND")), QStringLiteral("dd.MM.yyyy hh:mm:ss"));
        b.cost = wire::Decimal::parse(r.value(QStringLiteral("PRICE")));
        // A missing status reads as -1, which statusText turns into an empty text.
        b.status = r.intValue(QStringLiteral("STATUS"), -1);
        // Only the value 1 marks a bid as the firm's own.
        b.own = r.intValue(QStringLiteral("OWN"), 0) == 1;
        b.firm = r.value(QStringLiteral("NAME_FIRM"));
        h.bids.append(b);
    }
    return h;
}

// Any status outside 0 to 3 gives an empty text.
QString BidHistory::statusText(int status)
{
    switch (status) {
    case 0:
        return QStringLiteral("лидирует");
    case 1:
        return QStringLiteral("перебита");
    case 2:
        return QStringLiteral("снята аукционистом");
    case 3:
        return QStringLiteral("выиграла");
    default:
        return QString();
    }
}

QString BidHistory::bidderText(const BidHistoryEntry &bid)
{
    // The own flag wins over a firm name; with no firm name the bid shows as another buyer's.
    if (bid.own)
        return QStringLiteral("ваша заявка");
    return bid.firm.isEmpty() ? QStringLiteral("другой покупатель") : bid.firm;
}

} // namespace terminal
