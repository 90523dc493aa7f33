// The simulator against a real exchange: a short trading day with an auctioneer, two
// sellers and a dozen buyers, ended by itself, polling only and waiting for changes
// besides; its own account is checked against the exchange's database, and the
// connections the exchange saw against what real terminals would hold.
#include "ExchangeProcess.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <sys/resource.h>

namespace {

struct Gauges
{
    int waits = -1;       // waits for a change held now
    int connections = -1; // open connections, this scrape's own included
};

// The exchange's gauges; -1 without an answer.
Gauges gauges(const QString &baseUrl)
{
    Gauges g;
    const QUrl url(baseUrl);
    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port()));
    if (!socket.waitForConnected(5000))
        return g;
    socket.write("GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QByteArray data;
    while (socket.waitForReadyRead(5000) || socket.bytesAvailable() > 0)
        data += socket.readAll();
    const auto value = [](const QByteArray &line) { return line.mid(line.indexOf(' ') + 1).trimmed().toInt(); };
    for (const QByteArray &line : data.split('\n')) {
        if (line.startsWith("brontal_change_waits "))
            g.waits = value(line);
        else if (line.startsWith("brontal_open_connections "))
            g.connections = value(line);
    }
    return g;
}

} // namespace

class TestSimulator : public QObject
{
    Q_OBJECT

private slots:
    void tradingDay_data();
    void tradingDay();
    void refusesBadOptions_data();
    void refusesBadOptions();
    void refusesMoreTerminalsThanDescriptors();

private:
    static QString simulator() { return QStringLiteral(BRONTAL_SIM_BINARY); }
    qint64 scalar(const QString &sql);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ExchangeProcess> m_exchange;
    static constexpr int kBuyers = 12;
};

