// The crypto-service client against the local crypto-service simulator: the list and
// sign exchanges, framing and error reports, the signing-time text, and how the
// service's certificate descriptions are read.
#include "PeerProcess.h"
#include "TestPki.h"
#include "login/CryptoXmlElement.h"
#include "login/CryptoError.h"
#include "login/LoginTexts.h"
#include "login/CertificateDetails.h"
#include "login/ServiceCertificate.h"
#include "login/SigningEntry.h"
#include "login/CryptoServiceClient.h"
#include "login/SignatureEngine.h"
#include "login/CryptoServiceTime.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace terminal;

namespace {

// Asks the system for a free localhost port by listening on port 0, then closes the server.
// Nothing listens on that port afterwards unless another process takes it, so the "not running"
// row of the failure table gets a refused connection.
quint16 closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

// Wraps a string as a DER UTF8String: tag byte 0x0c, one length byte, then the UTF-8 bytes. For
// example, nine digits become 0x0c 0x09 followed by the digits. A single length byte is the short
// DER form, so it holds only for values under 128 bytes.
QByteArray utf8String(const QString &s)
{
    const QByteArray v = s.toUtf8();
    return QByteArray(1, 0x0c) + char(v.size()) + v;
}

// Element names and texts of a request's children, in order.
QStringList requestChildren(const QByteArray &xml, QString *type)
{
    // Stays empty, and *type stays untouched, unless the document's root is OperationRequest.
    QStringList children;
    QXmlStreamReader r(xml);
    if (r.readNextStartElement() && r.name() == QLatin1String("OperationRequest")) {
        *type = r.attributes().value(QStringLiteral("Type")).toString();
        // readElementText consumes each child up to its end tag. The next readNextStartElement
        // therefore moves to the following sibling, so only direct children are listed, each as
        // name=text.
        while (r.readNextStartElement())
            children << r.name().toString() + QLatin1Char('=') + r.readElementText();
    }
    return children;
}

// Wraps the fragment in a Certificate root so every test row can give only the inner elements. An
// empty fragment still parses, to a bare root.
ServiceCertificate certificateFrom(const QByteArray &innerXml)
{
    std::unique_ptr<CryptoXmlElement> root;
    QString error;
    // A parse failure aborts the whole run, because a broken fixture would otherwise show up as a
    // misleading field mismatch.
    if (CryptoXmlElement::parse("<Certificate>" + innerXml + "</Certificate>", &root, &error)
        != CryptoXmlElement::ParseResult::Ok)
        qFatal("bad fixture: %s", qPrintable(error));
    return ServiceCertificate::fromXml(*root);
}

// Turns one named member of a parsed certificate into comparable text. Dates are written as ISO
// strings, an invalid date as an empty string, and the visitor flag as true or false.
QString fieldOf(const ServiceCertificate &c, const QString &field)
{
    const auto date = [](const QDateTime &t) { return t.isValid() ? t.toString(Qt::ISODate) : QString(); };
    const QHash<QString, QString> fields{
        {"UNP", c.UNP},
        {"PassportSerial", c.PassportSerial},
        {"SubjectCredentialDocum", c.SubjectCredentialDocum},
        {"SubjectCredentialNum", c.SubjectCredentialNum},
        {"SubjectCredentialDate", date(c.SubjectCredentialDate)},
        {"SubjectCredentialDateBegin", date(c.SubjectCredentialDateBegin)},
        {"SubjectCredentialDateEnd", date(c.SubjectCredentialDateEnd)},
        {"IncorporationForm", c.IncorporationForm},
        {"IsCanBeVisitor", c.IsCanBeVisitor ? QStringLiteral("true") : QStringLiteral("false")},
        {"PublicKey", c.PublicKey},
        {"IDCertificate", c.IDCertificate},
        {"SubjectCommonName", c.SubjectCommonName},
        {"ValidFrom", date(c.ValidFrom)},
        {"CertSubjectName", c.CertSubjectName},
    };
    // Unknown field names are fatal, so a typo in a data row cannot pass by comparing two empty
    // strings.
    if (!fields.contains(field))
        qFatal("no field %s", qPrintable(field));
    return fields.value(field);
}

} // namespace

// Runs a crypto-service simulator process per test on a loopback port and drives the client, the
// signature engine and the certificate readers against it. Parsing-only tests feed XML directly.
class TestCryptoService : public QObject
{
    Q_OBJECT

