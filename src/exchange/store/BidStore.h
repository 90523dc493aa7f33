#pragma once
// Buyers' writes on a lot: bids with their sorts, the lot's price and leader they move,
// the deposit a bid holds, counter demands with their sorts and shippers; and the
// reference facts their checks need.

#include <QDate>
#include <QString>
#include <QVector>

#include <array>
#include <optional>

#include "LotSlots.h"

#include "Money.h"

namespace exchange {

class Database;

// Delivery and payment terms of a bid or counter demand; 0 / empty / -1 is "not given"
// and is stored as NULL where the column allows it.
struct DemandTerms
{
    qint64 statTerm = 0;
    qint64 deliveryMethod = 0;
    QDate deliveryBegin, deliveryEnd;
    // DELIVERIES_CUR, PREPAYMENT_CUR, PREPAYMENT_TERM_CUR, PREPAYMENT_MOMENT_CUR,
    // PREPAYMENT_DAY_CUR, DEFERRED_1_CUR, DEFERRED_TERM_1_CUR, DEFERRED_MOMENT_CUR,
    // DEFERRED_DAY_CUR in this order; -1 when not given.
    std::array<int, 9> payment{-1, -1, -1, -1, -1, -1, -1, -1, -1};
    QString uslOpl;
    QString addInformation;
    int pcc = 0;
    QString basisName;
};

struct LotSlotState
{
    qint64 goodId = 0;
    double quantity = 0;
    wire::Money startPrice;
    wire::Money curPrice;
    bool offered = false;
};

// A lot as a bid decides on it, read with its row locked.
struct LotState
{
    qint64 id = 0;
    int num = 0;
    int status = 0;
    int decimals = 2;
    int currency = 0;
    wire::Money curCost;
    qint64 leaderFirm = 0; // 0: no leader
    qint64 leaderBid = 0;
    std::optional<qint64> lifeEndMs;
    std::array<LotSlotState, kLotSlots> sorts{};
};

struct DepositState
{
    wire::Money free; // in the deposit's currency
    bool excluded = false;
    int currency = 0;
    int decimals = 2;
    std::optional<double> countIn; // the session's course from the lot's currency
    double countOut = 0;
};

struct NewBid
{
    qint64 lotId = 0;
    int sessionId = 0;
    qint64 periodId = 0;
    int periodType = 0;
    qint64 firmId = 0;
    qint64 clientId = 0;
    qint64 branchId = 0;
    qint64 traderId = 0;
    qint64 basisId = 0;
    double lotValue = 0;
    wire::Money cost; // in the lot's currency
    qint64 financeId = 0;
    DemandTerms terms;
    wire::Money depositLocked; // in the deposit's currency
    qint64 nowMs = 0;
};

struct NewCounterDemand
{
    qint64 lotId = 0;
    int sessionId = 0;
    qint64 periodId = 0;
    qint64 firmId = 0;
    qint64 clientId = 0;
    qint64 branchId = 0;
    qint64 traderId = 0;
    double lotValue = 0;
    wire::Money cost; // in the lot's currency, as every amount here
    DemandTerms terms;
    qint64 nowMs = 0;
    struct Sort
    {
        int slot = 0;
        qint64 goodId = 0;
        wire::Money price;
        double quantity = 0;
    };
    QVector<Sort> sorts;
    QVector<QPair<qint64, double>> shippers; // lot shipper id, volume
};

// One sort of an accepted bid: what it offers and where it leaves the lot's price.
struct BidSortLine
{
    int slot = 0;
    qint64 goodId = 0;
    wire::Money price;     // the bid's, at its basis
    wire::Money basePrice; // the lot's new current price, at the base basis
    double quantity = 0;
};

class BidStore
{
public:
    explicit BidStore(Database &db) : m_db(db) {}

    // The lot of the session with its sorts, locked until the transaction ends; an
    // empty result when there is no such lot, nullopt on a storage error.
    std::optional<std::optional<LotState>> lockLot(int sessionId, qint64 lotId);

    qint64 clientOfBranch(qint64 branchId);
    bool deliveryPeriodExists(qint64 id);
    bool deliveryMethodExists(qint64 id);
    bool financeSourceExists(qint64 id);
    // The lot of an offered shipper (0: none); `evenExcluded` finds one a correction
    // excluded too.
    qint64 lotOfShipper(qint64 shipperId, bool evenExcluded = false);

    // The named basis of the lot (0 when it is not the lot's), or its basic one (0: none),
    // with its per-unit price differences by slot (amounts at `decimals`).
    qint64 basisOf(qint64 lotId, qint64 basisId, int decimals, std::array<wire::Money, kLotSlots> *diffs);

    // The deposit a bid holds goes back to its client.
    bool releaseDeposit(int sessionId, qint64 bidId);
    // The bid is outbid (status 1) and its deposit goes back.
    bool outbid(int sessionId, qint64 bidId);
    // The client's deposit in the session; an empty result when it has none, nullopt
    // on a storage error.
    std::optional<std::optional<DepositState>> deposit(int sessionId, qint64 clientId, int lotCurrency);
    // Moves the amount (in the deposit's currency) from free to locked; false when less is free.
    std::optional<bool> lockDeposit(int sessionId, qint64 clientId, const wire::Money &amount);

    std::optional<qint64> insertBid(const NewBid &b);
    bool insertBidSort(qint64 bidId, int slot, qint64 goodId, const wire::Money &price, double quantity,
                       int decimals);
    // The sorts of an accepted bid, and the lot's sorts at their new prices.
    bool insertBidSorts(qint64 bidId, const QVector<BidSortLine> &lines, int decimals);
    // The accepted bid leads the lot and restarts its countdown.
    bool setLeader(qint64 lotId, const wire::Money &curCost, int decimals, qint64 firmId, qint64 clientId, qint64 bidId,
                   qint64 lifeEndMs, qint64 nowMs);

    std::optional<qint64> insertCounterDemand(const NewCounterDemand &d);
    // Counter demands of the firm still waiting (status 0) on the lot; nullopt on a
    // storage error.
    std::optional<int> liveCounterDemands(qint64 lotId, qint64 firmId);

    // Payment wording facts.
    std::optional<QString> volumeDescription(int volumeId);
    std::optional<bool> paymentConditionExists(int volumeId, int type, int prepaymentMoment, int delayMoment);
    QString paymentMomentName(int momentId);

private:
    bool returnDeposit(int sessionId, qint64 bidId, qint64 clientId, qint64 held);

    Database &m_db;
};

} // namespace exchange
