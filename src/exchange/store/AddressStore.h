#pragma once
// Address lots of period 5: the buyer a lot is offered to, whether that buyer accepted,
// the auctioneer's decision, and the deal an approval makes (at the lot's current
// prices, without a bid).

#include "DealStore.h"

#include <QString>
#include <QVector>

#include <optional>

namespace exchange {

class Database;

namespace address {
inline constexpr int NotConsidered = 0;
inline constexpr int Approved = 1;
inline constexpr int NotApproved = 2;
} // namespace address

// The named buyer of an address lot and where its approval stands.
struct AddressParty
{
    qint64 lotId = 0;
    qint64 buyerFirmId = 0;
    qint64 buyerClientId = 0;
    qint64 buyerBranchId = 0; // 0: none
    QString buyer, buyerClient, buyerBranch;
    bool accepted = false;
    int status = address::NotConsidered;
    qint64 dealId = 0;
};

class AddressStore
{
public:
    explicit AddressStore(Database &db) : m_db(db) {}

    // Offers a new lot to a buyer (the lot itself is written by LotWriter).
    bool offer(qint64 lotId, qint64 buyerFirmId, qint64 buyerClientId, qint64 buyerBranchId, bool accepted);
    // nullopt on a storage error; an empty party (lotId 0) when the lot is no address lot.
    std::optional<AddressParty> party(qint64 lotId);
    // Address lots of the session still to be decided, in lot-number order.
    std::optional<QVector<qint64>> pending(int sessionId);
    // The lot's sorts at their current prices (base basis, lot currency).
    std::optional<QVector<DealLine>> lines(qint64 lotId, int decimals);
    // The deal of an approved address lot: the lot's current prices and quantities at its
    // base basis, its terms, the named buyer's firm, client and branch. The lot is sold.
    std::optional<qint64> insertDeal(qint64 lotId, int sectionId, const QString &tradeDate, int seq,
                                     const QString &regNumber, qint64 periodId, int decimals,
                                     const wire::Money &cost, const wire::Money &vatSum, const wire::Money &sum,
                                     qint64 nowMs);
    bool decide(qint64 lotId, int status, qint64 traderId, qint64 nowMs, qint64 dealId);
    // A cancelled address deal puts its lot back before the auctioneer.
    bool reopen(qint64 lotId);

private:
    Database &m_db;
};

} // namespace exchange
