/*
 * Exercises the SOAP codec end to end with Qt Test. Requests and responses are built from the
 * englServ, loginService and updateService operation tables through makeRequest and makeResponse,
 * serialized with writeSoapRequest or writeSoapResponse, and parsed back with readSoapEnvelope,
 * whose SoapReadResult carries ok and error, the message, or a fault. Recorded XML fixtures pin
 * the exact request shape and the reading of answers, faults and multi-reference records.
 * Data-driven slots cover xsd dateTime forms, booleans, text round trips, refusal of
 * unrepresentable text and refusal of hostile or broken envelopes. Payload strings inside parts
 * are decoded with the WireText helpers.
 */
#include "Operations.h"
#include "SoapCodec.h"
#include "WireText.h"

#include <QFile>
#include <QtTest>

using namespace wire;

// Loads a fixture from the BRONTAL_FIXTURES soap directory. A missing file aborts the whole run
// through qFatal instead of failing a single slot, since every test that reads it would otherwise
// compare against empty data.
static QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(BRONTAL_FIXTURES "/soap/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return f.readAll();
}

// Item separator of the wire text format; '#' ends a record. Expected payloads are built item by
// item with it.
static const QChar D(kDel);

class TestSoapCodec : public QObject
{
    Q_OBJECT
private slots:
    // Builds GetPeriods the way a client does: three integer items through RequestWriter, wrapped
    // in one string part named Request, plus an auth header. The serialized XML is compared, after
    // trimming, with the recorded fixture, so any change to namespaces, prefixes or element order
    // fails here. It also pins the SOAPAction string for GetPeriods.
    void requestHasTheHistoricalShape()
    {
        const OperationInfo *op = englServ().find(QStringLiteral("GetPeriods"));
        QVERIFY(op);
        RequestWriter w;
        w.add(QStringLiteral("ID_SECTION"), 2).add(QStringLiteral("ID_SESSION"), 41).add(QStringLiteral("ID_TYPE_MARKET"), 1);
        const SoapMessage m = makeRequest(englServ(), *op, {SoapValue::string(QStringLiteral("Request"), w.text())},
                                          {authHeader(QStringLiteral("5F2C9A41D07B4E3A9C11E8F0A2B3C4D5"))});
        QCOMPARE(QString::fromUtf8(writeSoapRequest(m)).trimmed(),
                 QString::fromUtf8(fixture("engl-request-getperiods.xml")).trimmed());
        QCOMPARE(englServ().soapActionOf(op->name), QStringLiteral("urn:ENGL_SERVIntf-IENGL_SERV#GetPeriods"));
    }

