// The login dialog on the offscreen platform, against scripted login-service answers.
#include "TestHttpServer.h"
#include "login/CertificateSource.h"
#include "login/LoginTexts.h"
#include "login/UserLogin.h"
#include "login/SigningEntry.h"
#include "login/LoginDialog.h"
#include "service/MessageBox.h"
#include "service/NetworkWorker.h"

#include "Operations.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

using namespace terminal;

namespace {

// Reads a recorded SOAP answer from the soap folder of the fixtures directory set at build time. A
// file that cannot be opened gives an empty array rather than an error.
QByteArray fixture(const QString &name)
{
    QFile f(QStringLiteral(BRONTAL_FIXTURES "/soap/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Encodes a server-side SOAP fault with text as its fault string and the two remaining fields
// empty. The "wrong password" row expects the dialog to show exactly this text.
QByteArray fault(const QString &text)
{
    return wire::writeSoapFault({QStringLiteral("SOAP-ENV:Server"), text, {}, {}});
}

// Certificate source driven by the test. Every search returns the current entries and is counted.
// Both signing calls hand an empty SignResult to the worker's deliverLater with the caller's
// context instead of signing anything.
class ListSource : public CertificateSource
{
public:
    explicit ListSource(NetworkWorker &worker) : m_worker(worker) {}
    // Replaced by a test before the dialog is shown or before refresh is pressed. Each search
    // copies the whole list out.
    ContainerList entries;
    // Number of GetContainerList calls. firstShowingSearchesCertificates expects exactly one after
    // the dialog's first showing.
    int searches = 0;

    // Always reports success and leaves the error text untouched, so a failed search never happens
    // in these tests.
    bool GetContainerList(ContainerList *list, QString *) override
    {
        ++searches;
        *list = entries;
        return true;
    }
    PendingPost SignByCont(const SigningEntry &, const QString &, const QByteArray &, double, QObject *context,
                           SignDone done) override
    {
        return m_worker.deliverLater(context, [done] { done(SignResult{}); });
    }
    PendingPost SignByIDCard(const QByteArray &, double, QObject *context, SignDone done) override
    {
        return m_worker.deliverLater(context, [done] { done(SignResult{}); });
    }

private:
    // Held by reference, so the source must not outlive the worker. init creates the worker first,
    // and cleanup resets it after the source.
    NetworkWorker &m_worker;
};

// Builds an entry with only the container name and provider type set. The provider type is what
// cryptoServiceCertificateNeedsPassword varies to show or hide the key password row.
std::shared_ptr<SigningEntry> entry(const QString &name, quint32 providerType)
{
    auto e = std::make_shared<SigningEntry>();
    e->FContainerName = name;
    e->FProviderType = providerType;
    return e;
}

// Looks a control up by object name and type. qFatal aborts the run with the missing name, so a
// renamed or retyped control is reported by name instead of a null pointer being used.
template<typename W>
W *child(QWidget *dialog, const char *name)
{
    W *w = dialog->findChild<W *>(QLatin1String(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

// UserLogin::Execute creates and runs its own dialog, so the timer-driven tests reach it by
// scanning the top-level widgets. Returns the first visible LoginDialog, or null while none is
// shown yet.
LoginDialog *openDialog()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (auto *d = qobject_cast<LoginDialog *>(w); d && d->isVisible())
            return d;
    }
    return nullptr;
}

} // namespace

// Each test gets a new server, worker and certificate source from init, so reply settings, request
// counts and the search count never carry over from one test to the next.
class TestLoginWidgets : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHttpServer> server;
    std::unique_ptr<NetworkWorker> worker;
    // Declared after worker because it keeps a reference to it. Members are destroyed in reverse
    // order, so source goes first even without cleanup.
    std::unique_ptr<ListSource> source;

    // Connection for dialogs built directly. The login address is padded with blanks on both
    // sides, yet tests that log in through it still get the server's answer.
    LoginConnection connection() const
    {
        LoginConnection c;
        c.SoftwareID = QStringLiteral("{APP}");
        c.Version = QStringLiteral("1.2.3.4");
        c.LoginURL = QStringLiteral(" http://%1 ").arg(server->hostPort());
        c.TimeoutMs = 10000;
        return c;
    }

    std::unique_ptr<LoginDialog> shownDialog()
    {
        auto d = std::make_unique<LoginDialog>(*worker, *source);
        d->setWindowTitle(QStringLiteral("Brontal v1"));
        d->setConnection(connection());
        d->show();
        // QTRY_COMPARE ends its enclosing function with a bare return on failure. This
        // value-returning function cannot hold that, so the wait runs inside an immediately called
        // void lambda, and a failure is still recorded.
        [&] { QTRY_COMPARE(d->LoginMode(), lmEDS); }();
        return d;
    }

    // Switches to password mode before typing, since the name and password fields are disabled in
    // the other modes, as switchingModesClearsInput checks.
    static void typePasswordLogin(QWidget *d, const QString &user, const QString &password)
    {
        child<QRadioButton>(d, "RadioButtonLoginByPassword")->click();
        // insert(): typing as the user does, Cyrillic included (key clicks are Latin-1 only).
        child<QLineEdit>(d, "EditLoginByPasswordUserName")->insert(user);
        child<QLineEdit>(d, "EditLoginByPasswordUserPassword")->insert(password);
    }

private slots:
    // In test mode MessageBox collects the texts that tests read back through shownTexts. The
    // worker is created before the source, which takes a reference to it.
    void init()
    {
        MessageBox::setTestMode(true);
        server = std::make_unique<TestHttpServer>();
        worker = std::make_unique<NetworkWorker>();
        source = std::make_unique<ListSource>(*worker);
    }
    // Runs in the reverse order of init: the source drops its reference before the worker goes,
    // and test mode is switched off last.
    void cleanup()
    {
        source.reset();
        worker.reset();
        server.reset();
        MessageBox::setTestMode(false);
    }

    // The first showing searches once. With no entries the combo shows the no-certificates text
    // and is disabled, the login button stays disabled, and focus lands on the refresh button.
    void firstShowingSearchesCertificates()
    {
        auto d = shownDialog();
        auto *combo = child<QComboBox>(d.get(), "ComboBoxLoginByEDSCertificateID");
        QCOMPARE(source->searches, 1);
        QVERIFY(child<QRadioButton>(d.get(), "RadioButtonLoginByEDS")->isChecked());
        QCOMPARE(combo->currentText(), logintext::noCertificates());
        QVERIFY(!combo->isEnabled());
        QVERIFY(!child<QPushButton>(d.get(), "ButtonLogin")->isEnabled());
        QCOMPARE(d->focusWidget(), child<QWidget>(d.get(), "ButtonRefreshCertificateList"));
    }

    // A single crypto-service entry is chosen at once and shows the key password row. The login
    // button needs a password that is not only blanks: two spaces leave it disabled, and adding
    // "1" enables it.
    void cryptoServiceCertificateNeedsPassword()
    {
        source->entries = {entry(QStringLiteral("Петров П.П., ООО \"Лес\""), kCryptoServiceProvider)};
        auto d = shownDialog();
        auto *combo = child<QComboBox>(d.get(), "ComboBoxLoginByEDSCertificateID");
        auto *keyPassword = child<QLineEdit>(d.get(), "EditLoginByEDSCertificatePassword");
        auto *login = child<QPushButton>(d.get(), "ButtonLogin");
        QCOMPARE(combo->currentIndex(), 0);
        QVERIFY(combo->isEnabled());
        QVERIFY(!keyPassword->isHidden());
        QVERIFY(!child<QLabel>(d.get(), "LabelLoginByEDSCertificatePassword")->isHidden());
        QVERIFY(!login->isEnabled());
        QTest::keyClicks(keyPassword, QStringLiteral("  "));
        QVERIFY(!login->isEnabled());
        QTest::keyClicks(keyPassword, QStringLiteral("1"));
        QVERIFY(login->isEnabled());

        // Another provider's single entry needs no password: the button is ready at once.
        source->entries = {entry(QStringLiteral("Container"), 75)};
        // Refresh searches again and rebuilds the combo from the new entries. The single entry of
        // provider type 75 hides the password row and leaves login enabled.
        QTest::mouseClick(child<QWidget>(d.get(), "ButtonRefreshCertificateList"), Qt::LeftButton);
        QVERIFY(keyPassword->isHidden());
        QVERIFY(login->isEnabled());
    }

    // Two entries leave the choice open (index -1) and the password fields disabled. Picking the
    // second entry enables login.
    void switchingModesClearsInput()
    {
        source->entries = {entry(QStringLiteral("A"), 75), entry(QStringLiteral("B"), 75)};
        auto d = shownDialog();
        auto *combo = child<QComboBox>(d.get(), "ComboBoxLoginByEDSCertificateID");
        auto *user = child<QLineEdit>(d.get(), "EditLoginByPasswordUserName");
        auto *password = child<QLineEdit>(d.get(), "EditLoginByPasswordUserPassword");
        auto *login = child<QPushButton>(d.get(), "ButtonLogin");
        QCOMPARE(combo->currentIndex(), -1);
        QVERIFY(!user->isEnabled());
        combo->setCurrentIndex(1);
        QVERIFY(login->isEnabled());

        // Password mode clears the certificate choice, disables the combo, and enables and focuses
        // the user name. A password of three blanks keeps login disabled until a real character is
        // typed.
        typePasswordLogin(d.get(), QStringLiteral("u"), QStringLiteral("   "));
        QCOMPARE(combo->currentIndex(), -1);
        QVERIFY(!combo->isEnabled());
        QVERIFY(user->isEnabled());
        QCOMPARE(d->focusWidget(), user);
        QVERIFY(!login->isEnabled()); // a password of blanks
        QTest::keyClicks(password, QStringLiteral("p"));
        QVERIFY(login->isEnabled());

        // ID-card mode empties and disables both password fields. Login is enabled with no input,
        // and the enabled card-reader image is shown instead of the disabled one.
        child<QRadioButton>(d.get(), "RadioButtonLoginByIDCard")->click();
        QVERIFY(user->text().isEmpty() && password->text().isEmpty());
        QVERIFY(!user->isEnabled());
        QVERIFY(login->isEnabled()); // the ID card needs no input
        QVERIFY(!child<QLabel>(d.get(), "ImageCardReader")->isHidden());
        QVERIFY(child<QLabel>(d.get(), "ImageCardReaderDisabled")->isHidden());

        // Clicking the current mode again keeps it.
        child<QRadioButton>(d.get(), "RadioButtonLoginByIDCard")->click();
        QVERIFY(child<QRadioButton>(d.get(), "RadioButtonLoginByIDCard")->isChecked());
        QVERIFY(!child<QRadioButton>(d.get(), "RadioButtonLoginByEDS")->isChecked());
        QCOMPARE(d->LoginMode(), lmIDCard);
    }

    // Execute runs until its dialog closes, so a 20 ms timer drives the dialog from inside that
    // loop. The timer waits for a visible dialog in EDS mode and acts only once, guarded by
    // driven, since it keeps firing until Execute returns.
    void passwordLoginThroughExecute()
    {
        server->setReply({200, "text/xml; charset=utf-8", fixture(QStringLiteral("login-response-multiref.xml")), 0});
        UserLogin login;
        login.setNetworkWorker(worker.get());
        login.setCertificateSource(source.get());
        login.Caption = QStringLiteral("Brontal v0.1");
        login.SoftwareID = QStringLiteral("{APP}");
        login.LoginURL = QStringLiteral("http://%1").arg(server->hostPort());
        bool driven = false;
        QTimer driver;
        driver.setInterval(20);
        connect(&driver, &QTimer::timeout, this, [&] {
            LoginDialog *d = openDialog();
            if (!d || d->LoginMode() != lmEDS || driven)
                return;
            driven = true;
            // Caption becomes the dialog's window title.
            QCOMPARE(d->windowTitle(), login.Caption);
            // The user name has blanks on both sides, but the Login field of the request is
            // "buyer1", so the name is trimmed before sending.
            typePasswordLogin(d, QStringLiteral(" buyer1 "), QStringLiteral("пароль"));
            QTest::mouseClick(child<QPushButton>(d, "ButtonLogin"), Qt::LeftButton);
            // Right after the click the attempt is running and the password panel is disabled, so
            // the answer is handled later, inside Execute's loop.
            QVERIFY(d->IsLoginInProcess());
            QVERIFY(!child<QWidget>(d, "PanelLoginByPassword")->isEnabled());
        });
        driver.start();
        QVERIFY(login.Execute());
        QVERIFY(driven);
        // These values come from the fixture answer the server gave.
        QCOMPARE(login.SessionKey(), QStringLiteral("9E107D9D372BB6826BD81D3542A419D6"));
        QCOMPARE(login.Role(), 6);
        QCOMPARE(login.TraderID(), 117);
        QCOMPARE(login.FirmID(), 12);
        // The last request body is parsed back. Its AuthorisationData part carries the trimmed
        // login and the SoftwareID as IDApplication.
        const wire::SoapMessage sent = wire::readSoapEnvelope(server->lastRequest().body).message;
        const wire::SoapValue *auth = sent.part(QStringLiteral("AuthorisationData"));
        QVERIFY(auth);
        QCOMPARE(auth->fieldText(QStringLiteral("Login")), QStringLiteral("buyer1"));
        QCOMPARE(auth->fieldText(QStringLiteral("IDApplication")), QStringLiteral("{APP}"));
        QVERIFY(MessageBox::shownTexts().isEmpty());
    }

    // A 500 answer with a SOAP fault shows the fault string as it is. A 407 answer with an empty
    // body shows the status code in parentheses followed by the text given here.
    void failedAttemptsShowTheirText_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        QTest::newRow("wrong password") << 500 << fault(QStringLiteral("Неверный логин или пароль"))
                                        << "Неверный логин или пароль";
        QTest::newRow("proxy") << 407 << QByteArray() << "(407) Необходима авторизация прокси";
    }
    // After a failed attempt exactly one message is shown, and the dialog stays open and idle with
    // the password panel enabled again. The user name is kept, while the password is emptied and
    // focused, which leaves login disabled.
    void failedAttemptsShowTheirText()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        server->setReply({status, "text/xml; charset=utf-8", body, 0});
        auto d = shownDialog();
        typePasswordLogin(d.get(), QStringLiteral("user"), QStringLiteral("secret"));
        QTest::mouseClick(child<QPushButton>(d.get(), "ButtonLogin"), Qt::LeftButton);
        // QTRY is needed because the answer arrives through the event loop after the click
        // returns.
        QTRY_COMPARE(MessageBox::shownTexts(), QStringList{shown});
        auto *password = child<QLineEdit>(d.get(), "EditLoginByPasswordUserPassword");
        QVERIFY(password->text().isEmpty());
        QCOMPARE(d->focusWidget(), password);
        QVERIFY(d->isVisible());
        QVERIFY(!d->IsLoginInProcess());
        QVERIFY(child<QWidget>(d.get(), "PanelLoginByPassword")->isEnabled());
        QCOMPARE(child<QLineEdit>(d.get(), "EditLoginByPasswordUserName")->text(), QStringLiteral("user"));
        QVERIFY(!child<QPushButton>(d.get(), "ButtonLogin")->isEnabled());
        QVERIFY(d->SessionKey().isEmpty());
    }

    // The server holds its answer for 3000 ms. Cancel is pressed once the server has the request,
    // and Execute must return false well before that answer would arrive.
    void cancelDuringSlowLogin()
    {
        server->setReply({200, "text/xml; charset=utf-8", fixture(QStringLiteral("login-response-multiref.xml")), 3000});
        UserLogin login;
        login.setNetworkWorker(worker.get());
        login.setCertificateSource(source.get());
        login.SoftwareID = QStringLiteral("{APP}");
        login.LoginURL = QStringLiteral("http://%1").arg(server->hostPort());
        // Step 0 waits for the dialog, step 1 means login was pressed, and step 2 means Cancel was
        // pressed after requestCount showed the request had arrived. So Cancel hits a running
        // attempt, not one still unsent.
        int step = 0;
        QTimer driver;
        driver.setInterval(20);
        connect(&driver, &QTimer::timeout, this, [&] {
            LoginDialog *d = openDialog();
            if (!d)
                return;
            if (step == 0 && d->LoginMode() == lmEDS) {
                step = 1;
                typePasswordLogin(d, QStringLiteral("buyer1"), QStringLiteral("secret"));
                QTest::mouseClick(child<QPushButton>(d, "ButtonLogin"), Qt::LeftButton);
            } else if (step == 1 && server->requestCount() == 1) {
                step = 2;
                QTest::mouseClick(child<QPushButton>(d, "ButtonCancel"), Qt::LeftButton);
            }
        });
        driver.start();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!login.Execute());
        QCOMPARE(step, 2);
        // 2500 ms is below the 3000 ms delay, so passing means Cancel did not wait for the answer.
        QVERIFY2(clock.elapsed() < 2500, "Cancel waited for the answer");
        // The aborted request no longer holds the network worker.
        TestHttpServer fast;
        fast.setReply({200, "text/plain", "ok", 0});
        wire::HttpRequest probe;
        probe.url = fast.url();
        QVERIFY(worker->postAndWait(probe).transportOk);
        QVERIFY2(clock.elapsed() < 2500, "the cancelled request still held the worker");
        // Cancel leaves the session unset and shows no message.
        QVERIFY(login.SessionKey().isEmpty());
        QCOMPARE(login.Role(), 0);
        QVERIFY(MessageBox::shownTexts().isEmpty());
    }

