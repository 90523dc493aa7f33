#pragma once
// The traders registered in a session, as the exchange staff see them: the paged list
// and who is active now. Every poll of a terminal marks its trader active.

#include "Guard.h"
#include "store/TraderStore.h"

#include <QHash>
#include <QPair>

#include <mutex>

namespace exchange {

class ActivityMarks;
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
    Traders(const Clock &clock, ActivityMarks &marks) : m_clock(clock), m_marks(marks) {}

    // A trader counts as active while his terminal polled within this time.
    static constexpr qint64 kActiveMs = 120000;

    Outcome<RegisteredPage> list(Guard &g, const SessionRef &ref, int first, int count);
    Outcome<QVector<TraderActivity>> activity(Guard &g, const SessionRef &ref);
    // The caller's terminal is alive in the session (a poll): noted in the marks at most
    // once per kSeenMs, which write it beside the request.
    void seen(const Principal &who, const SessionRef &ref);
    static constexpr qint64 kSeenMs = 30000;

private:
    Check staff(const Guard &g) const;

    const Clock &m_clock;
    ActivityMarks &m_marks;
    // When this instance last noted each (session, trader) mark: most polls note nothing.
    std::mutex m_seenLock;
    QHash<QPair<int, qint64>, qint64> m_seen;
};

} // namespace exchange
