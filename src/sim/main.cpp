// brontal-sim: simulated terminals trading on an exchange over its real protocol.
#include "Simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <QUrl>

#include <sys/resource.h>

#include <cstdio>

namespace {

// Every simulated terminal keeps its own connections (two while it waits for changes):
// the descriptor limit is raised to its hard limit, and a run it cannot hold is refused.
bool enoughDescriptors(int terminals, bool waiting)
{
    // Counts one connection per terminal, or two when waiting for changes, plus 64 spare. For
    // example, 1001 waiting terminals need 1001 × 2 + 64 = 2066 descriptors.
    const rlim_t needed = rlim_t(terminals) * (waiting ? 2 : 1) + 64;
    rlimit lim{};
    // If the limit cannot be read, the run is allowed rather than refused.
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0)
        return true;
    if (lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = lim.rlim_max;
        // The result of setrlimit is not checked. The limit is read again next, so the comparison
        // below uses whatever limit actually took effect.
        setrlimit(RLIMIT_NOFILE, &lim);
        getrlimit(RLIMIT_NOFILE, &lim);
    }
    // RLIM_INFINITY means there is no cap, so any count fits.
    if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < needed) {
        std::fprintf(stderr,
                     "brontal-sim: %d terminals need about %llu open files (%s per terminal), but this process may "
                     "open only %llu (ulimit -Hn): raise the hard limit or run fewer terminals\n",
                     terminals, static_cast<unsigned long long>(needed), waiting ? "two connections" : "a connection",
                     static_cast<unsigned long long>(lim.rlim_cur));
        return false;
    }
    return true;
}

// "http://h:1,http://h:2" or one per --url into the exchange's addresses; empty on a bad one.
QVector<QByteArray> exchangeUrls(const QStringList &values)
{
    QVector<QByteArray> urls;
    for (const QString &value : values)
        for (const QString &part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            QByteArray url = part.trimmed().toUtf8();
            while (url.endsWith('/'))
                url.chop(1);
            const QUrl parsed(QString::fromUtf8(url), QUrl::StrictMode);
            // A single rejected address empties the whole result. Rejected means longer than 2000
            // bytes, invalid in strict mode, hostless, or with a scheme other than http or https.
            // The caller then prints one shared message.
            if (url.size() > 2000 || !parsed.isValid() || parsed.host().isEmpty()
                || (parsed.scheme() != QLatin1String("http") && parsed.scheme() != QLatin1String("https")))
                return {};
            urls << url;
        }
    // More than 64 addresses also yields an empty list, and the caller treats that exactly like a
    // bad address.
    return urls.size() <= 64 ? urls : QVector<QByteArray>();
}

// If the option was not given on the command line, *out keeps the caller's starting value. The
// declared default text is never parsed here, so the two must agree.
bool number(const QCommandLineParser &p, const QString &name, double low, double high, double *out)
{
    if (!p.isSet(name))
        return true;
    bool ok = false;
    const double v = p.value(name).toDouble(&ok);
    // The negated range test also rejects NaN, because every comparison with NaN is false.
    if (!ok || !(v >= low && v <= high)) {
        std::fprintf(stderr, "--%s expects %g..%g\n", name.toUtf8().constData(), low, high);
        return false;
    }
    *out = v;
    return true;
}

