/*
 * Builds the simulated market and drives it on one event loop. The constructor starts the
 * auctioneer and two sellers. addBuyers adds login-paced buyers, and runDay or runBench then run
 * the loop in timed slices through runFor. Every bot writes into the shared Stats through the
 * Market, and the simulator reads it for a progress line each second, for per-step bench rows and
 * for the final key=value summary. CPU use comes from /proc/PID/stat and connection counts from
 * /proc/net/tcp and tcp6; when those cannot be read the figures come back as -1.
 */
#include "Simulator.h"

#include "AuctioneerBot.h"
#include "BuyerBot.h"
#include "EventLoop.h"
#include "SellerBot.h"

#include <QFile>
#include <QStringList>
#include <QUrl>

#include <unistd.h>

namespace sim {

namespace {

// CPU seconds (user + system) of a process from /proc/PID/stat; -1 when unreadable.
double cpuSeconds(qint64 pid)
{
    // A pid of 0 or less reads the simulator's own process through /proc/self/stat, which is how
    // runBench measures its own CPU with cpuSeconds(0).
    QFile f(pid > 0 ? QStringLiteral("/proc/%1/stat").arg(pid) : QStringLiteral("/proc/self/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = f.readAll();
    // The command name may hold blanks: fields count from after its closing parenthesis.
    const int close = line.lastIndexOf(')');
    if (close < 0)
        return -1;
    // Skipping ") " makes index 0 the state field, so utime and stime, the 14th and 15th fields of
    // the stat line, land at indexes 11 and 12.
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    // Converts clock ticks to seconds: utime 250 plus stime 50 at 100 ticks per second gives 3.0
    // s.
    const double tick = double(sysconf(_SC_CLK_TCK));
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / tick; // utime, stime
}

// The processes' CPU seconds together; -1 when one is unreadable.
double cpuSeconds(const QVector<qint64> &pids)
{
    double sum = 0;
    for (qint64 pid : pids) {
        const double s = cpuSeconds(pid);
        if (s < 0)
            return -1;
        sum += s;
    }
    // An empty pid list also gives -1, so runBench leaves serverCpuPercent at its -1 default
    // instead of reporting 0.
    return pids.isEmpty() ? -1 : sum;
}

double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

} // namespace

// {205, 207} gives "205 + 207 = 412" and {412} gives "412". Any -1 turns the whole text into "?",
// which is what connectionsNow returns when no table could be read. An empty list gives empty
// text.
QByteArray connectionsText(const QVector<int> &counts)
{
    QByteArray text;
    int sum = 0;
    for (int c : counts) {
        if (c < 0)
            return QByteArrayLiteral("?");
        text += (text.isEmpty() ? "" : " + ") + QByteArray::number(c);
        sum += c;
    }
    return counts.size() > 1 ? text + " = " + QByteArray::number(sum) : text;
}

// m_loop and m_stats are declared before m_market, so the references the market holds point at
// members that are already built. The random engine is seeded from options.seed, so equal seeds
// draw the same sequence.
Simulator::Simulator(const Options &options, FILE *progress)
    : m_loop(std::make_unique<EventLoop>()), m_market{*m_loop, m_stats, options, std::mt19937_64(options.seed), {}, 0},
      m_progress(progress)
{
    m_tty = progress && isatty(fileno(progress));
    // The start offsets stagger the bots: the auctioneer at 0 s, the sellers at 0.05 and 0.1 s.
    double delay = 0;
    if (options.auctioneer) {
        auto a = std::make_unique<AuctioneerBot>(m_market, options.auctioneerLogin, options.auctioneerLogin);
        m_auctioneer = a.get();
        a->start(delay);
        m_terminals.push_back(std::move(a));
    }
    if (options.sellers) {
        for (const char *login : {"seller1", "seller2"}) {
            auto s = std::make_unique<SellerBot>(m_market, QString::fromLatin1(login), QString::fromLatin1(login));
            s->start(delay += 0.05);
            m_terminals.push_back(std::move(s));
        }
    }
    // terminals counts every bot, not only buyers. runDay and runBench compare loggedIn against
    // this count.
    m_stats.terminals = int(m_terminals.size());
}

Simulator::~Simulator() = default;

void Simulator::addBuyers(int count)
{
    const Options &o = m_market.options;
    // With loginPerSecond 20, starts are 0.05 s apart. A rate of 0 or less starts the whole batch
    // at once.
    const double gap = o.loginPerSecond > 0 ? 1 / o.loginPerSecond : 0;
    for (int i = 0; i < count; ++i) {
        ++m_buyers;
        // m_buyers keeps counting across calls, so each bench step continues the numbering. With
        // prefix "buyer", the third buyer is "buyer0003"; numbers past 9999 simply grow wider.
        const QString login = QStringLiteral("%1%2").arg(o.prefix).arg(m_buyers, 4, 10, QLatin1Char('0'));
        auto b = std::make_unique<BuyerBot>(m_market, login, o.password);
        // Offsets count from 0.1 s, and i restarts at 0 for each batch.
        b->start(0.1 + i * gap);
        m_terminals.push_back(std::move(b));
    }
    m_stats.terminals = int(m_terminals.size());
}

QVector<int> Simulator::connectionsNow() const
{
    // Sockets of this machine whose far end is an exchange's port, in state 01
    // (established): the connections the simulated terminals hold to it.
    const QVector<QByteArray> &urls = m_market.options.urls;
    // Ports follow the order of urls, so counts[i] belongs to urls[i]. A URL without a port counts
    // as port 80.
    QVector<int> ports, counts(urls.size(), 0);
    for (const QByteArray &u : urls)
        ports << QUrl(QString::fromUtf8(u)).port(80);
    bool read = false;
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        read = true;
        f.readLine(); // the heading
        while (!f.atEnd()) {
            const QList<QByteArray> fields = f.readLine().simplified().split(' ');
            // After simplified, field 2 is the remote address and field 3 the state; shorter lines
            // are skipped.
            if (fields.size() < 4 || fields.at(3) != "01")
                continue;
            const QByteArray remote = fields.at(2);
            bool ok = false;
            // A remote "0100007F:1F90" gives the hex port 1F90, which is 8080. Only the port is
            // compared, not the address.
            const int port = remote.mid(remote.lastIndexOf(':') + 1).toInt(&ok, 16);
            for (int i = 0; ok && i < ports.size(); ++i)
                if (ports.at(i) == port)
                    ++counts[i];
        }
    }
    // -1 only when neither table could be opened; an empty but readable table gives zeros.
    if (!read)
        counts.fill(-1);
    return counts;
}

QString Simulator::progressLine() const
{
    // The wait counters appear only in the waiting mode.
    const QString waits = m_market.options.waitForChanges
                              ? QStringLiteral(" | %1 waiting, %2 busy, %3 failed")
                                    .arg(m_stats.waitsOpen)
                                    .arg(m_stats.waitsBusy)
                                    .arg(m_stats.waitFailures)
                              : QString();
    return QStringLiteral("terminals %1/%2 logged in | %3 calls/s | bids %4 accepted, %5 lost races | deals %6 | "
                          "errors %7%8")
        .arg(m_stats.loggedIn)
        .arg(m_stats.terminals)
        .arg(qRound(m_callsPerSec))
        .arg(m_stats.bidsAccepted)
        .arg(m_stats.bidsLostRace)
        .arg(m_stats.deals)
        .arg(m_stats.errors)
        .arg(waits);
}

void Simulator::progressTick()
{
    // Calls per second over the last five seconds.
    m_recentCalls.push_back(m_stats.calls);
    // Keeps at most six samples, which span five one-second intervals. Samples 1000 and 1600 at
    // either end give 600 / 5 = 120 calls/s. A single sample divides by max(1, 0) = 1 and gives 0.
    if (m_recentCalls.size() > 6)
        m_recentCalls.erase(m_recentCalls.begin());
    m_callsPerSec = double(m_recentCalls.back() - m_recentCalls.front()) / double(qMax<size_t>(1, m_recentCalls.size() - 1));
    ++m_tick;
    if (m_progress) {
        // On a terminal one line refreshed in place, in a log a line every 5 s.
        if (m_tty)
            std::fprintf(m_progress, "\r%s\033[K", progressLine().toUtf8().constData());
        else if (m_tick % 5 == 0)
            std::fprintf(m_progress, "%s\n", progressLine().toUtf8().constData());
        std::fflush(m_progress);
    }
    // Schedules itself again, so once started the tick runs every second for as long as the loop
    // runs.
    m_loop->after(1, [this] { progressTick(); });
}

void Simulator::runFor(double limitSeconds)
{
    // The stop timer is cancelled after run returns, in case something else stopped the loop
    // first; a leftover timer would otherwise end a later runFor early.
    const EventLoop::TimerId stop = m_loop->after(limitSeconds, [this] { m_loop->stop(); });
    m_loop->run();
    m_loop->cancel(stop);
}

int Simulator::runDay(double limitSeconds)
{
    addBuyers(m_market.options.buyers);
    // Starts the once-a-second progress chain for this run.
    m_loop->after(1, [this] { progressTick(); });
    const auto started = Clock::now();
    // Checks twice a second whether the auctioneer's day is over.
    std::function<void()> check = [&] {
        if (m_auctioneer && m_auctioneer->dayOver())
            m_loop->stop();
        else
            m_loop->after(0.5, check);
    };
    m_loop->after(0.5, check);
    runFor(limitSeconds);
    if (m_tty && m_progress)
        std::fprintf(m_progress, "\r%s\033[K\n", progressLine().toUtf8().constData());
    const bool ended = m_auctioneer && m_auctioneer->dayOver();
    // An overrun counts as an error only with an auctioneer and a positive daySeconds.
    if (!ended && m_auctioneer && m_market.options.daySeconds > 0)
        m_stats.error(QStringLiteral("the day did not end within %1 s").arg(seconds(started, Clock::now()), 0, 'f', 0));
    // Returns 1 even without errors when some terminal never logged in.
    return m_stats.errors == 0 && m_stats.loggedIn == m_stats.terminals ? 0 : 1;
}

void Simulator::waitLoggedIn(double limitSeconds)
{
    const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limitSeconds));
    // Runs in half-second slices. It stops at the deadline, when every terminal is logged in, or
    // at the first error counted since the window was reset.
    while (m_stats.loggedIn < m_stats.terminals && Clock::now() < until && m_stats.windowErrors == 0)
        runFor(0.5);
}

