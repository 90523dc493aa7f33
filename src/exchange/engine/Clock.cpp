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
    const qint64 wall = wallMs + offsetMs;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_started) {
        m_started = true;
        m_lastMs = wall;
        m_lastSteadyMs = steadyMs;
        m_lastOffsetMs = offsetMs;
        return wall;
    }
    const qint64 course = m_lastMs + qMax<qint64>(0, steadyMs - m_lastSteadyMs);
    const bool offsetMoved = offsetMs != m_lastOffsetMs; // the test clock logs its own moves
    m_lastSteadyMs = steadyMs;
    m_lastOffsetMs = offsetMs;
    if (wall >= course) {
        if (wall - course > kJumpMs && !offsetMoved)
            qWarning().noquote() << "clock: the wall clock jumped" << (wall - course) << "ms forward";
        else if (m_behind)
            qInfo().noquote() << "clock: the wall clock has caught up with the exchange's time";
        m_behind = false;
        m_lastMs = wall;
        return wall;
    }
    if (course - wall > kJumpMs && !m_behind) {
        m_behind = true;
        qWarning().noquote() << "clock: the wall clock went back" << (course - wall)
                             << "ms; the exchange's time runs on until it catches up";
    }
    m_lastMs = course;
    return course;
}

} // namespace exchange
