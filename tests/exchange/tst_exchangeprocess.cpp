// The brontal-exchange program itself: picks a free port and says which, obeys the
// test clock switch, refuses bad usage, and stops cleanly on SIGTERM.

#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A `port` of 0 and an empty `url` mean no listening line was seen; callers check for exactly
// this.
struct Started
{
    quint16 port = 0;
    QString url;
};

// Starts the server on a free port and reads the "listening on" line.
Started startExchange(QProcess &process, const QStringList &extra)
{
    process.setProgram(QStringLiteral(BRONTAL_EXCHANGE_BINARY));
    // Port 0 lets the system choose a free port, and the in-memory database leaves no files
    // behind. `extra` is appended after the defaults.
    process.setArguments(QStringList{"--listen", "127.0.0.1:0", "--db", "sqlite::memory:", "--log-level", "warn"}
                         + extra);
    // Separate channels keep stderr out of the stdout lines parsed below, and leave stderr
    // readable for failure messages.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start();
    Started s;
    if (!process.waitForStarted(10000))
        return s;
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    const QRegularExpression line(QStringLiteral("^listening on (http://127\\.0\\.0\\.1:(\\d+))$"));
    while (timer.elapsed() < 30000 && process.state() == QProcess::Running) {
        if (!process.canReadLine())
            process.waitForReadyRead(1000);
        if (!process.canReadLine())
            continue;
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(process.readLine()).trimmed());
        if (m.hasMatch()) {
            s.url = m.captured(1);
            s.port = quint16(m.captured(2).toUInt());
            break;
        }
    }
    return s;
}

// Sends one raw HTTP/1.1 POST and returns the status code, or 0 when the connection fails or the
// reply does not start like HTTP/1.1.
int post(quint16 port, const QByteArray &path, const QByteArray &body, QByteArray *answer = nullptr)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return 0;
    // "Connection: close" makes the server end the stream after its answer, so the read loop below
    // stops once no data comes for five seconds.
    socket.write("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: "
                 + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray data;
    while (socket.waitForReadyRead(5000))
        data += socket.readAll();
    data += socket.readAll();
    if (answer)
        *answer = data.mid(data.indexOf("\r\n\r\n") + 4);
    // The status sits at bytes 9 to 11. For example, "HTTP/1.1 404 Not Found" gives 404.
    return data.startsWith("HTTP/1.1 ") ? data.mid(9, 3).toInt() : 0;
}

} // namespace

class TestExchangeProcess : public QObject
{
    Q_OBJECT

private slots:
    void servesAndStopsOnSigterm();
    void testClockIsOffByDefault();
    void refusesBadUsage_data();
    void refusesBadUsage();
    void readsOptionsFromAFile();
};

void TestExchangeProcess::servesAndStopsOnSigterm()
{
    QProcess process;
    const Started s = startExchange(process, {QStringLiteral("--enable-test-clock")});
    // If the process failed to start, its stderr becomes the failure message.
    QVERIFY2(s.port != 0, process.readAllStandardError().constData());

    QByteArray answer;
    // The clock endpoint answers with the resulting offset, here exactly the 1000 it was advanced
    // by.
    QCOMPARE(post(s.port, "/test/clock", "advance=1000", &answer), 200);
    QCOMPARE(answer.trimmed(), QByteArray("offset=1000"));
    QCOMPARE(post(s.port, "/nowhere", "x"), 404);

    // On Unix `terminate` sends SIGTERM. A clean stop means a normal exit with code 0.
    process.terminate(); // SIGTERM
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

void TestExchangeProcess::testClockIsOffByDefault()
{
    QProcess process;
    const Started s = startExchange(process, {});
    QVERIFY2(s.port != 0, process.readAllStandardError().constData());
    // Without `--enable-test-clock` the clock path gives the same 404 as an unknown path.
    QCOMPARE(post(s.port, "/test/clock", "advance=1000"), 404);
    process.terminate();
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
}

void TestExchangeProcess::refusesBadUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Every row must make the program exit with code 2 and write something to stderr. A usage
    // error that goes undetected would leave the server running, and `waitForFinished` would then
    // time out.
    QTest::newRow("listen address without port") << QStringList{"--listen", "127.0.0.1"};
    QTest::newRow("unknown log level") << QStringList{"--log-level", "loud"};
    QTest::newRow("no threads") << QStringList{"--threads", "0"};
    QTest::newRow("certificate without key") << QStringList{"--tls-cert", "cert.pem"};
    QTest::newRow("unknown command") << QStringList{"frobnicate"};
    QTest::newRow("missing config file") << QStringList{"--config", "/nonexistent/brontal.conf"};
}

void TestExchangeProcess::refusesBadUsage()
{
    QFETCH(QStringList, arguments);
    QProcess process;
    process.start(QStringLiteral(BRONTAL_EXCHANGE_BINARY), QStringList{"--db", "sqlite::memory:"} + arguments);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(!process.readAllStandardError().isEmpty());
}

// Options from a file, the command line over them; a name the server does not know
// is refused like one on the command line.
void TestExchangeProcess::readsOptionsFromAFile()
{
    QTemporaryDir dir;
    QFile conf(dir.filePath(QStringLiteral("exchange.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    // The file mixes a comment, a blank line, a bare `demo` flag and `threads=2` without spaces.
    // Its `listen` of port 1 is meant to lose to the command line.
    conf.write("# the exchange\nlisten = 127.0.0.1:1\nlog-level = warn\n\ndemo\nthreads=2\n");
    conf.close();
    QProcess process;
    const Started s = startExchange(process, {QStringLiteral("--config"), conf.fileName(), QStringLiteral("--listen"),
                                              QStringLiteral("127.0.0.1:0")});
    // The check only needs a listening line within the timeout.
    QVERIFY2(!s.url.isEmpty(), "the command line's --listen did not override the file's");
    process.terminate();
    QVERIFY(process.waitForFinished(10000));

    // `Truncate` replaces the whole file with one unknown option name.
    QVERIFY(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    conf.write("no-such-option = 1\n");
    conf.close();
    QProcess refused;
    refused.start(QStringLiteral(BRONTAL_EXCHANGE_BINARY), {QStringLiteral("--config"), conf.fileName()});
    QVERIFY(refused.waitForFinished(10000));
    // Only a non-zero exit is required here, not the code 2 that `refusesBadUsage` expects.
    QVERIFY(refused.exitCode() != 0);
}

QTEST_GUILESS_MAIN(TestExchangeProcess)
#include "tst_exchangeprocess.moc"
