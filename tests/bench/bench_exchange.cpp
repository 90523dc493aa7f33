// Load on the real exchange program: kept-alive clients call one operation in a closed
// loop; rate and latency per operation and number of connections. GetTime touches no
// database and is the baseline of the HTTP/SOAP stack.
//
// Bids (AddEngDemand) run with 16 buyers on 16 lots and on one lot of session 1, period 2
// started by the auctioneer; each bid raises its lot's price, so refusals (outbid by a
// concurrent bid) count as not accepted, not as errors; their /GetTime column sets
// accepted bids against GetTime at the same 16 connections.
//
// The lot list (GetSaleDemands, a page of 30) asked again and again with nothing changed is
// answered from memory (a cached answer): its /GetTime column is what a cached answer costs
// beside the bare stack. Asked while one more connection bids on a lot all along, every
// accepted bid moves the data version and the answers after it are read from the
// database again; the row shows how many of them were still cache hits.
//
// Each suite runs on SQLite and on PostgreSQL (a private server of the test scripts), and
// on two instances sharing one PostgreSQL database (connections alternate between them);
// a table at the end sets the drivers side by side.
//
// BRONTAL_BENCH_DB           sqlite, postgresql or both (default: both when the server
//                            binaries are installed)
// BRONTAL_BENCH_SECONDS      measured seconds per run (default 4)
// BRONTAL_BENCH_WARMUP       warm-up seconds per run (default 1)
// BRONTAL_BENCH_THREADS      worker threads of the exchange (default: cores, at least 4)
// BRONTAL_EXCHANGE_BINARY    another build's exchange program to measure (default: this build's)
#include "ExchangeProcess.h"
#include "TestDatabases.h"

#include "HttpClient.h"
#include "Operations.h"
#include "WireText.h"

#include <QHash>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using wire::SoapValue;
using Clock = std::chrono::steady_clock;

namespace {

double envNumber(const char *name, double fallback)
{
    bool ok = false;
    const double v = qEnvironmentVariable(name).toDouble(&ok);
    return ok && v >= 0 ? v : fallback;
}

struct Call
{
    QString name;
    wire::HttpRequest request;
};

struct RunResult
{
    double rate = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    qint64 requests = 0;
    qint64 errors = 0;
};

wire::HttpRequest soapRequest(const QString &base, const wire::InterfaceInfo &iface, const QString &op,
                              const QVector<SoapValue> &inputs, const QString &key)
{
    wire::HttpRequest req;
    req.url = base + iface.path;
    req.soapAction = iface.soapActionOf(op).toUtf8();
    req.body = wire::writeSoapRequest(wire::makeRequest(
        iface, *iface.find(op), inputs, key.isEmpty() ? QVector<SoapValue>() : QVector<SoapValue>{wire::authHeader(key)}));
    return req;
}

QString login(const QString &base, const QString &user, const QString &password, QString *error)
{
    const QString md5 = QString::fromLatin1(
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
    wire::HttpClient http;
    const wire::HttpResponse r = http.post(soapRequest(
        base, wire::loginService(), QStringLiteral("LoginByPassword"),
        {SoapValue::record(QStringLiteral("AuthorisationData"), wire::contracts::LoginClassesNs,
                           QStringLiteral("TAuthorisationData"),
                           {SoapValue::string(QStringLiteral("Login"), user),
                            SoapValue::string(QStringLiteral("Password"), md5)})},
        {}));
    const wire::SoapReadResult read = wire::readSoapEnvelope(r.body);
    const SoapValue *data = read.ok && !read.isFault ? read.message.part(QStringLiteral("AuthorizedUserData")) : nullptr;
    if (!data) {
        *error = !r.transportOk ? r.error
            : read.isFault      ? read.fault.string
                                : QStringLiteral("HTTP %1, no user data").arg(r.status);
        return {};
    }
    return data->fieldText(QStringLiteral("SessionKey"));
}

// One full check before the load: the call is answered and, for the trading calls,
// not refused (a refusal would be a 200 that measures nothing).
bool answersProperly(const Call &call, QString *error)
{
    wire::HttpClient http;
    const wire::HttpResponse r = http.post(call.request);
    const wire::SoapReadResult read = wire::readSoapEnvelope(r.body);
    if (!r.transportOk || r.status != 200 || !read.ok || read.isFault) {
        *error = !r.transportOk ? r.error
            : read.isFault      ? read.fault.string
                                : QStringLiteral("HTTP %1").arg(r.status);
        return false;
    }
    const SoapValue *ret = read.message.part(QStringLiteral("return"));
    const SoapValue *response = read.message.part(QStringLiteral("Response"));
    if (response && !(ret && ret->toBool())) {
        const SoapValue *msg = read.message.part(QStringLiteral("ErrMsg"));
        *error = QStringLiteral("refused: ") + (msg ? msg->text : QString());
        return false;
    }
    return true;
}

double percentile(const std::vector<double> &sorted, double q)
{
    if (sorted.empty())
        return 0;
    const size_t i = std::min(sorted.size() - 1, size_t(q * double(sorted.size() - 1) + 0.5));
    return sorted[i];
}

// A counter of an instance's /metrics page; -1 when it cannot be read.
double metricOf(const QString &base, const QString &name)
{
    const QUrl url(base);
    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port()));
    if (!socket.waitForConnected(5000))
        return -1;
    socket.write("GET /metrics HTTP/1.0\r\nHost: " + url.host().toLatin1() + "\r\nConnection: close\r\n\r\n");
    QByteArray page;
    while (socket.waitForReadyRead(5000) || socket.bytesAvailable() > 0)
        page += socket.readAll();
    for (const QByteArray &line : page.split('\n'))
        if (line.startsWith(name.toLatin1() + ' '))
            return line.mid(name.size() + 1).trimmed().toDouble();
    return -1;
}

