#pragma once
// The exchange's one source of time. Tests (and, when enabled, the test-only
// clock operation) move it instead of sleeping.

#include <QDateTime>
#include <atomic>

namespace exchange {

class Clock
{
public:
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }
    qint64 nowMs() const
    {
        const qint64 frozen = m_frozenMs.load();
        return (frozen >= 0 ? frozen : QDateTime::currentMSecsSinceEpoch()) + m_offsetMs.load();
    }
    void advance(qint64 ms) { m_offsetMs += ms; }
    void setOffset(qint64 ms) { m_offsetMs = ms; }
    qint64 offset() const { return m_offsetMs.load(); }
    // Tests whose rules count real milliseconds (holds) stop the time, then only
    // advance() moves it; thaw() lets it run again.
    void freeze() { m_frozenMs = QDateTime::currentMSecsSinceEpoch(); }
    void thaw() { m_frozenMs = -1; }

private:
    std::atomic<qint64> m_offsetMs{0};
    std::atomic<qint64> m_frozenMs{-1};
};

} // namespace exchange
