#pragma once
// Reading counter demands: the queue of a lot and the card of one, shown only to the
// lot's seller firm, the counter demand's own buyer firm and the exchange's staff.

#include "Guard.h"
#include "LotMarket.h"
#include "store/CounterStore.h"

namespace exchange {

class Clock;

struct CounterQueueItem
{
    qint64 id = 0;
    double lotValue = 0;
    wire::Money cost; // with VAT, in the display currency
    QString currency;
    int decimals = 2;
    qint64 createdMs = 0;
    bool own = false; // placed by the caller's firm
};

struct CounterQueue
{
    QVector<CounterQueueItem> rows;
    int found = 0;
};

// The lot's card with the counter demand's quantities, prices (at its basis) and terms
// in place of the lot's own.
struct CounterCard
{
    LotCard lot;
    CounterRow counter;
};

class CounterDemands
{
public:
    static constexpr int kMaxPage = 100;

    explicit CounterDemands(Clock &clock) : m_market(clock) {}

    // Waiting counter demands of a lot in arrival order, from the 1-based `first`.
    Outcome<CounterQueue> queue(Guard &g, const SessionRef &ref, qint64 lotId, int displayCurrency, int first,
                                int count);
    Outcome<CounterCard> card(Guard &g, const SessionRef &ref, qint64 counterId);

    // The waiting counter demand a corrected lot meets first in the queue: the same
    // quantities, every price at most the buyer's (at his basis) and the same delivery
    // and payment terms. `prices` are the lot's at `basisName` after the correction.
    static const CounterRow *metBy(const QVector<CounterRow> &waiting, const LotVersion &after,
                                   const std::array<wire::Money, kLotSlots> &prices, const QString &basisName);

private:
    LotMarket m_market;
};

} // namespace exchange