// Lot lists answered from memory and read from the database, over all instances.
struct CacheCounts
{
    double hits = 0;
    double misses = 0;
};

CacheCounts cacheCounts(const QStringList &bases)
{
    CacheCounts c;
    for (const QString &b : bases) {
        c.hits += metricOf(b, QStringLiteral("brontal_list_cache_hits_total"));
        c.misses += metricOf(b, QStringLiteral("brontal_list_cache_misses_total"));
    }
    return c;
}

// A trading-service call answered with a result: `ok` false on transport errors and faults.
struct Trade
{
    bool ok = false;
    bool result = false;
    QString response;
    QString error;
};

Trade trade(wire::HttpClient &http, const QString &base, const QString &key, const QString &op, const QString &text)
{
    Trade t;
    const wire::HttpResponse r = http.post(
        soapRequest(base, wire::englServ(), op, {SoapValue::string(QStringLiteral("Request"), text)}, key));
    const wire::SoapReadResult read = wire::readSoapEnvelope(r.body);
    if (!r.transportOk || !read.ok || read.isFault) {
        t.error = !r.transportOk ? r.error : read.isFault ? read.fault.string : read.error;
        return t;
    }
    t.ok = true;
    const SoapValue *ret = read.message.part(QStringLiteral("return"));
    const SoapValue *response = read.message.part(QStringLiteral("Response"));
    const SoapValue *msg = read.message.part(QStringLiteral("ErrMsg"));
    t.result = ret && ret->toBool();
    t.response = response ? response->text : QString();
    t.error = msg ? msg->text : QString();
    return t;
}

// What a bid needs of its lot, read as the bid panel reads it.
struct BidLot
{
    qint64 id = 0;
    QVector<int> sortSlots;
    QVector<qint64> goods;
    QVector<QString> quantities;
    QVector<double> startPrices;
    int decimals = 2; // of the lot's currency: a finer price is refused
    std::unique_ptr<std::atomic<int>> raises = std::make_unique<std::atomic<int>>(0);
};

struct Bidder
{
    QString key;
    qint64 clientId = 0;
};

// Bid text: the lot's sorts at start × (1 + 0.05·k), k counted per lot so that
// concurrent bidders keep outbidding each other.
QString bidText(const BidLot &lot, const Bidder &who, int k)
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SECTION"), 2).add(QStringLiteral("ID_SESSION"), 1).add(QStringLiteral("ID_DEMAND"), lot.id);
    for (int i = 0; i < lot.sortSlots.size(); ++i) {
        const QString n = QString::number(lot.sortSlots.at(i));
        w.add(QStringLiteral("ID_GOOD") + n, lot.goods.at(i))
            .add(QStringLiteral("CUR_PRICE") + n, QString::number(lot.startPrices.at(i) * (1 + 0.05 * k), 'f', lot.decimals))
            .add(QStringLiteral("LOT_VALUE") + n, lot.quantities.at(i));
    }
    w.add(QStringLiteral("ID_CLIENT"), who.clientId).add(QStringLiteral("LEADING_BUYER"), 1);
    return w.text();
}

