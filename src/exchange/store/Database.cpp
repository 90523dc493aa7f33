#include "Database.h"

#include "ChangeNotes.h"

#include "metrics/ExchangeMetrics.h"

#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <random>
#include <utility>
#include <vector>

namespace exchange {

namespace {

bool isWrite(const QString &sql)
{
    const QStringView head = QStringView(sql).left(7).trimmed();
    return head.startsWith(QLatin1String("INSERT"), Qt::CaseInsensitive)
        || head.startsWith(QLatin1String("UPDATE"), Qt::CaseInsensitive)
        || head.startsWith(QLatin1String("DELETE"), Qt::CaseInsensitive);
}

// SQLSTATE classes of the server's own trouble: 08 connection, 53 resources (disk full),
// 57 operator intervention (shutdown), 58 system (I/O); 55P03 a lock not granted in time.
// SQLite's primary result codes: BUSY, LOCKED, NOMEM, READONLY, IOERR, CORRUPT, FULL,
// CANTOPEN.
bool isStorageFault(SqlDriver driver, const QString &code)
{
    if (driver == SqlDriver::PostgreSql)
        return code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("53"))
               || code.startsWith(QLatin1String("57")) || code.startsWith(QLatin1String("58"))
               || code == QLatin1String("55P03");
    bool isNumber = false;
    const int primary = code.toInt(&isNumber) & 0xff;
    return isNumber && (primary == 5 || primary == 6 || primary == 7 || primary == 8 || primary == 10
                        || primary == 11 || primary == 13 || primary == 14);
}

bool isDiskFull(SqlDriver driver, const QString &code)
{
    if (driver == SqlDriver::PostgreSql)
        return code == QLatin1String("53100");
    bool isNumber = false;
    return (code.toInt(&isNumber) & 0xff) == 13 && isNumber;
}

// Said once every ten seconds at most: every statement fails while the disk is full.
void logDiskFull(const QString &error)
{
    static std::atomic<qint64> lastMs{0};
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 last = lastMs.load();
    if (now - last >= 10000 && lastMs.compare_exchange_strong(last, now))
        qCritical().noquote() << "database: the disk is full:" << error;
}


// Locks the serialising mutex of a shared in-memory database; does nothing otherwise.
class SerialLock
{
public:
    explicit SerialLock(std::recursive_mutex *m) : m_mutex(m)
    {
        if (m_mutex)
            m_mutex->lock();
    }
    ~SerialLock()
    {
        if (m_mutex)
            m_mutex->unlock();
    }
    SerialLock(const SerialLock &) = delete;
    SerialLock &operator=(const SerialLock &) = delete;

private:
    std::recursive_mutex *m_mutex;
};

QString errorText(const QSqlError &e)
{
    QString text = e.databaseText();
    if (text.isEmpty())
        text = e.driverText();
    if (!e.nativeErrorCode().isEmpty() && !text.contains(e.nativeErrorCode()))
        text += QStringLiteral(" (code %1)").arg(e.nativeErrorCode());
    return text;
}

// Whether a statement may be kept prepared. After a schema change SQLite prepares a kept
// statement again as it runs, and the driver reads that run's row into room sized for
// the columns it had before: "*" must not widen. COUNT(*) stays one column, and a "*"
// after an operand is a product.
bool keepsItsColumns(const QString &sql)
{
    for (int i = sql.indexOf(u'*'); i >= 0; i = sql.indexOf(u'*', i + 1)) {
        int j = i - 1;
        while (j >= 0 && sql.at(j).isSpace())
            --j;
        if (j < 0)
            return false;
        const QChar before = sql.at(j);
        if (before == u'(')
            continue;
        if (before == u',' || before == u'.')
            return false; // "a, *" or "l.*"
        int k = j;
        while (k >= 0 && (sql.at(k).isLetterOrNumber() || sql.at(k) == u'_'))
            --k;
        const QStringRef word = sql.midRef(k + 1, j - k);
        if (word.compare(QLatin1String("SELECT"), Qt::CaseInsensitive) == 0
            || word.compare(QLatin1String("DISTINCT"), Qt::CaseInsensitive) == 0
            || word.compare(QLatin1String("ALL"), Qt::CaseInsensitive) == 0)
            return false;
    }
    return true;
}

std::minstd_rand &retryJitter()
{
    thread_local std::minstd_rand engine(std::random_device{}());
    return engine;
}

// PostgreSQL prepares only queries and data changes; transaction control, SET, LOCK and
// schema statements run as they are (they never carry values).
bool preparable(const QString &sql)
{
    const QStringRef head = sql.midRef(0, 8).trimmed();
    for (const char *verb : {"SELECT", "INSERT", "UPDATE", "DELETE", "WITH", "VALUES"})
        if (head.startsWith(QLatin1String(verb), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

// Prepared statements by SQL text. Parsing costs more than running the small statements
// of the exchange, and it allocates under SQLite's process-wide memory lock, which the
// worker threads then queue for. A statement is kept only after it ran without error.
struct Database::StatementCache
{
    struct Entry
    {
        QSqlQuery query;
        int params = 0;
    };
    // A guard against texts built at run time; the fixed texts are far fewer.
    static constexpr int kMaxEntries = 256;
    QHash<QString, Entry> entries;
    std::vector<QSqlQuery> failed; // freed once their transaction is rolled back
};

Database::Database(const QString &connectionName, SqlDriver driver, std::recursive_mutex *serial,
                   std::mutex *writer, std::shared_ptr<ChangeFeed> feed)
    : m_statements(std::make_unique<StatementCache>()), m_name(connectionName), m_driver(driver), m_serial(serial), m_writer(writer),
      m_thread(QThread::currentThread()), m_feed(std::move(feed))
{
}

void Database::publishChanges()
{
    // Its own statements (emptying the notes) are no changes to announce.
    m_publishing = true;
    const auto done = qScopeGuard([this] { m_publishing = false; });
    const std::optional<QVector<DataChange>> notes = ChangeNotes::takeSqlite(*this);
    const SqlResult read = exec(QStringLiteral("SELECT SUM(n) FROM data_versions"));
    if (!notes || !read.ok)
        return;
    // A commit that moved the version without a note (an observed lot) goes out too: the
    // waits then know the new version is explained.
    const qint64 version = read.scalar().toLongLong();
    if (notes->isEmpty() && version <= m_feed->lastVersion.load())
        return;
    m_feed->lastVersion = std::max(m_feed->lastVersion.load(), version);
    m_feed->publish(ChangeBatch{version, *notes});
}

QVariant Database::nativeHandle() const
{
    return m_db && m_db->isOpen() ? m_db->driver()->handle() : QVariant();
}

Database::~Database()
{
    m_statements.reset();
    if (m_db) {
        m_db->close();
        m_db.reset(); // no handle may remain when the connection is removed
        QSqlDatabase::removeDatabase(m_name);
    }
}

bool Database::openSqlite(const QString &databaseName, bool uri, bool memory, QString *error)
{
    m_db = std::make_unique<QSqlDatabase>(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name));
    m_db->setDatabaseName(databaseName);
    if (uri)
        m_db->setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    if (!m_db->open()) {
        if (error)
            *error = errorText(m_db->lastError());
        return false;
    }
    // busy_timeout first: switching to WAL needs a lock another connection may hold.
    QStringList pragmas{QStringLiteral("PRAGMA busy_timeout = 5000"),
                        QStringLiteral("PRAGMA foreign_keys = ON")};
    if (!memory)
        pragmas << QStringLiteral("PRAGMA journal_mode = WAL");
    // FULL: a committed transaction is on disk before the commit returns (a bid that
    // was acknowledged survives a crash or power loss).
    pragmas << QStringLiteral("PRAGMA synchronous = FULL");
    for (const QString &p : std::as_const(pragmas)) {
        const SqlResult r = exec(p);
        if (!r.ok) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(p, r.error);
            return false;
        }
        if (p.contains(QLatin1String("journal_mode"))
            && r.scalar().toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
            if (error)
                *error = QStringLiteral("the database file does not support WAL mode (journal mode %1)")
                             .arg(r.scalar().toString());
            return false;
        }
    }
    return true;
}

bool Database::openPostgres(const PgConnectInfo &info, QString *error)
{
    m_db = std::make_unique<QSqlDatabase>(QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name));
    if (!m_db->isValid()) {
        if (error)
            *error = QStringLiteral("the PostgreSQL driver of QtSql is not installed (Debian: libqt5sql5-psql)");
        return false;
    }
    m_db->setHostName(info.host);
    if (info.port > 0)
        m_db->setPort(info.port);
    m_db->setUserName(info.user);
    m_db->setPassword(info.password);
    m_db->setDatabaseName(info.database);
    QStringList options = info.options;
    if (std::none_of(options.cbegin(), options.cend(),
                        [](const QString &o) { return o.startsWith(QLatin1String("application_name=")); }))
        options << QStringLiteral("application_name=brontal-exchange");
    if (std::none_of(options.cbegin(), options.cend(),
                     [](const QString &o) { return o.startsWith(QLatin1String("connect_timeout=")); }))
        options << QStringLiteral("connect_timeout=10");
    m_db->setConnectOptions(options.join(u';'));
    if (!m_db->open()) {
        if (error)
            *error = errorText(m_db->lastError());
        return false;
    }
    // Times are kept as milliseconds, texts as UTF-8; nothing depends on the server's
    // locale or time zone. A statement that waits on a lock longer than this is a fault.
    for (const char *set : {"SET client_encoding = 'UTF8'", "SET lock_timeout = '10s'",
                            "SET client_min_messages = warning"}) {
        const SqlResult r = exec(QString::fromLatin1(set));
        if (!r.ok) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(QLatin1String(set), r.error);
            return false;
        }
    }
    return true;
}