    // Reads the same fixture back. The Request payload decodes to the three items joined by D with
    // a trailing '#', which matches RequestWriter's default text. ErrCode is read with a -1
    // default, so getting 0 shows the element was present and parsed.
    void readsHistoricalRequestWithHeader()
    {
        const SoapReadResult r = readSoapEnvelope(fixture("engl-request-getperiods.xml"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.message.ns, contracts::EnglServNs);
        QCOMPARE(r.message.name, QStringLiteral("GetPeriods"));
        QCOMPARE(r.message.headers.size(), 1);
        QCOMPARE(r.message.headers[0].typeNs, contracts::AuthHeaderNs);
        QCOMPARE(r.message.headers[0].fieldText(QStringLiteral("Account")),
                 QStringLiteral("5F2C9A41D07B4E3A9C11E8F0A2B3C4D5"));
        const QString req = r.message.part(QStringLiteral("Request"))->text;
        QCOMPARE(req, QStringLiteral("ID_SECTION=2") + D + QStringLiteral("ID_SESSION=41") + D
                          + QStringLiteral("ID_TYPE_MARKET=1#"));
        QCOMPARE(r.message.part(QStringLiteral("ErrCode"))->toInt(-1), 0);
    }

    // The response fixture carries Cyrillic text and raw D characters inside the Response string.
    // readRecords must split it into two records and keep the padding blanks of TIME_PERIOD
    // verbatim.
    void readsAnswerWithCyrillicAndRawDel()
    {
        const SoapReadResult r = readSoapEnvelope(fixture("engl-response-getperiods.xml"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.message.name, QStringLiteral("GetPeriodsResponse"));
        QCOMPARE(r.message.part(QStringLiteral("return"))->toBool(), true);
        const auto records = readRecords(r.message.part(QStringLiteral("Response"))->text);
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[0].value(QStringLiteral("NAME_TYPE_PERIOD")), QStringLiteral("Корректировка заявок"));
        QCOMPARE(records[1].intValue(QStringLiteral("ID_TYPE_PERIOD"), 0), 2);
        QCOMPARE(records[1].value(QStringLiteral("TIME_PERIOD")), QStringLiteral(" 1:00:00 "));
    }

    // toBool is given a default of true, so a false result proves the return element was really
    // parsed as false. AllCount uses a -1 default for the same reason.
    void readsRefusalOfOlderServer()
    {
        const SoapReadResult r = readSoapEnvelope(fixture("engl-response-refused-older-server.xml"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.message.part(QStringLiteral("return"))->toBool(true), false);
        QCOMPARE(r.message.part(QStringLiteral("ErrCode"))->toInt(), 6);
        QCOMPARE(r.message.part(QStringLiteral("ErrMsg"))->text, QStringLiteral("Заявки не найдены"));
        QCOMPARE(r.message.part(QStringLiteral("AllCount"))->toInt(-1), 0);
    }

    // GetTime returns an xsd dateTime with milliseconds and a zone offset. Comparing in UTC keeps
    // the check independent of the offset written in the fixture.
    void readsTimeWithMillisecondsAndZone()
    {
        const SoapReadResult r = readSoapEnvelope(fixture("engl-response-gettime.xml"));
        QVERIFY2(r.ok, qPrintable(r.error));
        const QDateTime t = r.message.part(QStringLiteral("return"))->toDateTime();
        QVERIFY(t.isValid());
        QCOMPARE(t.toUTC(), QDateTime(QDate(2026, 12, 12), QTime(11, 5, 9, 250), Qt::UTC));
    }

    // All valid rows denote one instant, 03:04:05 UTC on 2026-01-02. The +03:00 row is 06:04:05
    // local time. The -05:00 row is 22:04:05.1239 on the previous day, which is 03:04:05.1239 UTC.
    // The expected extra 123 ms shows that digits beyond milliseconds are dropped, not rounded to
    // 124.
    void dateTimeForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("utc");
        const QDateTime base(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
        QTest::newRow("Z") << "2026-01-02T03:04:05Z" << base;
        QTest::newRow("offset") << "2026-01-02T06:04:05+03:00" << base;
        QTest::newRow("negative offset, long fraction") << "2026-01-01T22:04:05.1239-05:00" << base.addMSecs(123);
        // A day-first dotted form is not xsd and must give an invalid QDateTime.
        QTest::newRow("garbage") << "02.01.2026 03:04:05" << QDateTime();
    }
    // Besides parsing, checks that formatXsdDateTime output parses back to the same UTC instant,
    // so the formatter and the parser agree.
    void dateTimeForms()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, utc);
        const QDateTime t = parseXsdDateTime(text);
        QCOMPARE(t.isValid(), utc.isValid());
        if (utc.isValid()) {
            QCOMPARE(t.toUTC(), utc);
            QCOMPARE(parseXsdDateTime(formatXsdDateTime(t)).toUTC(), utc);
        }
    }

