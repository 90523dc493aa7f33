#pragma once
// What every simulated terminal shares: the loop, the figures and the options of the run.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

#include <chrono>
#include <random>

namespace sim {

class EventLoop;
struct Stats;

struct Options
{
    // The exchange; several instances of one exchange share the terminals round-robin.
    QVector<QByteArray> urls{QByteArrayLiteral("http://127.0.0.1:8450")};
    int session = 1;
    QString prefix = QStringLiteral("sim");   // demo buyers PREFIX0001.. ("user demo")
    QString password = QStringLiteral("sim");
    int buyers = 50;
    bool sellers = true;                      // seller1 and seller2 correct lots in period 1
    bool auctioneer = true;                   // makler runs the day
    QString auctioneerLogin = QStringLiteral("makler");
    double daySeconds = 600;                  // the whole trading day; 0: one open trading period
    double tradeTimeSeconds = 0;              // a lot's countdown after a bid; 0: from the day's length
    double loginPerSecond = 50;               // how fast terminals come up
    int pages = 4;                            // buyers watch one of the first pages of 30 lots
    double reactMin = 1, reactMax = 5;        // seconds from seeing a price to bidding
    double pauseMin = 5, pauseMax = 30;       // seconds a buyer waits after his own bid
    double limitMin = 1.05, limitMax = 1.6;   // limit price of a lot: start price times this
    double budget = 1000000;                  // what a buyer may lead at once, national currency
    int interestPercent = 30;                 // lots of his page a buyer wants
    int counterPercent = 5;                   // of the lots he does not bid on, a counter demand
    bool waitForChanges = false;              // every terminal also holds a WaitForChange call
    bool streamChanges = false;               // ... or, with it, a change stream
    quint64 seed = 1;
};

// The last accepted bid of a lot, for how soon other terminals see it.
struct AcceptedBid
{
    long long seq = 0;
    std::chrono::steady_clock::time_point at;
    QString cost; // as the lot list shows the lot's cost afterwards
    QString bidder;
    int instance = 0; // the bidder's exchange instance (its index in Options::urls)
};

struct Market
{
    EventLoop &loop;
    Stats &stats;
    Options options;
    std::mt19937_64 rng;
    QHash<qint64, AcceptedBid> lastBids; // by lot
    long long bidSeq = 0;
    int terminalsMade = 0; // the next terminal's turn among the instances

    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }
};

} // namespace sim