struct BidResult
{
    RunResult calls;
    double acceptedRate = 0;
    qint64 accepted = 0;
};

// What one call of a closed-loop worker came to.
struct Outcome
{
    bool error = false;
    bool accepted = false;
};

// `workers` threads call in a closed loop: a warm-up, then the measured time. makeCall(t)
// runs on worker t's own thread and gives that worker's call (with its own connection).
BidResult closedLoop(int workers, double warmupSec, double measureSec,
                     const std::function<std::function<Outcome()>(int)> &makeCall)
{
    enum Phase { Warmup, Measure, Stop };
    std::atomic<int> phase{Warmup};
    std::atomic<int> ready{0};
    std::vector<std::vector<double>> latencies(static_cast<size_t>(workers));
    std::vector<qint64> errors(static_cast<size_t>(workers), 0);
    std::vector<qint64> accepted(static_cast<size_t>(workers), 0);
    std::vector<std::thread> threads;
    threads.reserve(size_t(workers));
    for (int t = 0; t < workers; ++t) {
        threads.emplace_back([&, t] {
            const std::function<Outcome()> call = makeCall(t);
            std::vector<double> &mine = latencies[size_t(t)];
            mine.reserve(1 << 16);
            ++ready;
            for (;;) {
                const int before = phase.load(std::memory_order_relaxed);
                if (before == Stop)
                    break;
                const auto start = Clock::now();
                const Outcome o = call();
                const auto end = Clock::now();
                if (before != Measure)
                    continue;
                if (o.error)
                    ++errors[size_t(t)];
                else if (o.accepted)
                    ++accepted[size_t(t)];
                mine.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            }
        });
    }
    while (ready.load() < workers)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::duration<double>(warmupSec));
    const auto measureStart = Clock::now();
    phase = Measure;
    std::this_thread::sleep_for(std::chrono::duration<double>(measureSec));
    phase = Stop;
    const auto measureEnd = Clock::now();
    for (std::thread &t : threads)
        t.join();

    BidResult result;
    std::vector<double> all;
    for (const auto &v : latencies)
        all.insert(all.end(), v.begin(), v.end());
    for (qint64 e : errors)
        result.calls.errors += e;
    for (qint64 a : accepted)
        result.accepted += a;
    std::sort(all.begin(), all.end());
    const double seconds = std::chrono::duration<double>(measureEnd - measureStart).count();
    result.calls.requests = qint64(all.size());
    result.calls.rate = double(all.size()) / seconds;
    result.calls.p50Ms = percentile(all, 0.50);
    result.calls.p99Ms = percentile(all, 0.99);
    result.acceptedRate = double(result.accepted) / seconds;
    return result;
}

// The same recorded envelope again and again on every connection; with several
// instances, connection t goes to instance t % n.
RunResult run(const std::vector<Call> &perInstance, int connections, double warmupSec, double measureSec)
{
    return closedLoop(connections, warmupSec, measureSec, [&perInstance](int t) {
               auto http = std::make_shared<wire::HttpClient>();
               const Call &call = perInstance[size_t(t) % perInstance.size()];
               return std::function<Outcome()>([http, &call] {
                   const wire::HttpResponse r = http->post(call.request);
                   // Answers of the trading service that are faults come with status 500;
                   // the text check also catches any other path.
                   return Outcome{!(r.transportOk && r.status == 200 && !r.body.contains(":Fault>")), false};
               });
           })
        .calls;
}

// Worker t bids on lots[t % lots] as bidders[t % bidders]; p50/p99 over all bid calls.
BidResult runBids(const QStringList &bases, std::vector<BidLot> &lots, const std::vector<Bidder> &bidders,
                  int workers, double warmupSec, double measureSec)
{
    return closedLoop(workers, warmupSec, measureSec, [&](int t) {
        auto http = std::make_shared<wire::HttpClient>();
        const QString &base = bases.at(t % bases.size());
        BidLot &lot = lots[size_t(t) % lots.size()];
        const Bidder &who = bidders[size_t(t) % bidders.size()];
        return std::function<Outcome()>([http, &lot, &who, &base] {
            const Trade r = trade(*http, base, who.key, QStringLiteral("AddEngDemand"), bidText(lot, who, ++*lot.raises));
            return Outcome{!r.ok, r.ok && r.result};
        });
    });
}

