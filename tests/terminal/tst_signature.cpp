// The signature core on this platform: key containers as PKCS#12 files, personal
// store certificates matched to them by public key, detached CMS signatures checked
// with OpenSSL, and the description of certificates.
#include "TestPki.h"
#include "login/CryptoError.h"
#include "login/LoginTexts.h"
#include "login/Pkcs12KeyFolder.h"
#include "login/CertificateDetails.h"
#include "login/SigningEntry.h"
#include "login/SignatureEngine.h"

#include "SoapValue.h"

#include <QDir>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace terminal;

// Registers the enum so that QTest data columns and QFETCH can carry it by value inside a
// QVariant.
Q_DECLARE_METATYPE(SignContainerList)

namespace {

// Returns a localhost port that had a listener a moment ago and has none on return, so connecting
// to it is expected to be refused.
quint16 closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

// Builds a spec whose subject holds only a common name; every other field keeps the TestCertSpec
// defaults.
TestCertSpec person(const QString &cn)
{
    TestCertSpec wanted;
    wanted.subject = {{"CN", cn}};
    return wanted;
}

QByteArray utf8String(const QString &s)
{
    const QByteArray v = s.toUtf8();
    // Tag byte 0x0c (DER UTF8String), then a one-byte short-form length, so the value must stay
    // under 128 UTF-8 bytes because char() would cut a longer size. Example: "190000001" gives 0c
    // 09 followed by the nine digits.
    return QByteArray(1, 0x0c) + char(v.size()) + v;
}

QByteArray bmpString(const QString &s)
{
    QByteArray v;
    // Each UTF-16 code unit is written big-endian, high byte first, so every character takes two
    // bytes.
    for (QChar c : s)
        v.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    // Tag 0x1e (DER BMPString) and one length byte that counts bytes, not characters: "AB1234567"
    // has nine units, so the length byte is 18.
    return QByteArray(1, 0x1e) + char(v.size()) + v;
}

// Signs the text and reduces the outcome to one string: the CryptoError message on failure, or the
// "<signed>" marker on success. Data rows can then name either one as the expected result.
QString signError(SignatureEngine &engine, const SigningEntry &entry, const QString &password,
                  const QByteArray &text)
{
    QByteArray signature;
    try {
        // No details object is requested, since only success or the error text is compared. A
        // fixed nonzero server time is passed, so the engine does not fall back to the local
        // clock.
        engine.SignByCont(entry, password, text, &signature, nullptr, 45356.5);
    } catch (const CryptoError &e) {
        return e.message();
    }
    return QStringLiteral("<signed>");
}

} // namespace

class TestSignature : public QObject
{
    Q_OBJECT

    TestPki pki;
    // Holds the keys and certs folders for the whole run and deletes them when the test object is
    // destroyed.
    QTemporaryDir tmp;
    SignatureSettings settings;
    // inside has its certificate in its container, storeOnly has its certificate only in the
    // personal store, keyOnly has a certificate in neither place, and locked has a
    // password-protected key.
    TestIdentity inside, storeOnly, keyOnly, locked;

    // Paths are joined with '/' on every platform, which Qt file APIs accept.
    QString keyFile(const QString &name) const { return settings.KeyFolder + QLatin1Char('/') + name; }

