#pragma once
// What the simulated terminals did: calls per operation, latencies of the period-state
// poll and of a bid, the market's outcomes and every unexpected answer.

#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

namespace sim {

struct Percentiles
{
    int count = 0;
    double p50 = 0, p99 = 0, max = 0;
};

Percentiles percentiles(std::vector<double> samples);

struct Stats
{
    // Totals since the start.
    long long calls = 0;
    int terminals = 0;       // simulated terminals
    int loggedIn = 0;
    int loginFailures = 0;   // logins refused or failed, retried
    long long bidsAccepted = 0;
    long long bidsOverLeader = 0; // accepted on a lot that had a leader: someone was outbid
    long long bidsLostRace = 0;   // refused because another bid (or the lot's end) came first
    long long counterDemands = 0;
    long long corrections = 0;
    int deals = 0;                // as the auctioneer's deals page counts them
    long long errors = 0;         // transport failures, faults, refusals that should not happen
    QMap<QString, long long> callsByOperation;
    QStringList firstErrors;      // the first few, for the report
    QMap<QString, long long> raceReasons; // lost races by the exchange's text

    // WaitForChange, in the waiting mode.
    int waitsOpen = 0;            // sent, not answered yet
    long long waitsAnswered = 0;  // held and answered, with a change or after the wait
    long long waitsWoken = 0;     // of those, answered with a change the terminal reloads for
    long long waitsBusy = 0;      // not held (BUSY=1)
    long long waitsRenewed = 0;   // dropped for a new one: the page shows lots the held one did not name
    long long waitFailures = 0;   // transport failures, faults, refusals: backed off
    long long changeReloads = 0;  // reloads a change started (period state or lot list)
    long long streamEvents = 0;   // change stream events read (with rows: the page without a reload)
    long long streamRows = 0;     // rows they carried
    long long polls = 0;          // reads the refresh and period-state timers started
    QString firstWaitFailure;

    // Samples of the current window (reset by the bench between steps).
    std::vector<double> periodStateMs, bidMs;
    // From a bid's acceptance to another terminal's lot list showing it; also split by
    // whether that terminal talks to the bidder's exchange instance or another one.
    std::vector<double> visibleMs, windowVisibleMs;
    std::vector<double> visibleSameMs, visibleOtherMs, windowVisibleSameMs, windowVisibleOtherMs;
    long long windowCalls = 0;
    long long windowErrors = 0;

    void error(const QString &what);
    void resetWindow();
};

} // namespace sim