// Period 2 of session 1 running, 17 lots and the three buyers ready; false with `error`.
bool prepareBids(const QString &base, const QString &listKey, std::vector<BidLot> *lots, std::vector<Bidder> *bidders,
                 QString *error)
{
    wire::HttpClient http;
    const QChar del(wire::kDel);
    const QString makler = login(base, QStringLiteral("makler"), QStringLiteral("makler"), error);
    if (makler.isEmpty())
        return false;
    const Trade started = trade(http, base, makler, QStringLiteral("SetPeriodState"),
                                QStringLiteral("ID_SECTION=2") + del + QStringLiteral("ID_SESSION=1") + del
                                    + QStringLiteral("ID_PERIOD=2") + del + QStringLiteral("STATE=3#"));
    if (!started.result) {
        *error = QStringLiteral("SetPeriodState: ") + started.error;
        return false;
    }
    for (const char *buyer : {"buyer1", "buyer2", "buyer3"}) {
        Bidder b;
        b.key = login(base, QLatin1String(buyer), QLatin1String(buyer), error);
        if (b.key.isEmpty())
            return false;
        const Trade clients = trade(http, base, b.key, QStringLiteral("GetBuyerClients"),
                                    QStringLiteral("ID_SECTION=2") + del + QStringLiteral("ID_SESSION=1") + del
                                        + QStringLiteral("ID_NAPRAV=1#"));
        b.clientId = clients.result ? wire::readOneList(clients.response).value(QStringLiteral("ID_CLIENT")).toLongLong() : 0;
        if (b.clientId <= 0) {
            *error = QStringLiteral("GetBuyerClients of %1: %2").arg(QLatin1String(buyer), clients.error);
            return false;
        }
        bidders->push_back(b);
    }
    QHash<QString, int> precision;
    const Trade currencies = trade(http, base, bidders->front().key, QStringLiteral("GetAllCurrency"), QStringLiteral("#"));
    for (const wire::ResponseRecord &c : wire::readRecords(currencies.response))
        precision.insert(c.value(QStringLiteral("VAL_NAME_ENG")), c.intValue(QStringLiteral("PRECISION"), 2));
    const Trade page = trade(http, base, listKey, QStringLiteral("GetSaleDemands"),
                             QStringList{QStringLiteral("ID_SECTION=2"), QStringLiteral("ID_SESSION=1"),
                                         QStringLiteral("CERTIFICATE=0"), QStringLiteral("UPDATE=1"),
                                         QStringLiteral("SORTBY=0"), QStringLiteral("CUR_DEMAND=1"),
                                         QStringLiteral("COUNT_DEMANDS=30")}
                                     .join(del)
                                 + u'#');
    for (const wire::ResponseRecord &row : wire::readRecords(page.response)) {
        const qint64 id = row.value(QStringLiteral("ID_DEMAND")).toLongLong();
        if (id <= 0 || lots->size() >= 17)
            continue;
        wire::RequestWriter w;
        w.add(QStringLiteral("ID_SECTION"), 2).add(QStringLiteral("ID_SESSION"), 1).add(QStringLiteral("ID_DEMAND"), id);
        const Trade info = trade(http, base, bidders->front().key, QStringLiteral("GetDemandInfo"), w.text());
        if (!info.result) {
            *error = QStringLiteral("GetDemandInfo: ") + info.error;
            return false;
        }
        const wire::ResponseRecord r = wire::readOneList(info.response);
        BidLot lot;
        lot.id = id;
        lot.decimals = precision.value(r.value(QStringLiteral("VALUTA")), 2);
        for (int i = 0; i < 6; ++i) {
            const QString n = QString::number(i);
            const qint64 good = r.value(QStringLiteral("ID_GOOD") + n).toLongLong();
            if (good <= 0)
                continue;
            lot.sortSlots << i;
            lot.goods << good;
            lot.quantities << r.value(QStringLiteral("LOT_VALUE") + n);
            lot.startPrices << r.doubleValue(QStringLiteral("START_PRICE") + n, 0);
        }
        if (!lot.sortSlots.isEmpty())
            lots->push_back(std::move(lot));
    }
    if (lots->size() < 17) {
        *error = QStringLiteral("only %1 lots with sorts in session 1").arg(lots->size());
        return false;
    }
    return true;
}


