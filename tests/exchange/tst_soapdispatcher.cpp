// Dispatching SOAP calls to services and operations, routing by path and method,
// the generated WSDL, and the listen address syntax, without sockets.

#include "FakeService.h"
#include "engine/Clock.h"
#include "server/HttpServer.h"
#include "server/Logger.h"
#include "server/RequestRouter.h"
#include "server/SoapDispatcher.h"
#include "server/WsdlWriter.h"

#include "Operations.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>

using namespace exchange;

// Exercises a SoapDispatcher built over three FakeService instances by handing it in-memory
// ServerRequest values and reading each reply back with the wire SOAP reader, while counting
// handler calls on the fakes. The fixture members live for the whole test object and are shared by
// every row and test function. Checks therefore compare call counts and clock offsets against
// values taken just before each dispatch. RequestRouter tests wrap the same dispatcher. WsdlWriter
// output is walked with QXmlStreamReader and cross-checked against the contract. Logger tests swap
// its global sink for a local list and reset it afterwards. The metatype declaration lets a
// contract pointer be a QTest data column.
Q_DECLARE_METATYPE(const wire::InterfaceInfo *)

namespace {

// Reads a file from the soap fixture directory. A missing file aborts the whole run with qFatal,
// so a row never silently dispatches an empty body.
QByteArray fixture(const QString &name)
{
    QFile f(QStringLiteral(BRONTAL_FIXTURES "/soap/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

// A call as the terminal writes it, with any namespace on the operation element.
QByteArray call(const QString &ns, const QString &operation, const QString &requestText = QStringLiteral("x"))
{
    // The auth header carries KEY-1, which passesCallContext blanks out and
    // logsRefusedAndFailedCalls checks never reaches a log line.
    wire::SoapMessage m;
    m.ns = ns;
    m.name = operation;
    m.headers = {wire::authHeader(QStringLiteral("KEY-1"))};
    // Rows pass "fault", "throw" or "refuse" as the request text and expect a fault, a thrown
    // error or a refusal from the fake handler in return.
    m.parts = {wire::SoapValue::string(QStringLiteral("Request"), requestText)};
    return wire::writeSoapRequest(m);
}

// Built by hand so the operation element has no namespace and there is no header. On a shared path
// the dispatcher can then pick the contract only by the element name.
QByteArray unqualifiedCall(const QByteArray &operation)
{
    return "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<SOAP-ENV:Body><"
        + operation + "><Request>x</Request></" + operation + "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

ServerRequest post(const QString &path, const QByteArray &body, const QByteArray &action)
{
    ServerRequest r;
    r.method = "POST";
    r.path = path;
    r.contentType = "text/xml; charset=utf-8";
    r.soapAction = action;
    r.body = body;
    r.peer = QStringLiteral("127.0.0.1:5000");
    return r;
}

// Paths come from the contracts, so the rows follow whatever path a contract declares.
QString englPath()
{
    return wire::englServ().path;
}

QString loginPath()
{
    return wire::loginService().path;
}

} // namespace

// Test fixture owning a clock, three fakes registered with one dispatcher, and a counter of
// database requests the dispatcher makes through its callback.
class TestSoapDispatcher : public QObject
{
    Q_OBJECT

public:
    TestSoapDispatcher()
        : m_engl(wire::englServ()), m_login(wire::loginService()), m_loginSrv(wire::loginSrvService()),
          m_dispatcher(&m_clock, [this] {
              ++m_databaseRequests;
              return nullptr;
          })
    {
        m_dispatcher.addService(&m_engl);
        m_dispatcher.addService(&m_login);
        // Registering both login contracts on one path is what forces the namespace-based choice
        // tested by the shared path rows.
        m_dispatcher.addService(&m_loginSrv); // shares the login path, told apart by namespace
    }

private slots:
    void findsServiceAndOperation_data();
    void findsServiceAndOperation();
    void passesCallContext();
    void routesByPathAndMethod_data();
    void routesByPathAndMethod();
    void testClockMovesOnlyWhenEnabled();
    void wsdlIsConsistent_data();
    void wsdlIsConsistent();
    void parsesListenAddress_data();
    void parsesListenAddress();
    void logsRefusedAndFailedCalls_data();
    void logsRefusedAndFailedCalls();
    void logFormats_data();
    void logFormats();

private:
    // Maps a contract name to its fake. An empty or unknown name gives nullptr, which
    // findsServiceAndOperation reads as "no handler may run".
    FakeService *serviceNamed(const QString &name)
    {
        for (FakeService *s : {&m_engl, &m_login, &m_loginSrv}) {
            if (s->contract().name == name)
                return s;
        }
        return nullptr;
    }

    // Declared before the fakes, the counter and m_dispatcher, so it already exists when the
    // dispatcher's constructor receives its address.
    Clock m_clock;
    FakeService m_engl;
    FakeService m_login;
    FakeService m_loginSrv;
    int m_databaseRequests = 0;
    // Declared last, so the clock and the counter it captures are constructed first and destroyed
    // after it.
    SoapDispatcher m_dispatcher;
};

void TestSoapDispatcher::findsServiceAndOperation_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("action");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("servedBy"); // contract whose handler ran; empty: none ran
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("faultCode"); // empty: a normal answer
    QTest::addColumn<QString>("faultString");

    // Namespace of the ENGL contract, used to build calls that should reach its handlers.
    const QString engl = wire::contracts::EnglServNs;
    const QByteArray getPeriods = fixture(QStringLiteral("engl-request-getperiods.xml"));
    const QString client = QStringLiteral("SOAP-ENV:Client");
    const QString server = QStringLiteral("SOAP-ENV:Server");

    // A quoted action naming the same operation as the body element reaches the handler.
    QTest::newRow("historical client, quoted action")
        << englPath() << QByteArray("\"urn:ENGL_SERVIntf-IENGL_SERV#GetPeriods\"") << getPeriods << "IENGL_SERV"
        << "GetPeriods" << QString() << QString();
    // The operation part of the action matches regardless of letter case: getperiods still
    // resolves to GetPeriods.
    QTest::newRow("unquoted action in other letter case")
        << englPath() << QByteArray("urn:ENGL_SERVIntf-IENGL_SERV#getperiods") << getPeriods << "IENGL_SERV"
        << "GetPeriods" << QString() << QString();
    // A quoted empty action carries no operation, so the body element alone decides.
    QTest::newRow("empty action: the element decides") << englPath() << QByteArray("\"\"") << getPeriods << "IENGL_SERV"
                                                       << "GetPeriods" << QString() << QString();
    QTest::newRow("no SOAPAction header") << englPath() << QByteArray() << getPeriods << "IENGL_SERV"
                                          << "GetPeriods" << QString() << QString();
    QTest::newRow("path letter case ignored")
        << QStringLiteral("/SOAP/iengl_serv") << QByteArray() << getPeriods << "IENGL_SERV"
        << "GetPeriods" << QString() << QString();
    // When the action and the body element disagree, the call is refused with a Client fault and
    // no handler runs.
    QTest::newRow("action names another operation")
        << englPath() << QByteArray("\"urn:ENGL_SERVIntf-IENGL_SERV#GetTime\"") << getPeriods << QString() << QString()
        << client << QString();
    QTest::newRow("action of another interface") << englPath() << QByteArray("\"urn:LoginIntf-ILogin#GetPeriods\"")
                                                 << getPeriods << QString() << QString() << client << QString();
    // An ILogin-namespaced element sent to the ENGL path is not accepted as an ENGL operation.
    QTest::newRow("element of another namespace")
        << englPath() << QByteArray() << call(wire::contracts::LoginNs, QStringLiteral("GetPeriods")) << QString()
        << QString() << client << QString();
    QTest::newRow("unknown operation") << englPath() << QByteArray("\"\"")
                                       << call(engl, QStringLiteral("NoSuchOperation")) << QString() << QString()
                                       << client << QStringLiteral("Неизвестная операция: NoSuchOperation");
    // Both login contracts share this path, so the element's namespace selects ILogin here and
    // ILoginSrv in the next row.
    QTest::newRow("shared path, ILogin by namespace")
        << loginPath() << QByteArray("\"urn:LoginIntf-ILogin#GetServerDateTime\"")
        << call(wire::contracts::LoginNs, QStringLiteral("GetServerDateTime")) << "ILogin"
        << "GetServerDateTime" << QString() << QString();
    QTest::newRow("shared path, ILoginSrv by namespace")
        << loginPath() << QByteArray() << call(wire::contracts::LoginSrvNs, QStringLiteral("GetServerDateTime"))
        << "ILoginSrv"
        << "GetServerDateTime" << QString() << QString();
    // With no namespace, only the element name can choose, and GetLoginTicket is expected to
    // resolve to ILoginSrv.
    QTest::newRow("shared path, unqualified element only one contract has")
        << loginPath() << QByteArray() << unqualifiedCall("GetLoginTicket") << "ILoginSrv"
        << "GetLoginTicket" << QString() << QString();
    // Header entries marked for the receiver: the session key is understood, others stop the call.
    const auto withHeader = [&getPeriods](const QByteArray &entry) {
        // A copy is needed because QByteArray::replace edits in place and getPeriods is const.
        QByteArray b = getPeriods;
        return b.replace("</SOAP-ENV:Header>", entry + "</SOAP-ENV:Header>");
    };
    QByteArray keyMustBeUnderstood = getPeriods;
    // Marking the existing auth header mustUnderstand must not stop the call, because the session
    // key header is understood.
    keyMustBeUnderstood.replace("<NS1:TAuthHeader ", "<NS1:TAuthHeader SOAP-ENV:mustUnderstand=\"1\" ");
    QTest::newRow("session key header marked mustUnderstand")
        << englPath() << QByteArray() << keyMustBeUnderstood << "IENGL_SERV" << "GetPeriods" << QString() << QString();
    // An unknown header without mustUnderstand is ignored and the call goes through.
    QTest::newRow("unknown header, optional")
        << englPath() << QByteArray() << withHeader("<NS1:Trace xsi:type=\"xsd:string\">1</NS1:Trace>")
        << "IENGL_SERV" << "GetPeriods" << QString() << QString();
    // An unknown mustUnderstand header yields a MustUnderstand fault before any handler runs.
    QTest::newRow("unknown header the receiver must understand")
        << englPath() << QByteArray()
        << withHeader("<NS1:Transaction SOAP-ENV:mustUnderstand=\"1\" xsi:type=\"xsd:string\">5</NS1:Transaction>")
        << QString() << QString() << QStringLiteral("SOAP-ENV:MustUnderstand")
        << QStringLiteral("Обязательный заголовок Transaction не поддерживается");
    // The handler does run here, so servedBy is set even though a Server fault comes back.
    QTest::newRow("handler's fault") << englPath() << QByteArray()
                                     << call(engl, QStringLiteral("GetPeriods"), QStringLiteral("fault"))
                                     << "IENGL_SERV"
                                     << "GetPeriods" << server << QStringLiteral("Отказ службы");
    // An exception from the handler becomes a Server fault with a generic string rather than the
    // exception's text.
    QTest::newRow("handler throws") << englPath() << QByteArray()
                                    << call(engl, QStringLiteral("GetPeriods"), QStringLiteral("throw")) << "IENGL_SERV"
                                    << "GetPeriods" << server << QStringLiteral("Внутренняя ошибка сервера");
}

void TestSoapDispatcher::findsServiceAndOperation()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, action);
    QFETCH(QByteArray, body);
    QFETCH(QString, servedBy);
    QFETCH(QString, operation);
    QFETCH(QString, faultCode);
    QFETCH(QString, faultString);

    // Totals are taken before dispatch because the fakes keep counting across all rows.
    const int callsBefore = m_engl.calls() + m_login.calls() + m_loginSrv.calls();
    FakeService *expected = serviceNamed(servedBy);
    const int expectedBefore = expected ? expected->calls() : 0;

    const ServerReply reply = m_dispatcher.dispatch(post(path, body, action));

    // The XML content type is expected for both answers and faults.
    QCOMPARE(reply.contentType, QByteArray("text/xml; charset=utf-8"));
    const wire::SoapReadResult read = wire::readSoapEnvelope(reply.body);
    // Every reply body, fault or not, must be a readable SOAP envelope.
    QVERIFY2(read.ok, qPrintable(read.error));
    const int callsAfter = m_engl.calls() + m_login.calls() + m_loginSrv.calls();
    // Exactly one handler call in total, and on the expected fake, rules out a second contract
    // also being invoked.
    if (expected) {
        QCOMPARE(expected->calls(), expectedBefore + 1);
        QCOMPARE(callsAfter, callsBefore + 1);
        QCOMPARE(expected->lastOperation(), operation);
    } else {
        QCOMPARE(callsAfter, callsBefore);
    }
    if (faultCode.isEmpty()) {
        QCOMPARE(reply.status, 200);
        QVERIFY(!read.isFault);
        QCOMPARE(read.message.name, operation + QStringLiteral("Response"));
        // Every row without a fault names a servedBy contract, so expected is non-null here.
        QCOMPARE(read.message.ns, expected->contract().ns);
        // The Response part must appear exactly when the contract's operation declares one, for
        // example GetPeriods with a Response part gives "ANSWER=GetPeriods".
        const wire::OperationInfo *op = expected->contract().find(operation);
        const bool hasResponse = std::any_of(op->parts.begin(), op->parts.end(), [](const wire::PartInfo &p) {
            return p.name == QLatin1String("Response");
        });
        const wire::SoapValue *answer = read.message.part(QStringLiteral("Response"));
        QCOMPARE(answer != nullptr, hasResponse);
        if (answer)
            QCOMPARE(answer->text, QStringLiteral("ANSWER=") + operation);
    } else {
        // Faults use HTTP 500 whether they are Client, Server or MustUnderstand.
        QCOMPARE(reply.status, 500);
        QVERIFY(read.isFault);
        QCOMPARE(read.fault.code, faultCode);
        // Rows that leave the fault string empty check only the fault code.
        if (!faultString.isEmpty())
            QCOMPARE(read.fault.string, faultString);
        // The dispatcher's log detail marks faults with "fault: ".
        QVERIFY(reply.logDetail.contains(QStringLiteral("fault: ")));
    }
}

void TestSoapDispatcher::passesCallContext()
{
    // Baseline, since the counter already holds calls from earlier tests.
    const int databaseRequests = m_databaseRequests;
    const ServerReply reply
        = m_dispatcher.dispatch(post(englPath(), fixture(QStringLiteral("engl-request-getperiods.xml")), QByteArray()));
    QCOMPARE(reply.status, 200);
    // The expected key is the one in the fixture's auth header.
    QCOMPARE(m_engl.lastSessionKey(), QStringLiteral("5F2C9A41D07B4E3A9C11E8F0A2B3C4D5"));
    // The handler sees the dispatcher's own clock, not a copy.
    QCOMPARE(m_engl.lastClock(), &m_clock);
    QCOMPARE(m_databaseRequests, databaseRequests + 1);
    // The log line names the call, the trader and the outcome, and nothing the client sent.
    QCOMPARE(reply.logDetail, QStringLiteral("IENGL_SERV.GetPeriods trader=7 ok"));

    // An empty Account: no key.
    m_dispatcher.dispatch(post(englPath(),
                               call(wire::contracts::EnglServNs, QStringLiteral("GetPeriods")).replace("KEY-1", ""),
                               QByteArray()));
    // Erasing KEY-1 from the header leaves an empty Account, which reaches the handler as an empty
    // key.
    QCOMPARE(m_engl.lastSessionKey(), QString());
}

void TestSoapDispatcher::routesByPathAndMethod_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("allow");
    QTest::addColumn<QByteArray>("bodyStart");

