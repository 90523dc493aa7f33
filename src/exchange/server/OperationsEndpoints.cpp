/*
 * Answers the three operator paths and builds the metrics page. answer filters by path and then by
 * method. health always says ok. readiness checks the draining flag, a connection from the
 * provider and the schema step. metricsPage writes the global registry, then each collector in the
 * order it was added. Adding and running collectors share one mutex, so a collector added during a
 * scrape waits until that scrape ends.
 */
#include "OperationsEndpoints.h"

#include "Logger.h"
#include "metrics/Metrics.h"
#include "store/Database.h"
#include "store/Schema.h"

namespace exchange {

namespace {

// Every operator answer is marked no-store and quiet.
ServerReply plain(int status, const QByteArray &body)
{
    ServerReply r = ServerReply::text(status, body);
    r.headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store")});
    r.quiet = true;
    return r;
}

} // namespace

OperationsEndpoints::OperationsEndpoints(DatabaseProvider database) : m_database(std::move(database)) {}

void OperationsEndpoints::addCollector(Collector collector)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_collectors.push_back(std::move(collector));
}

std::optional<ServerReply> OperationsEndpoints::answer(const ServerRequest &request, bool withMetrics) const
{
    const QString &path = request.path;
    const bool health = path == QLatin1String("/healthz");
    const bool ready = path == QLatin1String("/readyz");
    // /metrics is recognised only with withMetrics set. Otherwise it counts as an unknown path,
    // and the caller goes on to its other rules.
    const bool metrics = withMetrics && path == QLatin1String("/metrics");
    if (!health && !ready && !metrics)
        return std::nullopt;
    // A known path with a wrong method gets 405 here rather than falling through to the caller's
    // 404.
    if (request.method != "GET" && request.method != "HEAD") {
        ServerReply r = plain(405, "Method not allowed\n");
        r.headers.append({QByteArrayLiteral("Allow"), QByteArrayLiteral("GET, HEAD")});
        return r;
    }
    if (health)
        return this->health();
    if (ready)
        return readiness();
    return metricsPage();
}

ServerReply OperationsEndpoints::health() const
{
    ServerReply r = plain(200, "ok\n");
    r.logDetail = QStringLiteral("health");
    return r;
}

// The reason stays short and general: the public port answers it to anyone. The details
// go to the log (debug: probes come every few seconds).
ServerReply OperationsEndpoints::readiness() const
{
    // The short reason forms the body and, prefixed, the logDetail.
    const auto notReady = [](const QByteArray &why) {
        ServerReply r = plain(503, why + '\n');
        r.logDetail = QStringLiteral("not ready: ") + QString::fromUtf8(why);
        return r;
    };
    if (m_draining)
        return notReady("draining");
    Database *db = m_database ? m_database() : nullptr;
    if (!db)
        return notReady("database: no connection");
    QString error;
    // A negative step means the query failed. Its error text is only logged at debug, never sent.
    const int step = Schema::currentVersion(*db, &error);
    if (step < 0) {
        Logger::debug(QStringLiteral("readiness: the database does not answer: %1").arg(error));
        return notReady("database: no answer");
    }
    // Any mismatch, older or newer, is refused. Example: a database at step 11 under a build
    // expecting 12 answers 503 "database: schema at step 11, this build expects 12".
    if (step != Schema::latestVersion())
        return notReady(QStringLiteral("database: schema at step %1, this build expects %2")
                            .arg(step)
                            .arg(Schema::latestVersion())
                            .toUtf8());
    ServerReply r = plain(200, "ready\n");
    r.logDetail = QStringLiteral("ready");
    return r;
}

ServerReply OperationsEndpoints::metricsPage() const
{
    metrics::Exposition out;
    metrics::registry().write(out);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The provider is asked only when a collector exists, and only once per scrape, so every
        // collector sees the same connection or all of them see null.
        Database *db = m_collectors.empty() || !m_database ? nullptr : m_database();
        for (const Collector &c : m_collectors)
            c(out, db);
    }
    ServerReply r;
    r.status = 200;
    r.contentType = MetricsContentType;
    r.body = out.text();
    r.quiet = true;
    r.logDetail = QStringLiteral("metrics");
    return r;
}

} // namespace exchange
