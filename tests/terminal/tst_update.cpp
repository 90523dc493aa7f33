/*
 * Tests StartupUpdate end to end against a local TestHttpServer that answers the version check
 * with a prepared SOAP reply. Each test builds the component through component(), which points it
 * at that server, a temporary app-data folder and a launcher that records what would run instead
 * of starting a process. Between init and cleanup MessageBox runs in test mode, so a test queues
 * answers in advance and reads back the texts and icons shown. checkResults covers the codes
 * Execute returns, missingParameters the checks made before any request, and startUpdater how the
 * updater is found and what it receives.
 */
#include "TestHttpServer.h"
#include "common/FileVersion.h"
#include "deploy/ProxySources.h"
#include "deploy/StartupUpdate.h"
#include "deploy/UpdaterCommand.h"
#include "service/MessageBox.h"

#include "Operations.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace terminal;

namespace {

// Reports an empty value for every source, so the component sees no system proxy, browser or home
// folder from the machine that runs the test.
class NoProxy : public ProxySources
{
public:
    QString systemProxy() const override { return {}; }
    QString defaultBrowserProgram() const override { return {}; }
    QString homeDir() const override { return {}; }
};

// Builds the body of a CheckVersionNew answer: return value 0 plus the strErrMsg and iErrCode
// out-parameters. In the rows below iErrCode is the verdict, and strErrMsg is either the text to
// show or, with code 2, the newer version.
QByteArray checkAnswer(const QString &errMsg, int errCode)
{
    // The dereferenced find requires the update interface to declare CheckVersionNew.
    const wire::InterfaceInfo &iface = wire::updateService();
    return wire::writeSoapResponse(wire::makeResponse(iface, *iface.find(QStringLiteral("CheckVersionNew")),
                                                      wire::SoapValue::integer({}, 0),
                                                      {wire::SoapValue::string(QStringLiteral("strErrMsg"), errMsg),
                                                       wire::SoapValue::integer(QStringLiteral("iErrCode"), errCode)}));
}

// Packs a body and an HTTP status, 200 unless given, into the server's canned reply.
TestHttpServer::Reply reply(const QByteArray &body, int status = 200)
{
    TestHttpServer::Reply r;
    r.body = body;
    r.status = status;
    return r;
}

} // namespace

class TestUpdate : public QObject
{
    Q_OBJECT

    QTemporaryDir appData;
    // Program the launcher was asked to run; the tests treat an empty value as proof that no
    // updater was started.
    QString launched;
    QStringList launchArgs;
    QProcessEnvironment launchEnv;

    // Gives each test a fresh component aimed at this server and the temporary app-data folder,
    // with updater name Upd.
    std::unique_ptr<StartupUpdate> component(const TestHttpServer &server)
    {
        auto c = std::make_unique<StartupUpdate>();
        c->setProxySources(std::make_shared<NoProxy>());
        c->setSoftwareID(QStringLiteral("{SOFT}"));
        c->setServerPath(QStringLiteral("http://") + server.hostPort());
        c->files().setAppDataDir(appData.path());
        c->files().setUpdaterName(QStringLiteral("Upd"));
        // UpdaterCommand::prepare fills a QProcess that is never started; its program, arguments
        // and environment are copied out, and returning true makes the launch count as successful.
        c->setLauncher([this](const QString &program, const UpdaterCommand &command) {
            QProcess process;
            command.prepare(&process, program);
            launched = process.program();
            launchArgs = process.arguments();
            launchEnv = process.processEnvironment();
            return true;
        });
        return c;
    }

private slots:
    // Clearing the launch record matters because a previous test may have left one; launchEnv is
    // only read after a successful launch in the same test.
    void init()
    {
        MessageBox::setTestMode(true);
        launched.clear();
        launchArgs.clear();
    }

    void cleanup() { MessageBox::setTestMode(false); }

