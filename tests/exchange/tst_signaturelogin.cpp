// Signature login, with the login service called directly (through the SOAP codec both
// ways): CMS signatures are made here with OpenSSL over the one-time keys the service
// hands out, by certificates of test authorities bound to the demo traders.
#include "demo/DemoData.h"
#include "engine/CertificateAuthority.h"
#include "engine/CertificateFacts.h"
#include "engine/Clock.h"
#include "engine/SessionKeys.h"
#include "services/LoginService.h"
#include "services/TradingService.h"
#include "store/Database.h"
#include "store/DatabasePool.h"
#include "commands/OperatorCommands.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

#include <openssl/cms.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

using namespace exchange;
using wire::SoapValue;

namespace {

// How a test signature is made and wrapped. Attached keeps the signed text inside the CMS, and
// NoSigningTime leaves out every signed attribute. The other values only change the text wrapping
// in tempKeySignature.
enum class Form { Container, CryptoService, CryptoServicePem, IdCard, IdCardPem, Attached, NoSigningTime };

// A PKCS#12 file with its password. facts are filled only by issue(); signers read from files in
// the tests leave them empty.
struct Signer
{
    QByteArray p12;
    QString password;
    CertificateFacts facts;
};

// A CMS signature of `text` by the key and certificate of a PKCS#12 file, with the
// given signing time. Empty when OpenSSL refused.
QByteArray signCms(const Signer &signer, const QByteArray &text, const QDateTime &signingTime, Form form)
{
    // The PKCS#12 bytes are read from memory, and PKCS12_parse needs the password as UTF-8.
    BIO *p12In = BIO_new_mem_buf(signer.p12.constData(), int(signer.p12.size()));
    PKCS12 *p12 = d2i_PKCS12_bio(p12In, nullptr);
    BIO_free(p12In);
    EVP_PKEY *key = nullptr;
    X509 *cert = nullptr;
    STACK_OF(X509) *chain = nullptr;
    const QByteArray pass = signer.password.toUtf8();
    // When either step fails, parsed is false, no CMS is made and the result stays empty.
    const bool parsed = p12 && PKCS12_parse(p12, pass.constData(), &key, &cert, &chain) == 1;
    PKCS12_free(p12);
    QByteArray der;
    const bool detached = form != Form::Attached;
    // CMS_PARTIAL lets the signer be added after CMS_sign, CMS_BINARY signs the bytes without text
    // conversion, and every form but Attached is detached.
    const unsigned flags = CMS_BINARY | CMS_PARTIAL | (detached ? CMS_DETACHED : 0u);
    CMS_ContentInfo *cms = parsed ? CMS_sign(nullptr, nullptr, nullptr, nullptr, flags) : nullptr;
    // CMS_NOATTR gives a signer without signed attributes and so without a signing time. Otherwise
    // the signing time is set below.
    CMS_SignerInfo *si = cms ? CMS_add1_signer(cms, cert, key, EVP_sha256(),
                                               form == Form::NoSigningTime ? unsigned(CMS_NOATTR) : 0u)
                             : nullptr;
    if (si && form != Form::NoSigningTime) {
        // The signing time is set here to the time the caller chose, which may be skewed from the
        // clock, so the server's time-window check can be tested.
        ASN1_TIME *t = ASN1_TIME_set(nullptr, time_t(signingTime.toSecsSinceEpoch()));
        CMS_signed_add1_attr_by_NID(si, NID_pkcs9_signingTime, t->type, t, -1);
        ASN1_TIME_free(t);
    }
    BIO *content = BIO_new_mem_buf(text.constData(), int(text.size()));
    BIO *out = BIO_new(BIO_s_mem());
    // der is filled only when both finishing the signature and writing it as DER succeed;
    // otherwise the empty result reports that OpenSSL refused.
    if (si && CMS_final(cms, content, nullptr, flags) == 1 && i2d_CMS_bio(out, cms) == 1) {
        char *data = nullptr;
        const long size = BIO_get_mem_data(out, &data);
        der = QByteArray(data, int(size));
    }
    // Everything is freed on every path, including the objects that stayed null.
    BIO_free(out);
    BIO_free(content);
    CMS_ContentInfo_free(cms);
    EVP_PKEY_free(key);
    X509_free(cert);
    sk_X509_pop_free(chain, X509_free);
    return der;
}

// Base64 in 64-character lines between BEGIN and END CMS lines. For example, 130 Base64 characters
// give lines of 64, 64 and 2.
QByteArray pemOfCms(const QByteArray &der)
{
    QByteArray pem = "-----BEGIN CMS-----\n";
    const QByteArray b64 = der.toBase64();
    for (int i = 0; i < b64.size(); i += 64)
        pem += b64.mid(i, 64) + '\n';
    return pem + "-----END CMS-----\n";
}

// TempKeySignature as each kind of terminal signing sends it.
QString tempKeySignature(const QByteArray &der, Form form)
{
    // Each kind of terminal puts its provider type before "!!!". boundCertificateLogsIn expects
    // that number back as ProviderType.
    switch (form) {
    case Form::CryptoService: // the service's text is Base64 of the DER, encoded once more
        return QStringLiteral("99999!!!") + QString::fromLatin1(der.toBase64().toBase64());
    case Form::CryptoServicePem:
        return QStringLiteral("99999!!!") + QString::fromLatin1(pemOfCms(der).toBase64());
    case Form::IdCard: // the card service's text, as it is
        return QStringLiteral("424!!!") + QString::fromLatin1(der.toBase64());
    case Form::IdCardPem:
        return QStringLiteral("424!!!") + QString::fromLatin1(pemOfCms(der));
    case Form::Container:
    case Form::Attached:
    case Form::NoSigningTime:
        break;
    }
    // Container, Attached and NoSigningTime all end here: "75!!!" and Base64 of the DER.
    return QStringLiteral("75!!!") + QString::fromLatin1(der.toBase64());
}

// Days since 1899-12-30 plus the fraction of the day. For example, 1900-01-01 at 12:00 gives 2 +
// 0.5 = 2.5.
double utcDays(const QDateTime &utc)
{
    return double(QDate(1899, 12, 30).daysTo(utc.date())) + utc.time().msecsSinceStartOfDay() / 86400000.0;
}

// Value of the first item whose OIDName matches. Empty when the list is null or no item matches.
QString attribute(const SoapValue *list, const QString &oid)
{
    if (!list)
        return {};
    for (const SoapValue &item : list->children) {
        if (item.fieldText(QStringLiteral("OIDName")) == oid)
            return item.fieldText(QStringLiteral("OIDValue"));
    }
    return {};
}

} // namespace