SqlResult Database::exec(const QString &sql, const QVariantList &params)
{
    Q_ASSERT_X(QThread::currentThread() == m_thread, "Database::exec", "connection used by another thread");
    // A write outside a transaction becomes one: its changes then go out in commit order
    // like any other.
    if (m_depth == 0 && m_feed && !m_publishing && isWrite(sql) && m_feed->isOn()) {
        SqlResult out;
        transaction([&] {
            out = exec(sql, params);
            return out.ok;
        });
        return out;
    }
    ++m_statementsRun;
    SerialLock lock(m_serial);
    SqlResult r;
    // A cached statement is reused only with as many values as it ran with before, so
    // a call with a wrong count still meets the driver's refusal.
    const auto cached = m_statements->entries.constFind(sql);
    const bool reused = cached != m_statements->entries.constEnd() && cached->params == params.size();
    QSqlQuery q = reused ? cached->query : QSqlQuery(*m_db);
    bool ok = true;
    const bool direct = m_driver == SqlDriver::PostgreSql && params.isEmpty() && !preparable(sql);
    if (direct) {
        q.setForwardOnly(true);
        ok = q.exec(sql);
    } else if (!reused) {
        q.setForwardOnly(true);
        ok = q.prepare(sql);
    }
    if (ok && !direct) {
        for (int i = 0; i < params.size(); ++i) {
            const QVariant &p = params.at(i);
            // Only an invalid QVariant is NULL. Qt 5 would also bind a null QString as
            // NULL (Qt 6 does not); text is text, empty or not.
            if (p.userType() == QMetaType::QString && p.isNull())
                q.bindValue(i, QString(QLatin1String("")));
            else
                q.bindValue(i, p);
        }
        ok = q.exec();
    }
    if (ok && q.isSelect()) {
        const QSqlRecord rec = q.record();
        const int n = rec.count();
        r.columns.reserve(n);
        for (int i = 0; i < n; ++i)
            r.columns << rec.fieldName(i);
        while (q.next()) {
            QVariantList row;
            row.reserve(n);
            for (int i = 0; i < n; ++i)
                row << q.value(i);
            r.rows << row;
        }
        // An error while stepping (a constraint hit by INSERT ... RETURNING, a busy
        // database) ends next() early.
        ok = !q.lastError().isValid();
    }
    if (!ok) {
        const QSqlError e = q.lastError();
        r.error = errorText(e);
        m_lastError = r.error;
        m_lastErrorCode = e.nativeErrorCode();
        // The server gives every error of its own an SQLSTATE; one without comes from
        // the client library: the connection is gone (class 08 is the server's word on it).
        if (m_driver == SqlDriver::PostgreSql
            && (m_lastErrorCode.isEmpty() || m_lastErrorCode.startsWith(QLatin1String("08"))
                || m_lastErrorCode == QLatin1String("57P01")))
            m_broken = true;
        if (m_broken || isStorageFault(m_driver, m_lastErrorCode)) {
            ++m_faults.storage;
            metrics::exchangeMetrics().dbStorageFaults.plain().inc();
            if (isDiskFull(m_driver, m_lastErrorCode))
                logDiskFull(r.error);
        }
        if (m_depth > 0 && m_firstTxError.isEmpty()) {
            m_firstTxError = r.error;
            m_firstTxCode = e.nativeErrorCode();
        }
        // The next run prepares afresh, as if it had never been cached; the statement is
        // finalised when `q` goes. PostgreSQL refuses to free a statement inside a failed
        // transaction, so there it goes after the rollback.
        if (reused)
            m_statements->entries.remove(sql);
        if (m_driver == SqlDriver::PostgreSql && m_depth > 0)
            m_statements->failed.push_back(q);
        return r;
    }
    r.rowsAffected = q.numRowsAffected();
    // The PostgreSQL driver would ask the server (lastval()) and, in a transaction, an
    // error there aborts it: portable code reads ids through RETURNING.
    if (m_driver == SqlDriver::Sqlite)
        r.lastInsertId = q.lastInsertId();
    if (r.lastInsertId.isValid())
        m_lastInsertId = r.lastInsertId.toLongLong();
    q.finish(); // resets the statement: a cached one holds no lock between runs
    if (!reused && !direct && keepsItsColumns(sql)) {
        if (m_statements->entries.size() >= StatementCache::kMaxEntries)
            m_statements->entries.clear();
        m_statements->entries.insert(sql, StatementCache::Entry{q, int(params.size())});
    }
    r.ok = true;
    return r;
}

