#pragma once
// Where the exchange tests keep their databases: SQLite files in a temporary folder or,
// when BRONTAL_TEST_PG_STATE names the state folder of a running test server
// (tests/support/pg-server.sh), databases made on that PostgreSQL server. The same
// tests then check both stores. Databases are named per process so that tests running
// side by side never share one; they are dropped when this object goes.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TestDatabases
{
public:
    TestDatabases();
    ~TestDatabases();
    TestDatabases(const TestDatabases &) = delete;
    TestDatabases &operator=(const TestDatabases &) = delete;

    // Whether this run goes to PostgreSQL; the URL of its maintenance database.
    static bool usesPostgres();
    static QString serverUrl();

    // The database URL for `name` (a few lowercase letters and digits). For SQLite the file
    // appears when the database is first opened; for PostgreSQL create() makes it.
    QString url(const QString &name) const;
    bool create(const QString &name, QString *error);
    // A copy of `source`, which nobody may have open meanwhile (SQLite: checkpointed).
    bool copy(const QString &source, const QString &name, QString *error);
    void drop(const QString &name);

    QString folder() const { return m_dir.path(); }

private:
    bool admin(const QString &sql, QString *error);
    QString pgName(const QString &name) const;

    QTemporaryDir m_dir;
    QString m_connection; // the maintenance connection (PostgreSQL only)
    int m_instance = 0;
    QStringList m_made;
};