// Lets Form be a column of test data.
Q_DECLARE_METATYPE(Form)

class TestSignatureLogin : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The SQLite file in the temporary folder that OperatorCommands runs against.
    QString m_url;
    std::unique_ptr<DatabasePool> m_pool;
    Clock m_clock;
    // The authority m_login trusts. Its validity starts 800 days back, so seller1's certificate
    // from 730 days back lies inside it.
    CertificateAuthority m_ca;
    Signer m_buyer1;  // bound, valid
    Signer m_seller1; // bound, expired yesterday
    Signer m_buyer2;  // bound, from an authority the exchange does not trust
    Signer m_buyer3;  // valid, bound to nobody
    // Trusts only m_ca's certificate.
    std::unique_ptr<LoginService> m_login;

    // Looks up the holder data for the login and issues a certificate whose key password is
    // "пароль-" plus the login. It then reads the facts and binds them when asked; any failure
    // ends the run.
    Signer issue(const CertificateAuthority &ca, const QString &login, const QDateTime &from, const QDateTime &to,
                 bool bind)
    {
        Signer s;
        s.password = QStringLiteral("пароль-") + login;
        CertificateAuthority::Holder holder;
        CertificateAuthority::Issued issued;
        QString error;
        Database &db = *m_pool->forThisThread();
        if (!CertificateAuthority::holderOf(db, login, &holder, &error)
            || !ca.issue(holder, from, to, s.password, &issued, &error)
            || !CertificateFacts::read(issued.certificateDer, &s.facts, &error)
            || (bind && !CertificateAuthority::bind(db, login, &s.facts, &error)))
            qFatal("cannot issue for %s: %s", qPrintable(login), qPrintable(error));
        s.p12 = issued.pkcs12;
        return s;
    }

    // The request goes through the codec, and a non-fault answer is written and read back too, so
    // the tests see what a terminal would receive. Faults are returned as made.
    CallResult call(LoginService &service, const char *operation, const QVector<SoapValue> &inputs = {})
    {
        const wire::OperationInfo *op = service.contract().find(QLatin1String(operation));
        const wire::SoapReadResult request
            = wire::readSoapEnvelope(wire::writeSoapRequest(wire::makeRequest(service.contract(), *op, inputs)));
        CallContext ctx;
        ctx.clock = &m_clock;
        ctx.db = m_pool->forThisThread();
        ctx.peer = QStringLiteral("test");
        CallResult r = service.handle(*op, request.message, ctx);
        if (!r.isFault) // and the answer back through the codec
            r.message = wire::readSoapEnvelope(wire::writeSoapResponse(r.message)).message;
        return r;
    }

    QString tempKey(LoginService &service)
    {
        // Empty when the call faults or the answer has no TempKey part.
        const CallResult r = call(service, "GetTempKey");
        const SoapValue *key = r.isFault ? nullptr : r.message.part(QStringLiteral("TempKey"));
        return key ? key->text : QString();
    }

    CallResult login(LoginService &service, const QString &key, const QString &signature)
    {
        return call(service, "LoginByElectronicSignature",
                    {SoapValue::record(QStringLiteral("AuthorisationData"), wire::contracts::LoginClassesNs,
                                       QStringLiteral("TAuthorisationDataEDS"),
                                       {SoapValue::string(QStringLiteral("TempKey"), key),
                                        SoapValue::string(QStringLiteral("TempKeySignature"), signature),
                                        SoapValue::string(QStringLiteral("IDApplication"), QStringLiteral("{TEST}")),
                                        SoapValue::string(QStringLiteral("ApplicationVersion"),
                                                          QStringLiteral("0.1.0.1"))})});
    }

    // A fresh key, signed as a terminal does (time: the server's, moved by `skewSeconds`).
    CallResult signAndLogin(LoginService &service, const Signer &signer, Form form = Form::Container,
                            int skewSeconds = 0)
    {
        // The key is fetched first, so it is fresh. The signature covers its Latin-1 bytes, with
        // the server clock plus skewSeconds as signing time.
        const QString key = tempKey(service);
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(m_clock.nowMs(), Qt::UTC).addSecs(skewSeconds);
        return login(service, key, tempKeySignature(signCms(signer, key.toLatin1(), at, form), form));
    }

    int sessionCount()
    {
        // Counts the sessions; refusals uses it to show that a refused login leaves none behind.
        return m_pool->forThisThread()->exec(QStringLiteral("SELECT COUNT(*) FROM session_keys")).scalar().toInt();
    }

    // Only the trusted authority is configured. An empty PEM gives a service with no authority, as
    // in withoutAuthorityNothingIsAccepted.
    std::unique_ptr<LoginService> serviceTrusting(const QByteArray &caPem)
    {
        ServiceConfig config;
        config.signatureCaPem = caPem;
        return std::make_unique<LoginService>(config, m_clock);
    }

    int command(const QStringList &args, const QByteArray &input, QString *err, const QStringList &caSearch = {},
                QString *output = nullptr)
    {
        // Stdin, stdout and stderr are in-memory buffers. The error text is always returned, the
        // output only when asked for, and the result is the command's exit status.
        QBuffer in, out, errors;
        in.setData(input);
        in.open(QIODevice::ReadOnly);
        out.open(QIODevice::WriteOnly);
        errors.open(QIODevice::WriteOnly);
        OperatorCommands commands(&in, &out, &errors);
        commands.setCaSearch(caSearch);
        const int status = commands.run(args, m_url);
        *err = QString::fromUtf8(errors.data());
        if (output)
            *output = QString::fromUtf8(out.data());
        return status;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // One database file that all tests share: filled once here, not copied for each test.
        m_url = QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("exchange.sqlite"));
        QString error;
        m_pool = DatabasePool::open(m_url, &error);
        QVERIFY2(m_pool && fillDemoData(*m_pool, &error), qPrintable(error));

        const QDateTime now = QDateTime::currentDateTimeUtc();
        CertificateAuthority other;
        QVERIFY2(m_ca.create(QStringLiteral("Test CA"), now.addDays(-800), now.addYears(5), &error), qPrintable(error));
        // Both authorities are named "Test CA", so refusing buyer2 cannot rest on the issuer's
        // name alone.
        QVERIFY2(other.create(QStringLiteral("Test CA"), now.addDays(-1), now.addYears(5), &error), qPrintable(error));
        m_buyer1 = issue(m_ca, QStringLiteral("buyer1"), now.addDays(-1), now.addYears(1), true);
        // Valid from 730 days ago until one day ago, so it has expired before any signing.
        m_seller1 = issue(m_ca, QStringLiteral("seller1"), now.addDays(-730), now.addDays(-1), true);
        m_buyer2 = issue(other, QStringLiteral("buyer2"), now.addDays(-1), now.addYears(1), true);
        m_buyer3 = issue(m_ca, QStringLiteral("buyer3"), now.addDays(-1), now.addYears(1), false);
        // Made last, after the certificates were bound in the database.
        m_login = serviceTrusting(m_ca.certificatePem());
    }

    void init() { m_clock.restart(); }

    // The signature form, the skew of the signing time and the provider type expected back. ±240
    // seconds is inside the five-minute window.
    void boundCertificateLogsIn_data()
    {
        QTest::addColumn<Form>("form");
        QTest::addColumn<int>("skewSeconds");
        QTest::addColumn<int>("providerType");
        QTest::newRow("key container") << Form::Container << 0 << 75;
        QTest::newRow("crypto service, Base64 twice") << Form::CryptoService << 0 << 99999;
        QTest::newRow("crypto service, PEM in Base64") << Form::CryptoServicePem << 0 << 99999;
        QTest::newRow("ID card, Base64") << Form::IdCard << 0 << 424;
        QTest::newRow("ID card, PEM") << Form::IdCardPem << 0 << 424;
        QTest::newRow("content inside the signature") << Form::Attached << 0 << 75;
        QTest::newRow("signed 4 minutes early") << Form::Container << -240 << 75;
        QTest::newRow("signed 4 minutes late") << Form::Container << 240 << 75;
    }
    void boundCertificateLogsIn()
    {
        QFETCH(Form, form);
        QFETCH(int, skewSeconds);
        QFETCH(int, providerType);
        const CallResult r = signAndLogin(*m_login, m_buyer1, form, skewSeconds);
        QVERIFY2(!r.isFault, qPrintable(r.fault.string));

        const SoapValue *user = r.message.part(QStringLiteral("AuthorizedUserData"));
        QVERIFY(user);
        QCOMPARE(int(user->fieldInt(QStringLiteral("IDRole"))), 6);
        // resolve, with a 60-second idle limit, shows that the session key belongs to buyer1 and
        // to the same trader and firm the answer reports.
        Principal who;
        QVERIFY(SessionKeys::resolve(*m_pool->forThisThread(), user->fieldText(QStringLiteral("SessionKey")),
                                     m_clock.nowMs(), 60000, &who));
        QCOMPARE(who.login, QStringLiteral("buyer1"));
        QCOMPARE(who.traderId, int(user->fieldInt(QStringLiteral("IDTrader"))));
        QCOMPARE(who.firmId, int(user->fieldInt(QStringLiteral("IDFirm"))));

        const SoapValue *signer = r.message.part(QStringLiteral("SignerCertificateData"));
        QVERIFY(signer);
        QCOMPARE(signer->fieldText(QStringLiteral("SerialNumber")), m_buyer1.facts.serial);
        QCOMPARE(signer->fieldText(QStringLiteral("PublicKey")), m_buyer1.facts.publicKey);
        QVERIFY(m_buyer1.facts.publicKey.size() > 256); // the RSA key bits, not a hash of them
        QCOMPARE(int(signer->fieldInt(QStringLiteral("ProviderType"))), providerType);
        // ValidFrom and ValidTo come as Delphi days and must match the certificate within 1e-6 of
        // a day.
        QVERIFY(qAbs(signer->fieldDouble(QStringLiteral("ValidFrom")) - utcDays(m_buyer1.facts.validFrom)) < 1e-6);
        QVERIFY(qAbs(signer->fieldDouble(QStringLiteral("ValidTo")) - utcDays(m_buyer1.facts.validTo)) < 1e-6);
        const SoapValue *subject = signer->field(QStringLiteral("SubjectInfo"));
        QCOMPARE(attribute(subject, QStringLiteral("2.5.4.3")), QStringLiteral("Покупалов Игорь Николаевич"));
        QCOMPARE(attribute(subject, QStringLiteral("2.5.4.10")), QStringLiteral("ТимберЭкспорт"));
        QCOMPARE(attribute(subject, QStringLiteral("0.9.2342.19200300.100.1.1")), QStringLiteral("buyer1"));
        QCOMPARE(attribute(signer->field(QStringLiteral("IssuerInfo")), QStringLiteral("2.5.4.3")),
                 QStringLiteral("Test CA"));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("signer");
        QTest::addColumn<int>("skewSeconds");
        QTest::addColumn<QString>("expected");
        // Each row gives a signer, a skew and a fragment the fault text must contain. 360 seconds
        // is past the five-minute window.
        QTest::newRow("expired certificate") << "seller1" << 0 << "не действовал в момент подписания";
        QTest::newRow("certificate of another CA") << "buyer2" << 0 << "неизвестным удостоверяющим центром";
        QTest::newRow("certificate bound to nobody") << "buyer3" << 0 << "не закреплён ни за одним пользователем";
        QTest::newRow("signed 6 minutes early") << "buyer1" << -360 << "более чем на 5 мин.";
        QTest::newRow("signed 6 minutes late") << "buyer1" << 360 << "более чем на 5 мин.";
    }
    void refusals()
    {
        QFETCH(QString, signer);
        QFETCH(int, skewSeconds);
        QFETCH(QString, expected);
        // Every row's signer name must be a key here, or value() gives a null pointer.
        const QHash<QString, const Signer *> signers{
            {"buyer1", &m_buyer1}, {"seller1", &m_seller1}, {"buyer2", &m_buyer2}, {"buyer3", &m_buyer3}};
        const int sessions = sessionCount();
        const CallResult r = signAndLogin(*m_login, *signers.value(signer), Form::Container, skewSeconds);
        QVERIFY(r.isFault);
        QVERIFY2(r.fault.string.contains(expected), qPrintable(r.fault.string));
        // A refused login adds no session.
        QCOMPARE(sessionCount(), sessions);
    }

    void badSignatures_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("expected");
        QTest::newRow("over another text") << "other text" << "Подпись одноразового ключа неверна";
        QTest::newRow("over the key in lower case") << "lower case" << "Подпись одноразового ключа неверна";
        QTest::newRow("no provider type") << "no type" << "не распознана";
        QTest::newRow("not a signature") << "garbage" << "не распознана";
        QTest::newRow("no signing time") << "no time" << "нет времени подписания";
    }
    void badSignatures()
    {
        QFETCH(QString, what);
        QFETCH(QString, expected);
        const QString key = tempKey(*m_login);
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(m_clock.nowMs(), Qt::UTC);
        // The result is always wrapped as Container. The form only chooses how the CMS is signed,
        // which the no-time case needs.
        const auto signedOver = [&](const QByteArray &text, Form form = Form::Container) {
            return tempKeySignature(signCms(m_buyer1, text, now, form), Form::Container);
        };
        QString signature;
        if (what == QLatin1String("other text"))
            signature = signedOver("0123456789ABCDEF");
        else if (what == QLatin1String("lower case"))
            signature = signedOver(key.toLower().toLatin1());
        else if (what == QLatin1String("no type"))
            signature = signedOver(key.toLatin1()).section(QStringLiteral("!!!"), 1);
        else if (what == QLatin1String("garbage"))
            signature = QStringLiteral("75!!!") + QString::fromLatin1(QByteArray("not a signature").toBase64());
        else
            signature = signedOver(key.toLatin1(), Form::NoSigningTime);
        const CallResult r = login(*m_login, key, signature);
        QVERIFY(r.isFault);
        QVERIFY2(r.fault.string.contains(expected), qPrintable(r.fault.string));
    }

    void oneTimeKeysAreSingleUse()
    {
        const QString key = tempKey(*m_login);
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(m_clock.nowMs(), Qt::UTC);
        const QString good = tempKeySignature(signCms(m_buyer1, key.toLatin1(), now, Form::Container), Form::Container);
        // After one successful use, the same key with the same valid signature is refused as used.
        QVERIFY(!login(*m_login, key, good).isFault);
        const CallResult again = login(*m_login, key, good);
        QVERIFY(again.isFault);
        QVERIFY2(again.fault.string.contains(QStringLiteral("уже использован")), qPrintable(again.fault.string));

        // A refused attempt uses its key up as well.
        const QString other = tempKey(*m_login);
        const QString wrong
            = tempKeySignature(signCms(m_buyer1, "something else", now, Form::Container), Form::Container);
        // A refused attempt also uses up its key, so the right signature afterwards is refused as
        // used.
        QVERIFY(login(*m_login, other, wrong).isFault);
        const QString right
            = tempKeySignature(signCms(m_buyer1, other.toLatin1(), now, Form::Container), Form::Container);
        QVERIFY(login(*m_login, other, right).fault.string.contains(QStringLiteral("уже использован")));
    }

    void oneTimeKeysMustBeIssuedAndFresh()
    {
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(m_clock.nowMs(), Qt::UTC);
        // Sixty-four 'A's, a key the service never issued.
        const QString invented = QString(64, QLatin1Char('A'));
        const CallResult unknown = login(
            *m_login, invented,
            tempKeySignature(signCms(m_buyer1, invented.toLatin1(), now, Form::Container), Form::Container));
        QVERIFY2(unknown.fault.string.contains(QStringLiteral("не выдавался")), qPrintable(unknown.fault.string));

        const QString key = tempKey(*m_login);
        // 301 seconds is past the 300-second lifetime. The signature is made at the new time, so
        // only the key's age is wrong.
        m_clock.advance(301 * 1000); // past the five-minute lifetime
        const CallResult late = login(*m_login, key,
                                      tempKeySignature(signCms(m_buyer1, key.toLatin1(),
                                                               QDateTime::fromMSecsSinceEpoch(m_clock.nowMs(), Qt::UTC),
                                                               Form::Container),
                                                       Form::Container));
        QVERIFY2(late.fault.string.contains(QStringLiteral("одноразового ключа истёк")), qPrintable(late.fault.string));
    }

    void withoutAuthorityNothingIsAccepted()
    {
        // An empty PEM means no trusted authority, so even a bound, valid certificate is refused.
        std::unique_ptr<LoginService> off = serviceTrusting({});
        const CallResult r = signAndLogin(*off, m_buyer1);
        QVERIFY(r.isFault);
        QVERIFY2(r.fault.string.contains(QStringLiteral("не настроен")), qPrintable(r.fault.string));
    }

    void operatorIssuesCertificates()
    {
        const QString caDir = m_dir.filePath(QStringLiteral("ca"));
        QString err;
        // A second "ca init" on the same folder fails and keeps the authority. The key file must
        // not be readable by group or others.
        QCOMPARE(command({"ca", "init", "--dir", caDir}, {}, &err), 0);
        QCOMPARE(command({"ca", "init", "--dir", caDir}, {}, &err), 1); // never replaced
        QVERIFY2(err.contains(QLatin1String("not replaced")), qPrintable(err));
        QCOMPARE(QFile::permissions(QDir(caDir).filePath(CertificateAuthority::keyFileName()))
                     & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());

        const QString p12 = m_dir.filePath(QStringLiteral("broker.p12"));
        // The key password comes from stdin. Issuing again to the same file, or for an unknown
        // user, fails and writes no file.
        QCOMPARE(command({"user", "cert", "broker", "--ca-dir", caDir, "--out", p12, "--password-stdin"}, "секрет\n",
                         &err),
                 0);
        QCOMPARE(command({"user", "cert", "broker", "--ca-dir", caDir, "--out", p12, "--password-stdin"}, "x\n", &err),
                 1); // a key file is never overwritten
        QCOMPARE(command({"user", "cert", "nobody", "--ca-dir", caDir, "--out", p12 + "2", "--password-stdin"}, "x\n",
                         &err),
                 1);
        QVERIFY(!QFile::exists(p12 + "2"));

        QFile file(p12);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The password is the stdin line without its newline. facts stay empty because only the
        // PKCS#12 is needed to sign.
        Signer broker{file.readAll(), QStringLiteral("секрет"), {}};
        QFile caFile(QDir(caDir).filePath(CertificateAuthority::certificateFileName()));
        QVERIFY(caFile.open(QIODevice::ReadOnly));
        std::unique_ptr<LoginService> service = serviceTrusting(caFile.readAll());
        const CallResult r = signAndLogin(*service, broker);
        QVERIFY2(!r.isFault, qPrintable(r.fault.string));
        QCOMPARE(int(r.message.part(QStringLiteral("AuthorizedUserData"))->fieldInt(QStringLiteral("IDRole"))), 3);

        // Removing the binding ends it.
        QCOMPARE(command({"user", "cert", "broker", "--remove"}, {}, &err), 0);
        QVERIFY(signAndLogin(*service, broker).fault.string.contains(QStringLiteral("не закреплён")));

        // Issue and removal are on the audit trail, the refused attempts are not.
        const SqlResult trail = m_pool->forThisThread()->exec(
            QStringLiteral("SELECT action, after_text FROM audit_log WHERE object = 'user:broker' ORDER BY id"));
        QCOMPARE(trail.size(), 2);
        QCOMPARE(trail.value(0, 0).toString(), QStringLiteral("user.cert_issue"));
        QVERIFY(trail.value(0, 1).toString().contains(QStringLiteral("sha256")));
        QVERIFY(!trail.value(0, 1).toString().contains(QStringLiteral("секрет")));
        QCOMPARE(trail.value(1, 0).toString(), QStringLiteral("user.cert_remove"));
    }

    // "user cert": the authority is the one the exchange trusts, expired certificates are
    // not bound, and a removal says whether there was anything to remove.
    void certificateCommands_data()
    {
        // Placeholders in the arguments (OUT, EMPTY, EXPIRED) are replaced with paths in the
        // test's temporary folder.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("search"); // "trusted": a folder without authority, then one with
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");    // in the output or the error text
        QTest::addColumn<QString>("neverSays");
        QTest::newRow("issued by the trusted authority")
            << QStringList{"user", "cert", "observer", "--out", "OUT", "--password", "p"} << "trusted" << 0
            << "certificate issued to observer" << "";
        QTest::newRow("no authority anywhere names --ca-dir")
            << QStringList{"user", "cert", "observer", "--out", "OUT", "--password", "p"} << "none" << 1
            << "with --ca-dir DIR" << "ca init";
        QTest::newRow("a folder without authority named by --ca-dir")
            << QStringList{"user", "cert", "observer", "--ca-dir", "EMPTY", "--out", "OUT", "--password", "p"}
            << "trusted" << 1 << "--ca-dir DIR" << "ca init";
        QTest::newRow("expired certificate not bound")
            << QStringList{"user", "cert", "regulator", "EXPIRED"} << "" << 1 << "expired on" << "bound to";
        QTest::newRow("removal of nothing") << QStringList{"user", "cert", "regulator", "--remove"} << "" << 0
                                            << "had no certificate bound; nothing removed" << "certificate of regulator removed";
        QTest::newRow("removal of a binding") << QStringList{"user", "cert", "buyer1", "--remove"} << "" << 0
                                              << "certificate of buyer1 removed" << "nothing";
        QTest::newRow("removal for nobody") << QStringList{"user", "cert", "nobody", "--remove"} << "" << 1
                                            << "no user \"nobody\"" << "removed";
    }
    void certificateCommands()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, search);
        QFETCH(int, status);
        QFETCH(QString, says);
        QFETCH(QString, neverSays);
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString empty = work.filePath(QStringLiteral("empty"));
        const QString trusted = work.filePath(QStringLiteral("trusted"));
        QVERIFY(QDir().mkpath(empty));
        QString error;
        // The trusted authority is saved into the "trusted" folder on every run.
        QVERIFY2(m_ca.save(trusted, &error), qPrintable(error));
        QFile expired(work.filePath(QStringLiteral("expired.crt")));
        QVERIFY(expired.open(QIODevice::WriteOnly));
        // seller1's expired certificate as DER, for the row that tries to bind it.
        expired.write(m_seller1.facts.der);
        expired.close();
        // buyer1 is bound again before each row, so the removal row finds a binding even if an
        // earlier row or test removed it.
        QVERIFY(CertificateAuthority::bind(*m_pool->forThisThread(), QStringLiteral("buyer1"), &m_buyer1.facts,
                                           &error));
        for (QString &a : args) {
            a.replace(QLatin1String("OUT"), work.filePath(QStringLiteral("out.p12")));
            a.replace(QLatin1String("EMPTY"), empty);
            a.replace(QLatin1String("EXPIRED"), expired.fileName());
        }
        // "trusted" searches the empty folder and then the one with the authority, "none" only the
        // empty folder, and an empty value searches nowhere.
        const QStringList caSearch = search == QLatin1String("trusted") ? QStringList{empty, trusted}
            : search == QLatin1String("none")                          ? QStringList{empty}
                                                                        : QStringList{};
        QString err, out;
        QCOMPARE(command(args, {}, &err, caSearch, &out), status);
        QVERIFY2((out + err).contains(says), qPrintable(out + err));
        if (!neverSays.isEmpty())
            QVERIFY2(!(out + err).contains(neverSays), qPrintable(out + err));
        // out.p12 exists exactly when the command succeeded and had an --out argument.
        QCOMPARE(QFile::exists(work.filePath(QStringLiteral("out.p12"))), status == 0 && args.contains("--out"));
    }

    void demoKeysLogIn()
    {
        // Databases of their own: the demo keys rebind their users.
        const QString keys = m_dir.filePath(QStringLiteral("demo-keys"));
        QString error;
        // A second and a third database of their own, as the comment above says, so the shared one
        // keeps its bindings.
        std::unique_ptr<DatabasePool> first
            = DatabasePool::open(QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("demo1.sqlite")), &error);
        QVERIFY2(first && fillDemoData(*first, &error), qPrintable(error));
        QVERIFY2(writeDemoKeys(*first, keys, &error), qPrintable(error));
        QFile buyer1(QDir(keys).filePath(QStringLiteral("buyer1.p12")));
        QVERIFY(buyer1.open(QIODevice::ReadOnly));
        const QByteArray p12 = buyer1.readAll();
        QVERIFY(QFile::exists(QDir(keys).filePath(QStringLiteral("makler.p12"))));
        QVERIFY(QFile::exists(QDir(keys).filePath(QStringLiteral("seller1.p12"))));

        // A demo database made anew keeps the keys terminals already have.
        std::unique_ptr<DatabasePool> second
            = DatabasePool::open(QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("demo2.sqlite")), &error);
        QVERIFY2(second && fillDemoData(*second, &error), qPrintable(error));
        // Writing the keys for a new demo database leaves buyer1's existing key file byte for byte
        // as it was.
        QVERIFY2(writeDemoKeys(*second, keys, &error), qPrintable(error));
        buyer1.seek(0);
        QCOMPARE(buyer1.readAll(), p12);

        QFile ca(demoAuthorityFile(keys));
        QVERIFY(ca.open(QIODevice::ReadOnly));
        // m_pool is swapped in only for the login, so tempKey and call use the second database. It
        // is swapped back before the checks, since a failing QVERIFY returns early.
        std::swap(m_pool, second);
        std::unique_ptr<LoginService> service = serviceTrusting(ca.readAll());
        // The demo key files are protected by demo::kKeyPassword.
        const CallResult r = signAndLogin(*service, Signer{p12, QString::fromLatin1(demo::kKeyPassword), {}});
        std::swap(m_pool, second);
        QVERIFY2(!r.isFault, qPrintable(r.fault.string));
        QCOMPARE(int(r.message.part(QStringLiteral("AuthorizedUserData"))->fieldInt(QStringLiteral("IDRole"))), 6);
    }
};

QTEST_GUILESS_MAIN(TestSignatureLogin)
#include "tst_signaturelogin.moc"