void Database::rollbackTo(int depth)
{
    if (depth == 0) {
        exec(QStringLiteral("ROLLBACK"));
        m_statements->failed.clear();
    } else {
        const QString sp = QStringLiteral("sp%1").arg(depth);
        exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + sp);
        exec(QStringLiteral("RELEASE SAVEPOINT ") + sp);
    }
}

bool Database::lockRow(const char *table, qint64 id)
{
    if (m_driver == SqlDriver::Sqlite)
        return true;
    const qint64 start = metrics::steadyNs();
    const bool ok = exec(QStringLiteral("SELECT 1 FROM %1 WHERE id = ? FOR UPDATE").arg(QLatin1String(table)), {id}).ok;
    static metrics::Histogram &wait = metrics::exchangeMetrics().dbLockWait.with({QStringLiteral("row")});
    wait.observeNs(metrics::steadyNs() - start);
    return ok;
}

bool Database::transaction(const std::function<bool()> &fn, QString *error)
{
    // PostgreSQL may break a deadlock or a serialisation conflict by failing one of
    // the transactions; the whole decision is then taken again from fresh reads.
    // Nested calls are savepoints of the outer attempt and never retry on their own.
    const bool retry = m_driver == SqlDriver::PostgreSql && m_depth == 0;
    for (int attempt = 1;; ++attempt) {
        QString code;
        const bool ok = transactionOnce(fn, error, &code);
        if (ok || !retry || attempt >= kMaxAttempts
            || (code != QLatin1String("40001") && code != QLatin1String("40P01")))
            return ok;
        metrics::exchangeMetrics().dbTransactionRetries.plain().inc();
        QThread::usleep(std::uniform_int_distribution<unsigned>(200, 2000u * attempt)(retryJitter()));
    }
}

