// The simulator against a real exchange: a short trading day with an auctioneer, two
// sellers and a dozen buyers, ended by itself; its own account is checked against the
// exchange's database.
#include "ExchangeProcess.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

class TestSimulator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tradingDay();
    void refusesBadOptions_data();
    void refusesBadOptions();

private:
    static QString simulator() { return QStringLiteral(BRONTAL_SIM_BINARY); }
    qint64 scalar(const QString &sql);

    QTemporaryDir m_dir;
    ExchangeProcess m_exchange;
    static constexpr int kBuyers = 12;
};

void TestSimulator::initTestCase()
{
    QVERIFY(m_dir.isValid());
    ExchangeProcess::Options o;
    o.testClock = false;
    o.dbPath = m_dir.filePath(QStringLiteral("exchange.sqlite"));
    o.extraArgs << QStringLiteral("--login-rate") << QStringLiteral("1000") << QStringLiteral("--deal-interval")
                << QStringLiteral("1");
    QVERIFY2(m_exchange.start(o), qPrintable(m_exchange.errorText()));
    QProcess demo;
    demo.start(ExchangeProcess::binaryPath(),
               {QStringLiteral("--db"), QStringLiteral("sqlite:") + m_exchange.dbPath(), QStringLiteral("user"),
                QStringLiteral("demo"), QString::number(kBuyers), QStringLiteral("--per-firm"), QStringLiteral("3"),
                QStringLiteral("--password"), QStringLiteral("sim"), QStringLiteral("--light-verifier")});
    QVERIFY(demo.waitForFinished(60000));
    QCOMPARE(demo.exitCode(), 0);
}

qint64 TestSimulator::scalar(const QString &sql)
{
    qint64 v = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(m_exchange.dbPath());
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                v = q.value(0).toLongLong();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return v;
}

void TestSimulator::tradingDay()
{
    QProcess sim;
    sim.start(simulator(), {QStringLiteral("--url"), m_exchange.baseUrl(), QStringLiteral("--buyers"),
                            QString::number(kBuyers), QStringLiteral("--day"), QStringLiteral("60"),
                            QStringLiteral("--pages"), QStringLiteral("1"), QStringLiteral("--react"),
                            QStringLiteral("0.3-1.5"), QStringLiteral("--pause"), QStringLiteral("1-3"),
                            QStringLiteral("--limit-price"), QStringLiteral("1.3-2"), QStringLiteral("--summary")});
    // The day is a minute long; the simulator's own limit ends it at two.
    QVERIFY(sim.waitForFinished(150000));
    const QString out = QString::fromUtf8(sim.readAllStandardOutput());
    QHash<QString, qint64> sum;
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && !line.startsWith(QLatin1String("error:")))
            sum.insert(line.left(eq), line.mid(eq + 1).toLongLong());
    }
    if (sim.exitCode() != 0 || sum.value(QStringLiteral("errors"), -1) != 0)
        qWarning().noquote() << out << sim.readAllStandardError();
    QCOMPARE(sim.exitCode(), 0);
    QCOMPARE(sum.value(QStringLiteral("errors"), -1), qint64(0));
    QCOMPARE(sum.value(QStringLiteral("day_over")), 1);
    // The auctioneer, two sellers and every buyer.
    QCOMPARE(sum.value(QStringLiteral("terminals")), kBuyers + 3);
    QCOMPARE(sum.value(QStringLiteral("logged_in")), kBuyers + 3);
    // Buyers outbid one another and lots were sold in the auction, not only the
    // address lots the auctioneer approves.
    QVERIFY2(sum.value(QStringLiteral("bids_over_leader")) > 0, qPrintable(out));
    QVERIFY2(scalar(QStringLiteral("SELECT COUNT(*) FROM deals d JOIN lots l ON l.id = d.lot_id WHERE l.is_address = 0"))
                 > 0,
             qPrintable(out));
    // What the simulator counts is what the exchange holds.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM bids")), sum.value(QStringLiteral("bids_accepted")));
    QCOMPARE(scalar(QStringLiteral("SELECT stage FROM sessions WHERE id = 1")), qint64(25));
    // Every terminal polled the period state and the lot list.
    QVERIFY(sum.value(QStringLiteral("calls.GetPeriodState")) >= kBuyers + 3);
    QVERIFY(sum.value(QStringLiteral("calls.GetSaleDemands")) >= kBuyers + 3);
}

void TestSimulator::refusesBadOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("range upside down") << QStringList{"--react", "5-1"};
    QTest::newRow("negative buyers") << QStringList{"--buyers", "-1"};
    QTest::newRow("day too long") << QStringList{"--day", "90000"};
    QTest::newRow("bench steps not numbers") << QStringList{"--bench", "250,many"};
}

void TestSimulator::refusesBadOptions()
{
    QFETCH(QStringList, args);
    QProcess sim;
    sim.start(simulator(), QStringList{QStringLiteral("--url"), QStringLiteral("http://127.0.0.1:1")} + args);
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitCode(), 2);
}

QTEST_GUILESS_MAIN(TestSimulator)
#include "tst_simulator.moc"