    // WSDL is served under /wsdl/ plus the interface name.
    QTest::newRow("WSDL by interface name")
        << QByteArray("GET") << "/wsdl/IENGL_SERV" << 200 << QByteArray() << QByteArray("<?xml");
    QTest::newRow("WSDL name letter case ignored")
        << QByteArray("GET") << "/wsdl/ilogin" << 200 << QByteArray() << QByteArray("<?xml");
    // A GET on a service's SOAP path also returns its WSDL.
    QTest::newRow("WSDL on the service path")
        << QByteArray("GET") << "/soap/IENGL_SERV" << 200 << QByteArray() << QByteArray("<?xml");
    QTest::newRow("WSDL of an interface not served")
        << QByteArray("GET") << "/wsdl/INRVXInfo" << 404 << QByteArray() << QByteArray();
    // A wrong method on a known path gives 405 with the allowed methods listed in Allow.
    QTest::newRow("PUT on a service") << QByteArray("PUT") << "/soap/IENGL_SERV" << 405 << QByteArray("GET, HEAD, POST")
                                      << QByteArray();
    QTest::newRow("POST on a WSDL") << QByteArray("POST") << "/wsdl/IENGL_SERV" << 405 << QByteArray("GET, HEAD")
                                    << QByteArray();
    QTest::newRow("unknown path") << QByteArray("GET") << "/index.html" << 404 << QByteArray() << QByteArray();
    // A path that only resembles a service path is 404, not 405.
    QTest::newRow("POST on an unknown path")
        << QByteArray("POST") << "/soap/IENGL" << 404 << QByteArray() << QByteArray();
    // The router below is built without a test clock, so this endpoint does not exist.
    QTest::newRow("test clock is off") << QByteArray("POST") << "/test/clock" << 404 << QByteArray() << QByteArray();
}

