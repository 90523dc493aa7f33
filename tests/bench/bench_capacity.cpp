// What one exchange instance holds up under: thousands of idle kept-alive connections,
// a crowd of silent connections from one address, and a flood of password logins from
// one address — each time a trading call from another address is timed against the
// same call on a quiet server. Loopback addresses 127.0.0.1 and 127.0.0.2 stand for
// two clients.
//
// BRONTAL_BENCH_IDLE     idle connections (default 5000)
// BRONTAL_BENCH_SECONDS  seconds per timed run (default 4)
#include "ExchangeClient.h"
#include "ExchangeProcess.h"

#include "Operations.h"
#include "WireText.h"

#include <QCoreApplication>
#include <QCryptographicHash>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double envNumber(const char *name, double fallback)
{
    bool ok = false;
    const double v = qEnvironmentVariable(name).toDouble(&ok);
    // An unset variable, text that is not a number, or a value of zero or below all give the
    // fallback, so a run never gets zero idle connections or a zero-second run.
    return ok && v > 0 ? v : fallback;
}

// A TCP connection from `from` to the exchange's port; -1 when it cannot be made.
int connectFrom(const char *from, quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    // The socket is bound to the source address before connecting (port 0 lets the system pick
    // one), so the exchange sees the connection as coming from `from`.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0
        || ::connect(fd, reinterpret_cast<sockaddr *>(&remote), sizeof remote) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// p50 and p99 are in milliseconds, rate is calls per second over the requested time, and errors
// counts calls whose result was not ok.
struct Latency
{
    double p50 = 0, p99 = 0, rate = 0;
    int errors = 0;
};

// GetPeriodState in a closed loop on one kept-alive connection (from 127.0.0.1).
Latency timeCalls(const QString &base, const QString &key, double seconds)
{
    ExchangeClient client(base);
    // Fields are separated by wire::kDel and the text ends with '#'.
    const QString request = QStringLiteral("ID_SECTION=2") + QChar(wire::kDel) + QStringLiteral("ID_SESSION=1")
                            + QChar(wire::kDel) + QStringLiteral("ID_MSG=0#");
    std::vector<double> ms;
    Latency l;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    // Closed loop: the next call starts only after the previous one returns, and failed calls are
    // timed too.
    while (Clock::now() < end) {
        const auto start = Clock::now();
        const ExchangeClient::Result r = client.trade(key, QStringLiteral("GetPeriodState"), request);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!r.ok)
            ++l.errors;
    }
    std::sort(ms.begin(), ms.end());
    l.p50 = ms[ms.size() / 2];
    // The p99 index is size × 0.99, clamped to the last element; with 1000 samples it is element
    // 990.
    l.p99 = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
    l.rate = double(ms.size()) / seconds;
    return l;
}

void report(const char *what, const Latency &l, const Latency &quiet)
{
    // The ratio prints 0 when the quiet p99 is 0, which avoids dividing by zero.
    std::printf("%-44s %9.0f/s %8.2f ms %8.2f ms %6d   p99 x%.1f of quiet\n", what, l.rate, l.p50, l.p99, l.errors,
                quiet.p99 > 0 ? l.p99 / quiet.p99 : 0);
    std::fflush(stdout);
}

