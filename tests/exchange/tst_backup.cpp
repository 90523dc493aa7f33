// Backups of a SQLite exchange: taken while buyers bid, a backup holds every bid
// acknowledged before it began and is consistent in itself; a restore puts it into an
// empty database and the exchange then holds the same lots, bids and deals. Files and
// databases with data are never overwritten. On PostgreSQL: the documented pg_dump and
// pg_restore give a database the exchange serves as before.
#include "BiddingFixture.h"

#include "commands/OperatorCommands.h"
#include "store/Schema.h"

#include <QBuffer>
#include <QProcess>

#include <atomic>
#include <thread>

using namespace bidtest;

// Every test runs on the one Fixture f: prepared once in initTestCase(), opened before each test
// by init() and closed after it by cleanup().
class TestBackup : public QObject
{
    Q_OBJECT

    Fixture f;

    // Runs one operator command in-process, with its standard output and error written into memory
    // buffers. Only the error text is handed back through err. The return code is the command's
    // exit status, and the tests treat 0 as success.
    int command(const QStringList &args, const QString &url, QString *err = nullptr)
    {
        QByteArray outBytes, errBytes;
        QBuffer o(&outBytes), e(&errBytes);
        o.open(QIODevice::WriteOnly);
        e.open(QIODevice::WriteOnly);
        // The buffers must already be open for writing when run() is called, because the command
        // writes its output and messages into them.
        OperatorCommands commands(nullptr, &o, &e);
        const int rc = commands.run(args, url);
        if (err)
            *err = QString::fromUtf8(errBytes);
        return rc;
    }
    // Resolves a bare file name inside the fixture's database folder, so that backup files,
    // restore targets and test files all sit beside the test database.
    QString path(const QString &name) const { return QDir(f.dbs.folder()).filePath(name); }

    // Any SQL error aborts the whole test run through qFatal instead of failing one check, so
    // callers pass only statements that must succeed. The rows returned feed QCOMPARE of whole row
    // sets.
    static QVector<QVariantList> rowsOf(Database &db, const char *sql)
    {
        const SqlResult r = db.exec(QLatin1String(sql));
        if (!r.ok)
            qFatal("%s: %s", sql, qPrintable(r.error));
        return r.rows;
    }