// What one suite found, for the table of drivers.
struct SuiteSummary
{
    QString label;
    double getTime = 0;        // requests/s at 8 connections
    double salePageShare = 0;  // GetSaleDemands page of 30 (cached) / GetTime at 8 connections
    double periodShare = 0;    // GetPeriodState / GetTime at 8 connections
    double underBidsShare = 0; // the same page while one connection bids / GetTime at 8 connections
    double underBidsHits = 0;  // of those list answers, the share still given from memory
    double acceptedBids = 0;   // accepted bids/s across 16 lots
    bool ok = false;
};

// The whole suite against `instances` exchange programs on one database.
SuiteSummary suite(const QString &label, const std::vector<ExchangeProcess *> &instances, double warmupSec,
                   double measureSec, int serverThreads)
{
    SuiteSummary summary;
    summary.label = label;
    QStringList bases;
    for (ExchangeProcess *e : instances)
        bases << e->baseUrl();
    const QString base = bases.first();
    std::printf("\n== %s\n", qUtf8Printable(label));
    QString error;
    const QString key = login(base, QStringLiteral("observer"), QStringLiteral("observer"), &error);
    if (key.isEmpty()) {
        std::fprintf(stderr, "bench_exchange: login failed: %s\n", qUtf8Printable(error));
        return summary;
    }

    const QChar del(wire::kDel);
    const auto named = [&](const QString &name, const QString &op, const QString &text) {
        std::vector<Call> perInstance;
        for (const QString &b : bases)
            perInstance.push_back(
                Call{name, soapRequest(b, wire::englServ(), op, {SoapValue::string(QStringLiteral("Request"), text)}, key)});
        return perInstance;
    };
    const auto trading = [&](const QString &op, const QString &text) { return named(op, op, text); };
    const auto items = [&](const QStringList &list) { return list.join(del) + u'#'; };
    const QStringList page{QStringLiteral("ID_SECTION=2"), QStringLiteral("ID_SESSION=1"), QStringLiteral("CERTIFICATE=0"),
                           QStringLiteral("UPDATE=1"), QStringLiteral("SORTBY=0"), QStringLiteral("CUR_DEMAND=1")};
    const QStringList filtered{QStringLiteral("ID_SECTION=2"), QStringLiteral("ID_SESSION=1"),
                               QStringLiteral("WOOD=") + QString::fromUtf8("сосна"), QStringLiteral("CERTIFICATE=1"),
                               QStringLiteral("UPDATE=1"), QStringLiteral("CODE_VAL_OUT=933"), QStringLiteral("SORTBY=7"),
                               QStringLiteral("CUR_DEMAND=1"), QStringLiteral("COUNT_DEMANDS=30")};
    std::vector<Call> getTime;
    for (const QString &b : bases)
        getTime.push_back(Call{QStringLiteral("GetTime"), soapRequest(b, wire::englServ(), QStringLiteral("GetTime"), {}, key)});
    const std::vector<std::vector<Call>> calls{
        getTime,
        trading(QStringLiteral("GetPeriodState"),
                QStringLiteral("ID_SECTION=2") + del + QStringLiteral("ID_SESSION=1") + del + QStringLiteral("ID_MSG=0#")),
        trading(QStringLiteral("GetSessions"), QStringLiteral("ID_SECTION=2") + del + QStringLiteral("ID_TYPE_MARKET=0#")),
        named(QStringLiteral("GetSaleDemands/30"), QStringLiteral("GetSaleDemands"),
              items(page + QStringList{QStringLiteral("COUNT_DEMANDS=30")})),
        named(QStringLiteral("GetSaleDemands/60"), QStringLiteral("GetSaleDemands"),
              items(page + QStringList{QStringLiteral("COUNT_DEMANDS=60")})),
        named(QStringLiteral("GetSaleDemands/f"), QStringLiteral("GetSaleDemands"), items(filtered)),
    };
    for (const std::vector<Call> &perInstance : calls) {
        for (const Call &call : perInstance) {
            if (!answersProperly(call, &error)) {
                std::fprintf(stderr, "bench_exchange: %s is not answered: %s\n", qUtf8Printable(call.name),
                             qUtf8Printable(error));
                return summary;
            }
        }
    }

    const int levels[] = {8, 64};
    std::printf("exchange: %d instance(s), %d worker threads each; %.1f s warm-up, %.1f s measured per run\n",
                int(instances.size()), serverThreads, warmupSec, measureSec);
    std::printf("%-18s %11s %11s %9s %9s %8s %9s\n", "operation", "connections", "requests/s", "p50 ms", "p99 ms",
                "errors", "/GetTime");
    std::fflush(stdout);
    qint64 totalErrors = 0;
    double baseRate[2] = {0, 0};
    RunResult periodStateAt64;
    double salePage30Share = 0;
    // GetTime first at each level, the others right after it: the ratio compares runs
    // close in time on a machine that may be busy with other work.
    for (int l = 0; l < 2; ++l) {
        for (const std::vector<Call> &perInstance : calls) {
            const Call &call = perInstance.front();
            const RunResult r = run(perInstance, levels[l], warmupSec, measureSec);
            if (call.name == QLatin1String("GetTime")) {
                baseRate[l] = r.rate;
                if (l == 0)
                    summary.getTime = r.rate;
            }
            if (call.name == QLatin1String("GetPeriodState") && levels[l] == 64)
                periodStateAt64 = r;
            if (call.name == QLatin1String("GetSaleDemands/30") && levels[l] == 8 && baseRate[l] > 0)
                salePage30Share = r.rate / baseRate[l];
            if (call.name == QLatin1String("GetPeriodState") && levels[l] == 8 && baseRate[l] > 0)
                summary.periodShare = r.rate / baseRate[l];
            totalErrors += r.errors;
            std::printf("%-18s %11d %11.0f %9.2f %9.2f %8lld %8.0f%%\n", qPrintable(call.name), levels[l], r.rate,
                        r.p50Ms, r.p99Ms, static_cast<long long>(r.errors),
                        baseRate[l] > 0 ? 100.0 * r.rate / baseRate[l] : 0.0);
            std::fflush(stdout);
        }
    }
    const double share = baseRate[1] > 0 ? periodStateAt64.rate / baseRate[1] : 0;
    const bool met = share >= 0.5 && periodStateAt64.p99Ms < 10;
    std::printf("target: GetPeriodState rate >= 50%% of GetTime, p99 < 10 ms at 64 connections: %s "
                "(%.0f%%, p99 %.2f ms)\n",
                met ? "PASS" : "MISS", 100 * share, periodStateAt64.p99Ms);
    std::printf("target: GetSaleDemands page of 30 >= 25%% of GetTime: %s (%.0f%% at 8 connections)\n",
                salePage30Share >= 0.25 ? "PASS" : "MISS", 100 * salePage30Share);

    // Bids: 16 buyers (three logins shared) on 16 lots, then on one lot of their own.
    std::vector<BidLot> bidLots;
    std::vector<Bidder> bidders;
    if (!prepareBids(base, key, &bidLots, &bidders, &error)) {
        std::fprintf(stderr, "bench_exchange: bids cannot be prepared: %s\n", qUtf8Printable(error));
        return summary;
    }
    std::vector<BidLot> oneLot;
    oneLot.push_back(std::move(bidLots.back()));
    bidLots.pop_back();
    const int bidders16 = 16;
    std::printf("%-18s %11s %11s %11s %9s %9s %8s %9s\n", "operation", "connections", "requests/s", "accepted/s",
                "p50 ms", "p99 ms", "errors", "/GetTime");
    const RunResult time16 = run(calls.front(), bidders16, warmupSec, measureSec);
    totalErrors += time16.errors;
    std::printf("%-18s %11d %11.0f %11s %9.2f %9.2f %8lld %8.0f%%\n", "GetTime", bidders16, time16.rate, "-",
                time16.p50Ms, time16.p99Ms, static_cast<long long>(time16.errors), 100.0);
    BidResult acrossLots;
    for (int variant = 0; variant < 2; ++variant) {
        std::vector<BidLot> &lots = variant == 0 ? bidLots : oneLot;
        const BidResult b = runBids(bases, lots, bidders, bidders16, warmupSec, measureSec);
        if (variant == 0)
            acrossLots = b;
        totalErrors += b.calls.errors;
        std::printf("%-18s %11d %11.0f %11.0f %9.2f %9.2f %8lld %8.0f%%\n",
                    variant == 0 ? "AddEngDemand/16" : "AddEngDemand/1", bidders16, b.calls.rate, b.acceptedRate,
                    b.calls.p50Ms, b.calls.p99Ms, static_cast<long long>(b.calls.errors),
                    time16.rate > 0 ? 100.0 * b.acceptedRate / time16.rate : 0.0);
        std::fflush(stdout);
    }
    // The lot list while one more connection bids on a lot all along: GetTime at the same
    // 8 connections right before, the cached figure above beside it.
    {
        const std::vector<Call> &listCalls = calls[3];
        const RunResult time8 = run(calls.front(), 8, warmupSec, measureSec);
        std::atomic<bool> bidding{true};
        std::atomic<qint64> accepted{0}, refused{0};
        BidLot &lot = oneLot.front();
        QString lastRefusal;
        std::thread bidder([&] {
            wire::HttpClient http;
            const Bidder &who = bidders.front();
            while (bidding.load()) {
                const Trade t = trade(http, base, who.key, QStringLiteral("AddEngDemand"), bidText(lot, who, ++*lot.raises));
                if (t.result) {
                    ++accepted;
                } else {
                    ++refused;
                    lastRefusal = t.error;
                }
            }
        });
        const auto started = Clock::now();
        const CacheCounts before = cacheCounts(bases);
        const RunResult lists = run(listCalls, 8, warmupSec, measureSec);
        const CacheCounts after = cacheCounts(bases);
        bidding = false;
        bidder.join();
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        const double answered = (after.hits - before.hits) + (after.misses - before.misses);
        summary.underBidsShare = time8.rate > 0 ? lists.rate / time8.rate : 0;
        summary.underBidsHits = answered > 0 ? (after.hits - before.hits) / answered : 0;
        totalErrors += lists.errors + time8.errors;
        std::printf("%-18s %11s %11s %9s %9s %8s %9s\n", "operation", "connections", "requests/s", "p50 ms", "p99 ms",
                    "errors", "/GetTime");
        std::printf("%-18s %11d %11.0f %9.2f %9.2f %8lld %8.0f%%\n", "GetTime", 8, time8.rate, time8.p50Ms,
                    time8.p99Ms, static_cast<long long>(time8.errors), 100.0);
        std::printf("%-18s %11d %11.0f %9.2f %9.2f %8lld %8.0f%%  (+1 bidding: %.0f accepted bids/s; %.0f%% of "
                    "the answers from memory; repeated without bids: %.0f%%)\n",
                    "GetSaleDemands/30b", 8, lists.rate, lists.p50Ms, lists.p99Ms, static_cast<long long>(lists.errors),
                    100 * summary.underBidsShare, double(accepted.load()) / seconds, 100 * summary.underBidsHits,
                    100 * salePage30Share);
        if (refused.load() > 0)
            std::printf("%-18s %lld bids refused or failed, the last: %s\n", "", static_cast<long long>(refused.load()),
                        qUtf8Printable(lastRefusal));
        std::fflush(stdout);
    }
    const bool bidsMet = acrossLots.acceptedRate >= 500 && acrossLots.calls.p99Ms < 20;
    std::printf("target: AddEngDemand >= 500 accepted bids/s across lots, p99 < 20 ms: %s (%.0f/s, p99 %.2f ms)\n",
                bidsMet ? "PASS" : "MISS", acrossLots.acceptedRate, acrossLots.calls.p99Ms);
    for (ExchangeProcess *e : instances) {
        if (!e->isRunning()) {
            std::fprintf(stderr, "bench_exchange: an exchange stopped during the run\n");
            return summary;
        }
    }
    summary.salePageShare = salePage30Share;
    summary.acceptedBids = acrossLots.acceptedRate;
    summary.ok = totalErrors == 0;
    return summary;
}

