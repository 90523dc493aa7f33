// Buyers racing on a few lots through real exchange programs while things go wrong — an
// instance killed and restarted, the database server killed and restarted, the clock set
// back — with every request and answer recorded; the history is then checked against the
// database: each acknowledged bid is there and no refused one, each lot's bids climb by
// at least a step and its price and leader are its last bid, deposit locks match the
// leading bids, each lot ends with one deal to its leader, and while the database is away
// nothing but "storage unavailable" is answered.
//
// SQLite: one instance. With BRONTAL_TEST_PG_STATE: two instances on a private PostgreSQL
// server of the test's own (it is killed). BRONTAL_HISTORY_SECONDS sets how long buyers
// bid (default 8).
#include "BiddingFixture.h"
#include "ExchangeClient.h"
#include "ExchangeProcess.h"

#include <QProcess>
#include <QRandomGenerator>

#include <atomic>
#include <mutex>
#include <thread>

using namespace bidtest;

namespace {

qint64 sinceStart()
{
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.elapsed();
}

struct Call
{
    QString tag; // the bid's own mark (ADD_INFORMATION): finds it in the database
    int lotNum = 0;
    qint64 sentMs = 0, answeredMs = 0;
    ExchangeClient::Result answer;
};

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT

    Fixture f; // the demo data as the instances have them (same seed, same lots), for static facts
    std::vector<std::unique_ptr<ExchangeProcess>> instances;
    std::vector<std::unique_ptr<ExchangeProcess>> killed; // kept: the first one's folder holds the SQLite file
    std::mutex urlLock;
    QStringList urls;
    std::unique_ptr<DatabasePool> live; // the instances' database
    QTemporaryDir pgState;
    bool onPostgres = false;
    QHash<QString, QString> keys;
    QVector<int> lots;

    std::mutex callLock;
    QVector<Call> calls;
    // Windows (test milliseconds) in which the database was away.
    QVector<QPair<qint64, qint64>> away;
    QStringList faultLog; // what was done when, for a failure's message

    QString url(int i)
    {
        std::lock_guard<std::mutex> g(urlLock);
        return urls.value(i);
    }

    bool pgServer(const char *action)
    {
        qputenv("PG_DURABLE", "1"); // a commit it acknowledged survives its kill
        return QProcess::execute(QStringLiteral(BRONTAL_PG_SERVER_SCRIPT),
                                 {QLatin1String(action), pgState.path()})
               == 0;
    }

    // Restarts instance i on the shared database, as an operator would after a crash.
    void restart(int i)
    {
        instances[size_t(i)]->kill();
        ExchangeProcess::Options o;
        o.demo = false;
        o.dbUrl = instances[0]->dbUrl();
        if (!onPostgres) {
            o.dbUrl.clear();
            o.dbPath = instances[0]->dbPath();
        }
        auto fresh = std::make_unique<ExchangeProcess>();
        QVERIFY2(fresh->start(o), qPrintable(fresh->errorText()));
        std::lock_guard<std::mutex> g(urlLock);
        urls[i] = fresh->baseUrl();
        killed.push_back(std::move(instances[size_t(i)]));
        instances[size_t(i)] = std::move(fresh);
    }

    // The lot's current price per sort from the live database; false while it is away.
    bool livePrices(int num, QVector<double> *prices)
    {
        Database *db = live->forThisThread();
        if (!db)
            return false;
        const SqlResult q =
            db->exec(QStringLiteral("SELECT s.cur_price FROM lot_sorts s JOIN lots l ON l.id = s.lot_id "
                                    "WHERE l.session_id = 1 AND l.num_lot = ? ORDER BY s.slot"),
                     {num});
        if (!q.ok)
            return false;
        const int dec = f.decimals(num);
        const QVector<Slot> sorts = f.sorts(num);
        prices->clear();
        for (int i = 0; i < q.rows.size() && i < sorts.size(); ++i) {
            const double step = qMax(wire::roundMoney(sorts.at(i).start * f.stepPercent() / 100, dec),
                                     std::pow(10.0, -dec));
            prices->append(wire::roundMoney(amountOf(q.rows.at(i).at(0), dec) + step, dec));
        }
        return prices->size() == sorts.size();
    }

    void buyer(int worker, const QString &login, std::atomic<bool> &stop)
    {
        QRandomGenerator rng(quint32(worker + 1));
        std::unique_ptr<ExchangeClient> client;
        QString clientUrl;
        for (int n = 0; !stop.load(); ++n) {
            const int instance = worker % int(instances.size());
            if (url(instance) != clientUrl) {
                clientUrl = url(instance);
                client = std::make_unique<ExchangeClient>(clientUrl);
            }
            Call c;
            c.lotNum = lots.at(int(rng.bounded(lots.size())));
            QVector<double> prices;
            if (!livePrices(c.lotNum, &prices)) {
                QThread::msleep(20);
                continue;
            }
            c.tag = QStringLiteral("h%1-%2").arg(worker).arg(n);
            const QString request = f.bidRequest(c.lotNum, login, prices, 0, true, {{"ADD_INFORMATION", c.tag}});
            c.sentMs = sinceStart();
            c.answer = client->trade(keys.value(login), QStringLiteral("AddEngDemand"), request);
            c.answeredMs = sinceStart();
            if (!c.answer.transport)
                QThread::msleep(20); // the instance is gone: it comes back soon
            std::lock_guard<std::mutex> g(callLock);
            calls << c;
        }
    }