    // The tool of the test server's PostgreSQL version.
    static QString pgTool(const char *name)
    {
        // Version directories are listed in reverse name order, and the first one holding an
        // executable tool wins.
        const QFileInfoList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryInfoList(
            QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
        for (const QFileInfo &v : versions) {
            const QString tool = v.filePath() + QStringLiteral("/bin/") + QLatin1String(name);
            if (QFileInfo(tool).isExecutable())
                return tool;
        }
        // If no version directory has the tool, it is looked up on PATH.
        return QStandardPaths::findExecutable(QLatin1String(name));
    }
    static bool runTool(const QString &program, const QStringList &args, QString *output)
    {
        QProcess p;
        p.start(program, args);
        // Success needs three things: the process finishes within two minutes, it does not crash,
        // and it exits with 0. A timeout or a failed start leaves ok false.
        const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        *output = QString::fromLocal8Bit(p.readAllStandardError() + p.readAllStandardOutput());
        return ok;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(f.prepare(&error), qPrintable(error));
    }
    void init()
    {
        QString error;
        // Only pgDumpAndRestore needs PostgreSQL, and every other test here needs SQLite. Each
        // test is therefore skipped on the other backend before the fixture is opened.
        const bool postgresTest = QByteArray(QTest::currentTestFunction()) == "pgDumpAndRestore";
        if (TestDatabases::usesPostgres() != postgresTest)
            QSKIP(postgresTest ? "PostgreSQL only" : "SQLite only: PostgreSQL is backed up with pg_dump");
        QVERIFY2(f.open(&error), qPrintable(error));
        // Period 2 is set running (state 3), so buyers' bids are taken. The next line switches
        // deposit control off, so no bid in these tests is refused for its deposit.
        QVERIFY(f.setPeriod(2, 3));
        f.sql("UPDATE sessions SET need_control_deposit = 0");
    }
    void cleanup() { f.close(); }

    void backupDuringABidStream()
    {
        const int lots[] = {1, 2, 3};
        std::mutex lock;
        QHash<qint64, int> acknowledged; // lot id -> accepted bids
        std::atomic<bool> stop{false};
        // The buyer alternates by round, so each round's bids come from the other firm than the
        // previous round's. The first round bids at the current price (0 steps) and every later
        // round bids one step up.
        std::thread buyers([&] {
            for (int round = 0; !stop; ++round) {
                for (int num : lots) {
                    const QString login = round % 2 == 0 ? QStringLiteral("buyer1") : QStringLiteral("buyer2");
                    // Only acknowledged bids are counted. The map is guarded by the mutex because
                    // the main thread reads it while this thread writes.
                    if (f.bid(num, login, round == 0 ? 0 : 1).result()) {
                        std::lock_guard<std::mutex> g(lock);
                        ++acknowledged[f.lotId(num)];
                    }
                }
            }
        });
        const auto accepted = [&] {
            std::lock_guard<std::mutex> g(lock);
            int n = 0;
            for (int c : std::as_const(acknowledged))
                n += c;
            return n;
        };
        // The backup starts only after at least 30 acknowledged bids, about ten per lot, so it
        // runs against a stream that is already busy.
        QTRY_VERIFY_WITH_TIMEOUT(accepted() >= 30, 60000);
        QHash<qint64, int> before;
        {
            std::lock_guard<std::mutex> g(lock);
            // The per-lot counts are copied before the backup starts. Every bid in the copy was
            // acknowledged before the backup began, so the backup must hold at least that many.
            before = acknowledged;
        }
        const int atStart = accepted();
        QString err;
        const int rc = command({"backup", path("during.sqlite")}, f.url(), &err);
        QTRY_VERIFY_WITH_TIMEOUT(accepted() >= atStart + 6, 60000); // the stream went on
        // The thread is stopped and joined before any check. A failing QVERIFY returns from the
        // test, and the thread would still be using the fixture and the captured locals.
        stop = true;
        buyers.join();
        QVERIFY2(rc == 0, qPrintable(err));

        auto copy = DatabasePool::open("sqlite:" + path("during.sqlite"), &err);
        QVERIFY2(copy, qPrintable(err));
        Database &db = *copy->forThisThread();
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            // Five columns: the lot's bid rows, its stored bid_count, its leader_bid_id, its
            // highest bid id, and its bids in status 0.
            const SqlResult lot = db.exec(
                "SELECT (SELECT COUNT(*) FROM bids b WHERE b.lot_id = l.id), l.bid_count, l.leader_bid_id, "
                "(SELECT MAX(id) FROM bids b WHERE b.lot_id = l.id), "
                "(SELECT COUNT(*) FROM bids b WHERE b.lot_id = l.id AND b.status = 0) FROM lots l WHERE l.id = ?",
                {it.key()});
            QVERIFY(lot.ok);
            // This is at least, not equal, because bids acknowledged while the backup ran may be
            // in the copy too.
            QVERIFY2(lot.value(0, 0).toInt() >= it.value(), "a bid acknowledged before the backup is missing");
            // One snapshot: the lot and its bids agree with each other.
            QCOMPARE(lot.value(0, 1).toInt(), lot.value(0, 0).toInt());
            // The leader is the newest bid of the lot.
            QCOMPARE(lot.value(0, 2), lot.value(0, 3));
            // Exactly one bid of the lot is in status 0, the leading one.
            QCOMPARE(lot.value(0, 4).toInt(), 1);
        }
    }

