// The store's connection handling: pools, threads, transactions, migrations, durability
// and password verifiers.

#include "store/Database.h"
#include "store/DatabasePool.h"
#include "store/PasswordHash.h"
#include "store/Schema.h"
#include "store/SecretKeys.h"

#include <QRegularExpression>
#include <QSemaphore>
#include <QSet>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <stdexcept>

using namespace exchange;

class TestStore : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void openUrls_data();
    void openUrls();
    void fileConnectionSettings();

    void migrateIsIdempotent_data();
    void migrateIsIdempotent();
    void newerSchemaIsRefused();
    void moneyBecomesWholeUnits();

    void memoryPoolIsSharedAcrossThreads();
    void concurrentTransactionsSerialise_data();
    void concurrentTransactionsSerialise();
    void threadConnectionClosedWhenThreadEnds();

    void transactionRollsBack();
    void keptStatementsBehaveAsFreshOnes();
    void nestedTransactionIsSavepoint();
    void parametersAreStoredVerbatim_data();
    void parametersAreStoredVerbatim();

    void committedWriteSurvivesReopen();

    void md5HexMatchesTerminalDigest_data();
    void md5HexMatchesTerminalDigest();
    void verifierChecksDigest();
    void secretKeysAreRandomAndHashed();

private:
    QString fileUrl(const QString &name) const { return QStringLiteral("sqlite:") + m_dir.filePath(name); }
    std::unique_ptr<DatabasePool> openPool(const QString &url)
    {
        QString error;
        auto pool = DatabasePool::open(url, &error);
        if (!pool)
            qWarning() << error;
        return pool;
    }

    QTemporaryDir m_dir;
};

void TestStore::init()
{
    QVERIFY(m_dir.isValid());
}

void TestStore::openUrls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("errorPart");

    QTest::newRow("memory") << QStringLiteral(":memory:") << true << QString();
    QTest::newRow("sqlite memory") << QStringLiteral("sqlite::memory:") << true << QString();
    QTest::newRow("sqlite file") << QStringLiteral("sqlite:%DIR%/a.db") << true << QString();
    QTest::newRow("sqlite triple slash") << QStringLiteral("sqlite://%DIR%/b.db") << true << QString();
    QTest::newRow("plain path") << QStringLiteral("%DIR%/c.db") << true << QString();
    // No server listens on port 1; the password never shows in the error.
    QTest::newRow("postgresql, no server") << QStringLiteral("postgresql://user:secret@127.0.0.1:1/exchange") << false
                                           << QStringLiteral("cannot open postgresql://user:***@127.0.0.1:1/exchange");
    QTest::newRow("postgresql, password option")
        << QStringLiteral("postgresql://user@127.0.0.1:1/exchange?password=secret&connect_timeout=2") << false
        << QStringLiteral("password=***");
    QTest::newRow("postgresql, no database") << QStringLiteral("postgres://user:secret@db.example/") << false
                                             << QStringLiteral("must name one database");
    QTest::newRow("postgresql, bad port") << QStringLiteral("postgresql://user:secret@db.example:0/x") << false
                                          << QStringLiteral("port");
    QTest::newRow("postgresql, option that smuggles another")
        << QStringLiteral("postgresql://user:secret@db.example/x?sslmode=disable%3Bhost%3Devil") << false
        << QStringLiteral("unusable connection option");
    QTest::newRow("unknown scheme") << QStringLiteral("mysql://db/x") << false << QStringLiteral("unknown");
    QTest::newRow("missing directory") << QStringLiteral("sqlite:%DIR%/no/such/dir/x.db") << false
                                       << QStringLiteral("cannot open");
}

void TestStore::openUrls()
{
    QFETCH(QString, url);
    QFETCH(bool, opens);
    QFETCH(QString, errorPart);
    url.replace(QLatin1String("%DIR%"), m_dir.path());
    QString error;
    auto pool = DatabasePool::open(url, &error);
    QCOMPARE(bool(pool), opens);
    if (!opens) {
        QVERIFY2(error.contains(errorPart), qPrintable(error));
        QVERIFY2(!error.contains(QLatin1String("secret")), "a password leaked into the error text");
    } else {
        QVERIFY(pool->forThisThread());
        QVERIFY(pool->forThisThread()->exec(QStringLiteral("SELECT 1")).ok);
    }
}

