/*
 * Builds the exchange's fixed set of instruments once, registering each counter and histogram
 * family with the process-wide registry and keeping references to them, so call sites update an
 * instrument through a field rather than by looking up its name. The names, help texts and label
 * names given here are what a scrape shows, written in the order they are registered.
 */
#include "ExchangeMetrics.h"

namespace exchange::metrics {

// Each registry() call appends a new family without checking for an existing name, so every
// construction of this type registers the whole set again; exchangeMetrics() keeps it to one
// instance. Label names are matched to the values given at update time by position, so the order
// listed here (service, operation, outcome, code) is the order callers must pass values in. A
// label whose value is empty, such as the code of an ok call, is left out of the written sample.
ExchangeMetrics::ExchangeMetrics()
    : calls(registry().counter("brontal_calls_total",
                               "SOAP calls answered, by service, operation and outcome (ok, refused with its code, "
                               "fault with its kind).",
                               {"service", "operation", "outcome", "code"})),
      callSeconds(registry().histogram("brontal_call_duration_seconds",
                                       "Time from a call's envelope read to its answer written, by operation.",
                                       {"service", "operation"})),
      bidsAccepted(registry().counter("brontal_bids_accepted_total", "Bids (AddEngDemand) accepted.")),
      bidsRefused(registry().counter("brontal_bids_refused_total", "Bids (AddEngDemand) refused, by reason.",
                                     {"reason"})),
      dealsMade(registry().counter("brontal_deals_made_total",
                                   "Deals made: due (countdown ended), fixed (by the auctioneer), address (approved).",
                                   {"kind"})),
      dealsCancelled(registry().counter("brontal_deals_cancelled_total", "Deals cancelled by the auctioneer.")),
      loginAttempts(registry().counter("brontal_login_attempts_total", "Login calls, by method.", {"method"})),
      loginRefusals(registry().counter("brontal_login_refusals_total", "Login calls refused, by method and reason.",
                                       {"method", "reason"})),
      loginLaneRejections(registry().counter(
          "brontal_login_lane_rejections_total",
          "Login requests answered 503 before being read: too many from one address, or the login queue full.",
          {"reason"})),
      listCacheHits(registry().counter("brontal_list_cache_hits_total",
                                       "Lot list answers given again from memory (data version unchanged).")),
      listCacheMisses(registry().counter("brontal_list_cache_misses_total",
                                         "Lot list answers read from the database.")),
      dbLockWait(registry().histogram("brontal_db_lock_wait_seconds",
                                      "Time waiting for a database lock: sqlite_writer (the process's turn to write "
                                      "the file), row (PostgreSQL SELECT ... FOR UPDATE, round trip included).",
                                      {"lock"})),
      dbTransactionSeconds(registry().histogram("brontal_db_transaction_seconds",
                                                "Duration of database transactions, lock waits included.")),
      dbTransactionRetries(registry().counter(
          "brontal_db_transaction_retries_total",
          "Transactions run again after PostgreSQL broke a deadlock or a serialisation conflict.")),
      dbStorageFaults(registry().counter(
          "brontal_db_storage_faults_total",
          "Statements failed by the storage itself (connection lost, disk full, lock wait too long).")),
      reloads(registry().counter("brontal_reloads_total", "Reloads on SIGHUP, by what and result.",
                                 {"what", "result"}))
{
}

ExchangeMetrics &exchangeMetrics()
{
    // Built on first call, with initialisation made thread-safe by the language. Its constructor
    // calls registry() before finishing, so the Registry completes construction first and is
    // destroyed after this object, which keeps the family references valid until exit.
    static ExchangeMetrics m;
    return m;
}

} // namespace exchange::metrics