    TestPki pki;
    // Holds the .crt/.key pairs written in initTestCase. Every simulator is started with --keys
    // pointing here, and the directory is removed when the test object is destroyed.
    QTemporaryDir keys;
    TestIdentity ivanov, petrov;

    // The keys directory always comes first; extra arguments such as --fault or --extra-amount
    // follow. On failure the process's error text is logged, because QVERIFY only reports the
    // false result.
    bool startService(PeerProcess &peer, const QStringList &extra = {})
    {
        const bool ok = peer.start(PeerProcess::CryptoService,
                                   QStringList{QStringLiteral("--keys"), keys.path()} + extra);
        if (!ok)
            qWarning("crypto service: %s", qPrintable(peer.errorText()));
        return ok;
    }

    static QString keyId(const TestIdentity &id)
    {
        CertificateDetails info;
        info.LoadCertFromStream(id.certDer);
        // the service names a certificate by its subject key identifier
        const QString line = info.GetExtensionFieldByOIDName(QStringLiteral("2.5.29.14"));
        return QString(line).remove(QLatin1Char(':'));
    }

private slots:
    // Issues two identities from the test CA. The first has a common name, an organisation, a
    // DER-encoded extension and a fixed validity window; the second has only a common name and
    // default validity.
    void initTestCase()
    {
        QVERIFY(keys.isValid());
        TestCertSpec a;
        a.subject = {{"CN", "Иванов Иван"}, {"O", "ООО Лес"}};
        // The extension value must already be DER, hence utf8String. certificateList reads the
        // same digits back as UNP.
        a.extensions = {{"1.3.6.1.4.1.12656.104.3", utf8String(QStringLiteral("190000001"))}};
        a.notBefore = QDateTime(QDate(2024, 3, 5), QTime(8, 0), Qt::UTC);
        a.notAfter = QDateTime(QDate(2027, 3, 5), QTime(8, 0), Qt::UTC);
        ivanov = pki.issue(a);
        TestCertSpec b;
        b.subject = {{"CN", "Петров Пётр"}};
        petrov = pki.issue(b);
        // The tests index the service's list with the a- pair at 0 and the b- pair at 1.
        for (const auto &[name, id] : {qMakePair(QStringLiteral("a-ivanov"), ivanov), qMakePair(QStringLiteral("b-petrov"), petrov)}) {
            QVERIFY(TestPki::writeFile(keys.filePath(name + QStringLiteral(".crt")), id.certPem()));
            QVERIFY(TestPki::writeFile(keys.filePath(name + QStringLiteral(".key")), id.keyPem));
        }
    }

