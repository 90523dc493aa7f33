#pragma once
// A lot's accepted bids in order, as the exchange's GetBidHistory answers them: the lot's
// start and currency, then each bid's time, cost, state and whether it was the firm's
// own. Other firms stay anonymous to traders.

#include "Money.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <optional>

namespace terminal {

struct BidHistoryEntry
{
    int number = 0;
    QDateTime time;
    std::optional<wire::Decimal> cost; // the bid's total, without VAT
    int status = 0;                    // 0 leads, 1 outbid, 2 removed by the auctioneer, 3 won
    bool own = false;
    QString firm; // staff and the regulator only
};

struct BidHistory
{
    int lotId = 0;
    QString lotNumber;
    QString currency;
    std::optional<wire::Decimal> startCost;
    QVector<BidHistoryEntry> bids;
    int total = 0; // every bid of the lot; more than `bids` when the answer was paged

    static BidHistory read(const QString &response, int allCount);
    static QString statusText(int status);
    // Who bid, as a trader may see it: his own bid, another buyer, or the firm.
    static QString bidderText(const BidHistoryEntry &bid);
};

} // namespace terminal
