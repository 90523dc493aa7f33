// What only a database server shows: several instances setting up one empty database
// at once, transactions failed by the server to break a deadlock, connection details.
// Runs against the test PostgreSQL server only.

#include "demo/DemoData.h"
#include "store/Database.h"
#include "store/DatabasePool.h"
#include "store/Schema.h"

#include "TestDatabases.h"

#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <atomic>

using namespace exchange;

// Runs the store against a real PostgreSQL server and skips everything otherwise. Three threads,
// each with its own pool, race to set up one empty database, and only one may load the demo data.
// Two transactions deadlock on purpose, and both must land through reruns. Connection settings are
// read back, and a connection killed from outside must be replaced on the next request. The setup
// and deadlock tests each create their own named database through m_dbs; the connection tests use
// the server URL.
class TestPgStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // QSKIP in initTestCase skips every test of the class, not just this one.
        if (!TestDatabases::usesPostgres())
            QSKIP("needs the test PostgreSQL server (BRONTAL_TEST_PG_STATE)");
    }

    void instancesStartingTogetherSetUpOnce()
    {
        QString error;
        QVERIFY2(m_dbs.create(QStringLiteral("together"), &error), qPrintable(error));
        const QString url = m_dbs.url(QStringLiteral("together"));
        const int instances = 3;
        // go starts at zero. Each thread blocks on acquire after opening its pool, until the main
        // thread releases all three permits at once, so the setup calls overlap.
        QSemaphore go;
        std::atomic<int> loaded{0};
        // Several threads may append here, hence errorsLock.
        QStringList errors;
        QMutex errorsLock;
        QList<QThread *> threads;
        for (int i = 0; i < instances; ++i) {
            // The lambda captures the locals by reference, and every thread is waited for below
            // before those locals go out of scope.
            threads << QThread::create([&]() {
                QString err, note;
                auto pool = DatabasePool::open(url, &err); // each thread is an instance of its own
                go.acquire();
                // A thread whose open failed has still acquired its permit, so the release count
                // matches. Its error joins the others.
                if (pool && fillDemoData(*pool, &err, &note)) {
                    if (note.startsWith(QLatin1String("demo data loaded")))
                        ++loaded;
                    return;
                }
                QMutexLocker l(&errorsLock);
                errors << err;
            });
        }
        for (QThread *t : threads)
            t->start();
        go.release(instances);
        for (QThread *t : threads) {
            t->wait();
            delete t;
        }
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        // Exactly one of the three instances reports loading demo data; the other two succeed
        // without loading it.
        QCOMPARE(loaded.load(), 1);
        auto pool = DatabasePool::open(url, &error);
        Database *db = pool->forThisThread();
        // With latest version N there are N rows and N distinct versions, so each version was
        // recorded once despite three concurrent setups.
        QCOMPARE(db->exec(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT version) FROM schema_version")).rows.value(0),
                 (QVariantList{Schema::latestVersion(), Schema::latestVersion()}));
        QCOMPARE(db->exec(QStringLiteral("SELECT COUNT(*) FROM sessions")).scalar().toInt(), demo::kSessionCount);
    }

    void deadlockedTransactionIsRetried()
    {
        // Two transactions take two rows in opposite order; the server fails one of them
        // and the store runs it again, so both changes land.
        QString error;
        QVERIFY2(m_dbs.create(QStringLiteral("deadlock"), &error), qPrintable(error));
        auto pool = DatabasePool::open(m_dbs.url(QStringLiteral("deadlock")), &error);
        QVERIFY2(pool && pool->migrate(&error), qPrintable(error));
        // Two lease rows, a and b, both starting at 0. Each successful transaction adds 1 to each
        // row.
        QVERIFY(pool->forThisThread()
                    ->exec(QStringLiteral("INSERT INTO job_leases (name, holder, expires_ms) VALUES ('a', '', 0), "
                                          "('b', '', 0)"))
                    .ok);
        // Serves as a two-party barrier for the first round of attempts.
        QSemaphore firstTaken;
        std::atomic<int> attempts{0};
        std::atomic<int> failures{0};
        auto worker = [&](const char *first, const char *second) {
            return QThread::create([&, first, second]() {
                Database *db = pool->forThisThread();
                const bool ok = db->transaction([&]() {
                    // attempts is shared by both threads, so numbers 1 and 2 are the two first
                    // runs, and 3 or more are reruns.
                    const int attempt = ++attempts;
                    const QString bump = QStringLiteral("UPDATE job_leases SET expires_ms = expires_ms + 1 WHERE name = ?");
                    if (!db->exec(bump, {QString::fromLatin1(first)}).ok)
                        return false;
                    // Each first attempt releases one permit and then waits until two are free.
                    // Neither can reach its second row until both hold their first, which forces
                    // the deadlock. Returning both permits lets the other thread pass too.
                    if (attempt <= 2) { // the first round meets in the middle
                        firstTaken.release();
                        firstTaken.acquire(2);
                        firstTaken.release(2);
                    }
                    // The server aborts one transaction here. The store reruns the lambda, and
                    // that rerun skips the barrier.
                    return db->exec(bump, {QString::fromLatin1(second)}).ok;
                });
                if (!ok)
                    ++failures;
            });
        };
        QThread *one = worker("a", "b");
        QThread *two = worker("b", "a");
        one->start();
        two->start();
        one->wait();
        two->wait();
        delete one;
        delete two;
        QCOMPARE(failures.load(), 0);
        // At least three attempts: the two first runs and at least one rerun.
        QVERIFY2(attempts.load() >= 3, "no transaction was run again");
        const SqlResult r = pool->forThisThread()->exec(QStringLiteral("SELECT SUM(expires_ms) FROM job_leases"));
        // Each transaction landed once, so each row gained 2 and the two rows sum to 4.
        QCOMPARE(r.scalar().toInt(), 4);
    }

    void connectionIsNamedAndBounded()
    {
        QString error;
        auto pool = DatabasePool::open(TestDatabases::serverUrl(), &error);
        QVERIFY2(pool, qPrintable(error));
        QCOMPARE(pool->driver(), SqlDriver::PostgreSql);
        Database *db = pool->forThisThread();
        // Reads back session settings the pool is expected to apply when it connects: the
        // application name and a 10 s lock timeout.
        QCOMPARE(db->exec(QStringLiteral("SHOW application_name")).scalar().toString(),
                 QStringLiteral("brontal-exchange"));
        QCOMPARE(db->exec(QStringLiteral("SHOW lock_timeout")).scalar().toString(), QStringLiteral("10s"));
    }

    void lostConnectionIsReplaced()
    {
        // As after a restart of the database server: the next request connects again.
        QString error;
        auto pool = DatabasePool::open(TestDatabases::serverUrl(), &error);
        QVERIFY2(pool, qPrintable(error));
        Database *db = pool->forThisThread();
        // The backend pid identifies the server process behind this connection.
        const qint64 pid = db->exec(QStringLiteral("SELECT pg_backend_pid()")).scalar().toLongLong();
        auto admin = DatabasePool::open(TestDatabases::serverUrl(), &error);
        // A second pool terminates that backend, as a server restart would.
        QVERIFY(admin->forThisThread()->exec(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid}).ok);
        QVERIFY(!db->exec(QStringLiteral("SELECT 1")).ok);
        // The failed statement marks the connection broken. The next forThisThread must then hand
        // out a working connection with a different pid.
        QVERIFY(db->isBroken());
        Database *again = pool->forThisThread();
        QVERIFY(again);
        QVERIFY(again->exec(QStringLiteral("SELECT 1")).ok);
        QVERIFY(again->exec(QStringLiteral("SELECT pg_backend_pid()")).scalar().toLongLong() != pid);
    }

private:
    TestDatabases m_dbs;
};

QTEST_GUILESS_MAIN(TestPgStore)
#include "tst_pgstore.moc"