void TestStore::fileConnectionSettings()
{
    auto pool = openPool(fileUrl(QStringLiteral("settings.db")));
    QVERIFY(pool);
    Database *db = pool->forThisThread();
    QCOMPARE(db->exec(QStringLiteral("PRAGMA journal_mode")).scalar().toString(), QStringLiteral("wal"));
    QCOMPARE(db->exec(QStringLiteral("PRAGMA synchronous")).scalar().toInt(), 2); // FULL
    QCOMPARE(db->exec(QStringLiteral("PRAGMA foreign_keys")).scalar().toInt(), 1);
    QCOMPARE(db->exec(QStringLiteral("PRAGMA busy_timeout")).scalar().toInt(), 5000);

    // Foreign keys are enforced: a client of a missing firm is refused.
    QString error;
    QVERIFY2(pool->migrate(&error), qPrintable(error));
    const SqlResult r = db->exec(QStringLiteral("INSERT INTO clients (firm_id, name) VALUES (?, ?)"), {999, "x"});
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(QLatin1String("FOREIGN KEY"), Qt::CaseInsensitive), qPrintable(r.error));
}

void TestStore::migrateIsIdempotent_data()
{
    QTest::addColumn<bool>("file");
    QTest::newRow("memory") << false;
    QTest::newRow("file") << true;
}

void TestStore::migrateIsIdempotent()
{
    QFETCH(bool, file);
    const QString url = file ? fileUrl(QStringLiteral("migrate.db")) : QStringLiteral(":memory:");
    auto pool = openPool(url);
    QVERIFY(pool);
    QString error;
    Database *db = pool->forThisThread();
    QCOMPARE(Schema::currentVersion(*db), -1); // nothing yet, not even schema_version
    QVERIFY2(pool->migrate(&error), qPrintable(error));
    QCOMPARE(Schema::currentVersion(*db), Schema::latestVersion());
    const int tables = db->exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"))
                           .scalar()
                           .toInt();
    QVERIFY(tables > 30);

    // Data written after migrating stays; migrating again changes nothing.
    QVERIFY(db->exec(QStringLiteral("INSERT INTO sections (id, code, name) VALUES (2, '02', 'x')")).ok);
    QVERIFY2(pool->migrate(&error), qPrintable(error));
    if (file) {
        pool.reset();
        pool = openPool(url);
        QVERIFY(pool);
        QVERIFY2(pool->migrate(&error), qPrintable(error));
        db = pool->forThisThread();
    }
    QCOMPARE(db->exec(QStringLiteral("SELECT COUNT(*) FROM schema_version")).scalar().toInt(),
             Schema::migrations().size());
    QCOMPARE(db->exec(QStringLiteral("SELECT COUNT(*) FROM sections")).scalar().toInt(), 1);
    QCOMPARE(db->exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'")).scalar().toInt(),
             tables);
}

void TestStore::newerSchemaIsRefused()
{
    auto pool = openPool(QStringLiteral(":memory:"));
    QString error;
    QVERIFY(pool->migrate(&error));
    QVERIFY(pool->forThisThread()
                ->exec(QStringLiteral("INSERT INTO schema_version (version, description, applied_ms) VALUES (?, ?, 0)"),
                       {Schema::latestVersion() + 1, "future"})
                .ok);
    QVERIFY(!pool->migrate(&error));
    QVERIFY2(error.contains(QLatin1String("newer")), qPrintable(error));
}

