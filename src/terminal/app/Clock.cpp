/*
 * Gives the terminal its current time, either the system's or the time of an installed clock.
 * ManualClock installs itself on construction and puts back the clock it replaced on destruction,
 * so nested instances must end in reverse order.
 */
#include "Clock.h"

#include "SessionContext.h"

namespace terminal {

namespace {

const Clock *g_installed = nullptr;

} // namespace

Clock::~Clock() = default;

QDateTime Clock::localNow() const
{
    return QDateTime::currentDateTime();
}

QDateTime Clock::now()
{
    return g_installed ? g_installed->localNow() : QDateTime::currentDateTime();
}

QDate Clock::today()
{
    return now().date();
}

QDateTime Clock::exchangeNow(const SessionContext &ctx)
{
    const QDateTime local = now();
    if (ctx.dServerTime == 0)
        return local;
    // The shift is counted in days, so it is scaled to milliseconds. For example, a shift of 0.5
    // adds 43,200,000 ms (12 hours).
    return local.addMSecs(qint64(ctx.dServerTimeShift * 86400000.0));
}

void Clock::install(const Clock *clock)
{
    g_installed = clock;
}

ManualClock::ManualClock(const QDateTime &start) : m_now(start), m_previous(g_installed)
{
    install(this);
}

ManualClock::~ManualClock()
{
    install(m_previous);
}

} // namespace terminal