    SqlResult sql(const QString &text, const QVariantList &params = {})
    {
        SqlResult r = live->forThisThread()->exec(text, params);
        if (!r.ok) // a connection the database server's restart broke is opened afresh
            r = live->forThisThread()->exec(text, params);
        if (!r.ok)
            qFatal("%s: %s", qPrintable(text), qPrintable(r.error));
        return r;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(f.prepare(&error) && f.open(&error), qPrintable(error));
        onPostgres = TestDatabases::usesPostgres();
        ExchangeProcess::Options first;
        first.extraArgs = QStringList{QStringLiteral("--deal-interval"), QStringLiteral("1")};
        if (onPostgres) {
            QVERIFY(pgState.isValid());
            QVERIFY(pgServer("start"));
            QFile u(pgState.filePath(QStringLiteral("url")));
            QVERIFY(u.open(QIODevice::ReadOnly));
            first.dbUrl = QString::fromUtf8(u.readAll()).trimmed();
        }
        instances.push_back(std::make_unique<ExchangeProcess>());
        QVERIFY2(instances[0]->start(first), qPrintable(instances[0]->errorText()));
        urls << instances[0]->baseUrl();
        if (onPostgres) {
            ExchangeProcess::Options second = first;
            second.demo = false;
            instances.push_back(std::make_unique<ExchangeProcess>());
            QVERIFY2(instances[1]->start(second), qPrintable(instances[1]->errorText()));
            urls << instances[1]->baseUrl();
        }
        live = DatabasePool::open(instances[0]->dbUrl(), &error);
        QVERIFY2(live, qPrintable(error));

        ExchangeClient client(urls.first());
        for (const char *user : {"makler", "buyer1", "buyer2", "buyer3"})
            keys.insert(QLatin1String(user), client.login(QLatin1String(user)));
        QVERIFY(!keys.values().contains(QString()));
        // Deposit control on: each bid locks a share of its cost, being outbid frees it.
        sql("UPDATE sessions SET need_control_deposit = 1, deposit_share_pct = 1 WHERE id = 1");
        QVERIFY(client.trade(keys["makler"], "SetPeriodState", Fixture::request({{"ID_PERIOD", "2"}, {"STATE", "3"}}))
                    .ok);
        const SqlResult q = f.sql("SELECT num_lot FROM lots WHERE session_id = 1 AND currency_code = 840 AND "
                                  "is_address = 0 ORDER BY num_lot LIMIT 3");
        for (const QVariantList &r : q.rows)
            lots << r.at(0).toInt();
        QCOMPARE(lots.size(), 3);
    }

    void cleanupTestCase()
    {
        instances.clear();
        killed.clear();
        if (onPostgres)
            pgServer("stop");
    }