// Amounts stored as binary doubles by older servers become whole units of their
// currency, the nearest unit even where the double lies just below it.
void TestStore::moneyBecomesWholeUnits()
{
    auto pool = openPool(QStringLiteral(":memory:"));
    Database &db = *pool->forThisThread();
    QString error;
    QVERIFY2(Schema::migrate(db, &error, 3), qPrintable(error));
    QVERIFY(db.exec(QStringLiteral("PRAGMA foreign_keys = OFF")).ok);
    const auto put = [&](const char *sql, const QVariantList &values) {
        const SqlResult r = db.exec(QLatin1String(sql), values);
        if (!r.ok)
            qWarning() << sql << r.error;
        return r.ok;
    };
    QVERIFY(put("INSERT INTO currencies (code, name_eng, name, decimals) VALUES (?, ?, ?, ?), (?, ?, ?, ?)",
                {933, "BYN", "BYN", 2, 392, "JPY", "JPY", 0}));
    // 1.15 and 0.29 are stored as 1.149999… and 0.28999…; 70798.65 is a large amount.
    QVERIFY(put("INSERT INTO lots (id, session_id, num_lot, seller_firm_id, seller_client_id, name_good, unit_code, "
                "currency_code, template_id, created_ms, updated_ms, start_cost, cur_cost) VALUES "
                "(1, 1, 1, 1, 1, 'a', 1, 933, 1, 0, 0, ?, ?), (2, 1, 2, 1, 1, 'b', 1, 392, 1, 0, 0, ?, ?)",
                {70798.65, 1.15, 1234.0, 99999.0}));
    QVERIFY(put("INSERT INTO lot_sorts (id, lot_id, slot, quantity, start_price, cur_price, price_step) VALUES "
                "(1, 1, 0, 2.5, ?, ?, ?), (2, 2, 0, 3, ?, ?, ?)",
                {0.29, 1.15, 0.01, 411.0, 412.0, 8.0}));
    QVERIFY(put("INSERT INTO deposits (session_id, client_id, firm_id, currency_code, full_amount, free_amount, "
                "locked_amount) VALUES (1, 1, 1, 933, ?, ?, ?)",
                {150000.0, 149876.54, 123.46}));
    QVERIFY2(Schema::migrate(db, &error), qPrintable(error));

    const auto row = [&](const char *sql) {
        const SqlResult r = db.exec(QLatin1String(sql));
        return r.rows.value(0);
    };
    QCOMPARE(row("SELECT start_cost, cur_cost FROM lots WHERE id = 1"), (QVariantList{7079865, 115}));
    QCOMPARE(row("SELECT start_cost, cur_cost FROM lots WHERE id = 2"), (QVariantList{1234, 99999}));
    QCOMPARE(row("SELECT start_price, cur_price, price_step FROM lot_sorts WHERE id = 1"), (QVariantList{29, 115, 1}));
    QCOMPARE(row("SELECT start_price, cur_price, price_step FROM lot_sorts WHERE id = 2"), (QVariantList{411, 412, 8}));
    QCOMPARE(row("SELECT full_amount, free_amount, locked_amount FROM deposits"),
             (QVariantList{15000000, 14987654, 12346}));
    QCOMPARE(row("SELECT typeof(cur_cost) FROM lots WHERE id = 1").value(0).toString(), QStringLiteral("integer"));
    // The index on the cost is back, and the step is not run twice.
    QCOMPARE(row("SELECT COUNT(*) FROM sqlite_master WHERE name = 'lots_cost'").value(0).toInt(), 1);
    QVERIFY(Schema::migrate(db, &error));
}

namespace {

// Runs fn on a new thread and waits for it.
template<typename Fn>
void runInThread(Fn fn)
{
    QThread *t = QThread::create(fn);
    t->start();
    t->wait();
    delete t;
}

} // namespace

void TestStore::memoryPoolIsSharedAcrossThreads()
{
    auto pool = openPool(QStringLiteral("sqlite::memory:"));
    QString error;
    QVERIFY(pool->migrate(&error));
    Database *mine = pool->forThisThread();
    QCOMPARE(pool->forThisThread(), mine); // one connection per thread

    Database *theirs = nullptr;
    bool wrote = false;
    runInThread([&]() {
        theirs = pool->forThisThread();
        wrote = theirs
            && theirs->exec(QStringLiteral("INSERT INTO sections (id, code, name) VALUES (?, ?, ?)"), {7, "07", "t"}).ok;
    });
    QVERIFY(wrote);
    QVERIFY(theirs != mine);
    QCOMPARE(mine->exec(QStringLiteral("SELECT name FROM sections WHERE id = 7")).scalar().toString(),
             QStringLiteral("t"));

    // A second memory pool is a different database.
    auto other = openPool(QStringLiteral(":memory:"));
    QVERIFY(other->migrate(&error));
    QCOMPARE(other->forThisThread()->exec(QStringLiteral("SELECT COUNT(*) FROM sections")).scalar().toInt(), 0);
}

void TestStore::concurrentTransactionsSerialise_data()
{
    QTest::addColumn<bool>("file");
    QTest::newRow("memory") << false;
    QTest::newRow("file") << true;
}