    // A SOAP fault counts as a successful read: ok stays true, isFault is set, and the code and
    // string arrive through fault instead of error.
    void readsFaultWithActorFirst()
    {
        const SoapReadResult r = readSoapEnvelope(fixture("engl-response-fault.xml"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(r.isFault);
        QCOMPARE(r.fault.code, QStringLiteral("SOAP-ENV:Server"));
        QCOMPARE(r.fault.string, QStringLiteral("Вы не зарегистрированы в торговой системе"));
    }

    // The login fixtures use href/id multi-reference encoding, where parts point at records placed
    // elsewhere in the Body. readSoapEnvelope must resolve them so that part() returns the record
    // with its type name, type namespace and fields. The password is checked only for its length
    // of 32.
    void resolvesMultiReferenceRecords()
    {
        const SoapReadResult req = readSoapEnvelope(fixture("login-request-password-multiref.xml"));
        QVERIFY2(req.ok, qPrintable(req.error));
        QCOMPARE(req.message.name, QStringLiteral("LoginByPassword"));
        QCOMPARE(req.message.ns, contracts::LoginNs);
        const SoapValue *auth = req.message.part(QStringLiteral("AuthorisationData"));
        QVERIFY(auth && auth->isRecord());
        QCOMPARE(auth->typeName, QStringLiteral("TAuthorisationData"));
        QCOMPARE(auth->typeNs, contracts::LoginClassesNs);
        QCOMPARE(auth->fieldText(QStringLiteral("Login")), QStringLiteral("buyer1"));
        QCOMPARE(auth->fieldText(QStringLiteral("Password")).size(), 32);
        QVERIFY(req.message.part(QStringLiteral("AuthorizedUserData"))->isRecord());

        const SoapReadResult resp = readSoapEnvelope(fixture("login-response-multiref.xml"));
        QVERIFY2(resp.ok, qPrintable(resp.error));
        const SoapValue *user = resp.message.part(QStringLiteral("AuthorizedUserData"));
        QVERIFY(user);
        QCOMPARE(user->fieldText(QStringLiteral("SessionKey")), QStringLiteral("9E107D9D372BB6826BD81D3542A419D6"));
        QCOMPARE(user->fieldInt(QStringLiteral("IDTrader")), 117);
        QCOMPARE(user->fieldInt(QStringLiteral("IDRole")), 6);
    }

    // PathLoader answers pack lines separated by newlines and columns separated by tabs into plain
    // string parts. The test splits them itself, so the codec must keep both characters intact.
    void readsPathLoaderLines()
    {
        const SoapReadResult r = readSoapEnvelope(fixture("pathloader-response.xml"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.message.part(QStringLiteral("Menu"))->text.split(u'\n').size(), 2);
        const QStringList first = r.message.part(QStringLiteral("Paths"))->text.split(u'\n').at(0).split(u'\t');
        QCOMPARE(first.size(), 4);
        QCOMPARE(first.at(2), QStringLiteral("https://login.example.test"));
    }

    // Rows stress XML escaping: the ']]>' sequence that would end a CDATA section, literal markup
    // and entity text, a lone CR and CR LF (which XML line-end normalization would alter unless
    // escaped), whitespace-only text, a character outside the BMP, and a payload of 1 << 20
    // characters.
    void answerRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("cyrillic") << QStringLiteral("Сосна, сорт 1/A — «экспорт»");
        QTest::newRow("del and hash") << QString(QStringLiteral("A=1") + D + QStringLiteral("B=2#"));
        QTest::newRow("cr lf tab") << QStringLiteral("a\r\nb\rc\td");
        QTest::newRow("cdata end") << QStringLiteral("x]]>y<z>&amp;");
        QTest::newRow("quotes and digits") << QStringLiteral("\"0-9=;:?@\" '\x7f'");
        QTest::newRow("blanks kept") << QStringLiteral("  ");
        QTest::newRow("astral") << QString::fromUtf8("\xF0\x9F\x8C\xB2");
        QTest::newRow("1 MB") << QString(1 << 20, u'Ж');
    }
    // Builds a GetSessions response with only Response and ErrCode supplied. The reader still sees
    // four parts with return first, so makeResponse is expected to add the missing ErrMsg from the
    // operation table and to order parts as declared.
    void answerRoundTrip()
    {
        QFETCH(QString, text);
        const OperationInfo *op = englServ().find(QStringLiteral("GetSessions"));
        const SoapMessage m = makeResponse(englServ(), *op, SoapValue::boolean(QString(), true),
                                           {SoapValue::string(QStringLiteral("Response"), text),
                                            SoapValue::integer(QStringLiteral("ErrCode"), 0)});
        QString error;
        const QByteArray xml = writeSoapResponse(m, &error);
        // writeSoapResponse signals failure by an empty result, with the reason written to error.
        QVERIFY2(!xml.isEmpty(), qPrintable(error));
        const SoapReadResult r = readSoapEnvelope(xml);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.message.parts.size(), 4); // return, Response, ErrMsg, ErrCode
        QCOMPARE(r.message.parts[0].name, QStringLiteral("return"));
        QCOMPARE(r.message.part(QStringLiteral("Response"))->text, text);
    }

    // Each row holds something XML 1.0 cannot carry: a C0 control, an unpaired high or low
    // surrogate, a high surrogate at the very end, and the noncharacter U+FFFE.
    void unrepresentableTextRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("control") << QStringLiteral("a\x01z");
        QTest::newRow("lone high surrogate") << QString::fromUtf16(u"a\xD83Cz");
        QTest::newRow("lone low surrogate") << QString::fromUtf16(u"a\xDF32z");
        QTest::newRow("high at the end") << QString::fromUtf16(u"a\xD83C");
        QTest::newRow("not a character") << QString::fromUtf16(u"a\xFFFEz");
    }
    // The message is assembled by hand without makeRequest, so the writer itself must refuse it,
    // returning empty output and a non-empty error.
    void unrepresentableTextRefused()
    {
        QFETCH(QString, text);
        SoapMessage m;
        m.ns = contracts::EnglServNs;
        m.name = QStringLiteral("GetSessions");
        m.parts.append(SoapValue::string(QStringLiteral("Request"), text));
        QString error;
        QVERIFY(writeSoapRequest(m, &error).isEmpty());
        QVERIFY(!error.isEmpty());
    }