    void restoreIntoAnEmptyDatabase()
    {
        // A deal, so that the copy has each kind of trading row.
        QVERIFY(f.bid(1, "buyer1", 0).result());
        QVERIFY(f.bid(2, "buyer2", 0).result());
        // Period 2 is paused (state 2) before FixedDeals for period type 2. FixedDeals turns the
        // two leading bids into the two deals counted at the end.
        QVERIFY(f.setPeriod(2, 2));
        QVERIFY(f.trade("makler", "FixedDeals", Fixture::request({{"ID_TYPE_PERIOD", "2"}})).result());
        QString err;
        QCOMPARE(command({"backup", path("day.sqlite")}, f.url(), &err), 0);

        // Into a file that is not there yet, and into one the exchange made but never used.
        QString error;
        // migrate() on a new file gives a database with the schema but no trading rows, and
        // restore must accept that file as empty.
        QVERIFY2(DatabasePool::open("sqlite:" + path("fresh.sqlite"), &error)->migrate(&error), qPrintable(error));
        // new.sqlite does not exist before the restore; fresh.sqlite exists but is unused.
        for (const QString &target : {path("new.sqlite"), path("fresh.sqlite")}) {
            QVERIFY2(command({"restore", path("day.sqlite")}, "sqlite:" + target, &err) == 0, qPrintable(err));
            auto restored = DatabasePool::open("sqlite:" + target, &error);
            QVERIFY2(restored, qPrintable(error));
            Database &db = *restored->forThisThread();
            for (const char *sql : {"SELECT id, status, cur_cost, leader_bid_id, bid_count FROM lots ORDER BY id",
                                    "SELECT id, lot_id, status, cost, deposit_locked FROM bids ORDER BY id",
                                    "SELECT id, reg_number, lot_id, bid_id, sum_deal FROM deals ORDER BY id",
                                    "SELECT login, password_verifier FROM traders ORDER BY id"})
                QCOMPARE(rowsOf(db, sql), rowsOf(f.db(), sql));
            // The restored file must use WAL journaling and be at the latest schema version, as a
            // database the exchange sets up itself.
            QCOMPARE(db.exec("PRAGMA journal_mode").scalar().toString(), "wal");
            QCOMPARE(Schema::currentVersion(db), Schema::latestVersion());
        }
        // The source holds two deals, so the deal rows compared above are not an empty match.
        QCOMPARE(rowsOf(f.db(), "SELECT COUNT(*) FROM deals").value(0).value(0).toInt(), 2);
    }

