#include "Database.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <utility>

namespace exchange {

namespace {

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
    if (!e.nativeErrorCode().isEmpty())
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
};

Database::Database(const QString &connectionName, SqlDriver driver, std::recursive_mutex *serial,
                   std::mutex *writer)
    : m_statements(std::make_unique<StatementCache>()), m_name(connectionName), m_driver(driver), m_serial(serial), m_writer(writer),
      m_thread(QThread::currentThread())
{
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

SqlResult Database::exec(const QString &sql, const QVariantList &params)
{
    Q_ASSERT_X(QThread::currentThread() == m_thread, "Database::exec", "connection used by another thread");
    SerialLock lock(m_serial);
    SqlResult r;
    // A cached statement is reused only with as many values as it ran with before, so
    // a call with a wrong count still meets the driver's refusal.
    const auto cached = m_statements->entries.constFind(sql);
    const bool reused = cached != m_statements->entries.constEnd() && cached->params == params.size();
    QSqlQuery q = reused ? cached->query : QSqlQuery(*m_db);
    bool ok = true;
    if (!reused) {
        q.setForwardOnly(true);
        ok = q.prepare(sql);
    }
    if (ok) {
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
        r.error = errorText(q.lastError());
        m_lastError = r.error;
        if (m_depth > 0 && m_firstTxError.isEmpty())
            m_firstTxError = r.error;
        // The next run prepares afresh, as if it had never been cached; the statement is
        // finalised when `q` goes.
        if (reused)
            m_statements->entries.remove(sql);
        return r;
    }
    r.rowsAffected = q.numRowsAffected();
    r.lastInsertId = q.lastInsertId();
    if (r.lastInsertId.isValid())
        m_lastInsertId = r.lastInsertId.toLongLong();
    q.finish(); // resets the statement: a cached one holds no lock between runs
    if (!reused && keepsItsColumns(sql)) {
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
    } else {
        const QString sp = QStringLiteral("sp%1").arg(depth);
        exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + sp);
        exec(QStringLiteral("RELEASE SAVEPOINT ") + sp);
    }
}

bool Database::transaction(const std::function<bool()> &fn, QString *error)
{
    SerialLock lock(m_serial);
    std::unique_lock<std::mutex> writing;
    if (m_writer && m_depth == 0)
        writing = std::unique_lock<std::mutex>(*m_writer);
    const int depth = m_depth;
    if (depth == 0)
        m_firstTxError.clear();
    const QString sp = QStringLiteral("sp%1").arg(depth);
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
        if (end.ok)
            return true;
        rollbackTo(depth);
        if (error)
            *error = end.error;
        return false;
    }
    const QString firstError = m_firstTxError;
    rollbackTo(depth);
    if (error)
        *error = firstError.isEmpty() ? QStringLiteral("transaction rolled back") : firstError;
    return false;
}

} // namespace exchange
