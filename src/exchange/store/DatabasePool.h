#pragma once
// The exchange database: one connection per worker thread, created on first use and
// closed when the thread ends or the pool is destroyed, whichever comes first.
//
// URLs:  sqlite:PATH  (or a plain file path)   a database file (WAL, synchronous=FULL)
//        sqlite::memory:  or  :memory:          one in-memory database shared by every
//                                               connection of this pool
//        postgresql://user[:password]@host[:port]/database[?options]
//                                               a PostgreSQL database that several
//                                               exchange instances may share; options
//                                               are libpq's (sslmode, connect_timeout…),
//                                               ?host=/dir names a Unix socket folder

#include "SqlDialect.h"

#include <QString>

#include <functional>
#include <memory>

namespace exchange {

class ChangeListener;
class Database;
struct ChangeBatch;
struct DatabasePoolState;

class DatabasePool
{
public:
    static std::unique_ptr<DatabasePool> open(const QString &url, QString *error);
    ~DatabasePool();
    DatabasePool(const DatabasePool &) = delete;
    DatabasePool &operator=(const DatabasePool &) = delete;

    // The calling thread's connection; nullptr (with a warning in the log) when it
    // cannot be opened.
    Database *forThisThread();

    // Brings the schema to the version this build knows; re-running is a no-op.
    bool migrate(QString *error);

    // Committed changes of what terminals show, from now on: SQLite hands over those of
    // this process at each commit, PostgreSQL those of every instance (a connection of
    // its own listens). `listening` gives the version from which every change will be
    // told; `lost` says that changes may go unseen until `listening` comes again.
    struct ChangeEvents
    {
        std::function<void(qint64 version)> listening;
        std::function<void(const ChangeBatch &)> changes;
        std::function<void()> lost;
    };
    bool watchChanges(ChangeEvents events, QString *error);
    void stopWatching();

    // Connections open now (one per thread that used the pool, the memory anchor aside).
    int connectionCount() const;

    SqlDriver driver() const;
    bool isMemory() const;
    // The file of a SQLite URL ("sqlite:PATH", "sqlite:///PATH" or a plain path); empty
    // for a memory database, PostgreSQL or another scheme.
    static QString sqliteFile(const QString &url);
    // The URL as given, for logs (no secrets: passwords of future URLs are masked).
    QString displayUrl() const;

private:
    DatabasePool();
    std::unique_ptr<Database> connect(QString *error);

    std::shared_ptr<DatabasePoolState> m_state;
    std::unique_ptr<ChangeListener> m_listener;
};

} // namespace exchange
