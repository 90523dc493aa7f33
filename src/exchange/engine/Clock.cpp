#include "Clock.h"

#include <QDebug>

#include <chrono>

namespace exchange {

qint64 Clock::systemWallMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 Clock::systemSteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 Clock::onwards(qint64 wallMs, qint64 steadyMs, qint64 offsetMs) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_started) {
        m_started = true;
        m_lastBaseMs = wallMs;
        m_lastSteadyMs = steadyMs;
        m_lastMs = wallMs + offsetMs;
        return m_lastMs;
    }
    // The wall clock is followed apart from the test offset, so an offset moves the time
    // by exactly its amount even while the wall clock is behind its course.
    const qint64 step = qMax<qint64>(0, steadyMs - m_lastSteadyMs);
    const qint64 course = m_lastBaseMs + step;
    m_lastSteadyMs = steadyMs;
    if (wallMs >= course) {
        if (wallMs - course > kJumpMs)
            qWarning().noquote() << "clock: the wall clock jumped" << (wallMs - course) << "ms forward";
        else if (m_behind)
            qInfo().noquote() << "clock: the wall clock has caught up with the exchange's time";
        m_behind = false;
        m_lastBaseMs = wallMs;
    } else {
        if (course - wallMs > kJumpMs && !m_behind) {
            m_behind = true;
            qWarning().noquote() << "clock: the wall clock went back" << (course - wallMs)
                                 << "ms; the exchange's time runs on until it catches up";
        }
        m_lastBaseMs = course;
    }
    // An offset set back does not take the time back either: it runs on at the steady pace.
    m_lastMs = qMax(m_lastBaseMs + offsetMs, m_lastMs + step);
    return m_lastMs;
}

} // namespace exchange