    // Whether the dialog is closed and kept or destroyed, the late answer reaches nothing.
    void closingWhileAttemptRuns_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("closed") << false;
        QTest::newRow("destroyed") << true;
    }
    // The answer is held 500 ms. Closing or destroying comes only after the server has the
    // request, and the 800 ms wait lets the answer arrive. No message may appear, and a closed
    // dialog is rejected, has no session key and is no longer logging in. After reset d is null,
    // so those checks run for the closed case only.
    void closingWhileAttemptRuns()
    {
        QFETCH(bool, destroy);
        server->setReply({200, "text/xml; charset=utf-8", fixture(QStringLiteral("login-response-multiref.xml")), 500});
        auto d = shownDialog();
        typePasswordLogin(d.get(), QStringLiteral("u"), QStringLiteral("p"));
        QTest::mouseClick(child<QPushButton>(d.get(), "ButtonLogin"), Qt::LeftButton);
        QVERIFY(d->IsLoginInProcess());
        QTRY_COMPARE(server->requestCount(), 1);
        if (destroy)
            d.reset();
        else
            d->close();
        QTest::qWait(800); // past the answer
        QVERIFY(MessageBox::shownTexts().isEmpty());
        if (!destroy) {
            QCOMPARE(d->result(), int(QDialog::Rejected));
            QVERIFY(d->SessionKey().isEmpty());
            QVERIFY(!d->IsLoginInProcess());
        }
    }

    // A screen reader hears the list's name, its description and the chosen certificate,
    // and reaches every certificate as an item of the list, closed or open.
    void certificateListIsAccessible()
    {
        // Two entries, so no certificate is chosen and the combo's accessible value starts empty.
        source->entries = {entry(QStringLiteral("Иванов И.И., ООО \"Лес\""), 75),
                           entry(QStringLiteral("Петров П.П., ЗАО \"Бор\""), 75)};
        auto d = shownDialog();
        auto *combo = child<QComboBox>(d.get(), "ComboBoxLoginByEDSCertificateID");
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(combo);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::ComboBox);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Сертификат для входа"));
        QCOMPARE(iface->text(QAccessible::Description),
                 QStringLiteral("Выберите сертификат из списка. Стрелки вверх и вниз выбирают сертификат, "
                                "Alt+стрелка вниз открывает список."));
        // Two certificates: none is chosen yet.
        QCOMPARE(iface->text(QAccessible::Value), QString());

        // The combo exposes exactly one accessible child, the list, whose parent is the combo.
        // items re-reads the list's children on every call, so it can be used again after the list
        // is opened.
        QCOMPARE(iface->childCount(), 1);
        QAccessibleInterface *list = iface->child(0);
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->parent()->object(), combo);
        QCOMPARE(iface->indexOfChild(list), 0);
        auto items = [list] {
            QStringList texts;
            for (int i = 0; i < list->childCount(); ++i)
                texts << list->child(i)->text(QAccessible::Name);
            return texts;
        };
        const QStringList lines{QStringLiteral("Иванов И.И., ООО \"Лес\""), QStringLiteral("Петров П.П., ЗАО \"Бор\"")};
        QCOMPARE(items(), lines);

        // The keyboard chooses; the value and the list's selected item follow, the name stays.
        combo->setFocus();
        // From no choice (-1) the first Down chooses index 0 and the second index 1. The
        // accessible value follows the choice while the name stays the same.
        QTest::keyClick(combo, Qt::Key_Down);
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(combo->currentIndex(), 1);
        QCOMPARE(iface->text(QAccessible::Value), lines.at(1));
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Сертификат для входа"));
        // The text is what the desktop's accessibility bus passes on.
        QAccessibleTextInterface *text = iface->textInterface();
        QVERIFY(text);
        // The whole text, from 0 to characterCount, is the chosen certificate's line.
        QCOMPARE(text->text(0, text->characterCount()), lines.at(1));
        // Selection on the list's items follows the keyboard choice: item 1 is selected and item 0
        // is not.
        QVERIFY(list->child(1)->state().selected);
        QVERIFY(!list->child(0)->state().selected);

        // Opened as a screen reader opens it: the same items, the chosen one selected.
        QVERIFY(iface->state().collapsed);
        QVERIFY(iface->actionInterface());
        QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
        iface->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
        QTRY_VERIFY(combo->view()->isVisible());
        QVERIFY(iface->state().expanded);
        QCOMPARE(iface->child(0)->object(), combo->view());
        QCOMPARE(items(), lines);
        QVERIFY(list->child(1)->state().selected);
        iface->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
        QTRY_VERIFY(!combo->view()->isVisible());
    }

    // Neither call sets a network worker or a certificate source. Without a login address Execute
    // fails with noLoginUrl, and with an address but no software identifier it fails with
    // noSoftwareId. The two texts come in that order, one per call.
    void executeNeedsAddressAndIdentifier()
    {
        UserLogin login;
        login.Caption = QStringLiteral("Brontal");
        login.SoftwareID = QStringLiteral("{APP}");
        QVERIFY(!login.Execute());
        login.LoginURL = QStringLiteral("http://127.0.0.1:1");
        login.SoftwareID.clear();
        QVERIFY(!login.Execute());
        QCOMPARE(MessageBox::shownTexts(), (QStringList{logintext::noLoginUrl(), logintext::noSoftwareId()}));
    }
};

QTEST_MAIN(TestLoginWidgets)
#include "tst_loginwidgets.moc"