void TestSoapDispatcher::routesByPathAndMethod()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, allow);
    QFETCH(QByteArray, bodyStart);

    // No test clock is passed, which is what makes /test/clock answer 404.
    RequestRouter router(m_dispatcher);
    // The body would move a clock if any route acted on it, and the final check proves none did.
    ServerRequest request = post(path, "advance=1000", QByteArray());
    request.method = method;
    const ServerReply reply = router.route(request);
    QCOMPARE(reply.status, status);
    // An absent Allow header leaves this empty, matching rows that expect no header.
    QByteArray allowSent;
    for (const auto &h : reply.headers) {
        if (h.first == "Allow")
            allowSent = h.second;
    }
    QCOMPARE(allowSent, allow);
    // An empty bodyStart matches any body, so only WSDL rows constrain it.
    QVERIFY(reply.body.startsWith(bodyStart));
    QCOMPARE(m_clock.offset(), 0);
}

void TestSoapDispatcher::testClockMovesOnlyWhenEnabled()
{
    // A separate clock keeps m_clock at offset 0 for the other tests.
    Clock clock;
    RequestRouter router(m_dispatcher, &clock);
    const auto send = [&](const QByteArray &method, const QByteArray &body) {
        ServerRequest r = post(QStringLiteral("/test/clock"), body, QByteArray());
        r.contentType = "application/x-www-form-urlencoded";
        r.method = method;
        return router.route(r);
    };
    ServerReply r = send("POST", "advance=1500");
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body.trimmed(), QByteArray("offset=1500"));
    // Advance adds to the current offset, and the trailing newline is accepted: 1500 + 500 = 2000.
    r = send("POST", "advance=500\n");
    QCOMPARE(r.body.trimmed(), QByteArray("offset=2000"));
    QCOMPARE(clock.offset(), 2000);
    // An offset key sets the value outright instead of adding: 2000 becomes -300.
    r = send("POST", "offset=-300");
    QCOMPARE(r.body.trimmed(), QByteArray("offset=-300"));
    QCOMPARE(clock.offset(), -300);
    // A non-numeric value and an unknown key both give 400, and GET gives 405.
    QCOMPARE(send("POST", "advance=soon").status, 400);
    QCOMPARE(send("POST", "rewind=5").status, 400);
    QCOMPARE(send("GET", "").status, 405);
    // None of the refused requests changed the offset.
    QCOMPARE(clock.offset(), -300);
}