void TestStore::concurrentTransactionsSerialise()
{
    // Read-modify-write in a transaction from several threads: with the write lock
    // taken at BEGIN no increment is lost and no thread sees a lock error.
    QFETCH(bool, file);
    auto pool = openPool(file ? fileUrl(QStringLiteral("concurrent.db")) : QStringLiteral(":memory:"));
    QString error;
    QVERIFY(pool->migrate(&error));
    QVERIFY(pool->forThisThread()
                ->exec(QStringLiteral("INSERT INTO job_leases (name, holder, expires_ms) VALUES ('n', '', 0)"))
                .ok);
    const int threads = 4;
    const int rounds = 50;
    std::atomic<int> failures{0};
    QString firstError;
    QList<QThread *> workers;
    for (int t = 0; t < threads; ++t) {
        workers << QThread::create([&]() {
            Database *db = pool->forThisThread();
            for (int i = 0; i < rounds; ++i) {
                QString err;
                const bool ok = db->transaction(
                    [&]() {
                        const qint64 n =
                            db->exec(QStringLiteral("SELECT expires_ms FROM job_leases WHERE name = 'n'")).scalar().toLongLong();
                        return db->exec(QStringLiteral("UPDATE job_leases SET expires_ms = ? WHERE name = 'n'"), {n + 1})
                            .ok;
                    },
                    &err);
                if (!ok && failures++ == 0)
                    firstError = err;
            }
        });
    }
    for (QThread *w : workers)
        w->start();
    for (QThread *w : workers) {
        w->wait();
        delete w;
    }
    QVERIFY2(failures == 0, qPrintable(firstError));
    QCOMPARE(pool->forThisThread()->exec(QStringLiteral("SELECT expires_ms FROM job_leases")).scalar().toLongLong(),
             qint64(threads * rounds));
}

void TestStore::threadConnectionClosedWhenThreadEnds()
{
    auto pool = openPool(fileUrl(QStringLiteral("threads.db")));
    QString name;
    runInThread([&]() { name = pool->forThisThread()->connectionName(); });
    QVERIFY(!name.isEmpty());
    QTRY_VERIFY(!QSqlDatabase::contains(name)); // closed as its thread ends

    // A pool destroyed while a thread still runs closes that thread's connection; the
    // thread ending afterwards leaves it alone.
    QSemaphore opened, poolGone;
    QString kept;
    QThread *t = QThread::create([&]() {
        kept = pool->forThisThread()->connectionName();
        opened.release();
        poolGone.acquire();
    });
    t->start();
    opened.acquire();
    QVERIFY(QSqlDatabase::contains(kept));
    pool.reset();
    QVERIFY(!QSqlDatabase::contains(kept));
    poolGone.release();
    t->wait();
    delete t;
}

void TestStore::transactionRollsBack()
{
    auto pool = openPool(QStringLiteral(":memory:"));
    QString error;
    QVERIFY(pool->migrate(&error));
    Database *db = pool->forThisThread();
    auto count = [db]() { return db->exec(QStringLiteral("SELECT COUNT(*) FROM sections")).scalar().toInt(); };
    auto insert = [db](int id) {
        return db->exec(QStringLiteral("INSERT INTO sections (id, code, name) VALUES (?, 'c', 'n')"), {id}).ok;
    };

    // Refused by the caller.
    QVERIFY(!db->transaction([&]() { return insert(1) && false; }, &error));
    QCOMPARE(count(), 0);
    QVERIFY(!db->inTransaction());

    // A statement fails: its error is reported and the earlier insert is undone.
    QVERIFY(!db->transaction([&]() { return insert(2) && insert(2); }, &error));
    QVERIFY2(error.contains(QLatin1String("UNIQUE"), Qt::CaseInsensitive), qPrintable(error));
    QCOMPARE(count(), 0);

    // An exception rolls back and is passed on.
    bool thrown = false;
    try {
        db->transaction([&]() -> bool {
            insert(3);
            throw std::runtime_error("boom");
        });
    } catch (const std::runtime_error &) {
        thrown = true;
    }
    QVERIFY(thrown);
    QCOMPARE(count(), 0);
    QVERIFY(!db->inTransaction());

    // The connection is usable afterwards and commits normally.
    QVERIFY(db->transaction([&]() { return insert(4); }, &error));
    QCOMPARE(count(), 1);
}

