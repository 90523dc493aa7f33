// Signature login from start-up to the trading service against a real exchange: the
// exchange's own demo key containers, a certificate of the crypto-service simulator and
// the ID-card simulator's card (both from a test authority the exchange is told to
// trust, bound to demo traders by the operator command), and a trusted certificate
// bound to nobody.
#include "ExchangeProcess.h"
#include "PeerProcess.h"
#include "TestPki.h"
#include "app/Settings.h"
#include "deploy/PathLoader.h"
#include "login/LoginTexts.h"
#include "login/SignatureSettings.h"
#include "login/UserLogin.h"
#include "login/LoginDialog.h"
#include "service/MessageBox.h"
#include "service/ServiceGateway.h"
#include "shell/ApplicationModule.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace terminal;

namespace {

// Returns a loopback port that had a listener only during this call: the server binds a free port,
// reads its number and closes, so nothing is listening on it afterwards. settings() uses it as the
// crypto port for every way except "service".
quint16 closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

// The one refusal expected for the unbound certificate. startUp compares the collected message-box
// texts with it exactly.
const QString kNotBound = QStringLiteral("Сертификат подписи не закреплён ни за одним пользователем торговой системы");

} // namespace

// Runs signature login end to end. initTestCase issues certificates from the test authority,
// starts the exchange trusting that authority, binds two certificates to demo traders and starts
// both simulators. Each startUp row then writes settings for one way of signing and runs the whole
// start-up while a timer answers its windows. Afterwards the row checks the resulting session
// against the exchange.
class TestSignatureLoginE2e : public QObject
{
    Q_OBJECT

    TestPki pki;
    // Holds the settings file, the marker, the authority certificate and the key folders. It lives
    // for the whole test case because the simulators keep serving keys from its folders.
    QTemporaryDir dir;
    ExchangeProcess exchange;
    PeerProcess cryptoService, cardService;

    // Runs an operator command of the exchange on the test's database.
    bool operatorCommand(const QStringList &args, QByteArray *out = nullptr)
    {
        QProcess p;
        p.start(ExchangeProcess::binaryPath(),
                QStringList{QStringLiteral("--db"), exchange.dbUrl()} + args);
        // Success needs all three: the process finishes within 30 seconds, exits normally and
        // returns code 0. A timeout counts as failure, and stdout is still handed back when out is
        // given.
        const bool ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (out)
            *out = p.readAllStandardOutput();
        // Logs stderr together with the arguments, so the failing QVERIFY around the call shows a
        // reason.
        if (!ok)
            qWarning("%s: %s", qPrintable(args.join(u' ')), p.readAllStandardError().constData());
        return ok;
    }

    // Trader and firm ids of a login, from the operator's user list.
    QPair<int, int> idsOf(const QString &login)
    {
        QByteArray out;
        // If the list command fails, an empty pair comes back, and the caller's ids.first > 0
        // check then fails.
        if (!operatorCommand({QStringLiteral("user"), QStringLiteral("list")}, &out))
            return {};
        for (const QByteArray &line : out.split('\n')) {
            const QList<QByteArray> cells = line.split('\t');
            // Lines are split on tabs. Lines with fewer than four cells, such as the trailing
            // empty one, are skipped. Column 1 is matched to the login, column 0 gives the trader
            // id and column 3 the firm id. Example: "17\tbuyer2\tx\t4" gives {17, 4}.
            if (cells.size() > 3 && cells.at(1) == login.toUtf8())
                return {cells.at(0).toInt(), cells.at(3).toInt()};
        }
        // A login missing from the list gives {0, 0}.
        return {};
    }

    QString demoKeys() const
    {
        return exchange.demoKeys();
    }