void TestSoapDispatcher::wsdlIsConsistent_data()
{
    QTest::addColumn<const wire::InterfaceInfo *>("contract");
    QVector<const wire::InterfaceInfo *> all = wire::allServices();
    // These two contracts are added on top of allServices, so their WSDL is checked as well.
    all << &wire::loginSrvService() << &wire::loginDsService();
    for (const wire::InterfaceInfo *c : qAsConst(all))
        QTest::newRow(qPrintable(c->name)) << c;
}

// Every reference in the WSDL resolves: part and field types, array item types,
// messages of the port type; every operation is bound with its SOAP action.
void TestSoapDispatcher::wsdlIsConsistent()
{
    QFETCH(const wire::InterfaceInfo *, contract);
    const QString location = QStringLiteral("https://exchange.example:8450") + contract->path;
    const QByteArray wsdl = WsdlWriter::write(*contract, location);

    QHash<QString, QString> prefixes; // all declared on the root
    QSet<QString> types;              // "{ns}name"
    QSet<QString> messages;
    QStringList typeRefs; // "prefix:name" as written
    QStringList messageRefs;
    QHash<QString, QString> actions; // bound operation -> soapAction
    QStringList portOperations;
    QString address;
    bool authHeader = false;
    QString schemaNs;
    // Tracks whether the reader is inside portType or binding, since operation, input and output
    // occur in both.
    QString section;

    QXmlStreamReader xml(wsdl);
    while (!xml.atEnd()) {
        // Only start elements carry the names and attributes checked here.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        for (const QXmlStreamNamespaceDeclaration &d : xml.namespaceDeclarations())
            prefixes.insert(d.prefix().toString(), d.namespaceUri().toString());
        const QString name = xml.name().toString();
        const QXmlStreamAttributes a = xml.attributes();
        if (name == QLatin1String("schema")) {
            schemaNs = a.value(QLatin1String("targetNamespace")).toString();
        } else if (name == QLatin1String("complexType")) {
            // Types are keyed by the enclosing schema's target namespace, so the same local name
            // in two schemas stays distinct.
            types.insert(u'{' + schemaNs + u'}' + a.value(QLatin1String("name")));
        } else if (name == QLatin1String("element") || name == QLatin1String("part")) {
            // Every element and part must carry a prefixed type, because an empty type fails the
            // colon check below.
            typeRefs << a.value(QLatin1String("type")).toString();
        } else if (name == QLatin1String("attribute")) {
            QString item
                = a.value(QLatin1String("http://schemas.xmlsoap.org/wsdl/"), QLatin1String("arrayType")).toString();
            // Array restrictions must declare item[] in wsdl:arrayType, and dropping the two
            // brackets leaves the item type reference.
            QVERIFY2(item.endsWith(QLatin1String("[]")), qPrintable(item));
            item.chop(2);
            typeRefs << item;
        } else if (name == QLatin1String("message")) {
            messages.insert(a.value(QLatin1String("name")).toString());
        } else if (name == QLatin1String("portType") || name == QLatin1String("binding")) {
            section = name;
        } else if (name == QLatin1String("operation")
                   && xml.namespaceUri() != QLatin1String("http://schemas.xmlsoap.org/wsdl/soap/")) {
            if (section == QLatin1String("portType"))
                portOperations << a.value(QLatin1String("name")).toString();
        } else if ((name == QLatin1String("input") || name == QLatin1String("output"))
                   && section == QLatin1String("portType")) {
            messageRefs << a.value(QLatin1String("message")).toString();
        } else if (name == QLatin1String("operation")) { // soap:operation
            QCOMPARE(a.value(QLatin1String("style")), QLatin1String("rpc"));
            const QString action = a.value(QLatin1String("soapAction")).toString();
            // The key is the text after '#', so "urn:ENGL_SERVIntf-IENGL_SERV#GetPeriods" is
            // stored under GetPeriods. Without '#', indexOf gives -1 and the whole action becomes
            // the key.
            actions.insert(action.mid(action.indexOf(u'#') + 1), action);
        } else if (name == QLatin1String("body")) {
            // RPC-encoded bodies must use the contract namespace.
            QCOMPARE(a.value(QLatin1String("use")), QLatin1String("encoded"));
            QCOMPARE(a.value(QLatin1String("namespace")).toString(), contract->ns);
        } else if (name == QLatin1String("header")) {
            // Any header element counts as the auth header, and its part must be TAuthHeader.
            authHeader = true;
            QCOMPARE(a.value(QLatin1String("part")), QLatin1String("TAuthHeader"));
        } else if (name == QLatin1String("address")) {
            address = a.value(QLatin1String("location")).toString();
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));

    for (const QString &ref : qAsConst(typeRefs)) {
        // A reference such as p:T splits into prefix p, which must be declared, and local name T,
        // which must be a collected type unless p maps to XSD.
        const int colon = ref.indexOf(u':');
        QVERIFY2(colon > 0, qPrintable(ref));
        QVERIFY2(prefixes.contains(ref.left(colon)), qPrintable(ref));
        const QString ns = prefixes.value(ref.left(colon));
        if (ns == wire::soapns::Xsd)
            continue;
        QVERIFY2(types.contains(u'{' + ns + u'}' + ref.mid(colon + 1)), qPrintable(ref + QStringLiteral(" undefined")));
    }
    for (const QString &ref : qAsConst(messageRefs)) {
        // Message references must use the tns prefix, and stripping those four characters leaves
        // the message name.
        QVERIFY(ref.startsWith(QLatin1String("tns:")));
        QVERIFY2(messages.contains(ref.mid(4)), qPrintable(ref));
    }
    QCOMPARE(prefixes.value(QStringLiteral("tns")), contract->ns);
    // One portType operation and one bound action per contract operation, with no extras.
    QCOMPARE(portOperations.size(), contract->operations.size());
    QCOMPARE(actions.size(), contract->operations.size());
    for (const wire::OperationInfo &op : contract->operations)
        QCOMPARE(actions.value(op.name), contract->soapActionOf(op.name));
    QCOMPARE(address, location);
    // Only the ENGL contract declares the auth header in its binding.
    QCOMPARE(authHeader, contract == &wire::englServ());
}

