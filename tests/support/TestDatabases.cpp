/*
 * Manages per-test databases, either on SQLite or on a test PostgreSQL server, depending on
 * whether BRONTAL_TEST_PG_STATE is set. With PostgreSQL the constructor opens a named admin
 * connection. create, copy and drop then run CREATE and DROP DATABASE through it and record the
 * made names in m_made, which the destructor drops. An empty m_connection marks SQLite mode, where
 * the same calls act on files in the temporary folder.
 */
#include "TestDatabases.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>

namespace {

// Counts instances across the process so that each object's connection name and database names
// differ.
std::atomic<int> g_instances{0};

QString stateFolder()
{
    return qEnvironmentVariable("BRONTAL_TEST_PG_STATE");
}

} // namespace

bool TestDatabases::usesPostgres()
{
    return !stateFolder().isEmpty();
}

QString TestDatabases::serverUrl()
{
    // The server URL is read from the state folder's url file on every call; an unreadable file
    // aborts the run.
    QFile f(stateFolder() + QStringLiteral("/url"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("BRONTAL_TEST_PG_STATE is set but %s cannot be read: is the test server running?",
               qPrintable(f.fileName()));
    return QString::fromUtf8(f.readAll()).trimmed();
}

TestDatabases::TestDatabases()
{
    if (!usesPostgres())
        return;
    const QUrl url(serverUrl());
    // Combining the pid with the instance number keeps names apart both between objects in one
    // process and between processes.
    m_instance = ++g_instances;
    m_connection = QStringLiteral("test-admin-%1-%2").arg(QCoreApplication::applicationPid()).arg(m_instance);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connection);
    // The host is taken from the URL's host query item rather than its authority. The database
    // name is the path without its leading slash, so "/postgres" gives "postgres".
    db.setHostName(QUrlQuery(url).queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded));
    db.setUserName(url.userName());
    db.setDatabaseName(url.path().mid(1));
    if (!db.open())
        qFatal("test PostgreSQL server: %s", qPrintable(db.lastError().text()));
}

TestDatabases::~TestDatabases()
{
    if (m_connection.isEmpty())
        return;
    // Iterates over a copy because drop() removes each name from m_made.
    const QStringList made = m_made;
    for (const QString &name : made)
        drop(name);
    // The temporary handle goes out of scope at the end of this statement, before removeDatabase
    // releases the connection name.
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

// For example, pid 4242, instance 1 and name "exchange" give t4242_1_exchange.
QString TestDatabases::pgName(const QString &name) const
{
    return QStringLiteral("t%1_%2_%3").arg(QCoreApplication::applicationPid()).arg(m_instance).arg(name);
}

// In SQLite mode this returns a file URL in the temporary folder without creating the file. For
// PostgreSQL only the path of the server URL is replaced, so host and user are kept.
QString TestDatabases::url(const QString &name) const
{
    if (m_connection.isEmpty())
        return QStringLiteral("sqlite:") + m_dir.filePath(name + QStringLiteral(".sqlite"));
    QUrl u(serverUrl());
    u.setPath(u'/' + pgName(name));
    return u.toString();
}

bool TestDatabases::admin(const QString &sql, QString *error)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (q.exec(sql))
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

bool TestDatabases::create(const QString &name, QString *error)
{
    if (m_connection.isEmpty())
        return true;
    // The name goes into the SQL unquoted, which is why the header restricts names to lowercase
    // letters and digits.
    if (!admin(QStringLiteral("CREATE DATABASE %1").arg(pgName(name)), error))
        return false;
    m_made << name;
    return true;
}

bool TestDatabases::copy(const QString &source, const QString &name, QString *error)
{
    if (m_connection.isEmpty()) {
        const QString to = m_dir.filePath(name + QStringLiteral(".sqlite"));
        // Any old target is removed first, because QFile::copy does not overwrite an existing
        // file.
        QFile::remove(to);
        if (QFile::copy(m_dir.filePath(source + QStringLiteral(".sqlite")), to))
            return true;
        if (error)
            *error = QStringLiteral("cannot copy %1 to %2").arg(source, name);
        return false;
    }
    // TEMPLATE clones the source database, which PostgreSQL refuses while the source has other
    // connections.
    if (!admin(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(pgName(name), pgName(source)), error))
        return false;
    m_made << name;
    return true;
}

void TestDatabases::drop(const QString &name)
{
    if (m_connection.isEmpty()) {
        QFile::remove(m_dir.filePath(name + QStringLiteral(".sqlite")));
        return;
    }
    // FORCE ends any remaining connections to the database; the result of the statement is
    // ignored.
    admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(pgName(name)), nullptr);
    m_made.removeAll(name);
}