    // The program's settings: connection and the signature section.
    bool writeIni(const SignatureSettings &s)
    {
        QFile ini(dir.filePath(QStringLiteral("brontal.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            return false;
        // Rewrites the file for each row. The connection section points at the test exchange and
        // the signature section takes its values from s. CryptoServer is always the loopback
        // address, whatever s holds.
        ini.write("[PathLoader]\nPathLoaderURLType=2\nPathLoaderURL=" + exchange.baseUrl().toUtf8() + "\n\n"
                  "[Signature]\nKeyFolder=" + s.KeyFolder.toUtf8() + "\nCertificateFolder=" + s.CertificateFolder.toUtf8()
                  + "\nCryptoServer=127.0.0.1\nCryptoPort=" + QByteArray::number(s.CryptoPort)
                  + "\nIdCardReaderURL=" + s.IdCardReaderURL.toUtf8() + "\n");
        return true;
    }

    SignatureSettings settings(const QString &way)
    {
        SignatureSettings s;
        // "container" uses the exchange's demo key folder, and "stranger" and "issued" use their
        // own folders under dir. Every other way, here "service" and "card", gets the empty
        // folder.
        s.KeyFolder = way == QLatin1String("container") ? demoKeys()
            : way == QLatin1String("stranger")          ? dir.filePath(QStringLiteral("strangers"))
            : way == QLatin1String("issued")            ? dir.filePath(QStringLiteral("issued"))
                                                        : dir.filePath(QStringLiteral("empty"));
        // The certificate folder is the empty one for every way.
        s.CertificateFolder = dir.filePath(QStringLiteral("empty"));
        // Only the "service" row gets a live crypto port, while the card reader URL always points
        // at the card simulator.
        s.CryptoPort = way == QLatin1String("service") ? cryptoService.port() : closedPort();
        s.IdCardReaderURL = QStringLiteral("http://127.0.0.1:%1/sign_kta_cms").arg(cardService.port());
        return s;
    }

    // State shared between startUp and the timer-driven drive(): the row's inputs go in, and what
    // happened during the start-up is read back after DataModuleCreate returns.
    struct Driver
    {
        QString way;
        QString entry; // text of the combo entry to pick
        QString containerPassword; // typed when the container asks
        // Counts the container-password prompts answered. startUp expects exactly one for the
        // issued container and none for the other ways.
        int prompts = 0;
        // Set once login has been pressed. After that, ticks stop choosing entries and watch for a
        // refusal instead.
        bool clicked = false;
        bool cancelled = false;
        bool boardSeen = false;
        // The message-box texts captured when a pressed login ends without a session.
        QStringList errors;
    };

    // Called every 50 ms while the start-up runs. It visits each visible top-level window and acts
    // on the kinds it knows, so a single tick can answer several windows.
    void drive(Driver &d)
    {
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget *w : windows) {
            if (!w->isVisible())
                continue;
            if (auto *dialog = qobject_cast<LoginDialog *>(w)) {
                auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("ComboBoxLoginByEDSCertificateID"));
                auto *login = dialog->findChild<QAbstractButton *>(QStringLiteral("ButtonLogin"));
                // Wait for the list of signing entries.
                if (dialog->LoginMode() == lmUndefined || combo->currentText() == logintext::searchingCertificates())
                    continue;
                // The first pass after the entries are listed chooses the way and presses login.
                // For the card way this means the ID-card radio button; otherwise it means the
                // combo entry starting with d.entry. The tick is skipped while no such entry
                // exists.
                if (!d.clicked) {
                    if (d.way == QLatin1String("card")) {
                        dialog->findChild<QRadioButton *>(QStringLiteral("RadioButtonLoginByIDCard"))->click();
                    } else {
                        const int i = combo->findText(d.entry, Qt::MatchStartsWith);
                        if (i < 0)
                            continue;
                        combo->setCurrentIndex(i);
                        auto *keyPassword = dialog->findChild<QLineEdit *>(QStringLiteral("EditLoginByEDSCertificatePassword"));
                        // The key password is typed only when its field is shown.
                        if (!keyPassword->isHidden())
                            keyPassword->setText(QStringLiteral("1234")); // the simulator's key password
                    }
                    // The button may still be disabled on this tick. Then clicked stays false and
                    // the next tick repeats the choice.
                    if (login->isEnabled()) {
                        d.clicked = true;
                        login->click();
                    }
                } else if (!dialog->IsLoginInProcess() && !MessageBox::shownTexts().isEmpty() && !d.cancelled) {
                    // Once the dialog has stopped logging in and a message box was shown, the
                    // texts are kept and the dialog is cancelled, only once. The cancel is what
                    // ends a refused start-up.
                    d.errors = MessageBox::shownTexts();
                    d.cancelled = true;
                    dialog->findChild<QAbstractButton *>(QStringLiteral("ButtonCancel"))->click();
                }
            } else if (w->objectName() == QLatin1String("ContainerPasswordDialog")) {
                // Every container prompt is counted and answered with the row's password, a wrong
                // one included, and then accepted.
                ++d.prompts;
                w->findChild<QLineEdit *>(QStringLiteral("EditContainerPassword"))->setText(d.containerPassword);
                static_cast<QDialog *>(w)->accept();
            } else if (w->objectName() == QLatin1String("fmMessageBoard")) {
                // Reaching the notice board shows the login got through. Closing it lets the
                // start-up go on.
                d.boardSeen = true;
                w->close();
            }
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(pki.isValid());
        MessageBox::setTestMode(true);
        // Creates the simulators' key folders, the stranger's folder, and the empty folder used as
        // the certificate folder and as the service and card key folder.
        for (const char *sub : {"service", "card", "strangers", "empty"})
            QVERIFY(QDir(dir.path()).mkpath(QLatin1String(sub)));
        TestCertSpec serviceSpec;
        serviceSpec.subject = {{"CN", QStringLiteral("Древесная Марина Олеговна")}, {"O", QStringLiteral("Покупатель 2")}};
        // Three identities come from the one test authority: one for the crypto service, one for
        // the card and one bound to nobody.
        const TestIdentity serviceUser = pki.issue(serviceSpec);
        TestCertSpec cardSpec;
        cardSpec.subject = {{"CN", QStringLiteral("Берзиньш Янис")}};
        const TestIdentity cardUser = pki.issue(cardSpec);
        TestCertSpec strangerSpec;
        strangerSpec.subject = {{"CN", QStringLiteral("Посторонний")}};
        const TestIdentity stranger = pki.issue(strangerSpec);
        QVERIFY(TestPki::writeFile(dir.filePath(QStringLiteral("ca.crt")), pki.caCertPem()));
        QVERIFY(TestPki::writeFile(dir.filePath(QStringLiteral("service/buyer2.crt")), serviceUser.certPem()));
        QVERIFY(TestPki::writeFile(dir.filePath(QStringLiteral("service/buyer2.key")), serviceUser.keyPem));
        QVERIFY(TestPki::writeFile(dir.filePath(QStringLiteral("card/card.crt")), cardUser.certPem()));
        QVERIFY(TestPki::writeFile(dir.filePath(QStringLiteral("card/card.key")), cardUser.keyPem));
        // The stranger's identity is written as a container in its own key folder, which the
        // "stranger" way reads.
        QVERIFY(TestPki::writeFile(dir.filePath(QStringLiteral("strangers/stranger.p12")),
                                   TestPki::pkcs12(stranger, {}, true)));

        ExchangeProcess::Options options;
        options.testClock = false; // signing times are checked against the wall clock
        // The exchange is told to trust the test authority's certificate.
        options.extraArgs << QStringLiteral("--ca-file") << dir.filePath(QStringLiteral("ca.crt"));
        QVERIFY2(exchange.start(options), qPrintable(exchange.errorText()));
        // The container row picks buyer1, so its container must already be in the demo key folder.
        QVERIFY(QFile::exists(QDir(demoKeys()).filePath(QStringLiteral("buyer1.p12"))));
        // Binds the service certificate to buyer2 and the card certificate to buyer3, the logins
        // those rows expect.
        QVERIFY(operatorCommand({QStringLiteral("user"), QStringLiteral("cert"), QStringLiteral("buyer2"),
                                 dir.filePath(QStringLiteral("service/buyer2.crt"))}));
        QVERIFY(operatorCommand({QStringLiteral("user"), QStringLiteral("cert"), QStringLiteral("buyer3"),
                                 dir.filePath(QStringLiteral("card/card.crt"))}));

        // Each simulator serves the key pair from its own folder.
        QVERIFY2(cryptoService.start(PeerProcess::CryptoService,
                                     {QStringLiteral("--keys"), dir.filePath(QStringLiteral("service"))}),
                 qPrintable(cryptoService.errorText()));
        QVERIFY2(cardService.start(PeerProcess::IdCardService,
                                   {QStringLiteral("--keys"), dir.filePath(QStringLiteral("card"))}),
                 qPrintable(cardService.errorText()));
        QFile marker(dir.filePath(QStringLiteral("brontal.loc")));
        // Opening for writing creates the marker empty, beside the settings file.
        QVERIFY(marker.open(QIODevice::WriteOnly));
    }

    // Clears the recorded message-box texts so each row sees only its own.
    void init() { MessageBox::clearShown(); }

    void startUp_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("login"); // empty: refused
        QTest::addColumn<QString>("containerPassword");
        // The single message expected when login is empty.
        QTest::addColumn<QString>("refusal");
        QTest::newRow("key container of the exchange") << "container" << "buyer1" << "buyer1" << "" << "";
        QTest::newRow("crypto-service certificate") << "service" << QStringLiteral("Древесная Марина Олеговна")
                                                    << "buyer2" << "" << "";
        QTest::newRow("ID card") << "card" << QString() << "buyer3" << "" << "";
        QTest::newRow("certificate bound to nobody") << "stranger" << "stranger" << QString() << "" << kNotBound;
        // Issued by "user cert" (always password-protected); it rebinds buyer1, so last.
        QTest::newRow("issued container, wrong password") << "issued" << "buyer1" << QString() << "неверный"
                                                          << logintext::containerWrongPassword("buyer1");
        // Needs the previous row: that row creates the container, and the existence check in
        // startUp keeps it from being issued again.
        QTest::newRow("issued container, its password") << "issued" << "buyer1" << "buyer1" << "Ключ-2026" << "";
    }
    void startUp()
    {
        QFETCH(QString, way);
        QFETCH(QString, entry);
        QFETCH(QString, login);
        QFETCH(QString, containerPassword);
        QFETCH(QString, refusal);
        const QString issued = dir.filePath(QStringLiteral("issued/buyer1.p12"));
        // The container is issued once, on the first "issued" row, with the password both issued
        // rows are checked against.
        if (way == QLatin1String("issued") && !QFile::exists(issued)) {
            // As an operator would: the authority is the one the exchange trusts.
            QVERIFY(QDir().mkpath(QFileInfo(issued).absolutePath()));
            QVERIFY(operatorCommand({QStringLiteral("--demo-keys"), demoKeys(), QStringLiteral("user"),
                                     QStringLiteral("cert"), QStringLiteral("buyer1"), QStringLiteral("--out"), issued,
                                     QStringLiteral("--password"), QStringLiteral("Ключ-2026")}));
        }
        QVERIFY(writeIni(settings(way)));

        ApplicationModule m;
        // The program path lies in dir, next to the settings file and marker written there.
        m.setExecutablePath(dir.filePath(QStringLiteral("brontal")));
        m.plKesta().setConnectionDelay(0);

        Driver d;
        d.way = way;
        d.entry = entry;
        d.containerPassword = containerPassword;
        QTimer timer;
        // The timer keeps firing while DataModuleCreate runs its own dialogs, so drive() answers
        // the windows from inside the start-up.
        connect(&timer, &QTimer::timeout, this, [&] { drive(d); });
        timer.start(50);
        const ApplicationModule::StartResult result = m.DataModuleCreate();
        timer.stop();
        // Without a click the row would say nothing about login.
        QVERIFY(d.clicked);

        // Only the issued container asks for a password, and it asks once per row, the
        // wrong-password row included.
        QCOMPARE(d.prompts, way == QLatin1String("issued") ? 1 : 0);
        if (login.isEmpty()) {
            // A refused row ends the start-up with exactly the expected message and no session
            // key.
            QCOMPARE(result, ApplicationModule::StartResult::End);
            QCOMPARE(d.errors, QStringList{refusal});
            QVERIFY(m.context().strSessionKey.isEmpty());
            return;
        }
        QCOMPARE(result, ApplicationModule::StartResult::Continue);
        QVERIFY2(MessageBox::shownTexts().isEmpty(), qPrintable(MessageBox::shownTexts().join(u'|')));
        // Every accepted signature login here must give role 6.
        QCOMPARE(m.context().iCurRole, 6);
        // The client must use the trader and firm ids the exchange holds for this login.
        const QPair<int, int> ids = idsOf(login);
        QVERIFY(ids.first > 0);
        QCOMPARE(m.clKesta().TraderID(), ids.first);
        QCOMPARE(m.clKesta().FirmID(), ids.second);
        QVERIFY(d.boardSeen);
        // The key opens the trading service: the buyer's own clients.
        wire::RequestWriter w;
        w.add(QStringLiteral("ID_SECTION"), 2).add(QStringLiteral("ID_SESSION"), 1).add(QStringLiteral("ID_NAPRAV"), 1);
        // Proves the session key by a real call to the trading service in section 2.
        const auto answer = m.gateway().call(QStringLiteral("GetBuyerClients"), w, ContextGuard::Section);
        QVERIFY(answer.ok());
    }
};

QTEST_MAIN(TestSignatureLoginE2e)
#include "tst_signaturelogin_e2e.moc"
