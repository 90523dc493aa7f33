// The results protocol end to end: a fresh exchange, a short simulated trading day, then
// the operator's "protocol" command, its workbook checked by an independent reader
// against the exchange's own tables (check_protocol.py).
#include "ExchangeProcess.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Runs one exchange through a simulated trading day and then its protocol command. The cases check
// the workbook on success and the refusals for a wrong session or a wrong call.
class TestProtocolE2e : public QObject
{
    Q_OBJECT

    static int run(const QString &program, const QStringList &args, QString *out, int timeoutMs = 60000)
    {
        // Starts a child process and waits for it to finish. It returns the exit code, or -1 when
        // the child times out or does not exit normally. The child's combined output ends up in
        // out either way.
        QProcess p;
        // Merging stderr into stdout puts refusal messages in out as well, where the test later
        // looks for them.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        if (!p.waitForFinished(timeoutMs)) {
            // After a kill, the process is waited on again so that it is reaped before its
            // remaining output is read.
            p.kill();
            p.waitForFinished();
            *out = QStringLiteral("timed out: ") + QString::fromUtf8(p.readAll());
            return -1;
        }
        *out = QString::fromUtf8(p.readAll());
        // A crash gives -1 instead of the exit code, because the code of a crashed process has no
        // meaning here.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private slots:
    void tradedDayToWorkbook()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ExchangeProcess exchange;
        ExchangeProcess::Options o;
        o.testClock = false;
        o.dbPath = dir.filePath(QStringLiteral("exchange.sqlite"));
        o.extraArgs << QStringLiteral("--login-rate") << QStringLiteral("1000") << QStringLiteral("--deal-interval")
                    << QStringLiteral("1");
        QVERIFY2(exchange.start(o), qPrintable(exchange.errorText()));
        // The --db option takes the path behind a "sqlite:" prefix. The Python checker below is
        // given the plain path instead.
        const QString db = QStringLiteral("sqlite:") + exchange.dbPath();
        QString out;
        // The demo accounts are created first. Their count of 8 matches the simulator's --buyers
        // 8, and the command must exit with 0.
        QCOMPARE(run(ExchangeProcess::binaryPath(),
                     {QStringLiteral("--db"), db, QStringLiteral("user"), QStringLiteral("demo"), QStringLiteral("8"),
                      QStringLiteral("--per-firm"), QStringLiteral("2"), QStringLiteral("--password"),
                      QStringLiteral("sim"), QStringLiteral("--light-verifier")},
                     &out),
                 0);

        // A 40-second day: every period, deals fixed, address deals approved, session closed.
        const int simExit = run(QStringLiteral(BRONTAL_SIM_BINARY),
                                {QStringLiteral("--url"), exchange.baseUrl(), QStringLiteral("--buyers"),
                                 QStringLiteral("8"), QStringLiteral("--day"), QStringLiteral("40"),
                                 QStringLiteral("--pages"), QStringLiteral("1"), QStringLiteral("--react"),
                                 QStringLiteral("0.3-1"), QStringLiteral("--pause"), QStringLiteral("1-2"),
                                 QStringLiteral("--limit-price"), QStringLiteral("1.3-2"), QStringLiteral("--summary")},
                                &out, 100000);
        QVERIFY2(simExit == 0, qPrintable(out));

        // Read while the exchange still serves, as an operator would.
        const QString xlsx = dir.filePath(QStringLiteral("protocol.xlsx"));
        // The protocol command reads session 1 while the exchange is still running and writes the
        // workbook to the temporary directory.
        const int made = run(ExchangeProcess::binaryPath(),
                             {QStringLiteral("--db"), db, QStringLiteral("protocol"), QStringLiteral("--session"),
                              QStringLiteral("1"), QStringLiteral("--out"), xlsx},
                             &out);
        QVERIFY2(made == 0, qPrintable(out));
        // The command's own report must mention 128 lots. Each cell is compared with the database
        // separately by the checker.
        QVERIFY2(out.contains(QStringLiteral("128 lots")), qPrintable(out));
        // No file named after the workbook with a ".part" suffix may be left behind once the
        // command succeeds.
        QVERIFY(!QFile::exists(xlsx + QStringLiteral(".part")));

        // The independent checker receives the workbook, the database path and the session number.
        // Exit 0 means they agree, and its report is logged.
        const int checked = run(QStringLiteral("/usr/bin/python3"),
                                {QStringLiteral(BRONTAL_CHECK_PROTOCOL), xlsx, exchange.dbPath(), QStringLiteral("1")},
                                &out);
        QVERIFY2(checked == 0, qPrintable(out));
        qInfo("%s", qPrintable(out.trimmed()));

        // A session that does not exist, and a wrong call: refused, nothing written.
        const QString none = dir.filePath(QStringLiteral("none.xlsx"));
        // For session 99 the command must exit with 1, print the message for a session that was
        // not found, and create no file.
        QCOMPARE(run(ExchangeProcess::binaryPath(),
                     {QStringLiteral("--db"), db, QStringLiteral("protocol"), QStringLiteral("--session"),
                      QStringLiteral("99"), QStringLiteral("--out"), none},
                     &out),
                 1);
        QVERIFY2(out.contains(QStringLiteral("Торговая сессия не найдена")), qPrintable(out));
        QVERIFY(!QFile::exists(none));
        // Leaving out --out is refused with exit 2, which is distinct from the 1 given for a
        // missing session.
        QCOMPARE(run(ExchangeProcess::binaryPath(),
                     {QStringLiteral("--db"), db, QStringLiteral("protocol"), QStringLiteral("--session"),
                      QStringLiteral("1")},
                     &out),
                 2);
    }
};

QTEST_GUILESS_MAIN(TestProtocolE2e)
#include "tst_protocol_e2e.moc"
