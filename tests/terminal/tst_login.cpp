// Login logic without widgets: the password hash, the requests of the three modes,
// how answers and failures reach the dialog, cancellation, and the dialog's rules.
#include "TestHttpServer.h"
#include "login/CertificateSource.h"
#include "login/DefaultCertificateSource.h"
#include "login/LoginDialogRules.h"
#include "login/LoginProtocol.h"
#include "login/LoginTexts.h"
#include "login/PasswordLogin.h"
#include "login/SignatureLogin.h"
#include "login/IdCardLogin.h"
#include "login/SigningEntry.h"
#include "service/NetworkWorker.h"

#include "Operations.h"

#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QtTest>

using namespace terminal;

namespace {

// Reads a stored SOAP file from the fixtures folder. A file that cannot be opened yields an empty
// array, so the test using it fails later, on the answer, not here.
QByteArray fixture(const QString &name)
{
    QFile f(QStringLiteral(BRONTAL_FIXTURES "/soap/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds the TAuthorizedUserData record the login service returns, with ErrorCode 0, an empty
// warning and language "ru". Only the session key and the three ids vary.
wire::SoapValue userData(const QString &key, int trader, int firm, int role)
{
    using wire::SoapValue;
    return SoapValue::record(QStringLiteral("AuthorizedUserData"), wire::contracts::LoginClassesNs,
                             QStringLiteral("TAuthorizedUserData"),
                             {SoapValue::string(QStringLiteral("SessionKey"), key),
                              SoapValue::integer(QStringLiteral("IDTrader"), trader),
                              SoapValue::integer(QStringLiteral("IDFirm"), firm),
                              SoapValue::integer(QStringLiteral("IDRole"), role),
                              SoapValue::integer(QStringLiteral("ErrorCode"), 0),
                              SoapValue::string(QStringLiteral("WarningMessage"), {}),
                              SoapValue::string(QStringLiteral("IDLanguage"), QStringLiteral("ru"))});
}

// Looks up LoginByPassword in the login service description and writes a full SOAP response whose
// only output part is the user data. The default ids are trader 7, firm 3 and role 5.
QByteArray passwordAnswer(const QString &key, int trader = 7, int firm = 3, int role = 5)
{
    const wire::OperationInfo *op = wire::loginService().find(QStringLiteral("LoginByPassword"));
    return wire::writeSoapResponse(wire::makeResponse(wire::loginService(), *op, {}, {userData(key, trader, firm, role)}));
}

// One answer that serves every step of the signature logins: the one-time key, the
// server time as "return", and the user data of the final call.
QByteArray signatureAnswer(const QString &tempKey, double serverTime, const QString &key)
{
    // The message is assembled by hand rather than from an operation, so one reply can carry
    // return, TempKey and the user data together. Each step of the signature login reads the part
    // it needs from this same reply.
    wire::SoapMessage m;
    m.ns = wire::contracts::LoginNs;
    m.name = QStringLiteral("LoginByElectronicSignatureResponse");
    m.parts = {wire::SoapValue::decimal(QStringLiteral("return"), serverTime),
               wire::SoapValue::string(QStringLiteral("TempKey"), tempKey), userData(key, 9, 4, 6)};
    return wire::writeSoapResponse(m);
}

QByteArray fault(const QString &text)
{
    // A SOAP fault with a server fault code and the given text. The failure test expects that text
    // to reach the error sink unchanged, with code 0.
    return wire::writeSoapFault({QStringLiteral("SOAP-ENV:Server"), text, {}, {}});
}

// A port nothing listens on.
quint16 closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

// Collects what a login reports through its two sinks: one counter per sink plus the last values
// passed. A test waits on total() and then checks which kind arrived.
struct Reports
{
    int data = 0;
    int errors = 0;
    QString key;
    int trader = 0, role = 0, firm = 0;
    QString message;
    int code = 0;

    int total() const { return data + errors; }
    // The returned sink captures this, so the Reports must outlive every attempt that can still
    // call it. The sink's parameters come in the order key, trader, role, firm.
    LoginSuccessSink sendData()
    {
        return [this](const QString &k, int t, int r, int f) {
            ++data;
            key = k;
            trader = t;
            role = r;
            firm = f;
        };
    }
    LoginErrorSink sendError()
    {
        return [this](const QString &m, int c) {
            ++errors;
            message = m;
            code = c;
        };
    }
};

// A CertificateSource that records what SignByCont was asked to sign, and with which password and
// time, then answers with a fixed signature. This lets the signature login run without any crypto
// provider.
class FakeSource : public CertificateSource
{
public:
    explicit FakeSource(NetworkWorker &worker) : m_worker(worker) {}

    QByteArray signedText;
    double signingTime = -1;
    QString password;
    // The length is given explicitly so all the non-printable bytes are kept. The login must send
    // the base64 of exactly these bytes after the provider-type prefix.
    QByteArray signature = QByteArray("\x01\x02\xff signature", 13);

    bool GetContainerList(ContainerList *list, QString *) override
    {
        list->clear();
        return true;
    }
    PendingPost SignByCont(const SigningEntry &, const QString &pwd, const QByteArray &text, double time,
                           QObject *context, SignDone done) override
    {
        signedText = text;
        signingTime = time;
        password = pwd;
        SignResult r;
        r.ok = true;
        r.signature = signature;
        // The result is handed to the worker together with the context, not passed to done inside
        // this call.
        return m_worker.deliverLater(context, [done, r] { done(r); });
    }
    PendingPost SignByIDCard(const QByteArray &, double, QObject *context, SignDone done) override
    {
        // Answers with a default-constructed SignResult; the tests that use this class never go
        // through the ID-card path.
        return m_worker.deliverLater(context, [done] { done(SignResult{}); });
    }

private:
    NetworkWorker &m_worker;
};

// Parses the body of the last request the server received back into a SoapMessage, so tests can
// check it by part and field rather than as raw XML.
wire::SoapMessage requestOf(const TestHttpServer &server)
{
    return wire::readSoapEnvelope(server.lastRequest().body).message;
}

} // namespace

class TestLogin : public QObject
{
    Q_OBJECT

    LoginConnection connectionTo(const TestHttpServer &server) const
    {
        LoginConnection c;
        c.SoftwareID = QStringLiteral("{6C1D3F0A-2B7E-4E55-9A8B-3D2F1E0C7B94}");
        c.Version = QStringLiteral("0.1.0.1");
        c.LoginURL = QStringLiteral("  http://%1  ").arg(server.hostPort());
        c.TimeoutMs = 5000;
        return c;
    }

private slots:
    // Expected hashes are 32 upper-case hex digits. The long row has no fixed value and only
    // checks that a 5000-character input still gives a well-formed hash.
    void passwordHash_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("hash");
        QTest::newRow("latin") << "secret" << "5EF50BDFAEBA5BE9DABDC9804099A663";
        // Windows-1251 bytes, not UTF-8 (whose MD5 would be E242F36F...).
        QTest::newRow("cyrillic") << "пароль" << "744E0434EAABF4ABF0A49FF1AA7EFC02";
        QTest::newRow("mixed") << "Пароль123" << "AA710476E0054592EEFCAE6CA2D9136E";
        QTest::newRow("empty") << "" << "D41D8CD98F00B204E9800998ECF8427E";
        QTest::newRow("long") << QString(5000, QChar(u'ж')) << QString();
    }
    void passwordHash()
    {
        QFETCH(QString, password);
        QFETCH(QString, hash);
        const QString h = PasswordHash(password);
        // The format check applies to every row; the exact value is compared only where the row
        // supplies one.
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(h).hasMatch(), qPrintable(h));
        if (!hash.isEmpty())
            QCOMPARE(h, hash);
    }

    void passwordLoginRequestAndAnswer()
    {
        TestHttpServer server;
        // The reply is a stored fixture; the key and ids checked below are the ones it holds.
        server.setReply({200, "text/xml; charset=utf-8", fixture(QStringLiteral("login-response-multiref.xml")), 0});
        NetworkWorker worker;
        Reports reports;
        LoginInput in;
        in.connection = connectionTo(server);
        // Login and password are padded with blanks. The request must carry the trimmed login and
        // the hash of the trimmed password, which matches the cyrillic row of passwordHash.
        in.Login = QStringLiteral("  buyer1 ");
        in.Password = QStringLiteral(" пароль ");
        // The getter captures in by reference, so in must outlive the attempt.
        PasswordLogin attempt(worker, reports.sendError(), reports.sendData(), [&in] { return in; });
        attempt.start();
        // QTRY_COMPARE spins the event loop until one of the sinks has fired, or until its default
        // timeout.
        QTRY_COMPARE(reports.total(), 1);

        QCOMPARE(reports.data, 1);
        QCOMPARE(reports.key, QStringLiteral("9E107D9D372BB6826BD81D3542A419D6"));
        QCOMPARE(reports.trader, 117);
        QCOMPARE(reports.firm, 12);
        QCOMPARE(reports.role, 6);

        const TestHttpServer::Request http = server.lastRequest();
        // The request goes to the ILoginSRV path under the trimmed URL, and its SOAPAction header
        // names the operation.
        QCOMPARE(http.target, QByteArray("/soap/ILoginSRV"));
        QCOMPARE(http.header("SOAPAction"), QByteArray("\"urn:LoginIntf-ILogin#LoginByPassword\""));
        const wire::SoapMessage m = requestOf(server);
        QCOMPARE(m.name, QStringLiteral("LoginByPassword"));
        QCOMPARE(m.ns, wire::contracts::LoginNs);
        const wire::SoapValue *auth = m.part(QStringLiteral("AuthorisationData"));
        QVERIFY(auth && auth->isRecord());
        QCOMPARE(auth->typeName, QStringLiteral("TAuthorisationData"));
        QCOMPARE(auth->typeNs, wire::contracts::LoginClassesNs);
        QCOMPARE(auth->fieldText(QStringLiteral("Login")), QStringLiteral("buyer1"));
        QCOMPARE(auth->fieldText(QStringLiteral("Password")), QStringLiteral("744E0434EAABF4ABF0A49FF1AA7EFC02"));
        QCOMPARE(auth->fieldText(QStringLiteral("IDApplication")), in.connection.SoftwareID);
        QCOMPARE(auth->fieldText(QStringLiteral("ApplicationVersion")), QStringLiteral("0.1.0.1"));
        const wire::SoapValue *user = m.part(QStringLiteral("AuthorizedUserData"));
        QVERIFY(user && user->isRecord());
        QCOMPARE(user->typeName, QStringLiteral("TAuthorizedUserData"));
    }

    // A SOAP fault gives its own text with code 0. Statuses in the client's table give a fixed
    // message and keep the status as the code. Status 418 keeps its code with some non-empty
    // message, hence the empty expected message. An empty or blank session key in a 200 answer
    // counts as a refusal with kRefusedByService.
    void passwordLoginFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("code");
        QTest::newRow("service fault") << 500 << fault(QStringLiteral("Неверное имя пользователя или пароль"))
                                       << "Неверное имя пользователя или пароль" << 0;
        QTest::newRow("407") << 407 << QByteArray() << "Необходима авторизация прокси" << 407;
        QTest::newRow("503") << 503 << QByteArray("busy") << "Сервис недоступен" << 503;
        QTest::newRow("outside the table keeps its code") << 418 << QByteArray() << QString() << 418;
        QTest::newRow("empty session key") << 200 << passwordAnswer(QString()) << logintext::noSessionKey()
                                           << kRefusedByService;
        QTest::newRow("blank session key") << 200 << passwordAnswer(QStringLiteral("  ")) << logintext::noSessionKey()
                                           << kRefusedByService;
    }
    void passwordLoginFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(int, code);
        TestHttpServer server;
        server.setReply({status, "text/xml; charset=utf-8", body, 0});
        NetworkWorker worker;
        Reports reports;
        LoginInput in;
        in.connection = connectionTo(server);
        in.Login = QStringLiteral("u");
        in.Password = QStringLiteral("p");
        PasswordLogin attempt(worker, reports.sendError(), reports.sendData(), [&in] { return in; });
        attempt.start();
        QTRY_COMPARE(reports.total(), 1);
        QCOMPARE(reports.errors, 1);
        QCOMPARE(reports.code, code);
        if (message.isEmpty())
            QVERIFY(!reports.message.isEmpty());
        else
            QCOMPARE(reports.message, message);
        // Reporting an error must also end the attempt.
        QVERIFY(!attempt.isRunning());
    }

    void unreachableServer()
    {
        NetworkWorker worker;
        Reports reports;
        LoginInput in;
        // No server exists here; the URL points at a closed port, so the refused connection is
        // reported with the connection message and code 0.
        in.connection.LoginURL = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
        in.Login = QStringLiteral("u");
        in.Password = QStringLiteral("p");
        PasswordLogin attempt(worker, reports.sendError(), reports.sendData(), [&in] { return in; });
        attempt.start();
        QTRY_COMPARE(reports.total(), 1);
        QCOMPARE(reports.message, QStringLiteral("Невозможно установить соединение с сервером"));
        QCOMPARE(reports.code, 0);
    }

    // Cancel aborts the request at once (the worker is free for the next one long
    // before the slow answer would come) and the late answer is never reported.
    void cancelAbortsAndDropsTheAnswer()
    {
        TestHttpServer slow;
        // The last field is the reply delay in milliseconds, so the slow server answers only after
        // 4000 ms.
        slow.setReply({200, "text/xml; charset=utf-8", passwordAnswer(QStringLiteral("LATE")), 4000});
        TestHttpServer fast;
        fast.setReply({200, "text/xml; charset=utf-8", passwordAnswer(QStringLiteral("NEXT")), 0});
        NetworkWorker worker;
        Reports first, second;
        LoginInput in;
        in.connection = connectionTo(slow);
        in.Login = QStringLiteral("u");
        in.Password = QStringLiteral("p");
        // Created on the heap so it can be deleted later, after the worker has already served the
        // next login.
        auto *attempt = new PasswordLogin(worker, first.sendError(), first.sendData(), [&in] { return in; });
        attempt->start();
        // Cancel only after the slow server has the request, so a request is really pending.
        QTRY_COMPARE(slow.requestCount(), 1);
        attempt->cancel();

        // The clock starts after the cancel. If the worker were still tied up waiting for the slow
        // answer, the second login would finish only after about 4000 ms and the 3000 ms check
        // would fail.
        QElapsedTimer clock;
        clock.start();
        LoginInput next = in;
        next.connection = connectionTo(fast);
        PasswordLogin again(worker, second.sendError(), second.sendData(), [&next] { return next; });
        again.start();
        QTRY_COMPARE(second.data, 1);
        QVERIFY2(clock.elapsed() < 3000, "the cancelled request still held the worker");
        QCOMPARE(second.key, QStringLiteral("NEXT"));
        QCOMPARE(first.total(), 0);

        // Destroying a running attempt is as safe as cancelling it.
        Reports third;
        // This attempt also targets the slow server and is deleted while running. Deleting the
        // cancelled attempt as well, then waiting 200 ms for queued events, must leave third
        // without any report.
        auto *doomed = new PasswordLogin(worker, third.sendError(), third.sendData(), [&in] { return in; });
        doomed->start();
        delete doomed;
        delete attempt;
        QTest::qWait(200);
        QCOMPARE(third.total(), 0);
    }

    void signatureLoginRequest()
    {
        TestHttpServer server;
        // This one reply serves all three calls, which is why requestCount is 3 and the last
        // request is the signature login itself.
        server.setReply({200, "text/xml; charset=utf-8", signatureAnswer(QStringLiteral("ключ-42"), 45123.5,
                                                                         QStringLiteral("KEY")), 0});
        NetworkWorker worker;
        FakeSource source(worker);
        Reports reports;
        auto entry = std::make_shared<SigningEntry>();
        entry->FContainerName = QStringLiteral("Иванов И.И.");
        // Provider type 75 comes back as the prefix of TempKeySignature.
        entry->FProviderType = 75;
        LoginInput in;
        in.connection = connectionTo(server);
        in.Container = entry;
        // The blank-padded pin must reach the source trimmed.
        in.Password = QStringLiteral(" pin ");
        SignatureLogin attempt(worker, source, reports.sendError(), reports.sendData(), [&in] { return in; });
        attempt.start();
        QTRY_COMPARE(reports.total(), 1);
        QCOMPARE(reports.data, 1);
        QCOMPARE(reports.key, QStringLiteral("KEY"));
        QCOMPARE(server.requestCount(), 3);

        QCOMPARE(source.signedText, QByteArray("\xea\xeb\xfe\xf7-42")); // the key in Windows-1251
        // The server time from the return part reaches the source unchanged as the signing time.
        QCOMPARE(source.signingTime, 45123.5);
        QCOMPARE(source.password, QStringLiteral("pin"));
        const wire::SoapMessage m = requestOf(server);
        QCOMPARE(m.name, QStringLiteral("LoginByElectronicSignature"));
        const wire::SoapValue *auth = m.part(QStringLiteral("AuthorisationData"));
        QVERIFY(auth);
        QCOMPARE(auth->typeName, QStringLiteral("TAuthorisationDataEDS"));
        QCOMPARE(auth->fieldText(QStringLiteral("TempKey")), QStringLiteral("ключ-42"));
        // TempKeySignature is the provider type, then "!!!", then the base64 of the raw signature
        // bytes.
        QCOMPARE(auth->fieldText(QStringLiteral("TempKeySignature")),
                 QStringLiteral("75!!!") + QString::fromLatin1(source.signature.toBase64()));
        QVERIFY(m.part(QStringLiteral("SignerCertificateData")));
    }

    void tempKeySignatures()
    {
        // ContainerTempKeySignature base64-encodes the raw bytes after its prefix.
        // IdCardTempKeySignature takes text that is already base64 and keeps it as is behind a
        // fixed prefix.
        QCOMPARE(ContainerTempKeySignature(kCryptoServiceProvider, QByteArray("sig")), QStringLiteral("99999!!!c2ln"));
        QCOMPARE(IdCardTempKeySignature(QStringLiteral("MIIB+/==")), QStringLiteral("424!!!MIIB+/=="));
    }

    // Until the card-reader service runs, the ID-card login says so plainly.
    void idCardServiceMissing()
    {
        TestHttpServer server;
        server.setReply({200, "text/xml; charset=utf-8", signatureAnswer(QStringLiteral("K"), 1, QStringLiteral("X")), 0});
        NetworkWorker worker;
        // The ID-card source points at a closed port, while the login server answers normally.
        DefaultCertificateSource source(worker, QStringLiteral("http://127.0.0.1:%1/sign_kta_cms").arg(closedPort()));
        Reports reports;
        LoginInput in;
        in.connection = connectionTo(server);
        // Neither Container nor Password is set; the ID-card login uses neither.
        IdCardLogin attempt(worker, source, reports.sendError(), reports.sendData(), [&in] { return in; });
        attempt.start();
        QTRY_COMPARE(reports.total(), 1);
        QCOMPARE(reports.errors, 1);
        // the local service, not the exchange, is what does not answer
        QCOMPARE(reports.message, logintext::idCardServiceDown());
        QCOMPARE(reports.code, 0);
        QCOMPARE(server.requestCount(), 2); // GetTempKey, GetServerDateTime; no login call
    }

    void idCardLogin()
    {
        TestHttpServer login;
        login.setReply({200, "text/xml; charset=utf-8", signatureAnswer(QStringLiteral("K1"), 1, QStringLiteral("ID")), 0});
        TestHttpServer card;
        // The card gives its code as a string, which the login must accept as it does a number.
        card.setReply({200, "application/json", R"({"error":"36864","sig":"MIIBsig=="})", 0});
        NetworkWorker worker;
        DefaultCertificateSource source(worker, card.url(QStringLiteral("/sign_kta_cms")));
        Reports reports;
        LoginInput in;
        in.connection = connectionTo(login);
        IdCardLogin attempt(worker, source, reports.sendError(), reports.sendData(), [&in] { return in; });
        attempt.start();
        QTRY_COMPARE(reports.total(), 1);
        QCOMPARE(reports.key, QStringLiteral("ID"));
        QCOMPARE(card.lastRequest().header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        // The card request is a JSON object with only the data member, sent with the JSON content
        // type.
        QCOMPARE(card.lastRequest().body, QByteArray(R"({"data":"SzE="})"));
        const wire::SoapMessage sent = requestOf(login);
        const wire::SoapValue *auth = sent.part(QStringLiteral("AuthorisationData"));
        QVERIFY(auth);
        // The card's sig text goes into the login request unchanged, behind the ID-card prefix.
        QCOMPARE(auth->fieldText(QStringLiteral("TempKeySignature")), QStringLiteral("424!!!MIIBsig=="));
    }

    // readIdCardAnswer is checked without any network. A signature gives sig in encoded. A missing
    // sig or non-JSON text gives the signature-not-received message, and a missing error member
    // gives the unknown-error message with code -99.
    void idCardAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::newRow("signature") << QByteArray(R"({"error":36864,"sig":"abc"})") << true << "abc";
        QTest::newRow("no sig") << QByteArray(R"({"error":36864})") << false << logintext::signatureNotReceived();
        QTest::newRow("not json") << QByteArray("<html/>") << false << logintext::signatureNotReceived();
        QTest::newRow("no error member") << QByteArray(R"({"sig":"abc"})") << false << "Неизвестная ошибка, код -99";
    }
    void idCardAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        const SignResult r = DefaultCertificateSource::readIdCardAnswer(body);
        QCOMPARE(r.ok, ok);
        // Which field is compared depends on ok: encoded on success, error on failure.
        QCOMPARE(ok ? r.encoded : r.error, text);
    }

    // A positive code is put in parentheses before the message, e.g. 503 gives "(503) Сервис
    // недоступен"; codes 0 and -1 leave the message alone.
    void errorText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("status") << "Сервис недоступен" << 503 << "(503) Сервис недоступен";
        QTest::newRow("fault") << "Неверный пароль" << 0 << "Неверный пароль";
        QTest::newRow("refused") << "Отказ" << -1 << "Отказ";
    }
    void errorText()
    {
        QFETCH(QString, message);
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(LoginErrorText(message, code), text);
    }

    // Password mode needs a non-blank user and password. EDS mode needs a chosen certificate, plus
    // a non-blank key password when that field is visible. ID-card mode needs no input. In the
    // rows given, a running login disables the button, and the undefined mode stays disabled even
    // with every input filled in.
    void loginButton_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("inProcess");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<bool>("keyVisible");
        QTest::addColumn<QString>("keyPassword");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("password: both given") << int(lmPassword) << false << "u" << "p" << false << false << "" << true;
        QTest::newRow("password: blanks only") << int(lmPassword) << false << "u" << "   " << false << false << ""
                                               << false;
        QTest::newRow("password: no user") << int(lmPassword) << false << " " << "p" << false << false << "" << false;
        QTest::newRow("password: in process") << int(lmPassword) << true << "u" << "p" << false << false << ""
                                              << false;
        QTest::newRow("eds: nothing chosen") << int(lmEDS) << false << "" << "" << false << false << "" << false;
        QTest::newRow("eds: container") << int(lmEDS) << false << "" << "" << true << false << "" << true;
        QTest::newRow("eds: key password missing") << int(lmEDS) << false << "" << "" << true << true << "  " << false;
        QTest::newRow("eds: key password given") << int(lmEDS) << false << "" << "" << true << true << "1" << true;
        QTest::newRow("id card: no input") << int(lmIDCard) << false << "" << "" << false << false << "" << true;
        QTest::newRow("id card: in process") << int(lmIDCard) << true << "" << "" << false << false << "" << false;
        QTest::newRow("undefined") << int(lmUndefined) << false << "u" << "p" << true << false << "" << false;
    }
    void loginButton()
    {
        LoginButtonState s;
        QFETCH(int, mode);
        // The mode is stored as int in the data table and cast back here.
        s.mode = LoginKind(mode);
        QFETCH(bool, inProcess);
        s.loginInProcess = inProcess;
        QFETCH(QString, user);
        s.userName = user;
        QFETCH(QString, password);
        s.password = password;
        QFETCH(bool, chosen);
        s.certificateChosen = chosen;
        QFETCH(bool, keyVisible);
        s.keyPasswordVisible = keyVisible;
        QFETCH(QString, keyPassword);
        s.keyPassword = keyPassword;
        QFETCH(bool, enabled);
        QCOMPARE(LoginButtonEnabled(s), enabled);
    }

    void certificateCombo()
    {
        // Makes a SigningEntry with only its container name set.
        auto entry = [](const QString &name) {
            auto e = std::make_shared<SigningEntry>();
            e->FContainerName = name;
            return e;
        };
        // With no entries the combo shows one placeholder line that ends with a space, is
        // selected, maps to -1, is disabled, and asks for a refresh on focus.
        const CertificateComboContent none = certificateComboContent({}, false);
        QCOMPARE(none.lines, QStringList{logintext::noCertificates()});
        QVERIFY(none.lines.first().endsWith(QLatin1Char(' ')));
        QCOMPARE(none.selected, 0);
        QCOMPARE(none.entryOf, QVector<int>{-1});
        QVERIFY(!none.enabled && none.focusRefresh);

        // Null entries are skipped. The single line shows A and maps back to index 1 of the input
        // list, and a sole entry is selected with runChange set.
        const CertificateComboContent one = certificateComboContent({nullptr, entry(QStringLiteral("A"))}, false);
        QCOMPARE(one.lines, QStringList{QStringLiteral("A")});
        QCOMPARE(one.entryOf, QVector<int>{1});
        QCOMPARE(one.selected, 0);
        QVERIFY(one.enabled && one.runChange);

        const CertificateComboContent two
            = certificateComboContent({entry(QStringLiteral("A")), entry(QStringLiteral("B"))}, false);
        QCOMPARE(two.lines.size(), 2);
        // With two or more entries nothing is preselected, so selected is -1.
        QCOMPARE(two.selected, -1);
        QVERIFY(two.enabled && two.runChange);

        // A failed search shows its message even though an entry is given, and the combo is
        // disabled.
        const CertificateComboContent failed = certificateComboContent({entry(QStringLiteral("A"))}, true);
        QCOMPARE(failed.lines, QStringList{logintext::certificateSearchFailed()});
        QVERIFY(!failed.enabled);
    }
};

QTEST_GUILESS_MAIN(TestLogin)
#include "tst_login.moc"
