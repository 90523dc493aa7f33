#pragma once
// Deals of traded lots: what a deal is made of (the lot, its leading bid), the per-day
// registration counter, and the deal rows themselves.

#include "Money.h"

#include <QString>
#include <QVector>

#include <optional>

namespace exchange {

class Database;

// A lot as deal creation sees it, read with its row locked.
struct DealSource
{
    qint64 lotId = 0;
    int sessionId = 0;
    int status = 0;
    qint64 leaderBidId = 0; // 0: no bid leads
    QString vatRate;
    int decimals = 2;
    int sectionId = 0;
    QString sectionCode;
    QString tradeDate; // ISO
    bool hasLiveDeal = false;
};

struct DealLine
{
    wire::Money price;
    double quantity = 0;
};

struct NewDeal
{
    qint64 lotId = 0;
    qint64 bidId = 0;
    int sectionId = 0;
    QString tradeDate;
    int seq = 0;
    QString regNumber;
    wire::Money cost;
    wire::Money vatSum;
    wire::Money sum;
    int decimals = 2;
    qint64 nowMs = 0;
};

class DealStore
{
public:
    explicit DealStore(Database &db) : m_db(db) {}

    std::optional<DealSource> lockLot(qint64 lotId);
    std::optional<QVector<DealLine>> bidLines(qint64 bidId, int decimals);
    // The next registration sequence of the section's trading day.
    std::optional<int> nextSeq(int sectionId, const QString &tradeDate);
    // The deal row with the bid's sorts and the lot's shippers; the lot is sold and the
    // bid won. Terms the buyer left empty are the lot's.
    std::optional<qint64> insert(const NewDeal &d);
    // Lots of the session with a leader and no deal whose countdown ended by `nowMs`
    // (every traded lot with `all`).
    std::optional<QVector<qint64>> dueLots(int sessionId, qint64 nowMs, bool all);
    int lotsAwaitingDeal(int sessionId);
    // Whether the database answers at all (a failed statement of one lot is not an outage).
    bool reachable();

    // Cancels a deal in force: true when it was, false when it no longer is.
    std::optional<bool> cancel(qint64 dealId, qint64 nowMs, qint64 traderId);
    // The lot of a cancelled deal trades again: no leader, no countdown, its won bid
    // removed; at its start prices with `startPrice`, else at the prices it reached.
    bool reopenLot(qint64 lotId, qint64 bidId, bool startPrice, qint64 nowMs);
    // Activated sessions (deal creation runs over them).
    std::optional<QVector<int>> activatedSessions();

private:
    Database &m_db;
};

} // namespace exchange