    void certificateList()
    {
        PeerProcess service;
        QVERIFY(startService(service));
        CryptoServiceClient op(QStringLiteral("127.0.0.1"), service.port(), 5, 5);
        QVector<ServiceCertificate> list;
        QString error;
        QVERIFY2(op.GetCertificateList(&list, &error), qPrintable(error));
        // Two key pairs were written, so exactly two described certificates are expected.
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].IDCertificate, keyId(ivanov));
        QCOMPARE(list[0].SubjectCommonName, QStringLiteral("Иванов Иван"));
        QCOMPARE(list[0].UNP, QStringLiteral("190000001"));
        // The display name combines the common name, the organisation in parentheses, the validity
        // days and the issuer's name.
        QCOMPARE(list[0].CertSubjectName,
                 QStringLiteral("Иванов Иван (ООО Лес) на период с 05.03.2024 по 05.03.2027 Brontal Test CA"));
        // The second identity has no organisation, so no parenthesised part follows its common
        // name.
        QVERIFY(list[1].CertSubjectName.startsWith(QStringLiteral("Петров Пётр на период с ")));
        QCOMPARE(list[1].PublicKey.size(), 130);

        QString type;
        // value(0) gives an empty array if no request was recorded. requestChildren then returns
        // an empty list, and the comparison fails instead of indexing out of range.
        const QStringList children = requestChildren(service.requests().value(0), &type);
        QCOMPARE(type, QStringLiteral("privateKeysEnumeration"));
        // Child order is part of the request format, so the whole list is compared, not just its
        // members.
        QCOMPARE(children, (QStringList{"KeyUsageMask=0x80", "Restrictions=valid", "ReturnCertType=xml"}));
    }

    // More certificates announced than described: the rest stay empty and the login
    // list offers only the described ones.
    void announcedButMissingCertificates()
    {
        PeerProcess service;
        // --extra-amount 2 makes the simulator announce two certificates more than it describes,
        // and --visitor marks the described ones as allowed to be visitors.
        QVERIFY(startService(service, {QStringLiteral("--extra-amount"), QStringLiteral("2"), QStringLiteral("--visitor")}));
        CryptoServiceClient op(QStringLiteral("127.0.0.1"), service.port(), 5, 5);
        QVector<ServiceCertificate> list;
        QVERIFY(op.GetCertificateList(&list, nullptr));
        // Two described and two announced-only certificates; the last two keep default, empty
        // members.
        QCOMPARE(list.size(), 4);
        QVERIFY(list[0].IsCanBeVisitor);
        QVERIFY(list[2].IDCertificate.isEmpty() && list[3].SubjectCommonName.isEmpty());

        // An empty key folder leaves the crypto service as the only source of containers, so the
        // count below covers service entries alone.
        QTemporaryDir empty;
        SignatureSettings s;
        s.KeyFolder = empty.path();
        s.CryptoPort = service.port();
        SignatureEngine engine(s);
        ContainerList entries;
        engine.GetContainerList(&entries, coListWithCert);
        // Only the two described certificates become login entries, though the list above had
        // four.
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0]->ContainerName(), list[0].CertSubjectName);
        QCOMPARE(entries[0]->FFQCN, list[0].IDCertificate);
        QCOMPARE(entries[0]->FProviderType, kCryptoServiceProvider);
        QCOMPARE(entries[0]->FProviderName, QStringLiteral("Vaduzod"));
        QVERIFY(entries[0]->FIsPasswordSet);
        QVERIFY(entries[0]->needsPassword());
    }

    void sign()
    {
        PeerProcess service;
        QVERIFY(startService(service));
        CryptoServiceClient op(QStringLiteral("127.0.0.1"), service.port(), 5, 5);
        // The content holds non-ASCII bytes, so the Content element below shows whether the
        // request carries it as Base64.
        const QByteArray content("\xea\xeb\xfe\xf7-42");
        QByteArray signature;
        ServiceCertificate signer;
        QString error;
        QVERIFY2(op.SignStream(keyId(ivanov), QStringLiteral("1234"),
                               QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2), Qt::UTC), content, &signature, &signer,
                               &error),
                 qPrintable(error));
        // The service reports back which certificate signed, and it is the one asked for.
        QCOMPARE(signer.IDCertificate, keyId(ivanov));

        // The signature is the service's text (Base64 of its CMS), byte for byte.
        const QByteArray cms = QByteArray::fromBase64(signature);
        // Decoding and re-encoding reproduces the text only if the service's Base64 had no line
        // breaks or other variations, so the client passes it on unchanged.
        QCOMPARE(QString::fromLatin1(cms.toBase64()), QString::fromLatin1(signature));
        QVERIFY(TestPki::verifyDetached(cms, content, pki.caCertDer()));
        // The CMS signing time equals the time given to SignStream, to the second.
        QCOMPARE(TestPki::inspect(cms).signingTime, QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2), Qt::UTC));

        QString type;
        const QStringList children = requestChildren(service.requests().value(0), &type);
        QCOMPARE(type, QStringLiteral("sign"));
        // SigningTime is sent without leading zeros, in the format that signingTimeText checks
        // separately.
        QCOMPARE(children,
                 (QStringList{QStringLiteral("CertificateId=") + keyId(ivanov), "Password=1234",
                              "SigningTime=2024-3-5T9:7:2Z", QStringLiteral("Content=") + content.toBase64(),
                              "ReturnCertType=xml"}));
    }

    // The engine's road for crypto-service entries, the wrong password included.
    void signByContThroughService()
    {
        PeerProcess service;
        QVERIFY(startService(service));
        SignatureSettings s;
        s.CryptoPort = service.port();
        SignatureEngine engine(s);
        SigningEntry entry;
        // Setting this provider type sends SignByCont to the crypto service instead of a local
        // key. FFQCN carries the key identifier the service knows.
        entry.FProviderType = kCryptoServiceProvider;
        entry.FFQCN = keyId(petrov);
        QByteArray signature;
        CertificateDetails described;
        engine.SignByCont(entry, QStringLiteral("1234"), "key", &signature, &described, 45356.5);
        QVERIFY(TestPki::verifyDetached(QByteArray::fromBase64(signature), "key", pki.caCertDer()));
        // The certificate description filled from the service answer carries the key identifier as
        // its serial number and the subject's common name under OID 2.5.4.3.
        QCOMPARE(described.FProviderType, 99999u);
        QCOMPARE(described.FSerialNumber, keyId(petrov));
        QCOMPARE(described.GetSubjectFieldByOIDName(QStringLiteral("2.5.4.3")), QStringLiteral("Петров Пётр"));

        QString message;
        // A wrong password is reported by throwing CryptoError. If nothing is thrown, message
        // stays empty and the comparison fails.
        try {
            engine.SignByCont(entry, QStringLiteral("4321"), "key", &signature, nullptr, 45356.5);
        } catch (const CryptoError &e) {
            message = e.message();
        }
        QCOMPARE(message, QStringLiteral("Неверный пароль к личному ключу"));
    }

    // Each fault name is passed to the simulator's --fault switch. The empty fault starts no
    // simulator at all, and the client meets the closed port.
    void failures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong type byte") << "wrong-type" << logintext::csReceiveFailed();
        QTest::newRow("zero length") << "zero-length" << logintext::csReceiveFailed();
        QTest::newRow("short read") << "short" << logintext::csReceiveFailed();
        QTest::newRow("time-out") << "silent" << logintext::csReceiveFailed();
        QTest::newRow("error report") << "error" << "Сервис остановлен администратором";
        QTest::newRow("not XML") << "not-xml" << logintext::csListXmlFailed();
        QTest::newRow("not running") << "" << logintext::csConnectFailed();
    }
    void failures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        PeerProcess service;
        // Kept only for the empty fault; otherwise it is replaced by the simulator's own port.
        quint16 port = closedPort();
        if (!fault.isEmpty()) {
            QVERIFY(startService(service, {QStringLiteral("--fault"), fault}));
            port = service.port();
        }
        // The two numeric arguments are 1 here instead of the 5 used elsewhere. The elapsed check
        // below requires every failure, the silent one included, to return within 4000 ms.
        CryptoServiceClient op(QStringLiteral("127.0.0.1"), port, 1, 1);
        QVector<ServiceCertificate> list;
        QString error;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!op.GetCertificateList(&list, &error));
        QVERIFY2(error.startsWith(message), qPrintable(error));
        // A failed exchange leaves the output list empty, not partly filled.
        QVERIFY(list.isEmpty());
        QVERIFY(clock.elapsed() < 4000);

        // The sign request meets the same checks.
        QByteArray signature;
        // The same client is reused for a sign request, which hits the same fault.
        QVERIFY(!op.SignStream(keyId(ivanov), QStringLiteral("1234"), QDateTime::currentDateTimeUtc(), "x", &signature,
                               nullptr, &error));
        // Only the not-XML case reports a sign-specific message; framing, connection and
        // error-report failures give the same text as for the list.
        if (fault == QLatin1String("not-xml"))
            QCOMPARE(error, logintext::csSignXmlFailed());
        else
            QCOMPARE(error, message);
    }

    // A service that never answers costs the certificate list its own short bound, not
    // the receive time-out meant for signing; the list then has no service entries.
    void silentServiceListGivesUp()
    {
        // A silent service accepts the connection and never answers.
        PeerProcess service;
        QVERIFY(startService(service, {QStringLiteral("--fault"), QStringLiteral("silent")}));
        QTemporaryDir empty;
        SignatureSettings s;
        s.KeyFolder = empty.path();
        s.CertificateFolder = empty.path();
        s.CryptoPort = service.port();
        // Pins the default receive time-out, so a quick return proves the list used
        // CryptoListTimeOut and not this value.
        QCOMPARE(s.CryptoReciveTimeOut, 600);
        s.CryptoListTimeOut = 1;
        SignatureEngine engine(s);
        ContainerList list;
        QElapsedTimer clock;
        clock.start();
        engine.GetContainerList(&list, coListWithCert);
        // The 20000 ms bound is far below the 600 receive time-out, so waiting for that time-out
        // would break it.
        QVERIFY2(clock.elapsed() < 20000, "the list waited for the signing time-out");
        QVERIFY(list.isEmpty());
        // Exactly one request reached the service, so the engine made one attempt at the list.
        QCOMPARE(service.requests().size(), 1);
    }

    void responseChecks_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("message");
        QTest::newRow("other root") << QByteArray("<Answer Type=\"x\"/>") << logintext::csNoOperationResponse();
        QTest::newRow("no type") << QByteArray("<OperationResponse/>") << logintext::csNoResponseType();
        QTest::newRow("report without text") << QByteArray("<OperationResponse Type=\"errorReport\"/>")
                                             << logintext::csNoErrorText();
        // Tabs and line feeds are trimmed from both ends, while the blanks inside them survive.
        // The expected text therefore starts and ends with one space.
        QTest::newRow("report text trimmed of tabs and line feeds")
            << QByteArray("<OperationResponse Type=\"errorReport\"><E>\n\t Нет ключа \t\n</E></OperationResponse>")
            << " Нет ключа ";
    }
    void responseChecks()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, message);
        // Works on XML directly, without a simulator, to check each response rule alone.
        CryptoServiceAnswersProbe probe;
        QCOMPARE(probe.check(xml), message);
    }

    void listShapes_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("message");
        // An answer of the right type without a Certificates element fails before any certificate
        // is read.
        QTest::newRow("no list element") << QByteArray("<OperationResponse Type=\"privateKeysEnumeration\"/>")
                                         << logintext::csNoCertificatesTag();
        QTest::newRow("no ValidAmount")
            << QByteArray("<OperationResponse Type=\"privateKeysEnumeration\"><Certificates/></OperationResponse>")
            << QStringLiteral("НЕ удалось найти a") + QStringLiteral("трибут: ValidAmountв тэге: Certificates");
    }
    void listShapes()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, message);
        CryptoServiceAnswersProbe probe;
        QCOMPARE(probe.list(xml), message);
    }

    // The service's time format has no zero padding, and years outside a fixed range are replaced
    // by the range's bounds.
    void signingTimeText_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("no leading zeros") << QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2), Qt::UTC) << "2024-3-5T9:7:2Z";
        QTest::newRow("two digits") << QDateTime(QDate(2024, 12, 25), QTime(23, 59, 59), Qt::UTC)
                                    << "2024-12-25T23:59:59Z";
        // In both clamped rows the input's minutes survive while the other fields take the bound's
        // values: 33 stays here, and 2 stays in the next row.
        QTest::newRow("before 2000") << QDateTime(QDate(1999, 12, 31), QTime(22, 33, 44), Qt::UTC) << "2000-1-1T0:33:0Z";
        QTest::newRow("2128 and later") << QDateTime(QDate(2128, 6, 1), QTime(1, 2, 3), Qt::UTC)
                                        << "2127-12-31T23:2:59Z";
        QTest::newRow("last plain year") << QDateTime(QDate(2127, 6, 1), QTime(1, 2, 3), Qt::UTC) << "2127-6-1T1:2:3Z";
    }
    void signingTimeText()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        QCOMPARE(CryptoServiceTime::SigningTimeText(time), text);
    }

    // Each row gives inner XML for a Certificate, the member to read and its expected text.
    void certificateSources_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        const QByteArray ext = "<Extensions>";
        const QByteArray end = "</Extensions>";
        // The expected 111 comes after 222 in the document. The lookup therefore follows a fixed
        // order of OIDs, not document order, and skips the empty first element.
        QTest::newRow("UNP: first non-empty")
            << ext + "<E Oid=\"1.3.6.1.4.1.12156.2.2.18\"></E><E Oid=\"1.2.112.1.2.1.1.1.1.2\">222</E>"
                     "<E Oid=\"1.2.112.1.3.1.1.1.4.1\">111</E>" + end
            << "UNP" << "111";
        // The value under the element whose attribute is spelled oid wins over the earlier
        // element's, even though the other OID comes first in the document.
        QTest::newRow("UNP: own OID first")
            << ext + "<E Oid=\"1.3.6.1.4.1.12656.104.3\">2</E><E oid=\"1.3.6.1.4.1.12156.2.2.18\">1</E>" + end << "UNP"
            << "1";
        QTest::newRow("passport serial fallback") << ext + "<E Oid=\"1.2.112.1.2.1.1.1.1.1\">MP123</E>" + end
                                                  << "PassportSerial" << "MP123";
        // The OID value is taken over the Procuration element's type when both are present.
        QTest::newRow("credential by OID")
            << ext + "<E Oid=\"1.3.6.1.4.1.12156.2.2.2.1\">Доверенность</E>"
                     "<Procuration><ProcurationType>Устав</ProcurationType></Procuration>" + end
            << "SubjectCredentialDocum" << "Доверенность";
        QTest::newRow("credential in contact-Procuration")
            << ext + "<contact-Procuration><X Oid=\"1.3.6.1.4.1.12156.2.2.2.2\">N-5</X></contact-Procuration>" + end
            << "SubjectCredentialNum" << "N-5";
        QTest::newRow("credential in Procuration")
            << ext + "<Procuration><ProcurationType>Устав</ProcurationType></Procuration>" + end
            << "SubjectCredentialDocum" << "Устав";
        // Day-first text here and year-first text in the next row both give midnight UTC of the
        // same day.
        QTest::newRow("credential date by OID, day first")
            << ext + "<E Oid=\"1.3.6.1.4.1.12156.2.2.2.3\">05-03-2024</E>" + end << "SubjectCredentialDate"
            << "2024-03-05T00:00:00Z";
        QTest::newRow("credential date in Procuration, year first")
            << ext + "<Procuration><ProcurationIssueDate>2024-03-05</ProcurationIssueDate></Procuration>" + end
            << "SubjectCredentialDate" << "2024-03-05T00:00:00Z";
        QTest::newRow("privileges start with time")
            << ext + "<Procuration><PrivilegesStartTime>2024-03-05T10:11:12Z</PrivilegesStartTime></Procuration>" + end
            << "SubjectCredentialDateBegin" << "2024-03-05T10:11:12Z";
        QTest::newRow("privileges end by OID") << ext + "<E Oid=\"1.3.6.1.4.1.12156.2.2.2.5\">31-12-2025</E>" + end
                                               << "SubjectCredentialDateEnd" << "2025-12-31T00:00:00Z";
        QTest::newRow("incorporation form by OID") << ext + "<E Oid=\"1.2.643.6.3.1.2.1\">ООО</E>" + end
                                                   << "IncorporationForm" << "ООО";
        QTest::newRow("incorporation form in LegalStatus")
            << ext + "<LegalStatus><Other/><PrivatePerson Description=\"Физическое лицо\"/></LegalStatus>" + end
            << "IncorporationForm" << "Физическое лицо";
        // The incorporation form can also come from a Description attribute inside ExtKeyUsage,
        // not only from an OID or LegalStatus.
        QTest::newRow("incorporation form in ExtKeyUsage")
            << ext + "<ExtKeyUsage><SmallUndertaker Description=\"ИП\"/></ExtKeyUsage>" + end << "IncorporationForm"
            << "ИП";
        QTest::newRow("visitor") << ext + "<NRVX-TradePermissions><NRVX-VisitorPermission/></NRVX-TradePermissions>" + end
                                 << "IsCanBeVisitor" << "true";
        // An empty permissions element counts as no visitor right; only the nested
        // VisitorPermission element sets it.
        QTest::newRow("no visitor") << ext + "<NRVX-TradePermissions/>" + end << "IsCanBeVisitor" << "false";
        QTest::newRow("sign public key") << QByteArray("<SubjectPublicKeyInfo><SignPublicKey>AB</SignPublicKey></SubjectPublicKeyInfo>")
                                         << "PublicKey" << "AB";
        // Leading and trailing tabs and line feeds go, but blanks and the carriage return from the
        // character reference stay.
        QTest::newRow("text keeps blanks and returns")
            << QByteArray("<Subject><A Oid=\"2.5.4.3\">\n\t Иванов &#13;\t</A></Subject>") << "SubjectCommonName"
            << " Иванов \r";
        // Only the first child node's text counts. Here that node is an element, so the name comes
        // out empty and the trailing text is ignored.
        QTest::newRow("element text is the first node's")
            << QByteArray("<Subject><A Oid=\"2.5.4.3\"><B>x</B>after</A></Subject>") << "SubjectCommonName" << "";
        QTest::newRow("exact OID only") << QByteArray("<Subject><A Oid=\"2.5.4.30\">x</A></Subject>")
                                        << "SubjectCommonName" << "";
        // An unpadded validity time is parsed and comes back padded in ISO form.
        QTest::newRow("validity") << QByteArray("<CertificateValidity><NotBefore>2024-3-5T9:07:02Z</NotBefore></CertificateValidity>")
                                  << "ValidFrom" << "2024-03-05T09:07:02Z";
        // With no inner elements every member keeps its default, so IDCertificate is empty.
        QTest::newRow("missing parts") << QByteArray() << "IDCertificate" << "";
    }
    void certificateSources()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QCOMPARE(fieldOf(certificateFrom(xml), field), value);
    }

    // What the signature core makes of a service certificate.
    void describedServiceCertificate()
    {
        // A hand-built service certificate is described the way the signature core describes a
        // file certificate, with its fields written as OID=value lists.
        ServiceCertificate c = certificateFrom(
            "<Subject><A Oid=\"2.5.4.3\">Иванов</A><A Oid=\"2.5.4.10\">ООО Лес</A></Subject>"
            "<Issuer><A Oid=\"2.5.4.3\">УЦ</A></Issuer>"
            "<Extensions><E Oid=\"2.5.29.14\">0A0B</E><E Oid=\"1.3.6.1.4.1.12156.2.2.2.4\">01-02-2024</E></Extensions>"
            "<CertificateValidity><NotBefore>2024-03-05</NotBefore><NotAfter>2025-03-05</NotAfter></CertificateValidity>"
            "<SubjectPublicKeyInfo><PublicKey>0411</PublicKey></SubjectPublicKeyInfo>");
        CertificateDetails info;
        info.LoadFromCryptoService(c);
        QCOMPARE(info.FProviderType, 99999u);
        QCOMPARE(info.FSerialNumber, QStringLiteral("0A0B"));
        // The length equals the four characters of the PublicKey text here.
        QCOMPARE(info.FPublicKeyLength, 4);
        QCOMPARE(info.FCertName, QStringLiteral("Иванов (ООО Лес) на период с 05.03.2024 по 05.03.2025 УЦ"));
        QCOMPARE(info.FSubjectOID.mid(0, 3), (QStringList{"2.5.4.3=Иванов", "2.5.4.10=ООО Лес", "2.5.4.6="}));
        QCOMPARE(info.FSubjectOID.size(), 21); // 19 fields, one credential date, the visitor mark
        QCOMPARE(info.FSubjectOID.at(19), QStringLiteral("1.3.6.1.4.1.12156.2.2.2.4=45323"));
        QCOMPARE(info.FSubjectOID.last(), QStringLiteral("1.3.6.1.4.1.40346.1=11"));
        QCOMPARE(info.FIssuerOID.first(), QStringLiteral("2.5.4.3=УЦ"));
        QCOMPARE(info.FIssuerOID.size(), 7);
        QCOMPARE(info.FExtensionsOID.at(3), QStringLiteral("2.5.29.14=0A0B"));
        // Loading again after setting the visitor flag changes only the last subject entry's
        // value.
        c.IsCanBeVisitor = true;
        info.LoadFromCryptoService(c);
        QCOMPARE(info.FSubjectOID.last(), QStringLiteral("1.3.6.1.4.1.40346.1=99"));
    }