qint64 TestSimulator::scalar(const QString &sql)
{
    qint64 v = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(m_exchange->dbPath());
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

void TestSimulator::tradingDay_data()
{
    QTest::addColumn<bool>("waits");
    QTest::addColumn<bool>("streams");
    QTest::newRow("polling") << false << false;
    QTest::newRow("waiting for changes") << true << false;
    QTest::newRow("change streams") << true << true;
}

void TestSimulator::tradingDay()
{
    QFETCH(bool, waits);
    QFETCH(bool, streams);
    // A fresh exchange each time: the day closes its session.
    m_exchange.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    m_exchange = std::make_unique<ExchangeProcess>();
    QVERIFY(m_dir->isValid());
    ExchangeProcess::Options o;
    o.testClock = false;
    o.dbPath = m_dir->filePath(QStringLiteral("exchange.sqlite"));
    o.extraArgs << QStringLiteral("--login-rate") << QStringLiteral("1000") << QStringLiteral("--deal-interval")
                << QStringLiteral("1");
    QVERIFY2(m_exchange->start(o), qPrintable(m_exchange->errorText()));
    QProcess demo;
    demo.start(ExchangeProcess::binaryPath(),
               {QStringLiteral("--db"), QStringLiteral("sqlite:") + m_exchange->dbPath(), QStringLiteral("user"),
                QStringLiteral("demo"), QString::number(kBuyers), QStringLiteral("--per-firm"), QStringLiteral("3"),
                QStringLiteral("--password"), QStringLiteral("sim"), QStringLiteral("--light-verifier")});
    QVERIFY(demo.waitForFinished(60000));
    QCOMPARE(demo.exitCode(), 0);

    QStringList args{QStringLiteral("--url"),   m_exchange->baseUrl(),       QStringLiteral("--buyers"),
                     QString::number(kBuyers),  QStringLiteral("--day"),     QStringLiteral("60"),
                     QStringLiteral("--pages"), QStringLiteral("1"),         QStringLiteral("--react"),
                     QStringLiteral("0.3-1.5"), QStringLiteral("--pause"),   QStringLiteral("1-3"),
                     QStringLiteral("--limit-price"), QStringLiteral("1.3-2"), QStringLiteral("--summary")};
    if (waits)
        args << (streams ? QStringLiteral("--stream-changes") : QStringLiteral("--wait-for-changes"));
    QProcess sim;
    sim.start(simulator(), args);
    QVERIFY(sim.waitForStarted());
    // The day is a minute long; the simulator's own limit ends it at two. Meanwhile the
    // exchange tells how many waits and connections it holds.
    QElapsedTimer clock;
    clock.start();
    int mostHeld = -1, mostConnections = -1;
    while (!sim.waitForFinished(1000) && clock.elapsed() < 150000) {
        const Gauges g = gauges(m_exchange->baseUrl());
        mostHeld = qMax(mostHeld, g.waits);
        mostConnections = qMax(mostConnections, g.connections - 1);
    }
    QCOMPARE(sim.state(), QProcess::NotRunning);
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
    qInfo("a bid seen by others after %lld ms at the median (%lld bids seen); most waits held at once: %d, most "
          "connections: %d",
          sum.value(QStringLiteral("bid_visible_p50_ms")), sum.value(QStringLiteral("bid_visible_count")), mostHeld,
          mostConnections);
    // Each terminal keeps its own connection alive for its calls, and a second one for
    // its wait, as real terminals do: the exchange saw neither a shared handful nor a
    // connection per call. (A stream renewed for another page leaves its old connection,
    // ended by the new one at once, counted for a moment.)
    const int terminals = kBuyers + 3, perTerminal = waits ? 2 : 1, renewing = streams ? 1 : 0;
    QVERIFY2(mostConnections >= terminals * perTerminal
                 && mostConnections <= terminals * perTerminal + 1 + renewing,
             qPrintable(QString::number(mostConnections)));
    // Other buyers' lists showed accepted bids.
    QVERIFY2(sum.value(QStringLiteral("bid_visible_count")) > 0, qPrintable(out));
    if (!waits) {
        // The period state every 7 s and the list at the period's interval, all day long.
        QVERIFY2(sum.value(QStringLiteral("polls")) >= 10 * terminals, qPrintable(out));
        QCOMPARE(sum.value(QStringLiteral("calls.WaitForChange")), qint64(0));
        QVERIFY2(mostHeld <= 0, qPrintable(QString::number(mostHeld)));
        return;
    }
    // The exchange held a wait of (nearly) every terminal at once, none was refused or
    // failed, and changes woke them.
    QVERIFY2(mostHeld >= kBuyers, qPrintable(QString::number(mostHeld)));
    QCOMPARE(sum.value(QStringLiteral("waits_busy"), -1), qint64(0));
    QCOMPARE(sum.value(QStringLiteral("wait_failures"), -1), qint64(0));
    QVERIFY2(sum.value(QStringLiteral("waits_woken")) > 0, qPrintable(out));
    QVERIFY2(sum.value(QStringLiteral("change_reloads")) > 0, qPrintable(out));
    if (streams) {
        // The pages' changed rows came with the events: lists were read for little else.
        QVERIFY2(sum.value(QStringLiteral("stream_rows")) > 0, qPrintable(out));
        QCOMPARE(sum.value(QStringLiteral("calls.WaitForChange")), qint64(0));
        QVERIFY2(sum.value(QStringLiteral("calls.GetSaleDemands")) < sum.value(QStringLiteral("stream_rows")),
                 qPrintable(out));
    }
    // While waits are held the timers poll once a minute: the first refresh, a period
    // state and a list at the minute, a few more at most; the lists were read on changes.
    QVERIFY2(sum.value(QStringLiteral("polls")) <= 5 * terminals, qPrintable(out));
    // A bid shows on other lists on the change, not at the next poll (every 2 s in the
    // trading periods, about 1 s at the median without waits): the 150 ms a change is
    // gathered, then the period state and the list, some 160 ms here; the bound leaves a
    // busy machine a margin.
    QVERIFY2(sum.value(QStringLiteral("bid_visible_p50_ms"), -1) < 400, qPrintable(out));
}

void TestSimulator::refusesBadOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("range upside down") << QStringList{"--react", "5-1"};
    QTest::newRow("negative buyers") << QStringList{"--buyers", "-1"};
    QTest::newRow("day too long") << QStringList{"--day", "90000"};
    QTest::newRow("bench steps not numbers") << QStringList{"--bench", "250,many"};
    QTest::newRow("bench steps falling") << QStringList{"--bench", "500,250"};
    QTest::newRow("an address not http") << QStringList{"--url", "ftp://127.0.0.1:2"};
    QTest::newRow("an address without a host") << QStringList{"--url", "http://127.0.0.1:2,http://"};
    QTest::newRow("a server pid not a number") << QStringList{"--bench", "10", "--server-pid", "12,x"};
}

void TestSimulator::refusesBadOptions()
{
    QFETCH(QStringList, args);
    QProcess sim;
    sim.start(simulator(), QStringList{QStringLiteral("--url"), QStringLiteral("http://127.0.0.1:1")} + args);
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitCode(), 2);
}

void TestSimulator::refusesMoreTerminalsThanDescriptors()
{
    // Each terminal keeps a connection of its own (two with waits): a run the descriptor
    // limit cannot hold is refused before it starts, saying why.
    rlimit lim{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &lim), 0);
    if (lim.rlim_max == RLIM_INFINITY || lim.rlim_max / 2 > 100000)
        QSKIP("the hard descriptor limit holds the most terminals --buyers allows");
    QProcess sim;
    sim.start(simulator(), {QStringLiteral("--url"), QStringLiteral("http://127.0.0.1:1"), QStringLiteral("--buyers"),
                            QString::number(lim.rlim_max / 2), QStringLiteral("--wait-for-changes")});
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitCode(), 2);
    QVERIFY2(sim.readAllStandardError().contains("ulimit -Hn"), "the refusal names the limit");
}

QTEST_GUILESS_MAIN(TestSimulator)
#include "tst_simulator.moc"