bool Database::transactionOnce(const std::function<bool()> &fn, QString *error, QString *failedCode)
{
    const qint64 start = m_depth == 0 ? metrics::steadyNs() : 0;
    SerialLock lock(m_serial);
    std::unique_lock<std::mutex> writing;
    if (m_writer && m_depth == 0) {
        writing = std::unique_lock<std::mutex>(*m_writer);
        static metrics::Histogram &wait = metrics::exchangeMetrics().dbLockWait.with({QStringLiteral("sqlite_writer")});
        wait.observeNs(metrics::steadyNs() - start);
    }
    // Top-level transactions only (savepoints are inside them), whichever way they end.
    struct Timed
    {
        qint64 start;
        ~Timed()
        {
            static metrics::Histogram &h = metrics::exchangeMetrics().dbTransactionSeconds.plain();
            if (start != 0)
                h.observeNs(metrics::steadyNs() - start);
        }
    } timed{start};
    const int depth = m_depth;
    if (depth == 0) {
        m_firstTxError.clear();
        m_firstTxCode.clear();
    }
    const QString sp = QStringLiteral("sp%1").arg(depth);
    const bool noting = depth == 0 && m_feed && m_feed->isOn();
    if (noting && !m_notesReady)
        m_notesReady = ChangeNotes::prepareSqlite(*this);
    const SqlResult begin = exec(depth == 0 ? SqlDialect::beginTransaction(m_driver)
                                            : QStringLiteral("SAVEPOINT ") + sp);
    if (!begin.ok) {
        if (error)
            *error = begin.error;
        return false;
    }
    ++m_depth;
    bool ok = false;
    try {
        ok = fn();
    } catch (...) {
        m_depth = depth;
        rollbackTo(depth);
        throw;
    }
    m_depth = depth;
    if (ok) {
        const SqlResult end = exec(depth == 0 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE SAVEPOINT ") + sp);
        if (end.ok) {
            if (noting && m_notesReady)
                publishChanges();
            return true;
        }
        // The server may have committed before the connection went: nobody can say.
        if (depth == 0 && m_broken)
            ++m_faults.unknownCommits;
        rollbackTo(depth);
        if (error)
            *error = end.error;
        if (failedCode)
            *failedCode = m_lastErrorCode;
        return false;
    }
    const QString firstError = m_firstTxError;
    if (failedCode)
        *failedCode = m_firstTxCode;
    rollbackTo(depth);
    if (error)
        *error = firstError.isEmpty() ? QStringLiteral("transaction rolled back") : firstError;
    return false;
}

} // namespace exchange
