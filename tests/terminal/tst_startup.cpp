// The start-up against a real exchange, driven as a person would: connection window,
// update check, login dialog by password, notice board.
#include "ExchangeProcess.h"
#include "TestPki.h"
#include "deploy/ConnectionWindow.h"
#include "deploy/PathLoader.h"
#include "service/HttpStatusText.h"
#include "service/MessageBox.h"
#include "service/ServiceGateway.h"
#include "shell/ApplicationModule.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTextBrowser>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace terminal;

// Runs the real start-up against an exchange process, with a timer acting in place of the user:
// login by password, the connection window's error mode, and the notice board. Each test builds
// its own module and Driver, and run() blocks until the start-up gives its result.
class TestStartup : public QObject
{
    Q_OBJECT

    ExchangeProcess exchange;
    QTemporaryDir dir;
    // Names already saved, so each window is written at most once per run, even if it changes
    // later.
    QSet<QString> shot;

    // Screens for people to look at: BRONTAL_SHOTS=folder.
    void grab(QWidget *w, QString name = {})
    {
        if (name.isEmpty())
            name = w->objectName();
        const QString folder = qEnvironmentVariable("BRONTAL_SHOTS");
        // Nothing is saved unless the shots variable is set.
        if (folder.isEmpty() || shot.contains(name))
            return;
        shot.insert(name);
        QDir().mkpath(folder);
        w->grab().save(folder + u'/' + name + QStringLiteral(".png"));
    }

    // Answers the start-up's windows as they appear.
    struct Driver
    {
        QString user;
        QString password;
        // Only the first visit fills the form, so each run makes at most one login try.
        int loginTries = 0;
        QStringList loginErrors;
        bool boardSeen = false;
        // When set, a failed attempt is answered by cancelling the dialog. cancelled keeps this to
        // once.
        bool cancelAfterError = false;
        bool cancelled = false;
        QString connectionError; // status and tips of the connection window's error mode
    };

    void drive(Driver &d)
    {
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget *w : windows) {
            if (!w->isVisible())
                continue;
            grab(w);
            if (w->objectName() == QLatin1String("fmClientLogin")) {
                auto *password = w->findChild<QLineEdit *>(QStringLiteral("EditLoginByPasswordUserPassword"));
                auto *login = w->findChild<QAbstractButton *>(QStringLiteral("ButtonLogin"));
                // If login is still disabled, loginTries stays 0 and the next tick fills the form
                // again.
                if (d.loginTries == 0) {
                    w->findChild<QRadioButton *>(QStringLiteral("RadioButtonLoginByPassword"))->click();
                    w->findChild<QLineEdit *>(QStringLiteral("EditLoginByPasswordUserName"))->setText(d.user);
                    password->setText(d.password);
                    if (login->isEnabled()) {
                        ++d.loginTries;
                        login->click();
                    }
                } else if (password->text().isEmpty() && d.cancelAfterError && !d.cancelled) {
                    // The attempt failed: the dialog told why and cleared the password.
                    d.loginErrors = MessageBox::shownTexts();
                    grab(w, QStringLiteral("fmClientLogin-error"));
                    d.cancelled = true;
                    w->findChild<QAbstractButton *>(QStringLiteral("ButtonCancel"))->click();
                }
            } else if (auto *c = qobject_cast<ConnectionWindow *>(w); c && c->ShowMode() == 2) {
                // The status and tips are joined with a newline so tests can search both.
                // Rejecting the window is what privateAuthorityHttps expects to end in Terminate.
                d.connectionError = c->findChild<QLabel *>(QStringLiteral("lblStatus"))->text() + u'\n'
                    + c->findChild<QTextBrowser *>(QStringLiteral("redtTips"))->toPlainText();
                c->reject();
            } else if (w->objectName() == QLatin1String("fmMessageBoard")) {
                d.boardSeen = true;
                w->close();
            }
        }
    }

    // The timer is local, so it stops ticking when DataModuleCreate returns and run goes out of
    // scope.
    ApplicationModule::StartResult run(ApplicationModule &m, Driver &d)
    {
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] { drive(d); });
        timer.start(50);
        return m.DataModuleCreate();
    }

    std::unique_ptr<ApplicationModule> module(const QString &folder = {})
    {
        auto m = std::make_unique<ApplicationModule>();
        // The program path chooses which folder's settings and marker apply: dir by default, or
        // another folder as in the HTTPS test.
        m->setExecutablePath(QDir(folder.isEmpty() ? dir.path() : folder).filePath(QStringLiteral("brontal")));
        m->plKesta().setConnectionDelay(0);
        return m;
    }

