#pragma once
// What operators and load balancers ask an instance: /healthz (the process answers),
// /readyz (the database answers, its schema is at this build's step, the instance is not
// draining) and /metrics (Prometheus text format 0.0.4). Thread-safe.

#include "HttpMessages.h"

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace exchange {

class Database;

namespace metrics {
class Exposition;
}

class OperationsEndpoints
{
public:
    using DatabaseProvider = std::function<Database *()>;
    // Figures read at the moment of a scrape, written after the registry's instruments.
    using Collector = std::function<void(metrics::Exposition &out, Database *db)>;

    explicit OperationsEndpoints(DatabaseProvider database);

    void setDraining(bool draining) { m_draining = draining; }
    bool isDraining() const { return m_draining; }
    void addCollector(Collector collector);

    // The answer for /healthz, /readyz and, with `withMetrics`, /metrics; nothing for
    // any other path.
    std::optional<ServerReply> answer(const ServerRequest &request, bool withMetrics) const;

    ServerReply health() const;
    ServerReply readiness() const;
    ServerReply metricsPage() const;

    static constexpr const char *MetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

private:
    DatabaseProvider m_database;
    std::atomic<bool> m_draining{false};
    mutable std::mutex m_lock;
    std::vector<Collector> m_collectors;
};

} // namespace exchange