    // Codes 0 and 5 let Execute return 0 with nothing shown; code 1 and an HTTP 502 stop with 2
    // and an error text; code 2 asks a question and, once declined, also stops with 2.
    void checkResults_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("current") << checkAnswer({}, 0) << 200 << 0 << QStringList();
        QTest::newRow("other code continues") << checkAnswer(QStringLiteral("x"), 5) << 200 << 0 << QStringList();
        QTest::newRow("service error") << checkAnswer(QStringLiteral("Программа не зарегистрирована"), 1) << 200 << 2
                                       << QStringList{QStringLiteral("Программа не зарегистрирована")};
        QTest::newRow("bad gateway") << QByteArray("gateway down") << 502 << 2
                                     << QStringList{QStringLiteral("Некорректный шлюз")};
        // An outdated version declined by the user: stop, no updater.
        QTest::newRow("outdated declined") << checkAnswer(QStringLiteral("0.9.0.0"), 2) << 200 << 2
                                           << QStringList{QStringLiteral("Версия программы устарела. Обновить программу?")};
    }

    void checkResults()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        TestHttpServer server;
        server.setReply(reply(body, status));
        // Queued for every row, but only the outdated row asks a question, where No declines the
        // update.
        MessageBox::queueAnswer(QMessageBox::No);
        auto c = component(server);
        QTEST(c->Execute(), "result");
        QTEST(MessageBox::shownTexts(), "shown");
        // A failed check is an error box; the outdated version a question.
        const QStringList texts = MessageBox::shownTexts();
        const QList<QMessageBox::Icon> icons = MessageBox::shownIcons();
        QCOMPARE(icons.size(), texts.size());
        // A text ending in a question mark must carry the Question icon, any other the Critical
        // icon.
        for (int i = 0; i < texts.size(); ++i)
            QCOMPARE(icons.at(i), texts.at(i).endsWith(u'?') ? QMessageBox::Question : QMessageBox::Critical);
        QVERIFY(launched.isEmpty());
        // The request must go to the update endpoint and carry the method name, the software ID
        // and the running test binary's own file version.
        const TestHttpServer::Request req = server.lastRequest();
        QCOMPARE(req.target, QByteArray("/soap/IUpdateSrv"));
        QVERIFY(req.body.contains("CheckVersionNew"));
        QVERIFY(req.body.contains("{SOFT}"));
        const QString version = GetFileVersion(QCoreApplication::applicationFilePath());
        // An empty version would make the contains check below pass trivially, so it is ruled out
        // first.
        QVERIFY(!version.isEmpty());
        QVERIFY(req.body.contains(version.toUtf8()));
        // The module name is the executable's base name, here tst_update.
        QCOMPARE(c->ModuleName(), QStringLiteral("tst_update"));
    }

    // Each row leaves one required value unset; a program path with no readable version triggers
    // the CurVersion message.
    void missingParameters_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("softwareId");
        QTest::addColumn<QString>("serverPath");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no version of another file")
            << QStringLiteral("/nonexistent/brontal") << QStringLiteral("{SOFT}") << QStringLiteral("http://s")
            << QStringLiteral("Не задан параметр \"CurVersion\"");
        QTest::newRow("no software id") << QString() << QString() << QStringLiteral("http://s")
                                        << QStringLiteral("Не задан параметр \"SoftwareID\"");
        QTest::newRow("no server path") << QString() << QStringLiteral("{SOFT}") << QString()
                                        << QStringLiteral("Не задан параметр \"ServerPath\"");
    }

    void missingParameters()
    {
        QFETCH(QString, program);
        QFETCH(QString, softwareId);
        QFETCH(QString, serverPath);
        TestHttpServer server;
        auto c = component(server);
        // The empty program path in the last two rows still yields a version, so each of those
        // rows reports the other missing value.
        c->setProgramPath(program);
        c->setSoftwareID(softwareId);
        c->setServerPath(serverPath);
        QCOMPARE(c->Execute(), 2);
        QFETCH(QString, shown);
        QCOMPARE(MessageBox::shownTexts(), QStringList{shown});
        // The checks fail before any network traffic: the server sees no request.
        QCOMPARE(server.requestCount(), 0);
    }

    void startUpdater()
    {
        TestHttpServer server;
        server.setReply(reply(checkAnswer(QStringLiteral("0.9.0.0"), 2)));
        MessageBox::queueAnswer(QMessageBox::No);
        auto c = component(server);
        QCOMPARE(c->Execute(), 2);
        MessageBox::clearShown();
        // The proxy only travels to the updater here; its password and the CA file in
        // the environment, never on the command line.
        c->setProxyServer(QStringLiteral("proxy.corp:3128"));
        c->setProxyUser(QStringLiteral("ivan"));
        c->setProxyPass(QStringLiteral("s3cret"));
        c->setCaFile(QStringLiteral("/etc/brontal/ca.pem"));

        // No updater copy in the user folder yet.
        const QString updater = appData.path() + QStringLiteral("/NRVX/tst_update/Upd");
        // The updater is looked for at appData/NRVX/<module>/<updater name>; when it is missing
        // StartUpdater returns 2, shows one Critical box naming that path and launches nothing.
        QCOMPARE(c->StartUpdater(QStringLiteral("http://dl/b.tar")), 2);
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Невозможно найти файл: ") + updater});
        QCOMPARE(MessageBox::shownIcons(), QList<QMessageBox::Icon>{QMessageBox::Critical});
        QVERIFY(launched.isEmpty());

        // An empty file at that path is enough for StartUpdater to launch it and return 1.
        QVERIFY(QDir().mkpath(QFileInfo(updater).path()));
        QFile f(updater);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QCOMPARE(c->StartUpdater(QStringLiteral("http://dl/b.tar")), 1);
        QCOMPARE(launched, updater);
        const QString dir = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + u'/';
        // Expected field order: module, current version, actual version, proxy host, port, user, a
        // single space where the password goes, the program's folder with a trailing slash,
        // download URL and language.
        QCOMPARE(launchArgs, (QStringList{QStringLiteral("tst_update"), c->CurVersion(), QStringLiteral("0.9.0.0"),
                                          QStringLiteral("proxy.corp"), QStringLiteral("3128"), QStringLiteral("ivan"),
                                          QStringLiteral(" "), dir, QStringLiteral("http://dl/b.tar"),
                                          QStringLiteral("ru")}));
        QCOMPARE(launchEnv.value(QLatin1String(UpdaterCommand::PasswordVariable)), QStringLiteral("s3cret"));
        QCOMPARE(launchEnv.value(QLatin1String(UpdaterCommand::CaFileVariable)), QStringLiteral("/etc/brontal/ca.pem"));
        // PATH must still be present, so the two variables are set alongside the usual environment
        // rather than in an otherwise empty one.
        QVERIFY(launchEnv.contains(QStringLiteral("PATH")));
    }
};

QTEST_MAIN(TestUpdate)
#include "tst_update.moc"
