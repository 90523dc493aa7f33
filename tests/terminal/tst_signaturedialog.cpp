// The login dialog with real signing entries: a key container, a certificate of the
// crypto-service simulator and the ID-card simulator's card, each logging in against
// scripted login-service answers; what the dialog sends is checked with OpenSSL.
#include "PeerProcess.h"
#include "TestHttpServer.h"
#include "TestPki.h"
#include "login/DefaultCertificateSource.h"
#include "login/LoginProtocol.h"
#include "login/LoginTexts.h"
#include "login/Pkcs12KeyFolder.h"
#include "login/LoginDialog.h"
#include "service/MessageBox.h"
#include "service/NetworkWorker.h"

#include "Operations.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace terminal;

namespace {

// Gives a localhost port with no listener, for settings where the crypto service must be
// unreachable.
quint16 closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

// A local wall-clock time. Signatures made with it must carry the same reading marked as UTC.
const QDateTime kServerTime(QDate(2024, 3, 5), QTime(9, 7, 2), Qt::LocalTime);
// The one-time key the dialog must sign; sentTempKeySignature checks that it comes back unchanged.
const QString kTempKey = QStringLiteral("одноразовый-ключ-7F3A");

// One answer serving every step: the one-time key, the server time as "return", and
// the user data of the login call.
QByteArray loginAnswer()
{
    using wire::SoapValue;
    wire::SoapMessage m;
    m.ns = wire::contracts::LoginNs;
    m.name = QStringLiteral("LoginByElectronicSignatureResponse");
    // "return" holds kServerTime converted by toDelphiDateTime, and the dialog reads it as the
    // server time.
    m.parts = {SoapValue::decimal(QStringLiteral("return"), wire::toDelphiDateTime(kServerTime)),
               SoapValue::string(QStringLiteral("TempKey"), kTempKey),
               SoapValue::record(QStringLiteral("AuthorizedUserData"), wire::contracts::LoginClassesNs,
                                 QStringLiteral("TAuthorizedUserData"),
                                 {SoapValue::string(QStringLiteral("SessionKey"), QStringLiteral("SESSION-1")),
                                  SoapValue::integer(QStringLiteral("IDTrader"), 9),
                                  SoapValue::integer(QStringLiteral("IDFirm"), 4),
                                  SoapValue::integer(QStringLiteral("IDRole"), 6)})};
    return wire::writeSoapResponse(m);
}

template<typename W>
W *child(QWidget *dialog, const char *name)
{
    // Looks up a control by object name. A missing control ends the whole run through qFatal,
    // since no test can go on without it.
    W *w = dialog->findChild<W *>(QLatin1String(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

} // namespace

class TestSignatureDialog : public QObject
{
    Q_OBJECT

    TestPki pki;
    QTemporaryDir tmp;
    TestIdentity user, card;
    std::unique_ptr<TestHttpServer> server;
    std::unique_ptr<NetworkWorker> worker;
    // Both simulator processes stay up for the whole run; hungServiceLeavesTheDialogResponsive
    // starts its own silent service.
    PeerProcess cryptoService, cardService;

    // true gives the folder holding ivanov.p12 and a closed crypto port. false gives a key folder
    // that is never created and the simulator's port. Both point the ID-card URL at the card
    // simulator.
    SignatureSettings settings(bool withContainer) const
    {
        SignatureSettings s;
        s.KeyFolder = tmp.filePath(withContainer ? QStringLiteral("keys") : QStringLiteral("none"));
        s.CertificateFolder = tmp.filePath(QStringLiteral("certs"));
        s.CryptoPort = withContainer ? closedPort() : cryptoService.port();
        s.IdCardReaderURL = QStringLiteral("http://127.0.0.1:%1/sign_kta_cms").arg(cardService.port());
        return s;
    }

    std::unique_ptr<LoginDialog> shownDialog(CertificateSource &source)
    {
        // The dialog is heap-owned and shown, and its login URL targets the per-test HTTP server.
        auto d = std::make_unique<LoginDialog>(*worker, source);
        d->setWindowTitle(QStringLiteral("Brontal"));
        LoginConnection c;
        c.SoftwareID = QStringLiteral("{APP}");
        c.Version = QStringLiteral("0.1.0.1");
        c.LoginURL = QStringLiteral("http://%1").arg(server->hostPort());
        c.TimeoutMs = 10000;
        d->setConnection(c);
        d->show();
        // QTRY macros return from the enclosing function on failure, which a function returning a
        // value cannot do, so the wait runs in a void lambda. A failure is recorded, and the
        // dialog is still returned.
        [&] { QTRY_COMPARE(d->LoginMode(), lmEDS); }();
        return d;
    }

    QString sentTempKeySignature() const
    {
        // Reads only the last request. It yields empty text unless that request is the login call
        // echoing kTempKey, so any mismatch fails the "!!!" check in logsIn.
        const wire::SoapMessage m = wire::readSoapEnvelope(server->lastRequest().body).message;
        const wire::SoapValue *auth = m.part(QStringLiteral("AuthorisationData"));
        if (m.name != QLatin1String("LoginByElectronicSignature") || !auth)
            return {};
        if (auth->fieldText(QStringLiteral("TempKey")) != kTempKey)
            return {};
        return auth->fieldText(QStringLiteral("TempKeySignature"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        TestCertSpec u;
        u.subject = {{"CN", "Иванов Иван"}, {"O", "ООО Лес"}};
        user = pki.issue(u);
        TestCertSpec c;
        c.subject = {{"CN", "Держатель карты"}};
        card = pki.issue(c);
        QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral("keys"))));
        QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral("service"))));
        QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral("card"))));
        // The user's key reaches the dialog by two paths: as a PKCS#12 container in keys, and as
        // PEM files for the crypto-service simulator. The card simulator gets a separate identity.
        QVERIFY(TestPki::writeFile(tmp.filePath(QStringLiteral("keys/ivanov.p12")), TestPki::pkcs12(user, {}, true)));
        QVERIFY(TestPki::writeFile(tmp.filePath(QStringLiteral("service/ivanov.crt")), user.certPem()));
        QVERIFY(TestPki::writeFile(tmp.filePath(QStringLiteral("service/ivanov.key")), user.keyPem));
        QVERIFY(TestPki::writeFile(tmp.filePath(QStringLiteral("card/card.crt")), card.certPem()));
        QVERIFY(TestPki::writeFile(tmp.filePath(QStringLiteral("card/card.key")), card.keyPem));
        // Each simulator is started once with its key folder, and its port is read later through
        // port().
        QVERIFY2(cryptoService.start(PeerProcess::CryptoService,
                                     {QStringLiteral("--keys"), tmp.filePath(QStringLiteral("service"))}),
                 qPrintable(cryptoService.errorText()));
        QVERIFY2(cardService.start(PeerProcess::IdCardService,
                                   {QStringLiteral("--keys"), tmp.filePath(QStringLiteral("card"))}),
                 qPrintable(cardService.errorText()));
    }

    void init()
    {
        // Test mode is switched on for every test and off again in cleanup; the tests read back
        // what was shown through shownTexts.
        MessageBox::setTestMode(true);
        server = std::make_unique<TestHttpServer>();
        // The same answer serves every request in a test (see loginAnswer).
        server->setReply({200, "text/xml; charset=utf-8", loginAnswer(), 0});
        worker = std::make_unique<NetworkWorker>();
    }
    void cleanup()
    {
        // Released in the reverse order of creation.
        worker.reset();
        server.reset();
        MessageBox::setTestMode(false);
    }

    void logsIn_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("key container") << "container";
        QTest::newRow("crypto-service certificate") << "service";
        QTest::newRow("ID card") << "card";
        QTest::newRow("password") << "password";
    }
    void logsIn()
    {
        QFETCH(QString, way);
        // Only the container row uses the key folder; every other row is served by the
        // crypto-service simulator.
        DefaultCertificateSource source(*worker, settings(way == QLatin1String("container")));
        auto d = shownDialog(source);
        auto *combo = child<QComboBox>(d.get(), "ComboBoxLoginByEDSCertificateID");
        auto *keyPassword = child<QLineEdit>(d.get(), "EditLoginByEDSCertificatePassword");
        auto *login = child<QPushButton>(d.get(), "ButtonLogin");

        if (way == QLatin1String("container")) {
            QCOMPARE(combo->count(), 1);
            // the owner and validity of the container's certificate tell keys apart
            QVERIFY2(combo->currentText().startsWith(QStringLiteral("ivanov — Иванов Иван (ООО Лес), действителен с ")),
                     qPrintable(combo->currentText()));
            QVERIFY(keyPassword->isHidden()); // containers ask for no password here
        } else if (way == QLatin1String("service")) {
            QCOMPARE(combo->count(), 1);
            // A service certificate shows the holder-and-period form and needs its key password
            // before Login is enabled.
            QVERIFY(combo->currentText().startsWith(QStringLiteral("Иванов Иван (ООО Лес) на период с ")));
            QVERIFY(!keyPassword->isHidden());
            QVERIFY(!login->isEnabled());
            QTest::keyClicks(keyPassword, QStringLiteral("1234"));
        } else if (way == QLatin1String("card")) {
            // The card row only switches mode; the card simulator supplies the certificate and the
            // signature.
            child<QRadioButton>(d.get(), "RadioButtonLoginByIDCard")->click();
        } else {
            child<QRadioButton>(d.get(), "RadioButtonLoginByPassword")->click();
            QTest::keyClicks(child<QLineEdit>(d.get(), "EditLoginByPasswordUserName"), QStringLiteral("buyer1"));
            QTest::keyClicks(child<QLineEdit>(d.get(), "EditLoginByPasswordUserPassword"), QStringLiteral("secret"));
        }
        QVERIFY(login->isEnabled());
        QTest::mouseClick(login, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(d->result(), int(QDialog::Accepted), 15000);
        QCOMPARE(d->SessionKey(), QStringLiteral("SESSION-1"));
        QCOMPARE(d->Role(), 6);
        QVERIFY(MessageBox::shownTexts().isEmpty());
        if (way == QLatin1String("password")) {
            // Password login makes the login call alone, without a key or a server-time request.
            QCOMPARE(server->requestCount(), 1);
            return;
        }
        QCOMPARE(server->requestCount(), 3); // GetTempKey, GetServerDateTime, LoginByElectronicSignature

        const QString sent = sentTempKeySignature();
        // The value has the form "<type>!!!<Base64 CMS>"; mark > 0 also rejects an empty type.
        const int mark = sent.indexOf(QLatin1String("!!!"));
        QVERIFY2(mark > 0, qPrintable(sent));
        const QString type = sent.left(mark);
        QByteArray cms = QByteArray::fromBase64(sent.mid(mark + 3).toLatin1());
        // Re-encoding the decoded bytes must reproduce the sent text exactly.
        QCOMPARE(QString::fromLatin1(cms.toBase64()), sent.mid(mark + 3)); // plain Base64, no line breaks
        QByteArray signer = user.certDer;
        if (way == QLatin1String("container")) {
            QCOMPARE(type, QString::number(Pkcs12KeyFolder::kProviderType));
        } else if (way == QLatin1String("service")) {
            QCOMPARE(type, QStringLiteral("99999"));
            cms = QByteArray::fromBase64(cms); // the service's own Base64 text, encoded once more
        } else {
            QCOMPARE(type, QStringLiteral("424"));
            signer = card.certDer;
        }
        // TempKeyBytes gives the bytes that are actually signed for the key, and the CMS is
        // verified as detached over them.
        const QByteArray signedText = TempKeyBytes(kTempKey);
        QString error;
        QVERIFY2(TestPki::verifyDetached(cms, signedText, pki.caCertDer(), &error), qPrintable(error));
        const TestPki::CmsFacts facts = TestPki::inspect(cms);
        QVERIFY(facts.detached);
        QCOMPARE(facts.signerCertDer, signer);
        // The card path's signing time is not compared with the server time.
        if (way != QLatin1String("card"))
            QCOMPARE(facts.signingTime, QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2), Qt::UTC));
    }

    void wrongKeyPassword()
    {
        // false selects the simulator's certificate, which requires a key password.
        DefaultCertificateSource source(*worker, settings(false));
        auto d = shownDialog(source);
        auto *keyPassword = child<QLineEdit>(d.get(), "EditLoginByEDSCertificatePassword");
        QTest::keyClicks(keyPassword, QStringLiteral("0000"));
        QTest::mouseClick(child<QPushButton>(d.get(), "ButtonLogin"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(MessageBox::shownTexts(), QStringList{QStringLiteral("Неверный пароль к личному ключу")},
                                  15000);
        // After the refusal the dialog stays open, clears the password field and focuses it for
        // another try.
        QVERIFY(d->isVisible());
        QVERIFY(keyPassword->text().isEmpty());
        QCOMPARE(d->focusWidget(), keyPassword);
        QCOMPARE(server->requestCount(), 2); // no login call without a signature
    }

    // A crypto service that accepts and never answers: Cancel and a mode change end the
    // search at once although its receive time-out is long.
    void hungServiceLeavesTheDialogResponsive_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("another mode") << "password";
        QTest::newRow("password login at once") << "password login";
    }
    void hungServiceLeavesTheDialogResponsive()
    {
        QFETCH(QString, action);
        PeerProcess silent;
        QVERIFY2(silent.start(PeerProcess::CryptoService, {QStringLiteral("--keys"), tmp.filePath(QStringLiteral("service")),
                                                           QStringLiteral("--fault"), QStringLiteral("silent")}),
                 qPrintable(silent.errorText()));
        // settings(true) keeps the key folder, so ivanov is listed before the service is asked.
        // The port is then switched to the silent service, and its list time-out is made long.
        SignatureSettings s = settings(true);
        s.CryptoPort = silent.port();
        s.CryptoListTimeOut = 600;
        DefaultCertificateSource source(*worker, s);
        LoginDialog d(*worker, source);
        LoginConnection c;
        c.SoftwareID = QStringLiteral("{APP}");
        c.Version = QStringLiteral("0.1.0.1");
        c.LoginURL = QStringLiteral("http://%1").arg(server->hostPort());
        d.setConnection(c);
        auto *combo = child<QComboBox>(&d, "ComboBoxLoginByEDSCertificateID");
        // The search runs in the dialog's own event loop: act from inside it.
        QElapsedTimer sinceAction;
        // Pokes every 20 ms and acts once. It waits until the combo shows the searching text and
        // the silent service has taken a request, so the action meets a search that is really
        // waiting.
        QTimer poke;
        connect(&poke, &QTimer::timeout, this, [&] {
            if (sinceAction.isValid() || combo->currentText() != logintext::searchingCertificates()
                || silent.requests().isEmpty())
                return;
            sinceAction.start();
            if (action == QLatin1String("cancel"))
                QTest::mouseClick(child<QPushButton>(&d, "ButtonCancel"), Qt::LeftButton);
            else
                child<QRadioButton>(&d, "RadioButtonLoginByPassword")->click();
            if (action == QLatin1String("password login")) {
                QTest::keyClicks(child<QLineEdit>(&d, "EditLoginByPasswordUserName"), QStringLiteral("buyer1"));
                QTest::keyClicks(child<QLineEdit>(&d, "EditLoginByPasswordUserPassword"), QStringLiteral("secret"));
                QTest::mouseClick(child<QPushButton>(&d, "ButtonLogin"), Qt::LeftButton);
            }
        });
        poke.start(20);
        d.show();
        // Waits up to 30 s for the action to happen and the searching text to go away. The test
        // then requires that this took under 5 s from the action.
        QTRY_VERIFY_WITH_TIMEOUT(sinceAction.isValid() && combo->currentText() != logintext::searchingCertificates(),
                                 30000);
        QVERIFY2(sinceAction.elapsed() < 5000, "the search outlived the user's action");
        if (action == QLatin1String("cancel")) {
            QCOMPARE(d.result(), int(QDialog::Rejected));
            QVERIFY(!d.isVisible());
        } else if (action == QLatin1String("password login")) {
            QTRY_COMPARE_WITH_TIMEOUT(d.result(), int(QDialog::Accepted), 15000);
            QCOMPARE(d.SessionKey(), QStringLiteral("SESSION-1"));
        } else {
            QCOMPARE(d.LoginMode(), lmPassword);
            QVERIFY(d.isVisible());
            // In password mode the certificate combo is disabled, but it keeps its entries.
            QVERIFY(!combo->isEnabled());
            // the containers found before the service was asked are kept
            QVERIFY(combo->findText(QStringLiteral("ivanov"), Qt::MatchStartsWith) >= 0);
        }
    }

    void noCertificates()
    {
        SignatureSettings s = settings(false);
        // The key folder does not exist and the crypto port is closed, so no certificate is listed
        // and the combo shows the hint instead.
        s.CryptoPort = closedPort();
        DefaultCertificateSource source(*worker, s);
        auto d = shownDialog(source);
        auto *combo = child<QComboBox>(d.get(), "ComboBoxLoginByEDSCertificateID");
        QCOMPARE(combo->currentText(), QStringLiteral("Запустите криптосервис или вставьте НКИ в USB-порт компьютера --> Обновить "));
        QVERIFY(!child<QPushButton>(d.get(), "ButtonLogin")->isEnabled());
    }
};

// A full QApplication main, since the dialog needs widgets.
QTEST_MAIN(TestSignatureDialog)
#include "tst_signaturedialog.moc"