QVector<BenchRow> Simulator::runBench(const QVector<int> &steps, double stepSeconds, const QVector<qint64> &serverPids,
                                      double bidP99LimitMs)
{
    QVector<BenchRow> rows;
    m_loop->after(1, [this] { progressTick(); });
    for (int target : steps) {
        // Steps are totals that include the sellers and the auctioneer. A step not above the
        // current count adds no buyers but is still measured.
        const int more = target - m_stats.terminals;
        if (more > 0)
            addBuyers(more);
        // Resetting here lets waitLoggedIn's windowErrors test see only errors from this step's
        // logins.
        m_stats.resetWindow();
        waitLoggedIn(600);
        // Settle: every new terminal has polled at least once.
        runFor(8);
        // The second reset drops samples taken while logging in and settling, so the row covers
        // only the measured stepSeconds.
        m_stats.resetWindow();
        const double serverBefore = cpuSeconds(serverPids), simBefore = cpuSeconds(0);
        const auto start = Clock::now();
        runFor(stepSeconds);
        const double elapsed = seconds(start, Clock::now());
        const double serverAfter = cpuSeconds(serverPids), simAfter = cpuSeconds(0);
        const QVector<int> connections = connectionsNow();
        BenchRow row;
        row.terminals = m_stats.loggedIn;
        // Divides by the measured wall time, not by stepSeconds.
        row.callsPerSec = double(m_stats.windowCalls) / elapsed;
        if (serverBefore >= 0 && serverAfter >= 0)
            row.serverCpuPercent = 100 * (serverAfter - serverBefore) / elapsed;
        row.simCpuPercent = 100 * (simAfter - simBefore) / elapsed;
        row.periodState = percentiles(m_stats.periodStateMs);
        row.bid = percentiles(m_stats.bidMs);
        row.visible = percentiles(m_stats.windowVisibleMs);
        row.visibleSame = percentiles(m_stats.windowVisibleSameMs);
        row.visibleOther = percentiles(m_stats.windowVisibleOtherMs);
        row.connections = connections;
        // Terminals still not logged in count as errors of the step.
        row.errors = m_stats.windowErrors + (m_stats.terminals - m_stats.loggedIn);
        // A step with no bids has a bid p99 of 0 and passes on errors alone.
        row.passed = row.errors == 0 && row.bid.p99 <= bidP99LimitMs;
        rows.append(row);
        // Ends the line that progressTick refreshes in place, so the step report starts on a fresh
        // line.
        if (m_progress && m_tty)
            std::fprintf(m_progress, "\n");
        if (m_progress) {
            std::fprintf(m_progress,
                         "step %d terminals: %.0f calls/s, server CPU %.0f%%, simulator CPU %.0f%%, period state "
                         "p50/p99 %.1f/%.1f ms, bid p50/p99 %.1f/%.1f ms (%d bids), a bid seen by others after "
                         "p50/p99/max %.2f/%.2f/%.2f s, connections %s, errors %lld%s\n",
                         row.terminals, row.callsPerSec, row.serverCpuPercent, row.simCpuPercent, row.periodState.p50,
                         row.periodState.p99, row.bid.p50, row.bid.p99, row.bid.count, row.visible.p50 / 1000,
                         row.visible.p99 / 1000, row.visible.max / 1000, connectionsText(row.connections).constData(),
                         row.errors, row.passed ? "" : "  <- limit");
            // The split by instance is printed only when more than one connection count exists.
            if (row.connections.size() > 1)
                std::fprintf(m_progress,
                             "  a bid seen on the bidder's instance p50/p99 %.2f/%.2f s (%d), on another instance "
                             "%.2f/%.2f s (%d)\n",
                             row.visibleSame.p50 / 1000, row.visibleSame.p99 / 1000, row.visibleSame.count,
                             row.visibleOther.p50 / 1000, row.visibleOther.p99 / 1000, row.visibleOther.count);
            std::fflush(m_progress);
        }
        // The failing step's row is still returned as the last row.
        if (!row.passed)
            break;
    }
    return rows;
}

