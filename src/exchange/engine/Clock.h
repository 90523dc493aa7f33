#pragma once
// The exchange's one source of time. Tests (and, when enabled, the test-only
// clock operation) move it instead of sleeping.

#include <QDateTime>
#include <atomic>

namespace exchange {

class Clock
{
public:
    QDateTime now() const { return QDateTime::currentDateTime().addMSecs(m_offsetMs.load()); }
    qint64 nowMs() const { return QDateTime::currentMSecsSinceEpoch() + m_offsetMs.load(); }
    void advance(qint64 ms) { m_offsetMs += ms; }
    void setOffset(qint64 ms) { m_offsetMs = ms; }
    qint64 offset() const { return m_offsetMs.load(); }

private:
    std::atomic<qint64> m_offsetMs{0};
};

} // namespace exchange