    // Reads one container through a fresh engine. On failure it only warns and returns a default
    // entry, so the later comparisons report the problem.
    SigningEntry container(const QString &file)
    {
        SignatureEngine engine(settings);
        SigningEntry entry;
        if (!engine.GetContainerInfo(keyFile(file), &entry, Pkcs12KeyFolder::kProviderType))
            qWarning("container %s unreadable", qPrintable(file));
        return entry;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        QVERIFY(pki.isValid());
        // Both folders live inside the temporary directory, so each run starts with empty folders.
        settings.KeyFolder = tmp.filePath(QStringLiteral("keys"));
        settings.CertificateFolder = tmp.filePath(QStringLiteral("certs"));
        settings.CryptoPort = closedPort(); // no crypto service running
        QVERIFY(QDir().mkpath(settings.KeyFolder) && QDir().mkpath(settings.CertificateFolder));

        inside = pki.issue(person(QStringLiteral("Inside")));
        storeOnly = pki.issue(person(QStringLiteral("Store Only")));
        keyOnly = pki.issue(person(QStringLiteral("Key Only")));
        locked = pki.issue(person(QStringLiteral("Locked")));
        // The stranger's certificate goes into the store, but its key goes into no container, so
        // it must never be matched to a listed entry.
        const TestIdentity stranger = pki.issue(person(QStringLiteral("Stranger")));
        QVERIFY(!inside.isNull() && !storeOnly.isNull() && !keyOnly.isNull() && !locked.isNull());

        // The third pkcs12 argument puts the certificate inside the container. Only a-inside and
        // d-locked have it there, which the container-list rows rely on.
        QVERIFY(TestPki::writeFile(keyFile(QStringLiteral("a-inside.p12")), TestPki::pkcs12(inside, {}, true)));
        QVERIFY(TestPki::writeFile(keyFile(QStringLiteral("b-store.p12")), TestPki::pkcs12(storeOnly, {}, false)));
        QVERIFY(TestPki::writeFile(keyFile(QStringLiteral("c-keyonly.pfx")), TestPki::pkcs12(keyOnly, {}, false)));
        // Its key needs the password; its certificate is kept in the clear.
        QVERIFY(TestPki::writeFile(keyFile(QStringLiteral("d-locked.p12")),
                                   TestPki::pkcs12(locked, QStringLiteral("secret"), true, true)));
        // e-broken keeps a container extension but holds unreadable content, and notes.txt has a
        // foreign extension; neither appears in any listing row.
        QVERIFY(TestPki::writeFile(keyFile(QStringLiteral("e-broken.p12")), "not a container"));
        QVERIFY(TestPki::writeFile(keyFile(QStringLiteral("notes.txt")), "not a container either"));

        // The store holds a PEM file, a DER file and a PEM block whose body is no certificate.
        // Only the PEM one belongs to a container (b-store).
        QVERIFY(TestPki::writeFile(settings.CertificateFolder + QStringLiteral("/store.pem"), storeOnly.certPem()));
        QVERIFY(TestPki::writeFile(settings.CertificateFolder + QStringLiteral("/stranger.cer"), stranger.certDer));
        QVERIFY(TestPki::writeFile(settings.CertificateFolder + QStringLiteral("/junk.pem"),
                                   "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"));
    }

    // Names are expected in file-name order. "With certificate" lists containers that have one,
    // whether inside or matched from the store. "Without" lists those with none inside, matched or
    // not. "All" is the union, and "only container" lists those that carry their certificate
    // inside.
    void containerList_data()
    {
        QTest::addColumn<SignContainerList>("mode");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("with certificate") << coListWithCert
                                          << QStringList{"a-inside", "b-store", "d-locked"};
        QTest::newRow("without certificate in the container") << coListWithoutCert
                                                             << QStringList{"b-store", "c-keyonly"};
        QTest::newRow("all") << coListAll << QStringList{"a-inside", "b-store", "c-keyonly", "d-locked"};
        QTest::newRow("only container certificates") << coListOnlyContainerCert
                                                     << QStringList{"a-inside", "d-locked"};
    }
    void containerList()
    {
        QFETCH(SignContainerList, mode);
        QFETCH(QStringList, names);
        SignatureEngine engine(settings);
        ContainerList list;
        engine.GetContainerList(&list, mode);
        QStringList shown;
        for (const auto &e : qAsConst(list)) {
            shown << e->ContainerName();
            QCOMPARE(e->FProviderType, Pkcs12KeyFolder::kProviderType);
            QVERIFY(e->FProviderType > 24);
            QCOMPARE(e->FProviderName, Pkcs12KeyFolder::providerName());
            const QFileInfo file(e->FFQCN);
            QVERIFY(file.isAbsolute());
            QCOMPARE(file.absolutePath(), QDir(settings.KeyFolder).absolutePath());
            // completeBaseName drops only the last suffix, so "c-keyonly.pfx" yields "c-keyonly".
            QCOMPARE(file.completeBaseName(), e->ContainerName());
            // This is false even for d-locked, because its certificate is readable without the
            // password; the protection shows in FIsPasswordSet below.
            QVERIFY(!e->needsPassword());
        }
        QCOMPARE(shown, names);

        for (const auto &e : qAsConst(list)) {
            const CertificateEncoding cert = e->CertEncodedData();
            if (e->ContainerName() == QLatin1String("a-inside")) {
                QVERIFY(e->FIsCertOnContainer);
                QCOMPARE(cert.CertEncodedData, inside.certDer);
                QCOMPARE(cert.CertName, QStringLiteral("Inside"));
            } else if (e->ContainerName() == QLatin1String("b-store")) {
                QVERIFY(!e->FIsCertOnContainer);
                // b-store never appears in the only-container-certificates row, so this guard
                // covers each row that does list it.
                if (mode == coListWithoutCert || mode == coListWithCert || mode == coListAll) {
                    QCOMPARE(e->FCertStorData, storeOnly.certDer);
                    QCOMPARE(cert.CertEncodedData, storeOnly.certDer);
                    QCOMPARE(cert.CertName, QStringLiteral("Store Only"));
                }
            } else if (e->ContainerName() == QLatin1String("d-locked")) {
                QCOMPARE(cert.CertEncodedData, locked.certDer);
            }
            // The list tells keys apart by their certificates' holders.
            QCOMPARE(e->FIsPasswordSet, e->ContainerName() == QLatin1String("d-locked"));
            // The cached summary must equal one computed afresh from the same certificate bytes at
            // the current time.
            QCOMPARE(e->FCertSummary, SignatureEngine::certificateSummary(cert.CertEncodedData,
                                                                           QDateTime::currentDateTimeUtc()));
            // The display line begins with the container name; the dialog test shows the full form
            // "name — summary".
            QCOMPARE(e->DisplayLine().startsWith(e->ContainerName()), true);
        }
    }

