/*
 * Runs the exchange binary as a child process for tests. start() first picks a database: a given
 * URL, a SQLite file, or a fresh PostgreSQL database through TestDatabases. It then launches the
 * binary on port 0 and scans its standard output for the listening URL, which later calls depend
 * on. stop, kill, terminate and waitForExit drive the QProcess. advanceClock posts to the test
 * clock at the learned base URL, so it needs a successful start first.
 */
#include "ExchangeProcess.h"

#include "HttpClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>

ExchangeProcess::ExchangeProcess() = default;

// Stopping here means a failed test never leaves the exchange running behind it.
ExchangeProcess::~ExchangeProcess()
{
    stop();
}

// A non-empty environment variable wins; otherwise the path compiled in as BRONTAL_EXCHANGE_BINARY
// is used.
QString ExchangeProcess::binaryPath()
{
    // Another build's program, to set it against this one with the same measurements.
    const QString other = qEnvironmentVariable("BRONTAL_EXCHANGE_BINARY");
    return other.isEmpty() ? QStringLiteral(BRONTAL_EXCHANGE_BINARY) : other;
}

bool ExchangeProcess::start(const Options &options)
{
    // Cleared on each start so that dbPath() reports SQLite only for this run.
    m_dbPath.clear();
    // The database is chosen in this order: an explicit URL, then a SQLite file (the given one, or
    // a default when PostgreSQL is not in use), then a PostgreSQL database. The PostgreSQL
    // database is created only while m_dbUrl is empty. A later start on the same object therefore
    // reuses it, so a restart keeps its data.
    if (!options.dbUrl.isEmpty()) {
        m_dbUrl = options.dbUrl;
    } else if (!options.dbPath.isEmpty() || !TestDatabases::usesPostgres()) {
        m_dbPath = options.dbPath.isEmpty() ? m_dir.filePath(QStringLiteral("exchange.sqlite")) : options.dbPath;
        m_dbUrl = QStringLiteral("sqlite:") + m_dbPath;
    } else if (m_dbUrl.isEmpty()) {
        if (!m_dbs.create(QStringLiteral("exchange"), &m_error))
            return false;
        m_dbUrl = m_dbs.url(QStringLiteral("exchange"));
    }
    // Port 0 lets the system pick a free port; the real address is read from the log afterwards.
    QStringList args{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--db"), m_dbUrl,
                     QStringLiteral("--log-level"), QStringLiteral("warn")};
    // Beside the database file, as the exchange puts them by default; without a file
    // they would go to the data folder that every test shares.
    m_demoKeys = m_dbPath.isEmpty() ? m_dir.filePath(QStringLiteral("demo-keys"))
                                    : QFileInfo(m_dbPath).absoluteDir().filePath(QStringLiteral("demo-keys"));
    args << QStringLiteral("--demo-keys") << m_demoKeys;
    if (options.demo)
        args << QStringLiteral("--demo");
    if (options.testClock)
        args << QStringLiteral("--enable-test-clock");
    args += options.extraArgs;
    m_output.clear();
    // The log goes straight to the test's own output: a pipe nobody reads would fill and
    // stop the exchange in its next log line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(binaryPath(), args);
    // Waits up to 10 s for the launch itself; a binary that cannot be run fails here with
    // QProcess's error text.
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    // The pattern is matched against all output gathered so far, not only the latest read.
    static const QRegularExpression listening(QStringLiteral("listening on (https?://[^\\s]+)"));
    QElapsedTimer timer;
    timer.start();
    // Polls in 200 ms steps for at most 60 s. After each read it checks whether the child has
    // already exited.
    while (timer.elapsed() < 60000) {
        m_process.waitForReadyRead(200);
        m_output += m_process.readAllStandardOutput();
        const auto m = listening.match(QString::fromUtf8(m_output));
        if (m.hasMatch()) {
            m_baseUrl = m.captured(1);
            // Said before "listening on" when there is a metrics port.
            static const QRegularExpression metrics(QStringLiteral("metrics on (http://[^\\s]+)"));
            // Captures an empty string when no metrics line was printed.
            m_metricsUrl = metrics.match(QString::fromUtf8(m_output)).captured(1);
            return true;
        }
        // An exited child ends the wait at once instead of running out the full minute.
        if (m_process.state() == QProcess::NotRunning) {
            m_error = QStringLiteral("exchange exited (its log is above)");
            return false;
        }
    }
    m_error = QStringLiteral("exchange did not start listening");
    return false;
}

// Tries a graceful end first and allows 10 s after terminate. Only then does it kill, with a
// further 5 s wait.
void ExchangeProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void ExchangeProcess::terminate()
{
    if (m_process.state() != QProcess::NotRunning)
        m_process.terminate();
}

// Gives -1 both on timeout and on an abnormal exit such as a kill. A process that has already
// ended reports at once.
int ExchangeProcess::waitForExit(int ms)
{
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(ms))
        return -1;
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

void ExchangeProcess::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

// Only the Running state counts; a process still Starting is not running.
bool ExchangeProcess::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

// Uses a fresh HttpClient for each call. The body is plain text: advance=60000 moves the clock by
// a minute. A transport failure or any status other than 200 sets errorText() and returns false.
bool ExchangeProcess::advanceClock(qint64 ms)
{
    wire::HttpClient client;
    wire::HttpRequest req;
    req.url = m_baseUrl + QStringLiteral("/test/clock");
    req.contentType = "text/plain";
    req.body = "advance=" + QByteArray::number(ms);
    const wire::HttpResponse r = client.post(req);
    if (!r.transportOk || r.status != 200)
        m_error = QStringLiteral("test clock: %1 %2").arg(r.status).arg(r.error);
    return r.transportOk && r.status == 200;
}