    // emptyValue builds a record from its type description with its array fields already present.
    // SubjectInfo gets one item record and IssuerInfo stays empty. Both must survive a write and
    // read round trip, and the empty one must still read back as an array.
    void recordsAndArraysRoundTrip()
    {
        const OperationInfo *op = loginService().find(QStringLiteral("LoginByElectronicSignature"));
        QVERIFY(op);
        SoapValue signer = emptyValue(QStringLiteral("SignerCertificateData"), PartType::Record,
                                      contracts::CryptoClassesNs, QStringLiteral("TSignerCertificateData"));
        // Points into signer.children, so it stays valid only while that list is not resized.
        SoapValue *subject = nullptr;
        for (SoapValue &f : signer.children)
            if (f.name == QLatin1String("SubjectInfo"))
                subject = &f;
        QVERIFY(subject && subject->isArray());
        subject->add(SoapValue::record(QStringLiteral("item"), contracts::DslClassesNs, QStringLiteral("TCertificateOIDRec"),
                                       {SoapValue::string(QStringLiteral("OIDName"), QStringLiteral("CN")),
                                        SoapValue::string(QStringLiteral("OIDValue"), QStringLiteral("Иванов"))}));
        // {} stands for no result value, as this operation has none.
        const SoapMessage m = makeResponse(loginService(), *op, {}, {signer});
        const SoapReadResult r = readSoapEnvelope(writeSoapResponse(m));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.message.parts.size(), 2); // no "return": a procedure
        const SoapValue *s = r.message.part(QStringLiteral("SignerCertificateData"));
        QVERIFY(s);
        QVERIFY(s->field(QStringLiteral("SubjectInfo"))->isArray());
        QCOMPARE(s->field(QStringLiteral("SubjectInfo"))->children.value(0).fieldText(QStringLiteral("OIDValue")),
                 QStringLiteral("Иванов"));
        QVERIFY(s->field(QStringLiteral("IssuerInfo"))->isArray());
        QCOMPARE(s->field(QStringLiteral("IssuerInfo"))->children.size(), 0);
    }

    // toBool accepts true, 1, false and 0, including a capitalized value with blanks around it.
    // Anything else, such as yes, reports ok as false and returns the default.
    void booleans_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("value");
        QTest::addColumn<bool>("ok");
        QTest::newRow("true") << "true" << true << true;
        QTest::newRow("1") << "1" << true << true;
        QTest::newRow("False") << " False " << false << true;
        QTest::newRow("0") << "0" << false << true;
        QTest::newRow("yes") << "yes" << false << false;
    }
    void booleans()
    {
        QFETCH(QString, text);
        QFETCH(bool, value);
        QFETCH(bool, ok);
        SoapValue v = SoapValue::string(QStringLiteral("b"), text);
        // good starts as the opposite of the expected flag, so the comparison proves that toBool
        // wrote it.
        bool good = !ok;
        QCOMPARE(v.toBool(false, &good), value);
        QCOMPARE(good, ok);
    }

    // Every row must be refused with an error message. The rows are a truncated fixture, nested
    // internal entities in a DOCTYPE, an external SYSTEM entity, 100 unclosed nested elements, an
    // HTML error page, an Envelope without a Body, empty input, an href cycle between a part and a
    // record, and an href with no matching id.
    void hostileOrBrokenInputIsRefused_data()
    {
        QTest::addColumn<QByteArray>("xml");
        const QByteArray env = "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body>";
        QTest::newRow("truncated") << fixture("engl-request-getperiods.xml").left(400);
        QTest::newRow("entity expansion")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>")
                   + env + "<Op><P>&b;</P></Op></e:Body></e:Envelope>";
        QTest::newRow("external entity")
            << QByteArray("<!DOCTYPE x [<!ENTITY f SYSTEM \"file:///etc/passwd\">]>") + env
                   + "<Op><P>&f;</P></Op></e:Body></e:Envelope>";
        QByteArray deep = env;
        for (int i = 0; i < 100; ++i)
            deep += "<a>";
        QTest::newRow("deep nesting") << deep;
        QTest::newRow("not xml") << QByteArray("<html><body>503 Service Unavailable</body></html>");
        QTest::newRow("no body") << QByteArray("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"/>");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("reference loop")
            << env + "<Op><P href=\"#1\"/></Op><R id=\"1\"><x href=\"#1\"/></R></e:Body></e:Envelope>";
        QTest::newRow("dangling reference") << env + "<Op><P href=\"#9\"/></Op></e:Body></e:Envelope>";
    }
    void hostileOrBrokenInputIsRefused()
    {
        QFETCH(QByteArray, xml);
        const SoapReadResult r = readSoapEnvelope(xml);
        QVERIFY(!r.ok);
        QVERIFY(!r.error.isEmpty());
    }

    // Pins the englServ table: 99 operations in a fixed order, chosen shapes and result types, and
    // the index stored on an entry, plus lookups in the update and login services. Inserting or
    // reordering an operation shifts these positions and fails here.
    void operationTable()
    {
        const InterfaceInfo &i = englServ();
        QCOMPARE(i.operations.size(), 99);
        QCOMPARE(i.operations[10].name, QStringLiteral("GetSaleDemands"));
        QCOMPARE(int(i.operations[10].shape), int(Shape::QAC));
        QCOMPARE(i.operations[95].name, QStringLiteral("SetAddressDeals"));
        QCOMPARE(i.operations[96].name, QStringLiteral("WaitForChange"));
        QCOMPARE(i.operations[97].name, QStringLiteral("GetAuditTrail")); // this exchange's own
        QCOMPARE(i.operations[98].name, QStringLiteral("GetBidHistory"));
        QCOMPARE(int(i.operations[98].shape), int(Shape::QAC));
        QCOMPARE(i.find(QStringLiteral("GetTime"))->result.type, PartType::DateTime);
        const OperationInfo *pp = i.find(QStringLiteral("GetSaleDemandsPP"));
        QCOMPARE(pp->index, 79);
        QCOMPARE(pp->parts.size(), 10);
        QCOMPARE(updateService().find(QStringLiteral("CheckVersionNew"))->result.type, PartType::Int);
        QCOMPARE(loginService().soapActionOf(QStringLiteral("GetTempKey")), QStringLiteral("urn:LoginIntf-ILogin#GetTempKey"));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, without a GUI application object.
QTEST_GUILESS_MAIN(TestSoapCodec)
#include "tst_soapcodec.moc"