    void certificateSummary_data()
    {
        QTest::addColumn<QString>("org");
        QTest::addColumn<int>("daysLeft");
        QTest::addColumn<QString>("summary");
        // %1 and %2 are the notBefore and notAfter dates in dd.MM.yyyy. The test fills them in
        // itself because the dates move with the clock.
        QTest::newRow("person") << "" << 30 << "Кедров Иван, действителен с %1 по %2";
        QTest::newRow("person of a firm") << "Лесторг" << 30 << "Кедров Иван (Лесторг), действителен с %1 по %2";
        // A certificate that ended two days ago gets the expired prefix ahead of the usual
        // summary; one with 30 days left does not.
        QTest::newRow("expired") << "" << -2
                                 << logintext::certificateExpired() + "Кедров Иван, действителен с %1 по %2";
    }
    void certificateSummary()
    {
        QFETCH(QString, org);
        QFETCH(int, daysLeft);
        QFETCH(QString, summary);
        TestCertSpec wanted = person(QStringLiteral("Кедров Иван"));
        // O is appended after CN, and the summary shows it in parentheses after the holder's name.
        if (!org.isEmpty())
            wanted.subject.append({"O", org});
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The dates are relative to now, so the expired row stays expired and the others stay
        // valid in every run.
        wanted.notBefore = now.addDays(-100);
        wanted.notAfter = now.addDays(daysLeft);
        const TestIdentity id = pki.issue(wanted);
        QVERIFY(!id.isNull());
        const QString format = QStringLiteral("dd.MM.yyyy");
        QCOMPARE(SignatureEngine::certificateSummary(id.certDer, now),
                 summary.arg(wanted.notBefore.date().toString(format), wanted.notAfter.date().toString(format)));
        // Empty certificate bytes give an empty summary rather than an error.
        QCOMPARE(SignatureEngine::certificateSummary({}, now), QString());
    }