void TestSoapDispatcher::parsesListenAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    QTest::newRow("IPv4") << "127.0.0.1:8450" << true << "127.0.0.1" << 8450;
    // Port 0 is accepted, and 65535 is the largest allowed value.
    QTest::newRow("any port") << "127.0.0.1:0" << true << "127.0.0.1" << 0;
    QTest::newRow("host name") << "localhost:65535" << true << "localhost" << 65535;
    QTest::newRow("IPv6") << "[::1]:8450" << true << "::1" << 8450;
    QTest::newRow("no port") << "127.0.0.1" << false << QString() << 0;
    QTest::newRow("no host") << ":8450" << false << QString() << 0;
    QTest::newRow("port too large") << "127.0.0.1:65536" << false << QString() << 0;
    // Without brackets, IPv6 colons cannot be told apart from the port separator, so the text is
    // rejected.
    QTest::newRow("IPv6 without brackets") << "::1:8450" << false << QString() << 0;
    QTest::newRow("IPv6 without port") << "[::1]8450" << false << QString() << 0;
    QTest::newRow("port not a number") << "localhost:http" << false << QString() << 0;
}

void TestSoapDispatcher::parsesListenAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, host);
    QFETCH(int, port);

    QString parsedHost;
    // Starting at 1 means the "any port" row proves the parser actually wrote 0.
    quint16 parsedPort = 1;
    QString error;
    QCOMPARE(HttpServer::parseListenAddress(text, &parsedHost, &parsedPort, &error), ok);
    // An error text is set exactly when parsing fails.
    QCOMPARE(error.isEmpty(), ok);
    if (ok) {
        QCOMPARE(parsedHost, host);
        QCOMPARE(int(parsedPort), port);
    }
}