// Statements are kept prepared per connection: reuse must look exactly like a fresh
// statement, across new values, wrong value counts, failures and schema changes.
void TestStore::keptStatementsBehaveAsFreshOnes()
{
    auto pool = openPool(QStringLiteral(":memory:"));
    Database *db = pool->forThisThread();
    QVERIFY(db->exec(QStringLiteral("CREATE TABLE t (a INTEGER PRIMARY KEY, b TEXT)")).ok);
    const QString insert = QStringLiteral("INSERT INTO t (a, b) VALUES (?, ?)");
    const QString select = QStringLiteral("SELECT b FROM t WHERE a = ?");
    QVERIFY(db->exec(insert, {1, QStringLiteral("x")}).ok);
    QVERIFY(db->exec(insert, {2, QStringLiteral("y")}).ok);
    QCOMPARE(db->exec(select, {1}).scalar().toString(), QStringLiteral("x"));
    QCOMPARE(db->exec(select, {2}).scalar().toString(), QStringLiteral("y"));
    QVERIFY(!db->exec(select, {1, 2}).ok); // wrong count still refused
    QVERIFY(!db->exec(insert, {1, QStringLiteral("dup")}).ok);
    QVERIFY(db->exec(insert, {3, QStringLiteral("z")}).ok); // usable after a failure
    QCOMPARE(db->exec(QStringLiteral("SELECT COUNT(*) FROM t")).scalar().toInt(), 3);
    // A new column is seen by "SELECT *" right after the change.
    // A new column is seen by "SELECT *" and "t.*" right after the change; a product is
    // no star and stays kept.
    const QStringList stars{QStringLiteral("SELECT * FROM t WHERE a = ?"), QStringLiteral("SELECT t.* FROM t WHERE a = ?"),
                            QStringLiteral("SELECT a, * FROM t WHERE a = ?")};
    for (const QString &sql : stars)
        QCOMPARE(db->exec(sql, {1}).columns.size(), sql.contains(QLatin1String("a, *")) ? 3 : 2);
    const QString product = QStringLiteral("SELECT a * 2 FROM t WHERE a = ?");
    QCOMPARE(db->exec(product, {3}).scalar().toInt(), 6);
    QVERIFY(db->exec(QStringLiteral("ALTER TABLE t ADD COLUMN c TEXT DEFAULT 'e'")).ok);
    for (const QString &sql : stars) {
        const SqlResult wide = db->exec(sql, {1});
        QCOMPARE(wide.columns.size(), sql.contains(QLatin1String("a, *")) ? 4 : 3);
        QCOMPARE(wide.value(0, QStringLiteral("c")).toString(), QStringLiteral("e"));
    }
    QCOMPARE(db->exec(product, {3}).scalar().toInt(), 6);
}

void TestStore::nestedTransactionIsSavepoint()
{
    auto pool = openPool(QStringLiteral(":memory:"));
    QString error;
    QVERIFY(pool->migrate(&error));
    Database *db = pool->forThisThread();
    auto insert = [db](int id) {
        return db->exec(QStringLiteral("INSERT INTO sections (id, code, name) VALUES (?, 'c', 'n')"), {id}).ok;
    };
    QVERIFY(db->transaction(
        [&]() {
            insert(1);
            const bool inner = db->transaction([&]() { return insert(2) && false; });
            return !inner && insert(3);
        },
        &error));
    const SqlResult r = db->exec(QStringLiteral("SELECT id FROM sections ORDER BY id"));
    QCOMPARE(r.size(), 2);
    QCOMPARE(r.value(0, 0).toInt(), 1);
    QCOMPARE(r.value(1, 0).toInt(), 3);
}

void TestStore::parametersAreStoredVerbatim_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quote") << QStringLiteral("O'Brien");
    QTest::newRow("injection") << QStringLiteral("x'); DROP TABLE traders; --");
    QTest::newRow("double quotes") << QStringLiteral("\"Лес\" ''");
    QTest::newRow("placeholder") << QStringLiteral("? ?1 :name $1");
    QTest::newRow("like wildcards") << QStringLiteral("100% _a_");
    QTest::newRow("control chars") << QStringLiteral("a\nb\tc\x7f#d");
    QTest::newRow("cyrillic") << QStringLiteral("Сосна «Отбор» №1");
    QTest::newRow("null string is empty text") << QString();
}

