#pragma once
// The traders registered in a session, as the exchange staff see them: the paged list
// and who is active now. Every poll of a terminal marks its trader active.

#include "Guard.h"
#include "store/TraderStore.h"

#include <QHash>
#include <QPair>

#include <mutex>

namespace exchange {

class Clock;

struct TraderActivity
{
    qint64 traderId = 0;
    bool active = false;
    qint64 lastActivityMs = 0;
};

class Traders
{
public:
    explicit Traders(const Clock &clock) : m_clock(clock) {}

    // A trader counts as active while his terminal polled within this time.
    static constexpr qint64 kActiveMs = 120000;

    Outcome<RegisteredPage> list(Guard &g, const SessionRef &ref, int first, int count);
    Outcome<QVector<TraderActivity>> activity(Guard &g, const SessionRef &ref);
    // The caller's terminal is alive in the session (a poll); written at most once a minute.
    void seen(Guard &g, const SessionRef &ref);

private:
    Check staff(const Guard &g) const;

    const Clock &m_clock;
    // When this instance last found or wrote each (session, trader) mark fresh: most
    // polls need not even read it.
    std::mutex m_seenLock;
    QHash<QPair<int, qint64>, qint64> m_seen;
};

} // namespace exchange