bool startExchange(ExchangeProcess &e, int serverThreads, const QString &dbUrl = {})
{
    ExchangeProcess::Options options;
    options.testClock = false;
    options.demo = dbUrl.isEmpty();
    options.dbUrl = dbUrl;
    options.extraArgs << QStringLiteral("--log-level") << QStringLiteral("warn") << QStringLiteral("--threads")
                      << QString::number(serverThreads) << QStringLiteral("--deal-interval") << QStringLiteral("0");
    if (e.start(options))
        return true;
    std::fprintf(stderr, "bench_exchange: the exchange did not start: %s\n", qUtf8Printable(e.errorText()));
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const double measureSec = envNumber("BRONTAL_BENCH_SECONDS", 4);
    const double warmupSec = envNumber("BRONTAL_BENCH_WARMUP", 1);
    const int serverThreads = qMax(1, int(envNumber("BRONTAL_BENCH_THREADS", qMax(4, QThread::idealThreadCount()))));
    const QString script = QStringLiteral(BRONTAL_PG_SERVER_SCRIPT);
    QString which = qEnvironmentVariable("BRONTAL_BENCH_DB");
    if (which.isEmpty())
        which = QDir(QStringLiteral("/usr/lib/postgresql")).isEmpty() ? QStringLiteral("sqlite") : QStringLiteral("both");

    std::vector<SuiteSummary> summaries;
    if (which == QLatin1String("sqlite") || which == QLatin1String("both")) {
        qunsetenv("BRONTAL_TEST_PG_STATE");
        ExchangeProcess e;
        if (!startExchange(e, serverThreads))
            return 1;
        summaries.push_back(suite(QStringLiteral("SQLite"), {&e}, warmupSec, measureSec, serverThreads));
    }
    if (which == QLatin1String("postgresql") || which == QLatin1String("both")) {
        QTemporaryDir state;
        if (QProcess::execute(script, {QStringLiteral("start"), state.path()}) != 0) {
            std::fprintf(stderr, "bench_exchange: the PostgreSQL server did not start\n");
            return 1;
        }
        qputenv("BRONTAL_TEST_PG_STATE", state.path().toLocal8Bit());
        {
            ExchangeProcess e;
            if (startExchange(e, serverThreads))
                summaries.push_back(suite(QStringLiteral("PostgreSQL"), {&e}, warmupSec, measureSec, serverThreads));
        }
        {
            // Two instances on one database, half the worker threads each: the same
            // machine, so the figure shows how the locks hold up, not scaling.
            const int half = qMax(1, serverThreads / 2);
            ExchangeProcess a, b;
            if (startExchange(a, half) && startExchange(b, half, a.dbUrl()))
                summaries.push_back(
                    suite(QStringLiteral("PostgreSQL, two instances"), {&a, &b}, warmupSec, measureSec, half));
        }
        QProcess::execute(script, {QStringLiteral("stop"), state.path()});
    }

    std::printf("\n%-26s %12s %22s %22s %22s %16s\n", "database", "GetTime/s", "cached list/GetTime",
                "list under bids/GetTime", "GetPeriodState/GetTime", "accepted bids/s");
    bool ok = !summaries.empty();
    bool listsMet = true;
    for (const SuiteSummary &s : summaries) {
        std::printf("%-26s %12.0f %21.0f%% %13.0f%% (%2.0f%% hit) %21.0f%% %16.0f%s\n", qUtf8Printable(s.label),
                    s.getTime, 100 * s.salePageShare, 100 * s.underBidsShare, 100 * s.underBidsHits,
                    100 * s.periodShare, s.acceptedBids, s.ok ? "" : "  (errors)");
        ok = ok && s.ok;
        listsMet = listsMet && s.salePageShare >= 0.25;
    }
    std::printf("target: GetSaleDemands page of 30 >= 25%% of GetTime on every database: %s\n",
                listsMet ? "PASS" : "MISS");
    if (summaries.size() == 3 && summaries[1].acceptedBids > 0) {
        const double pgBids = summaries[1].acceptedBids;
        const double ratio = summaries[2].acceptedBids / pgBids;
        std::printf("target: PostgreSQL >= 500 accepted bids/s: %s (%.0f/s)\n", pgBids >= 500 ? "PASS" : "MISS",
                    pgBids);
        std::printf("target: two instances >= 0.9 of one (PostgreSQL, accepted bids): %s (%.2f)\n",
                    ratio >= 0.9 ? "PASS" : "MISS", ratio);
    }
    return ok ? 0 : 1;
}