void TestStore::parametersAreStoredVerbatim()
{
    QFETCH(QString, text);
    auto pool = openPool(QStringLiteral(":memory:"));
    QString error;
    QVERIFY(pool->migrate(&error));
    Database *db = pool->forThisThread();
    QVERIFY(db->exec(QStringLiteral("INSERT INTO sections (id, code, name) VALUES (1, ?, ?)"), {text, text}).ok);
    const SqlResult r = db->exec(QStringLiteral("SELECT code, name FROM sections WHERE name = ?"), {text});
    QVERIFY(r.ok);
    QCOMPARE(r.size(), 1);
    QCOMPARE(r.value(0, QStringLiteral("name")).toString(), text);
    QCOMPARE(r.value(0, QStringLiteral("code")).toString(), text);
    QVERIFY(!r.value(0, QStringLiteral("name")).isNull());
    QVERIFY(db->exec(QStringLiteral("SELECT COUNT(*) FROM traders")).ok);
}

void TestStore::committedWriteSurvivesReopen()
{
    const QString url = fileUrl(QStringLiteral("durable.db"));
    {
        auto pool = openPool(url);
        QString error;
        QVERIFY(pool->migrate(&error));
        Database *db = pool->forThisThread();
        QVERIFY(db->transaction(
            [&]() {
                return db->exec(QStringLiteral("INSERT INTO sections (id, code, name) VALUES (2, '02', ?)"), {"лес"}).ok;
            },
            &error));
        // A rolled-back write next to it must not appear.
        QVERIFY(!db->transaction([&]() {
            db->exec(QStringLiteral("INSERT INTO sections (id, code, name) VALUES (3, '03', 'x')"));
            return false;
        }));
    }
    auto pool = openPool(url);
    QVERIFY(pool);
    const SqlResult r = pool->forThisThread()->exec(QStringLiteral("SELECT id, name FROM sections"));
    QCOMPARE(r.size(), 1);
    QCOMPARE(r.value(0, 1).toString(), QStringLiteral("лес"));
}

void TestStore::md5HexMatchesTerminalDigest_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("digest");
    // Digests of the password's Windows-1251 bytes.
    QTest::newRow("ascii") << QStringLiteral("makler") << QStringLiteral("75D16658BA4C882531FF42CDA92986F0");
    QTest::newRow("cyrillic") << QStringLiteral("Пароль№1") << QStringLiteral("5D99F4126D8C51A1B245C6F964AAC4CC");
}

void TestStore::md5HexMatchesTerminalDigest()
{
    QFETCH(QString, password);
    QFETCH(QString, digest);
    QCOMPARE(PasswordHash::md5Hex(password), digest);
}

void TestStore::verifierChecksDigest()
{
    const QString digest = PasswordHash::md5Hex(QStringLiteral("buyer1"));
    const QByteArray v = PasswordHash::makeVerifier(digest);
    QVERIFY(v.startsWith("$argon2id$"));
    QVERIFY(!v.contains(digest.toLatin1()));
    QVERIFY(PasswordHash::checkVerifier(v, digest));
    QVERIFY(PasswordHash::checkVerifier(v, digest.toLower()));
    QVERIFY(!PasswordHash::checkVerifier(v, PasswordHash::md5Hex(QStringLiteral("buyer2"))));
    QVERIFY(!PasswordHash::checkVerifier(v, QString()));
    QVERIFY(!PasswordHash::checkVerifier(QByteArray("garbage"), digest));
    QVERIFY(!PasswordHash::needsRehash(v));
    // Salted: the same digest gives a different verifier each time.
    QVERIFY(PasswordHash::makeVerifier(digest) != v);
}

void TestStore::secretKeysAreRandomAndHashed()
{
    QSet<QString> keys;
    for (int i = 0; i < 100; ++i) {
        const QString key = SecretKeys::newKey();
        QCOMPARE(key.size(), 64);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{64}$")).match(key).hasMatch());
        keys.insert(key);
    }
    QCOMPARE(keys.size(), 100);
    QCOMPARE(SecretKeys::hashOf(QStringLiteral("abc")),
             QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