// The raw HTTP text of a password login with a wrong password.
QByteArray loginRequest(quint16 port)
{
    const wire::InterfaceInfo &iface = wire::loginService();
    const QByteArray body = wire::writeSoapRequest(wire::makeRequest(
        iface, *iface.find(QStringLiteral("LoginByPassword")),
        {wire::SoapValue::record(QStringLiteral("AuthorisationData"), wire::contracts::LoginClassesNs,
                                 QStringLiteral("TAuthorisationData"),
                                 {wire::SoapValue::string(QStringLiteral("Login"), QStringLiteral("buyer3")),
                                  wire::SoapValue::string(QStringLiteral("Password"),
                                                          QStringLiteral("00000000000000000000000000000000"))})},
        {}));
    // The HTTP text is built by hand so the flood threads can write it as raw bytes on plain
    // sockets; Content-Length is the body's byte size.
    return "POST " + iface.path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
           + "\r\nContent-Type: text/xml; charset=utf-8\r\nSOAPAction: \""
           + iface.soapActionOf(QStringLiteral("LoginByPassword")).toUtf8() + "\"\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int idle = int(envNumber("BRONTAL_BENCH_IDLE", 5000));
    const double seconds = envNumber("BRONTAL_BENCH_SECONDS", 4);
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // The soft limit on open descriptors is raised to the hard limit so that thousands of idle
    // sockets can be opened.
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);

    ExchangeProcess exchange;
    ExchangeProcess::Options options;
    options.testClock = false;
    options.extraArgs << QStringLiteral("--log-level") << QStringLiteral("error") << QStringLiteral("--timeout")
                      << QStringLiteral("120");
    if (!exchange.start(options)) {
        std::fprintf(stderr, "bench_capacity: the exchange did not start: %s\n", qUtf8Printable(exchange.errorText()));
        return 1;
    }
    const QString base = exchange.baseUrl();
    const quint16 port = quint16(base.section(u':', -1).toUInt());
    const QString key = ExchangeClient(base).login(QStringLiteral("observer"));
    if (key.isEmpty()) {
        std::fprintf(stderr, "bench_capacity: login failed\n");
        return 1;
    }
    std::printf("%-44s %11s %11s %11s %6s\n", "GetPeriodState on one connection while", "calls", "p50", "p99", "errors");
    // The quiet run comes first: its p99 is the divisor in every later report and in the final
    // target.
    const Latency quiet = timeCalls(base, key, seconds);
    report("the server is quiet", quiet, quiet);

    // Idle kept-alive terminals (from the other address, so its limit is not met first).
    std::vector<int> idleFds;
    // The loop stops at the first failed connect, so idleFds may hold fewer than `idle` sockets;
    // the final line then prints MISS.
    for (int i = 0; i < idle; ++i) {
        const int fd = connectFrom(i % 2 ? "127.0.0.2" : "127.0.0.3", port);
        if (fd < 0)
            break;
        idleFds.push_back(fd);
    }
    const Latency withIdle = timeCalls(base, key, seconds);
    char what[80];
    std::snprintf(what, sizeof what, "%zu idle connections are open", idleFds.size());
    report(what, withIdle, quiet);
    // The idle sockets are closed before the next scenario so they do not add load to it.
    for (int fd : idleFds)
        ::close(fd);

    // Silent connections from one address take nothing from another address.
    std::vector<int> silent;
    // Failed connects are skipped rather than stopping the loop, so fewer than 300 sockets may be
    // open.
    for (int i = 0; i < 300; ++i) {
        const int fd = connectFrom("127.0.0.2", port);
        if (fd >= 0)
            silent.push_back(fd);
    }
    report("300 silent connections come from one address", timeCalls(base, key, seconds), quiet);
    for (int fd : silent)
        ::close(fd);

    // A login flood from one address: 16 connections sending wrong passwords.
    const QByteArray flood = loginRequest(port);
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0}, refused{0};
    std::vector<std::thread> flooders;
    for (int t = 0; t < 16; ++t)
        flooders.emplace_back([&] {
            char buffer[65536];
            while (!stop) {
                const int fd = connectFrom("127.0.0.2", port);
                if (fd < 0)
                    continue;
                for (int i = 0; i < 50 && !stop; ++i) {
                    // MSG_NOSIGNAL makes a send on a closed connection return an error instead of
                    // raising SIGPIPE, which would end the process.
                    if (::send(fd, flood.constData(), size_t(flood.size()), MSG_NOSIGNAL) != flood.size())
                        break;
                    // There is one read per request; a count of zero or less means the peer closed
                    // or the read failed, so the thread reconnects.
                    const ssize_t n = ::recv(fd, buffer, sizeof buffer - 1, 0);
                    if (n <= 0)
                        break;
                    ++sent;
                    if (std::strncmp(buffer, "HTTP/1.1 503", 12) == 0)
                        ++refused;
                }
                ::close(fd);
            }
        });
    // The flood gets half a second to start before the timed run.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long before = sent;
    const Latency flooded = timeCalls(base, key, seconds);
    // Only answers received during the timed run count toward the attempts-per-second figure. The
    // 503 share at the end is taken over every answer, including those from the warm-up.
    const long during = sent - before;
    // Each thread finishes its current request, then leaves its loop; join waits for all 16.
    stop = true;
    for (auto &t : flooders)
        t.join();
    report("16 connections flood logins from one address", flooded, quiet);
    std::printf("  login flood: %.0f attempts/s, %.0f%% answered 503 by the per-address limit\n", double(during) / seconds,
                sent > 0 ? 100.0 * double(refused) / double(sent) : 0.0);
    // With a quiet p99 of 0.4 ms, the flooded p99 may be up to 2 × 0.4 + 1 = 1.8 ms.
    const bool met = withIdle.errors == 0 && flooded.p99 <= 2 * quiet.p99 + 1;
    std::printf("target: %d idle connections held, login flood p99 within twice the quiet p99: %s\n", idle,
                met && int(idleFds.size()) == idle ? "PASS" : "MISS");
    exchange.stop();
    // The exit code is 0 even when a target prints MISS; only a failed start or login returns 1.
    return 0;
}
