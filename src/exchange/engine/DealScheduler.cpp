/*
 * Runs one pass of automatic deal creation. After a release it does nothing. Otherwise it takes
 * the lease for m_leaseMs and records its end in an atomic that holdsLease reads. It then creates
 * due deals in each activated session whose current period is Active.
 */
#include "DealScheduler.h"

#include "Clock.h"
#include "Guard.h"
#include "store/Database.h"
#include "store/DealStore.h"
#include "store/JobLeaseStore.h"

namespace exchange {

DealScheduler::Report DealScheduler::runOnce(Database &db)
{
    Report report;
    // Once released, the instance never takes the lease again.
    if (m_released)
        return report;
    const qint64 now = m_clock.nowMs();
    if (!JobLeaseStore(db).acquire(leaseName(), m_holder, now, now + m_leaseMs)) {
        // Losing the lease clears the recorded end, so holdsLease turns false at once.
        m_heldUntilMs = 0;
        return report;
    }
    m_heldUntilMs = now + m_leaseMs;
    report.leased = true;
    const auto sessions = DealStore(db).activatedSessions();
    if (!sessions) {
        report.failed = true;
        return report;
    }
    // Nobody calls: the guard only reads (and closes) the current period.
    const Principal nobody;
    Guard g(db, m_clock, nobody);
    for (int id : *sessions) {
        const auto p = g.currentPeriod(id);
        if (!p || p->state != period::Active)
            continue;
        // Only due lots are taken (all=false). The clock is read again for each session.
        const DealRun run = Deals::createDeals(db, id, m_clock.nowMs(), false);
        report.made += run.made;
        report.skipped += run.skippedLots.size();
        if (run.failed) {
            report.failed = true;
            // A failed run stops the remaining sessions. Skipped lots do not stop it.
            break;
        }
    }
    return report;
}

bool DealScheduler::release(Database &db)
{
    // The flag is set before the store call, so runs stop even when the release fails.
    m_released = true;
    m_heldUntilMs = 0;
    return JobLeaseStore(db).release(leaseName(), m_holder);
}

} // namespace exchange