// Each refused or failed call is one log line with the operation, the login, the code and
// the request id its caller got in the X-Request-Id header (and in a fault's detail); a call
// that went through adds none, and the session key is never logged.
void TestSoapDispatcher::logsRefusedAndFailedCalls_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("line");   // what the line must hold besides the id
    QTest::addColumn<bool>("isFault");
    const QString ns = wire::contracts::EnglServNs;
    // A call that goes through must produce no log line at all.
    QTest::newRow("ok") << call(ns, QStringLiteral("GetPeriods")) << QString() << false;
    QTest::newRow("refused") << call(ns, QStringLiteral("GetPeriods"), QStringLiteral("refuse"))
                             << QStringLiteral("info call refused op=IENGL_SERV.GetPeriods login=buyer7 code=6 "
                                               "reason=\"Заявка не найдена\"")
                             << false;
    // An empty login is still written, quoted as "".
    QTest::newRow("fault") << call(ns, QStringLiteral("GetPeriods"), QStringLiteral("fault"))
                           << QStringLiteral("warn call failed op=IENGL_SERV.GetPeriods login=\"\" "
                                             "code=SOAP-ENV:Server reason=\"Отказ службы\"")
                           << true;
    // Only the line's start is fixed, since the code and reason of a thrown error are not
    // compared.
    QTest::newRow("throws") << call(ns, QStringLiteral("GetPeriods"), QStringLiteral("throw"))
                            << QStringLiteral("error call failed op=IENGL_SERV.GetPeriods") << true;
    // Unparseable XML leaves the operation unknown, so it is logged as "?".
    QTest::newRow("malformed") << QByteArray("<not xml") << QStringLiteral("warn call failed op=IENGL_SERV.?")
                               << true;
}