void Simulator::printSummary(FILE *out) const
{
    const Stats &s = m_stats;
    std::fprintf(out, "terminals=%d\nlogged_in=%d\nlogin_retries=%d\ncalls=%lld\nbids_accepted=%lld\n"
                      "bids_over_leader=%lld\nbids_lost_race=%lld\ncounter_demands=%lld\ncorrections=%lld\ndeals=%d\n"
                      "errors=%lld\nday_over=%d\n",
                 s.terminals, s.loggedIn, s.loginFailures, s.calls, s.bidsAccepted, s.bidsOverLeader, s.bidsLostRace,
                 s.counterDemands, s.corrections, s.deals, s.errors, m_auctioneer && m_auctioneer->dayOver() ? 1 : 0);
    // The summary uses the whole-run samples, not the window that the bench resets.
    const Percentiles seen = percentiles(s.visibleMs);
    std::fprintf(out, "bid_visible_count=%d\nbid_visible_p50_ms=%.0f\nbid_visible_p99_ms=%.0f\nbid_visible_max_ms=%.0f\n",
                 seen.count, seen.p50, seen.p99, seen.max);
    if (m_market.options.urls.size() > 1) {
        const Percentiles same = percentiles(s.visibleSameMs), other = percentiles(s.visibleOtherMs);
        std::fprintf(out,
                     "bid_visible_same_instance_count=%d\nbid_visible_same_instance_p50_ms=%.0f\n"
                     "bid_visible_same_instance_p99_ms=%.0f\nbid_visible_other_instance_count=%d\n"
                     "bid_visible_other_instance_p50_ms=%.0f\nbid_visible_other_instance_p99_ms=%.0f\n",
                     same.count, same.p50, same.p99, other.count, other.p50, other.p99);
    }
    std::fprintf(out,
                 "waits_answered=%lld\nwaits_woken=%lld\nwaits_busy=%lld\nwaits_renewed=%lld\nwait_failures=%lld\n"
                 "change_reloads=%lld\npolls=%lld\nstream_events=%lld\nstream_rows=%lld\n",
                 s.waitsAnswered, s.waitsWoken, s.waitsBusy, s.waitsRenewed, s.waitFailures, s.changeReloads, s.polls,
                 s.streamEvents, s.streamRows);
    if (!s.firstWaitFailure.isEmpty())
        std::fprintf(out, "wait failure: %s\n", s.firstWaitFailure.toUtf8().constData());
    // QMap iterates in key order, so operations and race reasons print sorted.
    for (auto it = s.callsByOperation.cbegin(); it != s.callsByOperation.cend(); ++it)
        std::fprintf(out, "calls.%s=%lld\n", it.key().toUtf8().constData(), it.value());
    for (auto it = s.raceReasons.cbegin(); it != s.raceReasons.cend(); ++it)
        std::fprintf(out, "race: %lld× %s\n", it.value(), it.key().toUtf8().constData());
    for (const QString &e : s.firstErrors)
        std::fprintf(out, "error: %s\n", e.toUtf8().constData());
    std::fflush(out);
}

} // namespace sim
