#pragma once
// The lot card as a bid or a correction needs it: sorts with their prices and steps,
// the base delivery basis, the seller's client.

#include <QString>

#include <array>

namespace wire {
class ResponseRecord;
}

namespace sim {

struct LotCard
{
    struct Sort
    {
        QString goodId;
        QString quantityText; // as the card gives it, sent back unchanged
        double quantity = 0;
        double curPrice = 0;
        double step = 0;
    };
    qint64 id = 0;
    int currency = 0;
    bool hasLeader = false;
    bool ownLead = false;
    QString baseBasis;   // name
    QString baseBasisId;
    QString clientId;    // the seller's, on his own lot
    std::array<Sort, 6> sorts;
    int sortCount = 0;

    static LotCard read(const wire::ResponseRecord &r);
};

} // namespace sim
