#pragma once
// Sellers' corrections of their lots and the auctioneer's removal of a lot's last bid:
// the lot's correctable version read under its row lock and written back, the
// versions kept per correction, and the bid history a removal walks back through.
// Runs inside the caller's transaction.

#include <QDate>
#include <QString>
#include <QVector>

#include <array>
#include <optional>

#include "LotSlots.h"
#include "Money.h"

namespace exchange {

class Database;

// What a seller may correct, normalised so that two versions compare equal exactly
// when the lot did not change: quantities in 1/10000, prices as amounts of the lot's
// currency at the base basis, terms not set as nullopt / empty.
struct LotVersion
{
    int numLot = 0;
    qint64 clientId = 0;
    std::array<qint64, kLotSlots> goodId{};     // 0: the lot has no such sort
    std::array<qint64, kLotSlots> quantity{};   // 1/10000 of the unit
    std::array<wire::Money, kLotSlots> price{}; // at the currency's decimals
    std::optional<int> statTerm, deliveryMethod;
    QDate deliveryBegin, deliveryEnd;
    // DELIVERIES_CUR .. DEFERRED_DAY_CUR; the prepayment and deferral groups are none
    // when their share is not above 0, the day kinds none when not above 0.
    std::array<std::optional<int>, 9> payment;
    QString uslOpl;
    QString addInformation;
    int pcc = 0;
    // The shippers the lot offers, by id: volume in 1/10000 of the unit. A correction
    // that names shippers offers exactly those; the others are excluded (kept for deals
    // and counter demands that named them).
    QVector<QPair<qint64, qint64>> shippers;

    bool operator==(const LotVersion &o) const;
    bool operator!=(const LotVersion &o) const { return !(*this == o); }
    // Drops what means "not given" the same way on every side.
    void normalise();
    // NAME=value lines as the wire lists a lot's fields.
    QString text(int decimals) const;
    // The version `text` wrote; an offered slot gets goodId -1. False when the text
    // holds no sort or a number that does not read.
    bool read(const QString &text, int decimals);
};

// Names a version's ids stand for.
struct VersionNames
{
    QString client;
    QString periodTerm;
    std::optional<int> methodId;
    QString methodName;
};

// The lot a correction or a bid removal decides on, with its row locked.
struct LotFacts
{
    qint64 id = 0;
    int sessionId = 0;
    int status = 0;
    qint64 sellerFirmId = 0;
    int decimals = 2;
    bool mayCorrect = false;
    qint64 leaderBid = 0; // 0: no bid leads
    int bidCount = 0;
    qint64 baseBasisId = 0;
    LotVersion version;
};

// A bid of the lot's history.
struct BidFacts
{
    qint64 id = 0;
    qint64 firmId = 0;
    qint64 clientId = 0;
    qint64 basisId = 0;
    qint64 costUnits = 0; // at the bid's basis
    std::array<std::optional<qint64>, kLotSlots> price; // whole units, at the bid's basis
};

struct CounterFacts
{
    qint64 id = 0;
    qint64 lotId = 0;
    int sessionId = 0;
    qint64 firmId = 0;
    int status = 0;
    int numLot = 0;
};

class CorrectionStore
{
public:
    explicit CorrectionStore(Database &db) : m_db(db) {}

    // The lot of the session, locked until the transaction ends; an empty result when
    // there is none, nullopt on a storage error.
    std::optional<std::optional<LotFacts>> lockLot(int sessionId, qint64 lotId);

    // A basis of the lot by name (letter case ignored); 0 when it has none of that name.
    qint64 basisNamed(qint64 lotId, const QString &name);
    QString basisName(qint64 basisId);
    // Per-unit price differences of a basis in whole units, by slot.
    std::array<qint64, kLotSlots> basisDiffUnits(qint64 basisId);
    // The client belongs to the firm.
    bool clientOfFirm(qint64 clientId, qint64 firmId);

    // The corrected version becomes the lot: prices are start and current prices, the
    // steps and costs follow, the lot is marked corrected.
    bool write(const LotFacts &lot, const LotVersion &after, double stepPercent, qint64 nowMs);
    bool recordCorrection(qint64 lotId, qint64 traderId, int typePeriod, qint64 nowMs, const QString &before,
                          const QString &after);
    // The version before the first correction; empty when the lot was never corrected.
    QString originalVersion(qint64 lotId);
    VersionNames names(qint64 clientId, const std::optional<int> &statTerm, const std::optional<int> &deliveryMethod);

    // Bids of the lot.
    std::optional<BidFacts> bid(qint64 bidId);
    // The latest outbid bid placed before `bidId` and after any deal made or cancelled
    // on the lot; an empty result when there is none.
    std::optional<std::optional<BidFacts>> previousBid(qint64 lotId, qint64 bidId);
    bool markRemoved(qint64 bidId, qint64 traderId, qint64 nowMs);
    bool markLeading(qint64 bidId, qint64 depositUnits);
    // Slot prices of the lot (whole units, base basis) and its leader as given; no
    // leader (`bid` 0) clears the leader and the countdown.
    bool setLotPrices(qint64 lotId, const std::array<std::optional<qint64>, kLotSlots> &prices);
    bool setLeader(qint64 lotId, qint64 costUnits, const BidFacts *leader, std::optional<qint64> lifeEndMs,
                   qint64 nowMs);
    // Units of Σ round(cur_price × quantity) over the lot's sorts; nullopt when it
    // does not fit.
    std::optional<qint64> currentCostUnits(qint64 lotId, int decimals);

    // Counter demands.
    std::optional<std::optional<CounterFacts>> lockCounter(qint64 counterId);
    bool withdrawCounter(qint64 counterId, qint64 nowMs);

private:
    Database &m_db;
};

} // namespace exchange
