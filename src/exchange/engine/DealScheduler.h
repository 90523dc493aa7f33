#pragma once
// The exchange makes due deals itself: every run takes the deal-creation lease and
// creates the deals of lots whose countdown ended with a leader, in every activated
// session whose current period is running (a paused period holds the countdowns).
// Nobody needs to be logged in; the caller decides how often it runs.

#include "Deals.h"

#include <QString>

#include <atomic>

namespace exchange {

class Clock;
class Database;

class DealScheduler
{
public:
    static constexpr qint64 kDefaultLeaseMs = 20000;

    DealScheduler(const Clock &clock, QString holder, qint64 leaseMs = kDefaultLeaseMs)
        : m_clock(clock), m_holder(std::move(holder)), m_leaseMs(leaseMs)
    {
    }

    struct Report
    {
        bool leased = false; // false: another instance holds the lease, nothing was done
        int made = 0;
        int skipped = 0;
        bool failed = false;
    };
    Report runOnce(Database &db);
    // Gives the lease up (a stopping instance), so that another one takes the work at its
    // next run instead of after the lease ran out. Runs no more after it.
    bool release(Database &db);
    // Whether this instance held the lease at `nowMs` as far as its last run knows
    // (safe from any thread).
    bool holdsLease(qint64 nowMs) const
    {
        const qint64 until = m_heldUntilMs.load(std::memory_order_relaxed);
        return until > 0 && nowMs < until;
    }

    const QString &holder() const { return m_holder; }
    static QString leaseName() { return QStringLiteral("deals"); }

private:
    const Clock &m_clock;
    QString m_holder;
    qint64 m_leaseMs;
    std::atomic<qint64> m_heldUntilMs{0};
    bool m_released = false;
};

} // namespace exchange