void TestSoapDispatcher::logsRefusedAndFailedCalls()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, line);
    QFETCH(bool, isFault);
    QStringList lines;
    // Logger's sink is global, so it is reset right after this one dispatch.
    Logger::setSink([&lines](const QString &l) { lines << l; });
    const ServerReply reply = m_dispatcher.dispatch(post(englPath(), body, QByteArray()));
    Logger::setSink({});

    QByteArray id;
    for (const auto &h : reply.headers)
        if (h.first == "X-Request-Id")
            id = h.second;
    // Every reply carries a 16-character request id, whatever the outcome.
    QCOMPARE(id.size(), 16);
    // A second identical call, made after the sink is reset so it adds no lines, must get a
    // different id. It is read from that reply's first header.
    QVERIFY(id != m_dispatcher.dispatch(post(englPath(), body, QByteArray())).headers.value(0).second);
    if (line.isEmpty()) {
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join('\n')));
        return;
    }
    // A refused or failed call writes exactly one line.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(line), qPrintable(lines.first()));
    QVERIFY2(lines.first().contains(" request_id=" + id + " peer=127.0.0.1:5000"), qPrintable(lines.first()));
    QVERIFY(!lines.first().contains("KEY-1"));
    if (isFault) {
        const wire::SoapReadResult read = wire::readSoapEnvelope(reply.body);
        QVERIFY(read.isFault);
        // Faults repeat the id at the end of their detail, so a caller can match it to the log
        // line.
        QVERIFY2(read.fault.detail.endsWith("request id " + id), qPrintable(read.fault.detail));
    }
}

