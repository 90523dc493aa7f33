#include "DatabaseBackup.h"

#include "Database.h"
#include "DatabasePool.h"
#include "Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace exchange {

namespace {

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// The file of a SQLite URL, or why there is none to copy.
QString sqliteFileOf(const QString &dbUrl, const char *postgresTool, QString *error)
{
    const QString file = DatabasePool::sqliteFile(dbUrl);
    if (!file.isEmpty())
        return file;
    const QString url = dbUrl.trimmed();
    if (url.startsWith(QLatin1String("postgres"), Qt::CaseInsensitive))
        fail(error, QStringLiteral("a PostgreSQL database is copied with %1 (docs/exchange.md, \"Backup and restore\")")
                        .arg(QLatin1String(postgresTool)));
    else
        fail(error, QStringLiteral("%1 is no database file").arg(url));
    return {};
}

bool syncPath(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// A read-only connection to a file that nothing changes meanwhile (no locks, no WAL
// files made beside it).
class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(const QString &path)
    {
        const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + "?immutable=1";
        if (sqlite3_open_v2(uri.constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
            m_error = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }
    ~ReadOnlyFile() { sqlite3_close(m_db); }
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    sqlite3 *handle() const { return m_db; }
    QString error() const { return m_error; }

    // The first column of the first row, or a null string on any error.
    QString scalar(const char *sql)
    {
        sqlite3_stmt *st = nullptr;
        QString out;
        if (m_db && sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char *text = sqlite3_column_text(st, 0);
            out = text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QStringLiteral("");
        } else if (m_db) {
            m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        }
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3 *m_db = nullptr;
    QString m_error;
};

// What makes a database one with data: anything a trading day or an operator wrote.
const char *const kDataTables[] = {"sessions", "traders", "firms", "lots", "bids", "deals", "audit_log"};

} // namespace

bool DatabaseBackup::backup(const QString &dbUrl, const QString &target, QString *error, QString *note)
{
    const QString file = sqliteFileOf(dbUrl, "pg_dump", error);
    if (file.isEmpty())
        return false;
    if (!QFileInfo(file).isFile())
        return fail(error, QStringLiteral("no database at %1").arg(file));
    const QFileInfo out(target);
    if (target.isEmpty() || out.exists() || out.isSymLink())
        return fail(error, QStringLiteral("%1 exists; a backup never overwrites a file").arg(target));
    if (!out.absoluteDir().exists())
        return fail(error, QStringLiteral("no folder %1").arg(out.absolutePath()));
    if (out.absoluteFilePath() == QFileInfo(file).absoluteFilePath())
        return fail(error, QStringLiteral("the backup must be another file than the database"));

    std::unique_ptr<DatabasePool> pool = DatabasePool::open(dbUrl, error);
    if (!pool)
        return false;
    Database *db = pool->forThisThread();
    if (!db)
        return fail(error, QStringLiteral("cannot open %1").arg(file));
    // VACUUM INTO writes the database as one read transaction sees it: a snapshot of the
    // last commit before it began, taken while the server goes on writing (WAL readers
    // do not block writers). The online backup API would restart whenever another
    // connection writes during an incremental copy, and a busy exchange always writes.
    // The copy is written under a temporary name, synced (VACUUM INTO does not sync) and
    // only then linked to its name, which fails rather than replace a file made meanwhile.
    const QString partial = out.absoluteDir().filePath(
        QStringLiteral(".%1.%2.partial").arg(out.fileName(), QUuid::createUuid().toString(QUuid::Id128)));
    const SqlResult vacuum = db->exec(QStringLiteral("VACUUM INTO ?"), {partial});
    pool.reset();
    if (!vacuum.ok) {
        QFile::remove(partial);
        return fail(error, QStringLiteral("the backup failed: %1").arg(vacuum.error));
    }
    if (!syncPath(partial, O_RDONLY)) {
        QFile::remove(partial);
        return fail(error, QStringLiteral("the backup cannot be synced to disk: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    const QByteArray from = QFile::encodeName(partial);
    const QByteArray to = QFile::encodeName(out.absoluteFilePath());
    const int linked = ::link(from.constData(), to.constData());
    const int why = errno;
    QFile::remove(partial);
    if (linked != 0)
        return fail(error, why == EEXIST ? QStringLiteral("%1 exists; a backup never overwrites a file").arg(target)
                                         : QStringLiteral("cannot write %1: %2")
                                               .arg(target, QString::fromLocal8Bit(std::strerror(why))));
    syncPath(out.absolutePath(), O_RDONLY | O_DIRECTORY);
    if (note) {
        ReadOnlyFile copy(out.absoluteFilePath());
        *note = QStringLiteral("backup of %1 written to %2 (%3 bytes, schema version %4)")
                    .arg(file, out.absoluteFilePath())
                    .arg(QFileInfo(out.absoluteFilePath()).size())
                    .arg(copy.scalar("SELECT MAX(version) FROM schema_version"));
    }
    return true;
}

bool DatabaseBackup::restore(const QString &source, const QString &dbUrl, QString *error, QString *note)
{
    const QString file = sqliteFileOf(dbUrl, "pg_restore", error);
    if (file.isEmpty())
        return false;
    if (!QFileInfo(source).isFile())
        return fail(error, QStringLiteral("no backup file %1").arg(source));
    if (QFileInfo(source).absoluteFilePath() == QFileInfo(file).absoluteFilePath())
        return fail(error, QStringLiteral("the backup and the database are one file"));

    ReadOnlyFile backup(source);
    if (!backup.handle())
        return fail(error, QStringLiteral("%1: %2").arg(source, backup.error()));
    const QString check = backup.scalar("PRAGMA quick_check");
    if (check != QLatin1String("ok"))
        return fail(error, QStringLiteral("%1 is not an intact database: %2")
                               .arg(source, check.isNull() ? backup.error() : check.left(200)));
    bool versionOk = false;
    const int version = backup.scalar("SELECT MAX(version) FROM schema_version").toInt(&versionOk);
    if (!versionOk || version < 1)
        return fail(error, QStringLiteral("%1 is no exchange database").arg(source));
    if (version > Schema::latestVersion())
        return fail(error, QStringLiteral("%1 has schema version %2, newer than this exchange knows (%3)")
                               .arg(source)
                               .arg(version)
                               .arg(Schema::latestVersion()));

    std::unique_ptr<DatabasePool> pool = DatabasePool::open(dbUrl, error);
    if (!pool)
        return false;
    Database *db = pool->forThisThread();
    if (!db)
        return fail(error, QStringLiteral("cannot open %1").arg(file));
    for (const char *table : kDataTables) {
        const SqlResult there = db->exec(
            QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?"), {QLatin1String(table)});
        if (!there.ok)
            return fail(error, there.error);
        if (there.scalar().toInt() == 0)
            continue;
        const SqlResult rows = db->exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
        if (!rows.ok)
            return fail(error, rows.error);
        if (rows.scalar().toLongLong() > 0)
            return fail(error, QStringLiteral("%1 already holds data (%2 rows in %3); a backup is restored into an "
                                              "empty database only")
                                   .arg(file)
                                   .arg(rows.scalar().toLongLong())
                                   .arg(QLatin1String(table)));
    }

    // The online backup API replaces every page of the target through SQLite's own
    // locking and journal, so the target (even one in WAL mode) is never half written.
    const QVariant handle = db->nativeHandle();
    sqlite3 *target = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
                          ? *static_cast<sqlite3 *const *>(handle.constData())
                          : nullptr;
    if (!target)
        return fail(error, QStringLiteral("the SQLite driver gives no connection handle"));
    sqlite3_backup *copy = sqlite3_backup_init(target, "main", backup.handle(), "main");
    if (!copy)
        return fail(error, QStringLiteral("cannot restore: %1").arg(QString::fromUtf8(sqlite3_errmsg(target))));
    const int stepped = sqlite3_backup_step(copy, -1);
    const int finished = sqlite3_backup_finish(copy);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK)
        return fail(error, QStringLiteral("cannot restore: %1").arg(QString::fromUtf8(sqlite3_errmsg(target))));
    pool.reset();

    // Opened afresh: WAL again, and an older backup brought to this schema.
    pool = DatabasePool::open(dbUrl, error);
    if (!pool || !pool->migrate(error))
        return false;
    if (note)
        *note = QStringLiteral("%1 restored into %2 (schema version %3, now %4)")
                    .arg(source, file)
                    .arg(version)
                    .arg(Schema::latestVersion());
    return true;
}

} // namespace exchange