    // Nothing is overwritten and nothing half done: each refusal says why and changes nothing.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        // Relative sqlite: names are resolved into the database folder by refusals().
        QTest::addColumn<QString>("url"); // "" = the test's own database
        QTest::addColumn<QString>("says");
        // existing.sqlite is the text file refusals() writes, and the backup must leave it as it
        // is.
        QTest::newRow("backup over a file") << QStringList{"backup", "existing.sqlite"} << "" << "exists";
        QTest::newRow("backup of no file") << QStringList{"backup", "out.sqlite"} << "sqlite:missing.sqlite"
                                           << "no database";
        QTest::newRow("backup of memory") << QStringList{"backup", "out.sqlite"} << "sqlite::memory:" << "no database file";
        QTest::newRow("backup of postgres") << QStringList{"backup", "out.sqlite"} << "postgresql://u@/db" << "pg_dump";
        QTest::newRow("backup without file") << QStringList{"backup"} << "" << "backup FILE";
        // copy.sqlite is a fresh backup of the test database. Restoring it into the test database,
        // which holds data, must be refused.
        QTest::newRow("restore over data") << QStringList{"restore", "copy.sqlite"} << "" << "already holds data";
        QTest::newRow("restore of no file") << QStringList{"restore", "missing.sqlite"} << "sqlite:target.sqlite"
                                            << "no backup file";
        // existing.sqlite holds plain text, not a database.
        QTest::newRow("restore of text") << QStringList{"restore", "existing.sqlite"} << "sqlite:target.sqlite"
                                         << "not";
        QTest::newRow("restore into postgres") << QStringList{"restore", "copy.sqlite"} << "postgresql://u@/db"
                                               << "pg_restore";
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, url);
        QFETCH(QString, says);
        QString err;
        // Each row starts from the same files: copy.sqlite is removed and remade as a backup of
        // the test database, and existing.sqlite is rewritten with known text. Rows therefore do
        // not depend on one another.
        QFile::remove(path("copy.sqlite"));
        QFile existing(path("existing.sqlite"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("not a database\n");
        existing.close();
        QCOMPARE(command({"backup", path("copy.sqlite")}, f.url(), &err), 0);
        // Index 0 is the command name. Every argument after it is a bare file name and is resolved
        // into the database folder.
        for (int i = 1; i < args.size(); ++i)
            args[i] = path(args[i]);
        // SQLite URLs naming a file are resolved the same way; 7 is the length of "sqlite:". For
        // example, sqlite:missing.sqlite becomes sqlite: followed by the folder path.
        // sqlite::memory: and the PostgreSQL URL stay as they are.
        if (url.startsWith("sqlite:") && !url.contains("memory"))
            url = "sqlite:" + path(url.mid(7));
        // The test database's lots are snapshotted so the row can show that the refusal changed no
        // lot.
        const QVector<QVariantList> lots = rowsOf(f.db(), "SELECT id, cur_cost FROM lots ORDER BY id");

        QVERIFY(command(args, url.isEmpty() ? f.url() : url, &err) != 0);
        QVERIFY2(err.contains(says), qPrintable(err));
        QVERIFY(existing.open(QIODevice::ReadOnly));
        // The text file is byte for byte what was written before the command.
        QCOMPARE(existing.readAll(), QByteArray("not a database\n"));
        QVERIFY(!QFile::exists(path("out.sqlite")));
        QVERIFY(!QFile::exists(path("missing.sqlite")));
        QCOMPARE(rowsOf(f.db(), "SELECT id, cur_cost FROM lots ORDER BY id"), lots);
        // Hidden files are listed too, so a dot-named partial file is also caught.
        const QStringList leftovers = QDir(f.dbs.folder()).entryList({"*.partial"}, QDir::Files | QDir::Hidden);
        QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(' ')));
    }

    // As docs/exchange.md says: pg_dump while the exchange runs, pg_restore into a new
    // database, and the exchange serves the same lots, bids, deals and audit trail there,
    // takes the next bid and keeps the trail append-only.
    void pgDumpAndRestore()
    {
        QVERIFY(f.bid(1, "buyer1", 0).result());
        QVERIFY(f.bid(2, "buyer2", 0).result());
        QVERIFY(f.setPeriod(2, 2));
        QVERIFY(f.trade("makler", "FixedDeals", Fixture::request({{"ID_TYPE_PERIOD", "2"}})).result());
        QVERIFY(f.setPeriod(2, 3));
        // The resulting state: two deals, and a running period in which lot 3 has one leading bid
        // with no deal.
        QVERIFY(f.bid(3, "buyer1", 0).result());

        const QString dump = path("exchange.dump");
        QString output, error;
        // -Fc writes the custom archive format that pg_restore reads. The dump is taken while the
        // fixture's pool is still open.
        QVERIFY2(runTool(pgTool("pg_dump"), {"-Fc", "-f", dump, "-d", f.url()}, &output), qPrintable(output));
        QVERIFY2(f.dbs.create("restored", &error), qPrintable(error));
        const QString restoredUrl = f.dbs.url("restored");
        // --no-owner makes the restored objects belong to the restoring user instead of the owners
        // recorded in the dump.
        QVERIFY2(runTool(pgTool("pg_restore"), {"--no-owner", "-d", restoredUrl, dump}, &output), qPrintable(output));

        auto restored = DatabasePool::open(restoredUrl, &error);
        QVERIFY2(restored && restored->migrate(&error), qPrintable(error));
        Database &db = *restored->forThisThread();
        for (const char *sql : {"SELECT id, status, cur_cost, leader_bid_id, bid_count FROM lots ORDER BY id",
                                "SELECT id, lot_id, status, cost, deposit_locked FROM bids ORDER BY id",
                                "SELECT id, reg_number, lot_id, bid_id, sum_deal FROM deals ORDER BY id",
                                "SELECT id, action, object, after_text FROM audit_log ORDER BY id"})
            QCOMPARE(rowsOf(db, sql), rowsOf(f.db(), sql));
        // The delete must fail, showing that the append-only rule on audit_log survived the dump
        // and the restore.
        QVERIFY(!db.exec("DELETE FROM audit_log").ok);

        // The exchange on the restored database: the next bid on lot 3 and the next deal
        // number follow on from what was dumped.
        f.services.clear();
        // The services are dropped before the pool is replaced, so none of them keeps working on
        // the old database. The keys are then cleared, and the services are rebuilt on the
        // restored pool.
        f.pool = std::move(restored);
        f.keys.clear();
        f.services = createServices(ServiceConfig{}, f.clock);
        QVERIFY(f.bid(3, "buyer2", 1).result());
        // Lot 3 now has two bids: the dumped one and the new one.
        QCOMPARE(f.sql("SELECT COUNT(*) FROM bids WHERE lot_id = ?", {f.lotId(3)}).scalar().toInt(), 2);
        QVERIFY(f.setPeriod(2, 2));
        QVERIFY(f.trade("makler", "FixedDeals", Fixture::request({{"ID_TYPE_PERIOD", "2"}})).result());
        // Three deals with three distinct registration numbers: the two dumped and a new one whose
        // number does not collide with them.
        QCOMPARE(f.sql("SELECT COUNT(DISTINCT reg_number), COUNT(*) FROM deals").rows.value(0),
                 (QVariantList{3, 3}));
    }
};

// A main without a GUI application, since nothing here needs widgets.
QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