    void bidsUnderFaults()
    {
        const int seconds = qEnvironmentVariableIntValue("BRONTAL_HISTORY_SECONDS") > 0
                                ? qEnvironmentVariableIntValue("BRONTAL_HISTORY_SECONDS")
                                : 8;
        const QStringList buyers{"buyer1", "buyer2", "buyer3"};
        std::atomic<bool> stop{false};
        std::vector<std::thread> workers;
        for (int w = 0; w < 6; ++w)
            workers.emplace_back([&, w] { buyer(w, buyers.at(w % 3), stop); });

        // The faults, spread over the run; each phase lasts a share of it.
        const auto phase = [&] { QThread::msleep(ulong(seconds) * 1000 / 4); };
        phase();
        faultLog << QStringLiteral("instance killed at %1 ms").arg(sinceStart());
        restart(int(instances.size()) - 1); // killed mid-stream, started again
        faultLog << QStringLiteral("restarted at %1 ms").arg(sinceStart());
        phase();
        if (onPostgres) {
            QVERIFY(pgServer("kill"));
            const qint64 from = sinceStart();
            QThread::msleep(1000);
            const qint64 to = sinceStart();
            QVERIFY(pgServer("resume"));
            away << qMakePair(from, to);
            faultLog << QStringLiteral("database away %1..%2 ms").arg(from).arg(to);
        }
        phase();
        for (auto &i : instances) // the clock set back an hour, then forward again
            QVERIFY2(i->advanceClock(-3600 * 1000), qPrintable(i->errorText()));
        QThread::msleep(300);
        for (auto &i : instances)
            QVERIFY(i->advanceClock(3600 * 1000));
        phase();
        stop = true;
        for (auto &t : workers)
            t.join();

        int accepted = 0;
        for (const Call &c : calls)
            accepted += c.answer.ok;
        qInfo("%d bids sent, %d accepted", int(calls.size()), accepted);
        QVERIFY(accepted > 10);

        // What the exchange answered matches what it holds.
        QHash<QString, qint64> stored; // tag -> bid id
        for (const QVariantList &r : sql("SELECT add_information, id FROM bids WHERE session_id = 1").rows)
            stored.insert(r.at(0).toString(), r.at(1).toLongLong());
        for (const Call &c : calls) {
            if (c.answer.ok)
                QVERIFY2(stored.contains(c.tag), qPrintable(c.tag + QStringLiteral(" acknowledged, not stored (sent at %1 ms, "
                                                                                  "answered at %2 ms; %3)")
                                                                   .arg(c.sentMs)
                                                                   .arg(c.answeredMs)
                                                                   .arg(faultLog.join(QStringLiteral(", ")))));
            // A refusal, or "storage unavailable", leaves nothing; a lost answer or an
            // unknown commit may go either way.
            const bool unknown = !c.answer.transport || c.answer.fault == TradingService::unknownOutcomeText();
            if (!c.answer.ok && !unknown)
                QVERIFY2(!stored.contains(c.tag),
                         qPrintable(c.tag + QStringLiteral(" refused (%1%2), yet stored")
                                                .arg(c.answer.errMsg, c.answer.fault)));
            for (const auto &w : away)
                if (c.sentMs >= w.first && c.answeredMs <= w.second && c.answer.transport)
                    QVERIFY2(c.answer.fault == TradingService::storageUnavailableText()
                                 || c.answer.fault == TradingService::unknownOutcomeText(),
                             qPrintable(c.tag + QStringLiteral(" answered while the database was away: ")
                                        + c.answer.errMsg + c.answer.fault));
        }

        // Each lot's bids climb, and the lot stands at its last one.
        for (int num : lots) {
            const qint64 lotId = f.lotId(num);
            const int dec = f.decimals(num);
            // Whole units: the smallest climb a bid may make, each sort's line rounded on
            // its own (up to a unit off per sort).
            qint64 minStep = 0;
            for (const Slot &s : f.sorts(num))
                minStep += qint64(std::floor(
                               qMax(wire::roundMoney(s.start * f.stepPercent() / 100, dec), std::pow(10.0, -dec))
                               * s.quantity * std::pow(10.0, dec)))
                           - 1;
            const SqlResult bids = sql("SELECT id, cost FROM bids WHERE lot_id = ? ORDER BY id", {lotId});
            for (int i = 1; i < bids.rows.size(); ++i) {
                const qint64 before = bids.rows.at(i - 1).at(1).toLongLong();
                const qint64 now = bids.rows.at(i).at(1).toLongLong();
                QVERIFY2(now - before >= minStep,
                         qPrintable(QStringLiteral("lot %1, bid %2: %3 after %4").arg(num).arg(i).arg(now).arg(before)));
            }
            if (bids.rows.isEmpty())
                continue;
            const SqlResult lot = sql("SELECT leader_bid_id, cur_cost FROM lots WHERE id = ?", {lotId});
            QCOMPARE(lot.value(0, 0).toLongLong(), bids.rows.constLast().at(0).toLongLong());
            QCOMPARE(lot.value(0, 1).toLongLong(), bids.rows.constLast().at(1).toLongLong());
        }

        // Deposit locks: each client's locked amount is what its leading bids hold.
        const SqlResult deposits =
            sql("SELECT d.client_id, d.locked_amount, (SELECT COALESCE(SUM(b.deposit_locked), 0) FROM bids b "
                "WHERE b.session_id = 1 AND b.client_id = d.client_id AND b.status = 0) FROM deposits d "
                "WHERE d.session_id = 1");
        qint64 locked = 0;
        for (const QVariantList &r : deposits.rows) {
            QCOMPARE(r.at(1).toLongLong(), r.at(2).toLongLong());
            locked += r.at(1).toLongLong();
        }
        QVERIFY(locked > 0);

        // The countdowns run out: each lot bid on gets one deal, to its leader.
        for (auto &i : instances)
            QVERIFY(i->advanceClock(400 * 1000));
        ExchangeClient makler(url(0));
        // A connection the database's restart broke answers "storage unavailable" once.
        ExchangeClient::Result due;
        for (int attempt = 0; attempt < 5 && !due.ok; ++attempt)
            due = makler.trade(keys["makler"], "Create_Deals_For_Sched", Fixture::request({}));
        QVERIFY2(due.ok, qPrintable(due.errMsg + due.fault));
        for (int num : lots) {
            const SqlResult lot = sql("SELECT leader_bid_id, leader_firm_id FROM lots WHERE id = ?", {f.lotId(num)});
            if (lot.value(0, 0).isNull())
                continue;
            const SqlResult deals =
                sql("SELECT bid_id, buyer_firm_id FROM deals WHERE lot_id = ? AND status = 0", {f.lotId(num)});
            QCOMPARE(deals.rows.size(), 1);
            QCOMPARE(deals.value(0, 0).toLongLong(), lot.value(0, 0).toLongLong());
            QCOMPARE(deals.value(0, 1).toLongLong(), lot.value(0, 1).toLongLong());
        }
    }
};

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
