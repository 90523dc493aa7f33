#pragma once
// The exchange's own instruments, by name (docs/exchange.md, "Operating", lists them).
// Figures read at the moment of a scrape (open connections, leases, active terminals)
// are gathered by server/MetricsPage instead.

#include "Metrics.h"

namespace exchange::metrics {

struct ExchangeMetrics
{
    ExchangeMetrics();

    // SOAP calls by service, operation and outcome: ok, refused (code: the ErrCode, or
    // the login refusal's reason) or fault (code: storage, session, unknown_commit,
    // client, server); and how long each took, envelope read to answer written.
    Family<Counter> &calls;
    Family<Histogram> &callSeconds;
    // Bids (AddEngDemand) as the rule decided them.
    Family<Counter> &bidsAccepted;
    Family<Counter> &bidsRefused; // reason
    Family<Counter> &dealsMade;   // kind: due, fixed, address
    Family<Counter> &dealsCancelled;
    Family<Counter> &loginAttempts; // method: password, signature
    Family<Counter> &loginRefusals; // method, reason
    // Login requests answered 503 before being read: reason rate_limited, queue_full.
    Family<Counter> &loginLaneRejections;
    Family<Counter> &listCacheHits;
    Family<Counter> &listCacheMisses;
    // lock: sqlite_writer (this process's turn to write the file), row (PostgreSQL's
    // SELECT ... FOR UPDATE of the row a decision depends on, round trip included).
    Family<Histogram> &dbLockWait;
    Family<Histogram> &dbTransactionSeconds;
    Family<Counter> &dbTransactionRetries;
    Family<Counter> &dbStorageFaults;
    Family<Counter> &reloads; // what: config, tls; result: ok, failed
};

ExchangeMetrics &exchangeMetrics();

} // namespace exchange::metrics