    // A protected container asks for its password once; the answer opens it or is
    // refused as wrong, and an unprotected one never asks.
    void passwordPrompt_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("answers"); // "<declined>" for Cancel
        QTest::addColumn<QString>("result");
        QTest::newRow("right password") << "d-locked.p12" << QStringList{"secret"} << "<signed>";
        QTest::newRow("wrong password") << "d-locked.p12" << QStringList{"secre"}
                                        << logintext::containerWrongPassword("d-locked");
        QTest::newRow("declined") << "d-locked.p12" << QStringList{"<declined>"} << "Операция отменена пользователем.";
        QTest::newRow("nothing typed") << "d-locked.p12" << QStringList{""}
                                       << logintext::containerNeedsPassword("d-locked");
        QTest::newRow("not protected") << "a-inside.p12" << QStringList{} << "<signed>";
    }
    void passwordPrompt()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, answers);
        QFETCH(QString, result);
        const SigningEntry entry = container(file);
        SignatureEngine engine(settings);
        QStringList asked;
        // The prompt records each container name it is asked about and answers from the row in
        // order. Past the end, answers.value gives an empty string, but the final check fails any
        // second question anyway.
        engine.setPasswordPrompt([&](const QString &name) -> std::optional<QString> {
            asked << name;
            const QString a = answers.value(asked.size() - 1);
            if (a == QLatin1String("<declined>"))
                return std::nullopt;
            return a;
        });
        // The password argument is empty, so any password has to come from the prompt.
        QCOMPARE(signError(engine, entry, QString(), "key"), result);
        // A protected container is asked about exactly once, by its container name; the
        // unprotected row expects no question at all.
        QCOMPARE(asked, answers.isEmpty() ? QStringList() : QStringList{entry.ContainerName()});
    }

    void emptyFoldersListNothing()
    {
        SignatureSettings none = settings;
        // This folder is never created. A missing key folder lists nothing, even though the
        // certificates folder still holds store certificates.
        none.KeyFolder = tmp.filePath(QStringLiteral("absent"));
        SignatureEngine engine(none);
        ContainerList list;
        engine.GetContainerList(&list, coListAll);
        QVERIFY(list.isEmpty());
    }

    // The digest follows the certificate's signature algorithm.
    void signatureIsDetachedCms_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QByteArray>("digest");
        // The digest named in the spec must reappear as the CMS digest algorithm. EC appears with
        // two digests, so the key type alone cannot decide the choice.
        QTest::newRow("EC, SHA-384") << int(TestCertSpec::Ec) << QByteArray("SHA384");
        QTest::newRow("RSA, SHA-256") << int(TestCertSpec::Rsa) << QByteArray("SHA256");
        QTest::newRow("EC, SHA-512") << int(TestCertSpec::Ec) << QByteArray("SHA512");
    }
    void signatureIsDetachedCms()
    {
        QFETCH(int, key);
        QFETCH(QByteArray, digest);
        TestCertSpec wanted = person(QStringLiteral("Signer"));
        wanted.key = TestCertSpec::KeyType(key);
        wanted.digest = digest;
        const TestIdentity signer = pki.issue(wanted);
        // The certificate is inside and there is no password, so signing needs neither the store
        // nor a prompt.
        QVERIFY(TestPki::writeFile(keyFile(QStringLiteral("z-signer.p12")), TestPki::pkcs12(signer, {}, true)));
        const SigningEntry entry = container(QStringLiteral("z-signer.p12"));

        const QByteArray text("\xea\xeb\xfe\xf7-42"); // a one-time key in Windows-1251
        // Built from a local wall-clock reading; the CMS must carry the same reading marked as
        // UTC.
        const double serverTime = wire::toDelphiDateTime(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2), Qt::LocalTime));
        SignatureEngine engine(settings);
        QByteArray signature;
        CertificateDetails described;
        engine.SignByCont(entry, QString(), text, &signature, &described, serverTime);
        // Removed right after signing, so later listings of the key folder see only the files from
        // initTestCase.
        QFile::remove(keyFile(QStringLiteral("z-signer.p12")));

        const TestPki::CmsFacts facts = TestPki::inspect(signature);
        QVERIFY(facts.parsed);
        QVERIFY(facts.detached);
        QCOMPARE(facts.signers, 1);
        QCOMPARE(facts.certificates, 1);
        // Exactly one signer and one embedded certificate, the signer's own, and no CRLs.
        QCOMPARE(facts.crls, 0);
        QCOMPARE(facts.signerCertDer, signer.certDer);
        QCOMPARE(facts.digest, digest);
        // The attributes are sorted so that their order in the set does not matter.
        // 1.2.840.113549.1.9.5 is the PKCS#9 signing-time attribute that carries the server time.
        QStringList attributes = facts.signedAttributes;
        attributes.sort();
        // content type and message digest come with every signed attribute set
        QCOMPARE(attributes, (QStringList{"1.2.840.113549.1.9.3", "1.2.840.113549.1.9.4", "1.2.840.113549.1.9.5"}));
        // the server's reading of its clock, without zone conversion
        QCOMPARE(facts.signingTime, QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2), Qt::UTC));
        QString error;
        // Verification chains to the test CA and uses the original text as detached content; one
        // appended byte must make it fail.
        QVERIFY2(TestPki::verifyDetached(signature, text, pki.caCertDer(), &error), qPrintable(error));
        QVERIFY(!TestPki::verifyDetached(signature, text + "x", pki.caCertDer()));

        QCOMPARE(described.FProviderType, Pkcs12KeyFolder::kProviderType);
        QCOMPARE(described.FCertRawData, signer.certDer);
        // The details output repeats the provider type, the signer's certificate bytes and the
        // signing time found in the CMS.
        QCOMPARE(described.FSigningTime, facts.signingTime);
    }

    void lockedContainerSignsWithItsPassword()
    {
        const SigningEntry entry = container(QStringLiteral("d-locked.p12"));
        SignatureEngine engine(settings);
        QByteArray signature;
        // The password is passed directly, so no prompt is involved; 0 as server time makes the
        // engine take the local clock.
        engine.SignByCont(entry, QStringLiteral("secret"), "key", &signature, nullptr, 0);
        QVERIFY(TestPki::verifyDetached(signature, "key", pki.caCertDer()));
        // 0: the local time now
        const QDateTime now = QDateTime::currentDateTime();
        // The local wall-clock reading is relabelled as UTC, the same way a server time is
        // written. 120 s allows for slow runs.
        const QDateTime wall(now.date(), now.time(), Qt::UTC);
        QVERIFY(qAbs(TestPki::inspect(signature).signingTime.secsTo(wall)) < 120);
    }

    void signingFailures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << "d-locked.p12" << "wrong" << QByteArray("key")
                                        << logintext::containerWrongPassword("d-locked");
        // No prompt is installed on this engine, so an empty password ends in the needs-password
        // message instead of a question.
        QTest::newRow("no password, nobody to ask") << "d-locked.p12" << "" << QByteArray("key")
                                                    << logintext::containerNeedsPassword("d-locked");
        QTest::newRow("container gone") << "gone.p12" << "" << QByteArray("key") << "Ключевой набор не существует";
        QTest::newRow("no certificate") << "c-keyonly.pfx" << "" << QByteArray("key")
                                        << "Объект или свойство не найдено.";
        // Empty data is refused even with a valid, unprotected container.
        QTest::newRow("empty data") << "a-inside.p12" << "" << QByteArray() << logintext::emptyData();
    }
    void signingFailures()
    {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        // For "gone.p12" a valid entry is read from a-inside and then pointed at a path that does
        // not exist. The failure therefore comes from the missing file, not from reading the
        // entry.
        SigningEntry entry = container(file == QLatin1String("gone.p12") ? QStringLiteral("a-inside.p12") : file);
        entry.FFQCN = keyFile(file);
        SignatureEngine engine(settings);
        QCOMPARE(signError(engine, entry, password, text), message);
    }

    void errorCodes()
    {
        const CryptoError wrong(CryptoError::SCARD_W_WRONG_CHV);
        // The named constant keeps the smart-card error code, and its symbolic name becomes the
        // message.
        QCOMPARE(wrong.ErrorCode(), 0x8010006Bu);
        QCOMPARE(wrong.ErrorMessage(), QStringLiteral("SCARD_W_WRONG_CHV"));
        const CryptoError other(0x12345, QStringLiteral("bad thing"));
        // A code without a known name is printed in decimal: 0x12345 is 74565, followed on the
        // next line by the caller's text.
        QCOMPARE(other.message(), QStringLiteral("System Error.  Code: 74565.\nbad thing"));
    }

    void displayName_data()
    {
        QTest::addColumn<QList<QPair<QByteArray, QString>>>("subject");
        QTest::addColumn<QList<QPair<QByteArray, QString>>>("caSubject");
        QTest::addColumn<QString>("name");
        using Subject = QList<QPair<QByteArray, QString>>;
        // The CA subject supplies the issuer part: its O when present, otherwise its CN (last
        // row).
        const Subject ca{{"O", "ОАО Удостоверяющий центр"}, {"CN", "УЦ"}};
        // The holder's O wins over its CN in the display name.
        QTest::newRow("organisation holds") << Subject{{"CN", "Иванов"}, {"O", "ООО Лес"}} << ca
                                            << "ООО Лес на период с 05.03.2024 по 04.03.2026 выдан ОАО Удостоверяющий центр";
        QTest::newRow("common name holds") << Subject{{"CN", "Иванов И.И."}} << ca
                                           << "Иванов И.И. на период с 05.03.2024 по 04.03.2026 выдан ОАО Удостоверяющий центр";
        QTest::newRow("person by surname and name")
            << Subject{{"CN", " петров пётр "}, {"SN", "Петров"}, {"2.5.4.41", "Пётр"}} << ca
            << "Петров Пётр ( петров пётр ) на период с 05.03.2024 по 04.03.2026 выдан ОАО Удостоверяющий центр";
        QTest::newRow("issuer without organisation") << Subject{{"CN", "Сидоров"}} << Subject{{"CN", "Корневой"}}
                                                     << "Сидоров на период с 05.03.2024 по 04.03.2026 выдан Корневой";
    }
    void displayName()
    {
        using Subject = QList<QPair<QByteArray, QString>>;
        QFETCH(Subject, subject);
        QFETCH(Subject, caSubject);
        QFETCH(QString, name);
        // Each row issues from its own CA, so the issuer subject can vary per row.
        TestPki ca(caSubject);
        TestCertSpec wanted;
        wanted.subject = subject;
        // Times near midnight pin the date to UTC: 23:30 UTC on 5 March must still print as
        // 05.03.2024, and 01:00 on 4 March as 04.03.2026.
        wanted.notBefore = QDateTime(QDate(2024, 3, 5), QTime(23, 30), Qt::UTC);
        wanted.notAfter = QDateTime(QDate(2026, 3, 4), QTime(1, 0), Qt::UTC);
        CertificateDetails info;
        QVERIFY(info.LoadCertFromStream(ca.issue(wanted).certDer));
        QCOMPARE(info.FCertName, name);
    }

    void certificateFields()
    {
        TestCertSpec wanted;
        wanted.subject = {{"CN", "Иванов"}, {"O", "ООО Лес"}, {"ST", "Минская"}};
        wanted.serialHex = "1A2B";
        wanted.notBefore = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2), Qt::UTC);
        // The first two values become subject fields readable by OID. The third is not found under
        // its own OID but under 1.3.6.1.4.1.12156.2.2.2.1 as hex. An unknown OID lands in the
        // extension list as hex.
        wanted.extensions = {
            {"1.3.6.1.4.1.12656.104.3", utf8String(QStringLiteral("190000001"))},
            {"1.2.112.1.2.1.1.1.1.1", bmpString(QStringLiteral("AB1234567"))},
            {"1.3.6.1.4.1.12656.113.1", utf8String(QStringLiteral("Дов"))}, // private, formatted, renamed
            {"1.2.3.4.5", QByteArray("\x04\x02\x01\x02", 4)},                  // any other: the extension list
        };
        const TestIdentity id = pki.issue(wanted);
        CertificateDetails info;
        QVERIFY(info.LoadCertFromStream(id.certDer));
        QCOMPARE(info.FCertRawData, id.certDer);
        QCOMPARE(info.FSerialNumber, QStringLiteral("1A2B"));
        QCOMPARE(info.FPublicKeyLength, 65); // an uncompressed P-256 point
        // Hex text doubles the count: 65 bytes give 130 characters, starting with 04 for the
        // uncompressed form.
        QCOMPARE(info.FPublicKey.size(), 130);
        QVERIFY(info.FPublicKey.startsWith(QLatin1String("04")));
        // SHA-1 over the public key info, compared with TestPki's own computation.
        QCOMPARE(info.FPublicKeySHA1, TestPki::publicKeyInfoSha1(id.certDer));
        QCOMPARE(info.FValidFrom, wanted.notBefore);

        // Only the first three OID entries are compared; later entries can hold fields taken from
        // extensions, like those read below.
        QCOMPARE(info.FSubjectOID.mid(0, 3),
                 (QStringList{"2.5.4.3=Иванов", "2.5.4.10=ООО Лес", "2.5.4.8=Минская"}));
        // ST is written as S in the X.500 form.
        QCOMPARE(info.FSubjectX500, (QStringList{"CN=Иванов", "O=ООО Лес", "S=Минская"}));
        QCOMPARE(info.GetSubjectFieldByX500Name(QStringLiteral("O")), QStringLiteral("ООО Лес"));
        QCOMPARE(info.GetIssuerFieldByOIDName(QStringLiteral("2.5.4.10")), QStringLiteral("Brontal Test CA"));
        QCOMPARE(info.FIssuerString, info.FIssuerOID.join(QLatin1Char('\n')));
        QCOMPARE(info.GetSubjectFieldByOIDName(QStringLiteral("1.3.6.1.4.1.12656.104.3")), QStringLiteral("190000001"));
        QCOMPARE(info.GetSubjectFieldByOIDName(QStringLiteral("1.2.112.1.2.1.1.1.1.1")), QStringLiteral("AB1234567"));
        QCOMPARE(info.GetSubjectFieldByOIDName(QStringLiteral("1.3.6.1.4.1.12156.2.2.2.1")),
                 QStringLiteral("0c 06 d0 94 d0 be d0 b2"));
        QVERIFY(info.GetSubjectFieldByOIDName(QStringLiteral("1.3.6.1.4.1.12656.113.1")).isEmpty());
        QCOMPARE(info.GetExtensionFieldByOIDName(QStringLiteral("1.2.3.4.5")), QStringLiteral("04 02 01 02"));
        // Standard extensions are rendered as text: basic constraints as CA:FALSE, and key usage
        // as its flag names.
        QCOMPARE(info.GetExtensionFieldByOIDName(QStringLiteral("2.5.29.19")), QStringLiteral("CA:FALSE"));
        QCOMPARE(info.GetExtensionFieldByOIDName(QStringLiteral("2.5.29.15")),
                 QStringLiteral("Digital Signature, Non Repudiation"));
        QCOMPARE(info.FSubjectString, info.FSubjectOID.join(QLatin1Char('\n')));

        // A serial with its top bit set keeps the sign byte.
        wanted.serialHex = "80";
        // info is reused, so this second load must replace the fields of the first.
        QVERIFY(info.LoadCertFromStream(pki.issue(wanted).certDer));
        // A DER INTEGER whose first byte has its top bit set needs a leading zero byte to stay
        // positive, so 80 reads back as 0080.
        QCOMPARE(info.FSerialNumber, QStringLiteral("0080"));
        QVERIFY(!info.LoadCertFromStream("no certificate"));
        // A failed load leaves the serial empty instead of keeping the previous one.
        QVERIFY(info.FSerialNumber.isEmpty());
    }

    void mimeCoding()
    {
        // The explicit length 13 keeps the leading NUL byte and everything after it.
        const QByteArray bytes("\x00\xff\x10 signature", 13);
        QString text;
        QVERIFY(SignatureEngine::EncodeMIME(bytes, &text));
        // The encoding is plain Base64 with no line breaks, the same as QByteArray::toBase64.
        QCOMPARE(text, QString::fromLatin1(bytes.toBase64()));
        QByteArray back;
        QVERIFY(SignatureEngine::DecodeMIME(text, &back));
        QCOMPARE(back, bytes);
        // A character outside the Base64 alphabet, whether ASCII or Cyrillic, makes decoding fail.
        QVERIFY(!SignatureEngine::DecodeMIME(QStringLiteral("ab!c"), &back));
        QVERIFY(!SignatureEngine::DecodeMIME(QStringLiteral("абвг"), &back));
    }
};

// A GUI-less main is enough, since this test creates no widgets.
QTEST_GUILESS_MAIN(TestSignature)
#include "tst_signature.moc"