// "A-B" or "A" into two numbers.
bool range(const QCommandLineParser &p, const QString &name, double low, double high, double *a, double *b)
{
    if (!p.isSet(name))
        return true;
    // Because the split is on '-', negative numbers cannot be written. "1-5" gives 1 and 5, "3"
    // gives 3 and 3, and "1-2-3" is refused.
    const QStringList parts = p.value(name).split(QLatin1Char('-'));
    bool ok1 = false, ok2 = false;
    const double x = parts.value(0).toDouble(&ok1);
    // A single number serves as both ends, and its parse result also fills the second flag.
    const double y = parts.size() > 1 ? parts.value(1).toDouble(&ok2) : (ok2 = ok1, x);
    // The ends must not be reversed: "5-1" is refused because x > y.
    if (parts.size() > 2 || !ok1 || !ok2 || !(x >= low && y <= high && x <= y)) {
        std::fprintf(stderr, "--%s expects MIN-MAX within %g..%g\n", name.toUtf8().constData(), low, high);
        return false;
    }
    *a = x;
    *b = y;
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brontal-sim"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Simulated terminals on a Brontal exchange: an auctioneer (makler) runs a trading day, sellers (seller1, "
        "seller2) correct lots, buyers PREFIX0001.. (made by \"brontal-exchange user demo COUNT\") bid and send "
        "counter demands; each polls as the terminal does (and, with --wait-for-changes, waits for changes as it does)."));
    p.addHelpOption();
    // Registers one option. A value name makes the option take an argument, and a default only
    // shows in the help, since the number readers skip unset options.
    const auto opt = [&](const char *name, const char *help, const char *value = nullptr, const char *def = nullptr) {
        QCommandLineOption o(QString::fromLatin1(name), QString::fromLatin1(help));
        if (value)
            o.setValueName(QString::fromLatin1(value));
        if (def)
            o.setDefaultValue(QString::fromLatin1(def));
        p.addOption(o);
    };
    opt("url",
        "The exchange's address; several (repeated, or separated by commas) are instances of one exchange, the "
        "terminals assigned to them in turn.",
        "URL", "http://127.0.0.1:8450");
    opt("session", "Trading session.", "ID", "1");
    opt("buyers", "Simulated buyers.", "N", "50");
    opt("prefix", "Logins of the demo buyers: PREFIX0001...", "TEXT", "sim");
    opt("password", "Password of the demo buyers.", "TEXT", "sim");
    opt("day", "Length of the trading day in seconds (0: one long trading period, no end).", "SECONDS", "600");
    opt("trade-time", "A lot's countdown after a bid, seconds (default: a third of the trading period).", "SECONDS");
    opt("limit", "Run at most this long, seconds (default: the day and a minute).", "SECONDS");
    opt("no-sellers", "No seller bots.");
    opt("no-auctioneer", "No auctioneer bot: someone else runs the day.");
    opt("pages", "Buyers watch one of the first N pages of 30 lots.", "N", "4");
    opt("react", "Seconds from seeing a price to bidding.", "MIN-MAX", "1-5");
    opt("pause", "Seconds a buyer waits after his own accepted bid.", "MIN-MAX", "5-30");
    opt("limit-price", "A buyer's limit for a lot: its first seen cost times a factor.", "MIN-MAX", "1.05-1.6");
    opt("budget", "What a buyer may lead at once, in the national currency (lot costs converted by the session's courses).", "AMOUNT", "1000000");
    opt("logins-per-second", "How fast the terminals log in.", "N", "50");
    opt("seed", "Random seed.", "N", "1");
    opt("wait-for-changes", "Every terminal also holds a WaitForChange call and reloads what a change names at once.");
    opt("stream-changes", "Every terminal also holds a change stream, whose events bring its page's changed rows.");
    opt("bench", "Bench: raise the terminals step by step (e.g. 250,500,1000,2000) and measure each.", "STEPS");
    opt("step-seconds", "Bench: seconds measured per step.", "SECONDS", "25");
    opt("server-pid", "Bench: the exchange's processes (separated by commas), for their CPU use.", "PID");
    opt("bid-p99", "Bench: the largest bid p99 a step may have, ms.", "MS", "100");
    opt("summary", "Print key=value totals at the end.");
    // Handles --help, and unknown options end the program here.
    p.process(app);

    sim::Options o;
    // When --url is absent, p.values returns the declared default address.
    o.urls = exchangeUrls(p.values(QStringLiteral("url")));
    if (o.urls.isEmpty()) {
        std::fprintf(stderr, "--url expects http(s)://HOST:PORT addresses (at most 64)\n");
        return 2;
    }
    o.prefix = p.value(QStringLiteral("prefix"));
    o.password = p.value(QStringLiteral("password"));
    o.sellers = !p.isSet(QStringLiteral("no-sellers"));
    o.auctioneer = !p.isSet(QStringLiteral("no-auctioneer"));
    o.streamChanges = p.isSet(QStringLiteral("stream-changes"));
    // Streaming changes implies waiting for changes, so the descriptor check counts two
    // connections per terminal.
    o.waitForChanges = p.isSet(QStringLiteral("wait-for-changes")) || o.streamChanges;
    // Starting values for options that were not given; they match the declared defaults. limit
    // stays -1 when --limit is absent, which later selects the derived run limit.
    double session = 1, buyers = 50, pages = 4, seed = 1, limit = -1, stepSeconds = 25, bidP99 = 100;
    // The && chain stops at the first bad option, so only one message is printed before exit code
    // 2.
    const bool ok = number(p, QStringLiteral("session"), 1, 1e9, &session) && number(p, QStringLiteral("buyers"), 0, 100000, &buyers)
                    && number(p, QStringLiteral("day"), 0, 86400, &o.daySeconds)
                    && number(p, QStringLiteral("trade-time"), 1, 86399, &o.tradeTimeSeconds)
                    && number(p, QStringLiteral("limit"), 1, 1e7, &limit) && number(p, QStringLiteral("pages"), 1, 1000, &pages)
                    && range(p, QStringLiteral("react"), 0, 3600, &o.reactMin, &o.reactMax)
                    && range(p, QStringLiteral("pause"), 0, 3600, &o.pauseMin, &o.pauseMax)
                    && range(p, QStringLiteral("limit-price"), 0.01, 1000, &o.limitMin, &o.limitMax)
                    && number(p, QStringLiteral("budget"), 0, 1e15, &o.budget)
                    && number(p, QStringLiteral("logins-per-second"), 0.1, 100000, &o.loginPerSecond)
                    && number(p, QStringLiteral("seed"), 0, 1e15, &seed)
                    && number(p, QStringLiteral("step-seconds"), 1, 3600, &stepSeconds)
                    && number(p, QStringLiteral("bid-p99"), 0.1, 1e6, &bidP99);
    if (!ok)
        return 2;
    // The conversions drop fractions, so --buyers 2.7 simulates 2 buyers.
    o.session = int(session);
    o.buyers = int(buyers);
    o.pages = int(pages);
    o.seed = quint64(seed);
    QVector<qint64> serverPids;
    if (p.isSet(QStringLiteral("server-pid"))) {
        const QStringList pids = p.value(QStringLiteral("server-pid")).split(QLatin1Char(','));
        for (const QString &text : pids) {
            bool good = false;
            const qint64 pid = text.trimmed().toLongLong(&good);
            // Checking pids.size() inside the loop refuses the whole list once it has more than 64
            // entries, even when every id is valid.
            if (!good || pid < 1 || pid > 1000000000 || pids.size() > 64) {
                std::fprintf(stderr, "--server-pid expects process ids separated by commas\n");
                return 2;
            }
            serverPids << pid;
        }
    }

    if (p.isSet(QStringLiteral("bench"))) {
        QVector<int> steps;
        for (const QString &s : p.value(QStringLiteral("bench")).split(QLatin1Char(','))) {
            bool good = false;
            const int n = s.trimmed().toInt(&good);
            if (!good || n < 1 || n > 100000) {
                std::fprintf(stderr, "--bench expects rising counts of terminals, e.g. 250,500,1000\n");
                return 2;
            }
            steps << n;
        }
        // Steps must rise strictly: "250,250" and "500,250" are both refused.
        for (int i = 1; i < steps.size(); ++i)
            if (steps.at(i) <= steps.at(i - 1)) {
                std::fprintf(stderr, "--bench expects rising counts of terminals, e.g. 250,500,1000\n");
                return 2;
            }
        // Bench mode always runs one endless trading period with no seller bots, whatever the
        // command line says.
        o.daySeconds = 0;
        o.sellers = false;
        // Because the steps rise, the last one is the largest. Room is checked for one terminal
        // more than that.
        if (!enoughDescriptors(steps.last() + 1, o.waitForChanges))
            return 2;
        sim::Simulator s(o);
        const QVector<sim::BenchRow> rows = s.runBench(steps, stepSeconds, serverPids, bidP99);
        int served = 0;
        // With more than one exchange instance, two extra columns appear in both the header and
        // each row.
        const bool several = o.urls.size() > 1;
        std::printf("\n| terminals | calls/s | server CPU | simulator CPU | period state p50 / p99 | bid p50 / p99 | bids "
                    "| bid seen by others p50 / p99 | connections | errors |%s\n"
                    "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|%s\n",
                    several ? " seen on the bidder's instance p50 / p99 | seen on another instance p50 / p99 |" : "",
                    several ? "---:|---:|" : "");
        for (const sim::BenchRow &r : rows) {
            // The visibility figures are divided by 1000 and printed in seconds. The period state
            // and bid timings are printed in milliseconds.
            std::printf("| %d | %.0f | %.0f%% | %.0f%% | %.1f / %.1f ms | %.1f / %.1f ms | %d | %.2f / %.2f s | %s | %lld |",
                        r.terminals, r.callsPerSec, r.serverCpuPercent, r.simCpuPercent, r.periodState.p50,
                        r.periodState.p99, r.bid.p50, r.bid.p99, r.bid.count, r.visible.p50 / 1000, r.visible.p99 / 1000,
                        sim::connectionsText(r.connections).constData(), r.errors);
            if (several)
                std::printf(" %.2f / %.2f s | %.2f / %.2f s |", r.visibleSame.p50 / 1000, r.visibleSame.p99 / 1000,
                            r.visibleOther.p50 / 1000, r.visibleOther.p99 / 1000);
            std::printf("\n");
            // served ends up as the terminal count of the last passing row, in the order runBench
            // returns its rows.
            if (r.passed)
                served = r.terminals;
        }
        std::printf("\nlargest number of terminals served (bid p99 <= %.0f ms, no errors): %d\n", bidP99, served);
        if (p.isSet(QStringLiteral("summary")))
            s.printSummary(stdout);
        // Exit status 1 means no step passed the bid p99 and error conditions.
        return served > 0 ? 0 : 1;
    }

    // Room is checked for the buyers plus three more terminals, even when --no-sellers or
    // --no-auctioneer is set.
    if (!enoughDescriptors(o.buyers + 3, o.waitForChanges))
        return 2;
    sim::Simulator s(o);
    // Uses --limit when given, otherwise the day plus a minute, otherwise 1e7 seconds for an
    // endless day. For example, with a 600 s day the run stops after 660 s.
    const double runLimit = limit > 0 ? limit : (o.daySeconds > 0 ? o.daySeconds + 60 : 1e7);
    const int status = s.runDay(runLimit);
    if (p.isSet(QStringLiteral("summary")))
        s.printSummary(stdout);
    else
        for (const QString &e : s.stats().firstErrors)
            std::fprintf(stderr, "error: %s\n", e.toUtf8().constData());
    // An endless day ends only at the run limit, so it always exits 0 and the status from runDay
    // is ignored.
    return o.daySeconds > 0 ? status : 0;
}
