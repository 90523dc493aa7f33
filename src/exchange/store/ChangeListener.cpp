/*
 * Runs a background thread with its own libpq connection that LISTENs on the change channel. It
 * passes parsed notifications to the Events callbacks in batches tagged with the sum of
 * data_versions. start launches the thread once; stop sets m_stopping and joins it, and the
 * destructor calls stop. After each connect, listening receives the starting version and changes
 * receives each batch. A lost connection is reported through lost, and the loop connects again
 * after up to two seconds. All callbacks run on the listener thread.
 */
#include "ChangeListener.h"

#include <QDebug>

#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#ifndef _WIN32
#include <poll.h>
#endif

namespace exchange {

namespace {

// Quotes a value for a libpq connection string. Backslashes and single quotes get a backslash,
// then the whole value is wrapped in single quotes, so it's becomes 'it\'s'.
QByteArray quoted(const QString &value)
{
    QByteArray v = value.toUtf8();
    v.replace('\\', "\\\\");
    v.replace('\'', "\\'");
    return '\'' + v + '\'';
}

// Waits until the connection has something to read, or `ms` passed.
bool readable(PGconn *conn, int ms)
{
#ifdef _WIN32
    // Without poll the wait is a plain sleep that always reports readable, leaving PQconsumeInput
    // to find what arrived.
    Q_UNUSED(conn);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return true;
#else
    pollfd p{PQsocket(conn), POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
#endif
}

// Connects without blocking a stop for the connect time-out; PQstatus says whether it worked.
PGconn *connect(const QByteArray &conninfo, const std::atomic<bool> &stopping)
{
#ifdef _WIN32
    Q_UNUSED(stopping);
    return PQconnectdb(conninfo.constData());
#else
    // The non-blocking connect is polled in 200 ms steps, so a stop is noticed within one step.
    // After 15 s it gives up and returns the unfinished connection, whose PQstatus is then not
    // CONNECTION_OK.
    PGconn *conn = PQconnectStart(conninfo.constData());
    if (!conn || PQstatus(conn) == CONNECTION_BAD)
        return conn;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // libpq expects the first wait to be for writability.
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
        if (stopping || std::chrono::steady_clock::now() > deadline)
            break;
        pollfd p{PQsocket(conn), short(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        if (::poll(&p, 1, 200) > 0)
            state = PQconnectPoll(conn);
    }
    return conn;
#endif
}

std::optional<qint64> readVersion(PGconn *conn)
{
    // Any failure, or a result that is not exactly one row, gives nullopt.
    PGresult *r = PQexec(conn, "SELECT SUM(n) FROM data_versions");
    std::optional<qint64> out;
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
        out = QByteArray(PQgetvalue(r, 0, 0)).toLongLong();
    PQclear(r);
    return out;
}

// The notifications libpq has read so far.
void drain(PGconn *conn, QVector<DataChange> *into)
{
    // Payloads that parsePayload rejects are dropped; every notification is freed either way.
    while (PGnotify *n = PQnotifies(conn)) {
        DataChange c;
        if (ChangeNotes::parsePayload(QString::fromUtf8(n->extra), &c))
            into->append(c);
        PQfreemem(n);
    }
}

} // namespace

// Host, port, user, password and database are added only when set. Each extra option must be
// name=value with a non-empty name, and its value is quoted. A default application name and
// connect_timeout=10 are appended unless the options already set them.
QByteArray ChangeListener::connectionString(const PgConnectInfo &info)
{
    QList<QByteArray> parts;
    if (!info.host.isEmpty())
        parts << "host=" + quoted(info.host);
    if (info.port > 0)
        parts << "port=" + QByteArray::number(info.port);
    if (!info.user.isEmpty())
        parts << "user=" + quoted(info.user);
    if (!info.password.isEmpty())
        parts << "password=" + quoted(info.password);
    if (!info.database.isEmpty())
        parts << "dbname=" + quoted(info.database);
    bool named = false, timeout = false;
    for (const QString &o : info.options) {
        const int eq = o.indexOf(u'=');
        if (eq <= 0)
            continue;
        named = named || o.startsWith(QLatin1String("application_name="));
        timeout = timeout || o.startsWith(QLatin1String("connect_timeout="));
        parts << o.left(eq).toUtf8() + '=' + quoted(o.mid(eq + 1));
    }
    if (!named)
        parts << "application_name='brontal-exchange-listen'";
    if (!timeout)
        parts << "connect_timeout=10";
    return parts.join(' ');
}

ChangeListener::ChangeListener(const PgConnectInfo &info, Events events)
    : m_conninfo(connectionString(info)), m_events(std::move(events))
{
}

ChangeListener::~ChangeListener()
{
    stop();
}

void ChangeListener::start()
{
    // A second start while the thread runs does nothing.
    if (m_thread.joinable())
        return;
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
}

void ChangeListener::stop()
{
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
}

void ChangeListener::run()
{
    // Failed attempts before the first successful listen are not logged; warnings start only after
    // listening once worked.
    bool wasListening = false;
    while (!m_stopping) {
        PGconn *conn = connect(m_conninfo, m_stopping);
        bool ok = conn && PQstatus(conn) == CONNECTION_OK;
        if (ok) {
            const QByteArray listen = QByteArray("LISTEN ") + ChangeNotes::channel();
            PGresult *r = PQexec(conn, listen.constData());
            ok = PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
        }
        // Listening first, then the version: whatever commits after it is heard.
        const std::optional<qint64> start = ok ? readVersion(conn) : std::nullopt;
        if (!start) {
            if (wasListening && !m_stopping)
                qWarning().noquote() << "changes: cannot listen to the database:"
                                     << (conn ? QString::fromUtf8(PQerrorMessage(conn)).trimmed() : QString());
            if (conn)
                PQfinish(conn);
            // Waits up to 2 s in 100 ms steps so a stop is not held up.
            for (int i = 0; i < 20 && !m_stopping; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        wasListening = true;
        m_events.listening(*start);
        QVector<DataChange> pending;
        while (!m_stopping) {
            // Also when the socket is quiet: libpq may hold unparsed input already.
            if (pending.isEmpty())
                readable(conn, 200);
            // A false return means the connection broke; the loop ends and the connection is
            // reported lost.
            if (!PQconsumeInput(conn))
                break;
            drain(conn, &pending);
            // Nothing parsed yet, so go back to waiting on the socket.
            if (pending.isEmpty())
                continue;
            // Everything in `pending` was committed before this read, so the version
            // counts it; what arrives with or after the answer may not be, and goes into
            // the next batch.
            const std::optional<qint64> version = readVersion(conn);
            if (!version)
                break;
            ChangeBatch batch{*version, pending};
            pending.clear();
            drain(conn, &pending);
            m_events.changes(batch);
        }
        // lost is reported only when the loop ended for a reason other than stop.
        if (!m_stopping) {
            qWarning().noquote() << "changes: the listening connection was lost:"
                                 << QString::fromUtf8(PQerrorMessage(conn)).trimmed();
            m_events.lost();
        }
        PQfinish(conn);
    }
}

} // namespace exchange