private:
    // Runs the response readers on a document as the client receives it.
    struct CryptoServiceAnswersProbe
    {
        // Returns the literal <ok> when the response passes, otherwise the error text the client
        // would report.
        QString check(const QByteArray &xml);
        // Runs the general response check first, then the certificate-list reader, and returns the
        // first error met.
        QString list(const QByteArray &xml);
    };
};

#include "login/CryptoServiceAnswers.h"

QString TestCryptoService::CryptoServiceAnswersProbe::check(const QByteArray &xml)
{
    CryptoServiceAnswers r;
    QString error;
    // The second argument is null; the test sees load problems only through what CheckResponse
    // reports afterwards.
    r.Load(xml, nullptr);
    return r.CheckResponse(&error) ? QStringLiteral("<ok>") : error;
}

QString TestCryptoService::CryptoServiceAnswersProbe::list(const QByteArray &xml)
{
    CryptoServiceAnswers r;
    QString error;
    r.Load(xml, nullptr);
    QVector<ServiceCertificate> certificates;
    // A list is read only from a response that passed the general check, as the client does.
    if (!r.CheckResponse(&error))
        return error;
    return r.ReadCertificateList(&certificates, &error) ? QStringLiteral("<ok>") : error;
}

// No widgets are built here, so a GUI-less application object is enough for the network and XML
// code.
QTEST_GUILESS_MAIN(TestCryptoService)
#include "tst_cryptoservice.moc"
