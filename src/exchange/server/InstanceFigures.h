#pragma once
// The figures of one running instance that are read when scraped: its connections and
// requests, its database connections, the terminals active per trading session, the
// scheduled-work lease and its TLS certificate's end of validity.

#include <QString>

namespace exchange {

class Clock;
class DatabasePool;
class DealScheduler;
class HttpServer;
class OperationsEndpoints;

void addInstanceFigures(OperationsEndpoints &endpoints, const HttpServer &server, const DatabasePool &pool,
                        const DealScheduler &scheduler, const Clock &clock, const QString &version);

} // namespace exchange
