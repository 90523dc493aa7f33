/*
 * Unit tests for the update parts that need no server: how UpdaterCommand builds its line, reads
 * it back and hands over values through the environment; how UpdateCheck maps result codes and
 * failures to outcomes and texts; and how UpdateFiles picks folders and copies the updater. Each
 * test builds its own objects and temporary folders, so the order of tests does not matter.
 * updaterTakesItsEnvironment sets process variables and checks that the command removes them
 * again.
 */
#include "deploy/UpdateCheck.h"
#include "deploy/UpdateFiles.h"
#include "deploy/UpdaterCommand.h"
#include "service/HttpStatusText.h"
#include "service/SoapClient.h"

#include <QTemporaryDir>
#include <QProcess>
#include <QtTest>

using namespace terminal;

namespace {
// True only when the file opens and every byte is written; empty data writes zero bytes and still
// succeeds.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}
// Returns an empty array when the file cannot be opened, which looks the same as an empty file.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestUpdateLogic : public QObject
{
    Q_OBJECT

private slots:
    // head and tail are the fixed fields before and after the four proxy fields; fields with
    // spaces are quoted on the line, and an empty field appears there as a quoted single space and
    // in the list as blank.
    void commandLine_data()
    {
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("args");
        const QString head = QStringLiteral("brontal 0.1.0.1 0.2.0.0 ");
        const QString tail = QStringLiteral(" \"/opt/brontal dir/\" \"http://dl.local/b 2.tar\" ru");
        const QStringList h{QStringLiteral("brontal"), QStringLiteral("0.1.0.1"), QStringLiteral("0.2.0.0")};
        const QStringList t{QStringLiteral("/opt/brontal dir/"), QStringLiteral("http://dl.local/b 2.tar"),
                            QStringLiteral("ru")};
        const QString blank = QStringLiteral(" ");
        // The password keeps its place on the line but travels in the environment.
        QTest::newRow("host and port") << QStringLiteral("proxy.corp:3128") << QStringLiteral("ivan")
                                       << QStringLiteral("pw") << head + QStringLiteral("proxy.corp 3128 ivan pw") + tail
                                       << h + QStringList{QStringLiteral("proxy.corp"), QStringLiteral("3128"),
                                                          QStringLiteral("ivan"), blank}
                                                + t;
        // With no proxy all four fields are empty: blank host, port 0, blank user and blank
        // password.
        QTest::newRow("no proxy") << QString() << QString() << QString()
                                  << head + QStringLiteral("\" \" 0 \" \" \" \"") + tail
                                  << h + QStringList{blank, QStringLiteral("0"), blank, blank} + t;
        // Without a colon there is no server part at all.
        QTest::newRow("host without port") << QStringLiteral("proxy.corp") << QStringLiteral("ivan") << QString()
                                           << head + QStringLiteral("\" \" 0 ivan \" \"") + tail
                                           << h + QStringList{blank, QStringLiteral("0"), QStringLiteral("ivan"), blank}
                                                  + t;
        // The host is kept but a non-numeric port becomes 0; the empty user turns blank, and the
        // password is written on the line but blank in the list.
        QTest::newRow("port not a number") << QStringLiteral("proxy.corp:http") << QString() << QStringLiteral("pw")
                                           << head + QStringLiteral("proxy.corp 0 \" \" pw") + tail
                                           << h + QStringList{QStringLiteral("proxy.corp"), QStringLiteral("0"), blank,
                                                              blank}
                                                  + t;
        // Splitting at the first colon gives host h and the remainder 8080:9, which is not a
        // number, so the port is 0.
        QTest::newRow("split at the first colon")
            << QStringLiteral("h:8080:9") << QString() << QString() << head + QStringLiteral("h 0 \" \" \" \"") + tail
            << h + QStringList{QStringLiteral("h"), QStringLiteral("0"), blank, blank} + t;
    }

    // Checks both forms the command produces, then plays the updater's side: prepare a QProcess
    // and parse its arguments back with fromArguments.
    void commandLine()
    {
        QFETCH(QString, proxy);
        QFETCH(QString, user);
        QFETCH(QString, password);
        UpdaterCommand c;
        c.moduleName = QStringLiteral("brontal");
        c.curVersion = QStringLiteral("0.1.0.1");
        c.actVersion = QStringLiteral("0.2.0.0");
        c.proxyServer = proxy;
        c.proxyUser = user;
        c.proxyPass = password;
        c.initialDir = QStringLiteral("/opt/brontal dir/");
        c.downloadURL = QStringLiteral("http://dl.local/b 2.tar");
        c.language = QStringLiteral("ru");
        QTEST(c.commandLine(), "line");
        QTEST(c.arguments(), "args");

        // What the updater reads back: the line's fields, the password from its environment.
        QProcess process;
        c.prepare(&process, QStringLiteral("/u/updater"));
        QCOMPARE(process.processEnvironment().value(QLatin1String(UpdaterCommand::PasswordVariable)), password);
        UpdaterCommand back;
        QVERIFY(UpdaterCommand::fromArguments(process.arguments(), &back));
        QString server;
        int port = 0;
        // The expected server is rebuilt from splitProxy as host:port, or empty when there is no
        // host; for example h:8080:9 reads back as h:0.
        UpdaterCommand::splitProxy(proxy, &server, &port);
        QCOMPARE(back.proxyServer, server.isEmpty() ? QString() : server + u':' + QString::number(port));
        QCOMPARE(back.proxyUser, user);
        // Only the blank travels in the arguments, so the parsed password is empty; the updater
        // gets it from the environment instead.
        QCOMPARE(back.proxyPass, QString());
        // Positions 3 to 6 are the proxy fields compared above; every other item must come back
        // unchanged.
        QCOMPARE(back.items().mid(0, 3), c.items().mid(0, 3));
        QCOMPARE(back.items().mid(7), c.items().mid(7));
    }

    // takeEnvironment copies the password and CA file variables into proxyPass and caFile and then
    // unsets both, as the last two checks require.
    void updaterTakesItsEnvironment()
    {
        qputenv(UpdaterCommand::PasswordVariable, "pw");
        qputenv(UpdaterCommand::CaFileVariable, "/ca.pem");
        UpdaterCommand c;
        c.takeEnvironment();
        QCOMPARE(c.proxyPass, QStringLiteral("pw"));
        QCOMPARE(c.caFile, QStringLiteral("/ca.pem"));
        QVERIFY(!qEnvironmentVariableIsSet(UpdaterCommand::PasswordVariable));
        QVERIFY(!qEnvironmentVariableIsSet(UpdaterCommand::CaFileVariable));
    }

    // good is a well-formed ten-field line with no proxy; each row breaks it in one way: nine
    // fields, eleven fields, a non-numeric port, or a port above 65535.
    void updaterRefusesOtherLines_data()
    {
        QTest::addColumn<QStringList>("args");
        const QStringList good{QStringLiteral("brontal"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral(" "),
                               QStringLiteral("0"), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral("/d/"),
                               QStringLiteral("http://x/b.deb"), QStringLiteral("ru")};
        QTest::newRow("too few") << QStringList(good.mid(0, 9));
        QTest::newRow("too many") << QStringList(good + QStringList{QStringLiteral("x")});
        QStringList port = good;
        port[4] = QStringLiteral("http");
        QTest::newRow("port no number") << port;
        port[4] = QStringLiteral("70000");
        QTest::newRow("port out of range") << port;
    }

    void updaterRefusesOtherLines()
    {
        QFETCH(QStringList, args);
        UpdaterCommand c;
        QVERIFY(!UpdaterCommand::fromArguments(args, &c));
    }

    // Only 1 means failure and only 2 means outdated; every other code, including 3 and -1, counts
    // as current, which is why code 5 lets Execute continue.
    void outcomes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("outcome");
        QTest::newRow("0 current") << 0 << int(UpdateCheck::Current);
        QTest::newRow("1 error") << 1 << int(UpdateCheck::Failed);
        QTest::newRow("2 outdated") << 2 << int(UpdateCheck::Outdated);
        QTest::newRow("3 current") << 3 << int(UpdateCheck::Current);
        QTest::newRow("-1 current") << -1 << int(UpdateCheck::Current);
    }

    void outcomes()
    {
        QFETCH(int, code);
        QTEST(int(UpdateCheck::outcomeOf(code)), "outcome");
    }

    // A plain HTTP status with no transport failure or fault maps to a fixed text per status
    // without the number in front; a SOAP fault keeps its own text even with status 500; a refused
    // connection gets a fixed text; a lost connection and an answer time-out keep the original
    // failure text, even though it contains numbers such as 8503 or 4040 that could be taken for a
    // status.
    void failureTexts_data()
    {
        using F = wire::HttpFailure;
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("transport");
        QTest::addColumn<bool>("fault");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("text");
        const int none = int(F::None);
        QTest::newRow("400 update wording") << 400 << none << false << QStringLiteral("HTTP 400")
                                            << QStringLiteral("Некорректный запрос");
        QTest::newRow("502 update wording") << 502 << none << false << QStringLiteral("HTTP 502")
                                            << QStringLiteral("Некорректный шлюз");
        QTest::newRow("404 no number in front") << 404 << none << false << QStringLiteral("HTTP 404")
                                                << QStringLiteral("Ресурс не найден");
        QTest::newRow("fault unchanged") << 500 << none << true << QStringLiteral("Нет такой программы")
                                         << QStringLiteral("Нет такой программы");
        QTest::newRow("refused") << 0 << int(F::ConnectRefused) << false
                                 << QStringLiteral("Failed to connect to h port 1")
                                 << QStringLiteral("Невозможно установить соединение с сервером");
        const QString lost = QStringLiteral("upd:8503: Recv failure: Connection reset by peer");
        QTest::newRow("port 8503 is no status") << 0 << int(F::ConnectionLost) << false << lost << lost;
        const QString late = QStringLiteral("Answer time-out: upd:4040: could not connect in time");
        QTest::newRow("port 4040 answer time-out") << 0 << int(F::AnswerTimeout) << false << late << late;
    }

    void failureTexts()
    {
        QFETCH(int, status);
        QFETCH(int, transport);
        QFETCH(bool, fault);
        QFETCH(QString, failure);
        SoapCallOutcome o;
        o.httpStatus = status;
        o.cause.transport = wire::HttpFailure(transport);
        o.isFault = fault;
        o.failure = failure;
        QTEST(UpdateCheck::failureText(o), "text");
        // Independent of the row: endpointUrl trims surrounding spaces and appends
        // /soap/IUpdateSrv.
        QCOMPARE(UpdateCheck::endpointUrl(QStringLiteral(" http://u:1 ")), QStringLiteral("http://u:1/soap/IUpdateSrv"));
    }

    // With no .loc file beside the program, the install counts as per-user: the ini goes to
    // appData/NRVX/<name>, and PrepareFiles copies the updater from the program folder over an
    // older copy there. programName drops the folder and extension but keeps the case, so
    // C:/x/Brontal.EXE gives Brontal.
    void userFolders()
    {
        QTemporaryDir appData;
        QTemporaryDir program;
        QVERIFY(appData.isValid() && program.isValid());
        UpdateFiles files;
        files.setAppDataDir(appData.path());
        files.setUpdaterName(QStringLiteral("Upd"));
        const QString exe = program.filePath(QStringLiteral("brontal"));
        QVERIFY(writeFile(exe, "elf"));
        QVERIFY(writeFile(program.filePath(QStringLiteral("Upd")), "updater v2"));

        QCOMPARE(UpdateFiles::programName(QStringLiteral("C:/x/Brontal.EXE")), QStringLiteral("Brontal"));
        QCOMPARE(UpdateFiles::programName(exe), QStringLiteral("brontal"));
        QVERIFY(!files.IsNRVXTrader(exe));
        const QString userFolder = appData.path() + QStringLiteral("/NRVX/brontal");
        QCOMPARE(files.GetIniPath(exe), userFolder + QStringLiteral("/brontal.ini"));

        // The copy overwrites an older updater.
        QVERIFY(QDir().mkpath(userFolder));
        QVERIFY(writeFile(userFolder + QStringLiteral("/Upd"), "updater v1"));
        QCOMPARE(files.PrepareFiles(exe), 0);
        QCOMPARE(readFile(userFolder + QStringLiteral("/Upd")), QByteArray("updater v2"));
        QCOMPARE(files.updaterPath(QStringLiteral("brontal")), userFolder + QStringLiteral("/Upd"));
    }

    // A <name>.loc file beside the program makes IsNRVXTrader true; the ini then stays in the
    // program folder, and PrepareFiles creates nothing under app data.
    void localInstallation()
    {
        QTemporaryDir appData;
        QTemporaryDir program;
        QVERIFY(appData.isValid() && program.isValid());
        UpdateFiles files;
        files.setAppDataDir(appData.path());
        files.setUpdaterName(QStringLiteral("Upd"));
        const QString exe = program.filePath(QStringLiteral("brontal"));
        QVERIFY(writeFile(exe, "elf"));
        QVERIFY(writeFile(program.filePath(QStringLiteral("Upd")), "updater"));
        QVERIFY(writeFile(program.filePath(QStringLiteral("brontal.loc")), ""));

        QVERIFY(files.IsNRVXTrader(exe));
        QCOMPARE(files.GetIniPath(exe), program.filePath(QStringLiteral("brontal.ini")));
        QCOMPARE(files.PrepareFiles(exe), 0);
        QVERIFY(!QFileInfo::exists(appData.path() + QStringLiteral("/NRVX")));
    }

    // The app-data path is an ordinary file, so no folder can be created under it; the program
    // file and the updater name are not set either, yet PrepareFiles still returns 0.
    void prepareIgnoresFailures()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(writeFile(dir.filePath(QStringLiteral("blocked")), "a file where a folder should be"));
        UpdateFiles files;
        files.setAppDataDir(dir.filePath(QStringLiteral("blocked")));
        QCOMPARE(files.PrepareFiles(dir.filePath(QStringLiteral("brontal"))), 0);
    }
};

// These tests show no message boxes, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestUpdateLogic)
#include "tst_update_logic.moc"
