#include "DatabasePool.h"

#include "ChangeListener.h"
#include "ChangeNotes.h"
#include "Database.h"
#include "LotListQuery.h"
#include "Schema.h"

#include <QDebug>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace exchange {

struct DatabasePoolState
{
    QString url;
    PgConnectInfo pg; // when driver is PostgreSql
    QString databaseName; // file path or memory URI
    bool memory = false;
    SqlDriver driver = SqlDriver::Sqlite;
    QString connectionPrefix;
    std::atomic<int> nextConnection{0};

    std::mutex mutex; // guards `connections`
    std::vector<std::unique_ptr<Database>> connections;
    std::unique_ptr<Database> anchor; // keeps a shared in-memory database alive
    std::recursive_mutex serial;      // used by connections of an in-memory database only
    std::mutex writer;                // write transactions of a database file, in turn
    std::shared_ptr<ChangeFeed> feed = std::make_shared<ChangeFeed>(); // SQLite's commits

    std::unique_ptr<Database> take(Database *db)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = connections.begin(); it != connections.end(); ++it) {
            if (it->get() == db) {
                std::unique_ptr<Database> out = std::move(*it);
                connections.erase(it);
                return out;
            }
        }
        return {};
    }
};

namespace {

// The connections of the current thread, one per live pool. When the thread ends its
// connections are closed in that thread; a pool destroyed earlier already closed them.
class ThreadConnections
{
public:
    ~ThreadConnections()
    {
        for (auto &entry : m_entries) {
            if (auto state = entry.state.lock())
                state->take(entry.db); // destroyed here, in the owning thread
        }
    }

    Database *find(const DatabasePoolState *target)
    {
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            auto state = it->state.lock();
            if (!state) {
                it = m_entries.erase(it); // its pool is gone and closed the connection
                continue;
            }
            if (state.get() == target)
                return it->db;
            ++it;
        }
        return nullptr;
    }

    void add(const std::shared_ptr<DatabasePoolState> &state, Database *db) { m_entries.push_back({state, db}); }

    void remove(const Database *db)
    {
        m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [db](const Entry &e) { return e.db == db; }),
                        m_entries.end());
    }

private:
    struct Entry
    {
        std::weak_ptr<DatabasePoolState> state;
        Database *db;
    };
    std::vector<Entry> m_entries;
};

std::atomic<int> g_poolCounter{0};

// postgresql://[user[:password]@][host][:port]/database[?key=value&...]
// A host starting with '/' (or ?host=/dir) is the folder of the server's Unix socket.
// Without a password in the URL libpq's own sources apply (PGPASSWORD, the password
// file), so no secret needs to appear on a command line.
bool parsePgUrl(const QString &text, PgConnectInfo *out, QString *why)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        *why = QStringLiteral("not a valid URL");
        return false;
    }
    PgConnectInfo pg;
    pg.user = url.userName(QUrl::FullyDecoded);
    pg.password = url.password(QUrl::FullyDecoded);
    pg.host = url.host(QUrl::FullyDecoded);
    pg.port = url.port(-1);
    pg.database = url.path(QUrl::FullyDecoded).mid(1);
    static const QRegularExpression key(QStringLiteral("^[a-z_]{1,40}$"));
    const QList<QPair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto &item : items) {
        if (item.first == QLatin1String("host")) {
            pg.host = item.second;
        } else if (item.first == QLatin1String("port")) {
            bool ok = false;
            pg.port = item.second.toInt(&ok);
            if (!ok)
                pg.port = 0;
        } else if (item.first == QLatin1String("user")) {
            pg.user = item.second;
        } else if (item.first == QLatin1String("password")) {
            pg.password = item.second;
        } else if (item.first == QLatin1String("dbname")) {
            pg.database = item.second;
        } else {
            // The driver joins options with ';' and reads them as key=value pairs.
            if (!key.match(item.first).hasMatch() || item.second.contains(u';') || item.second.contains(u'='))
            {
                *why = QStringLiteral("unusable connection option \"%1\"").arg(item.first);
                return false;
            }
            pg.options << item.first + u'=' + item.second;
        }
    }
    if (pg.port == 0 || pg.port > 65535) {
        *why = QStringLiteral("the port must be a number from 1 to 65535");
        return false;
    }
    if (pg.database.isEmpty() || pg.database.contains(u'/')) {
        *why = QStringLiteral("the URL must name one database (postgresql://user@host/database)");
        return false;
    }
    *out = pg;
    return true;
}

} // namespace

DatabasePool::DatabasePool() : m_state(std::make_shared<DatabasePoolState>()) {}

DatabasePool::~DatabasePool()
{
    stopWatching();
    std::vector<std::unique_ptr<Database>> open;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        open.swap(m_state->connections);
    }
    open.clear();
    m_state->anchor.reset();
}