private slots:
    void initTestCase()
    {
        // One exchange serves every test except the HTTPS one.
        QVERIFY2(exchange.start(), qPrintable(exchange.errorText()));
        // A local installation: settings beside the program, pointing at our exchange.
        QFile ini(dir.filePath(QStringLiteral("brontal.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[PathLoader]\nPathLoaderURLType=2\nPathLoaderURL=" + exchange.baseUrl().toUtf8() + "\n");
        ini.close();
        QFile marker(dir.filePath(QStringLiteral("brontal.loc")));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        MessageBox::setTestMode(true);
    }

    void traderGetsThroughToTheTradingService()
    {
        auto m = module();
        Driver d;
        // seller1 uses its login as its password.
        d.user = d.password = QStringLiteral("seller1");
        QCOMPARE(run(*m, d), ApplicationModule::StartResult::Continue);
        QCOMPARE(m->context().iCurRole, 5);
        QCOMPARE(m->context().iSectionID, 2);
        QVERIFY(!m->context().strSessionKey.isEmpty());
        QVERIFY(d.boardSeen); // traders see the notices
        // The base path must be the URL from the settings file.
        QCOMPARE(m->plKesta().BasePath(), exchange.baseUrl());
        // The key opens the trading service.
        wire::RequestWriter w;
        w.add(QStringLiteral("ID_SECTION"), 2).add(QStringLiteral("ID_TYPE_MARKET"), 0);
        // A real call to the trading service with the new session key.
        QVERIFY(m->gateway().call(QStringLiteral("GetSessions"), w, ContextGuard::Section).ok());
    }

    void auctioneerSeesNoNoticeBoard()
    {
        auto m = module();
        Driver d;
        d.user = d.password = QStringLiteral("makler");
        QCOMPARE(run(*m, d), ApplicationModule::StartResult::Continue);
        // Role 4 here, and no notice board, unlike the trader.
        QCOMPARE(m->context().iCurRole, 4);
        QVERIFY(!d.boardSeen);
    }

    // An exchange serving HTTPS with a certificate of its own authority: refused with
    // advice that names the setting, then trusted through [Connection] CaFile on every
    // connection (path, update check, login, notice board, trading service).
    void privateAuthorityHttps()
    {
        // A separate folder, so this test's settings and marker leave dir untouched.
        QTemporaryDir tls;
        QVERIFY(tls.isValid());
        TestPki pki;
        TestCertSpec wanted;
        wanted.subject = {{"CN", QStringLiteral("127.0.0.1")}};
        // The exchange's server certificate uses an RSA key.
        wanted.key = TestCertSpec::Rsa;
        wanted.extensions = {{"2.5.29.17", QByteArray::fromHex("300687047f000001")}}; // IP 127.0.0.1
        const TestIdentity server = pki.issue(wanted);
        QVERIFY(!server.isNull());
        QVERIFY(TestPki::writeFile(tls.filePath(QStringLiteral("server.crt")), server.certPem()));
        QVERIFY(TestPki::writeFile(tls.filePath(QStringLiteral("server.key")), server.keyPem));
        QVERIFY(TestPki::writeFile(tls.filePath(QStringLiteral("exchange-ca.pem")), pki.caCertPem()));
        ExchangeProcess https;
        ExchangeProcess::Options options;
        options.extraArgs << QStringLiteral("--tls-cert") << tls.filePath(QStringLiteral("server.crt"))
                          << QStringLiteral("--tls-key") << tls.filePath(QStringLiteral("server.key"));
        QVERIFY2(https.start(options), qPrintable(https.errorText()));
        // Given a certificate and key, the exchange serves HTTPS.
        QVERIFY(https.baseUrl().startsWith(QLatin1String("https://")));
        QFile marker(tls.filePath(QStringLiteral("brontal.loc")));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();

        // Same folder, two runs. The first has no CaFile and must be refused. The second adds
        // CaFile, named relative to the settings folder, and must get all the way through.
        for (const bool trusted : {false, true}) {
            QFile ini(tls.filePath(QStringLiteral("brontal.ini")));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[PathLoader]\nPathLoaderURLType=2\nPathLoaderURL=" + https.baseUrl().toUtf8() + "\n");
            if (trusted)
                ini.write("[Connection]\nCaFile=exchange-ca.pem\n"); // beside the settings
            ini.close();
            auto m = module(tls.path());
            Driver d;
            d.user = d.password = QStringLiteral("buyer1");
            const ApplicationModule::StartResult result = run(*m, d);
            if (!trusted) {
                QCOMPARE(result, ApplicationModule::StartResult::Terminate);
                // The refusal must name the untrusted certificate and point at the CaFile setting.
                QVERIFY2(d.connectionError.contains(tlsText::certificateNotTrusted()), qPrintable(d.connectionError));
                QVERIFY2(d.connectionError.contains(QStringLiteral("[Connection], параметр CaFile=")),
                         qPrintable(d.connectionError));
                continue;
            }
            QCOMPARE(result, ApplicationModule::StartResult::Continue);
            QVERIFY2(d.connectionError.isEmpty(), qPrintable(d.connectionError));
            QVERIFY(d.boardSeen);
            QCOMPARE(m->plKesta().BasePath(), https.baseUrl());
            wire::RequestWriter w;
            w.add(QStringLiteral("ID_SECTION"), 2).add(QStringLiteral("ID_TYPE_MARKET"), 0);
            QVERIFY(m->gateway().call(QStringLiteral("GetSessions"), w, ContextGuard::Section).ok());
        }
    }

    void wrongPasswordThenCancelEndsTheStartUp()
    {
        auto m = module();
        Driver d;
        d.user = QStringLiteral("buyer1");
        d.password = QStringLiteral("wrong");
        d.cancelAfterError = true;
        // Cancelling after the error ends the start-up.
        QCOMPARE(run(*m, d), ApplicationModule::StartResult::End);
        // The driver never presses login again after the first try.
        QCOMPARE(d.loginTries, 1);
        QVERIFY2(d.loginErrors.join(u' ').contains(QStringLiteral("Неверное имя пользователя или пароль")),
                 qPrintable(d.loginErrors.join(u'|')));
        // No session key after a refused password.
        QVERIFY(m->context().strSessionKey.isEmpty());
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
