#pragma once
// The exchange's one source of time. Tests (and, when enabled, the test-only
// clock operation) move it instead of sleeping.
//
// It never goes back: when the wall clock (or the test offset) is set back, the time
// runs on from where it was at the pace of the steady clock until the wall clock
// catches up, so a countdown that ended stays ended and time stamps keep their order.
// A jump of the wall clock is logged.

#include <QDateTime>

#include <atomic>
#include <mutex>

namespace exchange {

class Clock
{
public:
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }
    qint64 nowMs() const
    {
        const qint64 frozen = m_frozenMs.load();
        if (frozen >= 0)
            return frozen + m_offsetMs.load();
        return onwards(m_wall(), m_steady(), m_offsetMs.load());
    }
    void advance(qint64 ms) { m_offsetMs += ms; }
    void setOffset(qint64 ms) { m_offsetMs = ms; }
    qint64 offset() const { return m_offsetMs.load(); }
    // Tests whose rules count real milliseconds (holds) stop the time, then only
    // advance() moves it; thaw() lets it run again.
    void freeze() { m_frozenMs = QDateTime::currentMSecsSinceEpoch(); }
    void thaw() { m_frozenMs = -1; }

    // Tests that start over: the offset goes and the time forgets its course, so it may
    // go back this once.
    void restart()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_offsetMs = 0;
        m_started = false;
    }
    // Tests replace the system's wall and steady clocks (milliseconds).
    using Source = qint64 (*)();
    void setSourcesForTest(Source wall, Source steady)
    {
        m_wall = wall;
        m_steady = steady;
    }

    // A difference from the expected course above this is a jump worth a log line.
    static constexpr qint64 kJumpMs = 2000;

private:
    qint64 onwards(qint64 wallMs, qint64 steadyMs, qint64 offsetMs) const;
    static qint64 systemWallMs();
    static qint64 systemSteadyMs();

    std::atomic<qint64> m_offsetMs{0};
    std::atomic<qint64> m_frozenMs{-1};
    Source m_wall = &systemWallMs;
    Source m_steady = &systemSteadyMs;

    mutable std::mutex m_mutex; // guards the course below
    mutable bool m_started = false;
    mutable qint64 m_lastMs = 0, m_lastBaseMs = 0, m_lastSteadyMs = 0; // time given; wall clock followed
    mutable bool m_behind = false; // the wall clock is behind the course (logged once)
};

} // namespace exchange