std::unique_ptr<DatabasePool> DatabasePool::open(const QString &url, QString *error)
{
    const QString u = url.trimmed();
    std::unique_ptr<DatabasePool> pool(new DatabasePool);
    DatabasePoolState &s = *pool->m_state;
    s.url = u;
    s.connectionPrefix = QStringLiteral("brontal-db%1-").arg(++g_poolCounter);

    if (u.startsWith(QLatin1String("postgresql:"), Qt::CaseInsensitive)
        || u.startsWith(QLatin1String("postgres:"), Qt::CaseInsensitive)) {
        QString why;
        if (!parsePgUrl(u, &s.pg, &why)) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(pool->displayUrl(), why);
            return nullptr;
        }
        s.driver = SqlDriver::PostgreSql;
    } else if (u == QLatin1String(":memory:") || u.compare(QLatin1String("sqlite::memory:"), Qt::CaseInsensitive) == 0) {
        s.memory = true;
        s.databaseName = QStringLiteral("file:brontal-mem-%1?mode=memory&cache=shared")
                             .arg(QUuid::createUuid().toString(QUuid::Id128));
    } else {
        const QString path = sqliteFile(u);
        if (path.isEmpty()) {
            if (error)
                *error = u.contains(QLatin1String("://"))
                             ? QStringLiteral("unknown database URL scheme: %1").arg(pool->displayUrl())
                             : QStringLiteral("the database URL names no file");
            return nullptr;
        }
        s.databaseName = path;
    }

    // Opening one connection at once reports a bad path here rather than on the first
    // request; for a memory database it is the anchor that keeps the data alive.
    QString err;
    std::unique_ptr<Database> first = pool->connect(&err);
    if (!first) {
        if (error)
            *error = QStringLiteral("cannot open %1: %2").arg(pool->displayUrl(), err);
        return nullptr;
    }
    if (s.memory)
        s.anchor = std::move(first);
    return pool;
}

std::unique_ptr<Database> DatabasePool::connect(QString *error)
{
    DatabasePoolState &s = *m_state;
    const QString name = s.connectionPrefix + QString::number(++s.nextConnection);
    if (s.driver == SqlDriver::PostgreSql) {
        // The server orders concurrent writers itself (row locks), across instances too.
        std::unique_ptr<Database> db(new Database(name, s.driver, nullptr, nullptr));
        if (!db->openPostgres(s.pg, error))
            return nullptr;
        return db;
    }
    std::unique_ptr<Database> db(
        new Database(name, s.driver, s.memory ? &s.serial : nullptr, s.memory ? nullptr : &s.writer, s.feed));
    if (!db->openSqlite(s.databaseName, s.memory, s.memory, error))
        return nullptr;
    return db;
}

Database *DatabasePool::forThisThread()
{
    thread_local ThreadConnections tls;
    if (Database *db = tls.find(m_state.get())) {
        if (!db->isBroken() || db->inTransaction())
            return db;
        qWarning().noquote() << "database: the connection to" << displayUrl() << "was lost; connecting again";
        tls.remove(db);
        m_state->take(db); // closed here, in its thread
    }
    QString err;
    std::unique_ptr<Database> db = connect(&err);
    if (!db) {
        qWarning().noquote() << "database: cannot open a connection to" << displayUrl() << ":" << err;
        return nullptr;
    }
    Database *raw = db.get();
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->connections.push_back(std::move(db));
    }
    tls.add(m_state, raw);
    return raw;
}

bool DatabasePool::migrate(QString *error)
{
    Database *db = forThisThread();
    if (!db) {
        if (error)
            *error = QStringLiteral("cannot open a database connection");
        return false;
    }
    return Schema::migrate(*db, error);
}

bool DatabasePool::watchChanges(ChangeEvents events, QString *error)
{
    if (m_state->driver == SqlDriver::PostgreSql) {
        m_listener = std::make_unique<ChangeListener>(
            m_state->pg, ChangeListener::Events{events.listening, events.changes, events.lost});
        m_listener->start();
        return true;
    }
    // Changes committed from here on are handed over; the version read after it counts
    // at least everything committed before.
    m_state->feed->setSink(events.changes);
    Database *db = forThisThread();
    const std::optional<qint64> version = db ? LotListQuery(*db).dataVersion() : std::nullopt;
    if (!version) {
        m_state->feed->setSink({});
        if (error)
            *error = QStringLiteral("cannot read the data version");
        return false;
    }
    events.listening(*version);
    return true;
}

void DatabasePool::stopWatching()
{
    if (m_listener)
        m_listener->stop();
    m_listener.reset();
    m_state->feed->setSink({});
}

int DatabasePool::connectionCount() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return int(m_state->connections.size());
}

SqlDriver DatabasePool::driver() const
{
    return m_state->driver;
}

bool DatabasePool::isMemory() const
{
    return m_state->memory;
}

QString DatabasePool::sqliteFile(const QString &url)
{
    QString path = url.trimmed();
    if (path == QLatin1String(":memory:") || path.compare(QLatin1String("sqlite::memory:"), Qt::CaseInsensitive) == 0)
        return {};
    if (path.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive)) {
        path = path.mid(7);
        if (path.startsWith(QLatin1String("//")))
            path = path.mid(2); // sqlite:///abs/path
    } else if (path.contains(QLatin1String("://"))) {
        return {};
    }
    return path;
}

QString DatabasePool::displayUrl() const
{
    QString u = m_state->url;
    // scheme://user:password@host -> scheme://user:***@host, and a password option too
    static const QRegularExpression credentials(QStringLiteral("^([a-z]+://[^:/@]*):[^@]*@"),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression option(QStringLiteral("([?&]password=)[^&]*"),
                                           QRegularExpression::CaseInsensitiveOption);
    u.replace(credentials, QStringLiteral("\\1:***@"));
    u.replace(option, QStringLiteral("\\1***"));
    return u;
}

} // namespace exchange
