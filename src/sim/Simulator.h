#pragma once
// Runs the simulated market: the auctioneer, the sellers and the buyers on one event
// loop, a progress line while it runs and a summary at the end. A day run ends with the
// auctioneer's day; a bench run raises the number of terminals step by step.

#include "Market.h"
#include "Stats.h"

#include <QVector>

#include <cstdio>
#include <memory>

namespace sim {

class AuctioneerBot;
class EventLoop;
class SimTerminal;

struct BenchRow
{
    int terminals = 0;
    double callsPerSec = 0;
    double serverCpuPercent = -1; // of one core
    double simCpuPercent = 0;
    Percentiles periodState, bid, visible;
    // With several instances: seen by terminals on the bidder's instance, on another one.
    Percentiles visibleSame, visibleOther;
    // Established connections to each exchange instance at the window's end (-1: unknown).
    QVector<int> connections;
    long long errors = 0;
    bool passed = false;
};

// "412" for one instance, "205 + 207 = 412" for several; "?" unknown.
QByteArray connectionsText(const QVector<int> &counts);

class Simulator
{
public:
    explicit Simulator(const Options &options, FILE *progress = stdout);
    ~Simulator();

    // Until the day ends or `limitSeconds` pass; 0 when the day ended without errors.
    int runDay(double limitSeconds);

    // Each step: the buyers up to that many terminals (sellers and the auctioneer
    // counted in), a short settling, then `stepSeconds` measured. Stops at the first step
    // whose bid p99 exceeds `bidP99LimitMs` or that has errors.
    // `serverPids`: the exchange instances' processes, for their CPU use.
    QVector<BenchRow> runBench(const QVector<int> &steps, double stepSeconds, const QVector<qint64> &serverPids,
                               double bidP99LimitMs);

    const Stats &stats() const { return m_stats; }
    // Connections established to each exchange's port now, as /proc/net/tcp lists them.
    QVector<int> connectionsNow() const;
    void printSummary(FILE *out) const;

private:
    void addBuyers(int count);
    void waitLoggedIn(double limitSeconds);
    void runFor(double seconds);
    void progressTick();
    QString progressLine() const;

    std::unique_ptr<EventLoop> m_loop;
    Stats m_stats;
    Market m_market;
    std::vector<std::unique_ptr<SimTerminal>> m_terminals;
    AuctioneerBot *m_auctioneer = nullptr;
    int m_buyers = 0;
    FILE *m_progress;
    bool m_tty = false;
    std::vector<long long> m_recentCalls; // the call count at each of the last seconds
    double m_callsPerSec = 0;
    int m_tick = 0;
};

} // namespace sim
