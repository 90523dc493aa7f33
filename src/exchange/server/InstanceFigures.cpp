/*
 * Registers one collector on the operations endpoints that writes this instance's gauges at scrape
 * time. It covers an info sample labelled with the lease holder and version, the draining flag,
 * the public server's open connections and requests in flight, the pool's connection count,
 * whether the scheduler holds its lease at this moment, the certificate's end when serving TLS,
 * and the active terminals per session read from the database. The lambda captures every object by
 * reference except the version string, so endpoints, server, pool, scheduler and clock must
 * outlive any scrape.
 */
#include "InstanceFigures.h"

#include "HttpServer.h"
#include "OperationsEndpoints.h"
#include "engine/Clock.h"
#include "engine/DealScheduler.h"
#include "engine/Traders.h"
#include "metrics/Metrics.h"
#include "store/DatabasePool.h"
#include "store/TraderStore.h"

namespace exchange {

using metrics::Exposition;

namespace {

// A gauge without labels: the family header followed by its single sample, both under the same
// name.
void gauge(Exposition &out, const QByteArray &name, const QByteArray &help, double value)
{
    out.family(name, help, Exposition::Type::Gauge);
    out.sample(name, {}, {}, value);
}

} // namespace

void addInstanceFigures(OperationsEndpoints &endpoints, const HttpServer &server, const DatabasePool &pool,
                        const DealScheduler &scheduler, const Clock &clock, const QString &version)
{
    // `db` is whatever the endpoints' provider returned for this scrape and may be null. Only the
    // terminal count needs it.
    endpoints.addCollector([&endpoints, &server, &pool, &scheduler, &clock, version](Exposition &out, Database *db) {
        out.family("brontal_instance_info", "This instance: its name in the job leases and its version.",
                   Exposition::Type::Gauge);
        // Info-style figure: the value is always 1, and the facts travel in the labels.
        out.sample("brontal_instance_info", {"holder", "version"}, {scheduler.holder(), version}, 1);
        gauge(out, "brontal_draining", "1 while the instance stops: no new connections, requests in flight finish.",
              endpoints.isDraining() ? 1 : 0);
        gauge(out, "brontal_open_connections", "Open client connections of the public port.", server.openConnections());
        gauge(out, "brontal_requests_in_flight", "Requests of the public port whose answer has not gone out yet.",
              server.requestsInFlight());
        gauge(out, "brontal_db_connections",
              "Database connections open (one per thread that used the database).", pool.connectionCount());

        out.family("brontal_lease_held",
                   "Scheduled-work leases: 1 while this instance (holder) holds the lease, else 0.",
                   Exposition::Type::Gauge);
        // Evaluated against the clock at each scrape, so the figure reflects holdsLease at that
        // instant rather than a stored state.
        out.sample("brontal_lease_held", {"lease", "holder"}, {DealScheduler::leaseName(), scheduler.holder()},
                   scheduler.holdsLease(clock.nowMs()) ? 1 : 0);

        // Without TLS the family is left off the page entirely, not written as 0.
        if (server.isTls()) {
            gauge(out, "brontal_tls_certificate_expiry_timestamp_seconds",
                  "End of validity of the served TLS certificate (seconds since the epoch).", server.tlsNotAfter());
        }

        // Shared by every instance on one database: the same figure on each.
        const auto active = db ? TraderStore(*db).seenSince(clock.nowMs() - Traders::kActiveMs) : std::nullopt;
        // With no database, or no value from seenSince, the whole family is skipped.
        if (active) {
            out.family("brontal_terminals_active",
                       "Traders whose terminal polled within the last two minutes, per trading session "
                       "(read from the database: the same on every instance).",
                       Exposition::Type::Gauge);
            // One sample per session: the pair's first value becomes the session label and its
            // second the count.
            for (const auto &session : *active)
                out.sample("brontal_terminals_active", {"session"}, {QString::number(session.first)},
                           session.second);
        }
    });
}

} // namespace exchange
