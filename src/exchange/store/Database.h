#pragma once
// One connection to the exchange database, used by exactly one thread (the pool hands
// each worker thread its own). Parameterised SQL only: values go as positional '?'
// parameters, never into the statement text.

#include "SqlDialect.h"
#include "SqlResult.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <mutex>

class QSqlDatabase;
class QThread;

namespace exchange {

class ChangeFeed;

// Where a PostgreSQL connection goes. An empty field leaves libpq's default (its
// environment variables, the password file).
struct PgConnectInfo
{
    QString host;
    int port = -1;
    QString user;
    QString password;
    QString database;
    QStringList options; // key=value
};

class Database
{
public:
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    SqlDriver driver() const { return m_driver; }
    QString connectionName() const { return m_name; }

    // Parameters bind in order to the '?' marks. QVariant() is NULL; a QString, even a
    // null one, is text.
    SqlResult exec(const QString &sql, const QVariantList &params = {});

    // Runs fn inside one transaction and commits when it returns true; rolls back when
    // it returns false, a commit fails or it throws (the exception is passed on).
    // Nested calls become savepoints of the enclosing transaction. `error` gets the
    // first SQL error met inside, or "transaction rolled back" for a plain refusal.
    bool transaction(const std::function<bool()> &fn, QString *error = nullptr);
    bool inTransaction() const { return m_depth > 0; }

    // Locks row `id` of `table` until the transaction ends; false on a storage error.
    // On PostgreSQL the lock is a statement of its own so that the reads which decide come
    // after it: a statement that waited for a row lock still reads joined rows as they
    // were before the wait. SQLite's write transaction holds the whole database already.
    bool lockRow(const char *table, qint64 id);

    qint64 lastInsertId() const { return m_lastInsertId; }
    // The driver's own handle (sqlite3* for SQLite), for what SQL cannot do (online backup).
    QVariant nativeHandle() const;
    // The connection to the database server was lost (a server restart, a network
    // failure); the pool replaces it on the next request.
    bool isBroken() const { return m_broken; }
    QString lastError() const { return m_lastError; }

    // Counters a request compares before and after its work. A storage fault is a failure
    // of the storage itself (connection lost, disk full or failing, lock wait too long),
    // never a business answer; an unknown commit is a COMMIT whose connection died before
    // the server said whether it took effect.
    struct Faults
    {
        quint64 storage = 0;
        quint64 unknownCommits = 0;
        bool operator==(const Faults &o) const { return storage == o.storage && unknownCommits == o.unknownCommits; }
        bool operator!=(const Faults &o) const { return !(*this == o); }
    };
    Faults faults() const { return m_faults; }
    // Statements run through exec on this connection (each one a round trip on PostgreSQL).
    quint64 statementsRun() const { return m_statementsRun; }

private:
    friend class DatabasePool;
    // `serial` is set for the shared in-memory database: its connections share one
    // cache whose table locks are not covered by the busy timeout, so access is
    // serialised instead.
    // `writer` is shared by the connections of one database file in this process: write
    // transactions queue on it in turn instead of in SQLite's sleeping busy handler.
    // `feed` (SQLite): where the changes of each commit go, with the version after it,
    // while the writer's turn is still held, so that they go out in commit order.
    Database(const QString &connectionName, SqlDriver driver, std::recursive_mutex *serial,
             std::mutex *writer = nullptr, std::shared_ptr<ChangeFeed> feed = {});
    void publishChanges();
    bool openSqlite(const QString &databaseName, bool uri, bool memory, QString *error);
    bool openPostgres(const PgConnectInfo &info, QString *error);

    void rollbackTo(int depth);
    bool transactionOnce(const std::function<bool()> &fn, QString *error, QString *failedCode);
    static constexpr int kMaxAttempts = 8;

    struct StatementCache;

    std::unique_ptr<QSqlDatabase> m_db;
    std::unique_ptr<StatementCache> m_statements; // before m_db goes: they use the connection
    QString m_name;
    SqlDriver m_driver;
    std::recursive_mutex *m_serial;
    std::mutex *m_writer;
    QThread *m_thread;
    int m_depth = 0;
    bool m_broken = false;
    qint64 m_lastInsertId = 0;
    quint64 m_statementsRun = 0;
    QString m_lastError;
    QString m_firstTxError;
    QString m_firstTxCode;   // the driver's code of m_firstTxError (SQLSTATE on PostgreSQL)
    QString m_lastErrorCode;
    Faults m_faults;
    std::shared_ptr<ChangeFeed> m_feed;
    bool m_notesReady = false;
    bool m_publishing = false;
};

} // namespace exchange