void TestSoapDispatcher::logFormats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("pattern"); // the line, with the time left out
    // The fields include a space and a quote to exercise quoting: login a b is written as "a b",
    // and the value "= is escaped as "\"=".
    const QString fields = QStringLiteral(" op=X.Y login=\"a b\" code=\"\\\"=\"");
    QTest::newRow("text") << "text" << int(Logger::Level::Warn)
                          << QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT[\\d:.]+ warn two lines") + QRegularExpression::escape(fields) + u'$';
    QTest::newRow("journald info") << "journald" << int(Logger::Level::Info)
                                   << u'^' + QRegularExpression::escape("<6>two lines" + fields) + u'$';
    QTest::newRow("journald error") << "journald" << int(Logger::Level::Error)
                                    << u'^' + QRegularExpression::escape("<3>two lines" + fields) + u'$';
    // An empty pattern sends the row to the JSON checks instead of a regex.
    QTest::newRow("json") << "json" << int(Logger::Level::Debug) << QString();
}

void TestSoapDispatcher::logFormats()
{
    QFETCH(QString, format);
    QFETCH(int, level);
    QFETCH(QString, pattern);
    Logger::Format f;
    QVERIFY(Logger::parseFormat(format, &f));
    // Unknown format names are rejected.
    QVERIFY(!Logger::parseFormat(QStringLiteral("xml"), &f));
    Logger::setFormat(f);
    // Debug level lets the debug-level JSON row through.
    Logger::setLevel(Logger::Level::Debug);
    QStringList lines;
    Logger::setSink([&lines](const QString &l) { lines << l; });
    Logger::write(Logger::Level(level), QStringLiteral("two\nlines"),
                  {{QStringLiteral("op"), QStringLiteral("X.Y")},
                   {QStringLiteral("login"), QStringLiteral("a b")},
                   {QStringLiteral("code"), QStringLiteral("\"=")}});
    Logger::setSink({});
    // Format and level are global, so they are set back to text and info for the tests that
    // follow.
    Logger::setFormat(Logger::Format::Text);
    Logger::setLevel(Logger::Level::Info);

    QCOMPARE(lines.size(), 1);
    // No format may split one entry across lines, even with a newline in the message.
    QVERIFY(!lines.first().contains(u'\n'));
    if (!pattern.isEmpty()) {
        QVERIFY2(QRegularExpression(pattern).match(lines.first()).hasMatch(), qPrintable(lines.first()));
        return;
    }
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(lines.first().toUtf8(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(o.value("level").toString(), "debug");
    // Unlike the line formats, JSON keeps the newline, escaped inside the string.
    QCOMPARE(o.value("message").toString(), "two\nlines");
    QVERIFY(QDateTime::fromString(o.value("time").toString(), Qt::ISODateWithMs).isValid());
    QCOMPARE(o.value("fields").toObject(),
             (QJsonObject{{"op", "X.Y"}, {"login", "a b"}, {"code", "\"="}}));
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestSoapDispatcher)

#include "tst_soapdispatcher.moc"
