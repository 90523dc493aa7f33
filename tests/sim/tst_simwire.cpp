// The simulator's quick reading of trading answers gives what the SOAP reader gives,
// and leaves to it whatever it does not read plainly.
#include "EventLoop.h"
#include "Operations.h"
#include "SoapCodec.h"
#include "Wire.h"

#include <QtTest>

using namespace sim;
using wire::SoapValue;

// Registering the type lets HttpResult serve as a QTest data column.
Q_DECLARE_METATYPE(sim::HttpResult)

namespace {

// Builds a successful HTTP 200 GetSaleDemands answer with the full SOAP writer. The return flag
// and the Response, AllCount, FindCount, ErrMsg and ErrCode parts are set from the arguments, so
// both readers see bytes the codec itself produced.
HttpResult answerOf(bool result, const QString &response, const QString &errMsg, int errCode, int allCount)
{
    const wire::InterfaceInfo &iface = wire::englServ();
    const wire::OperationInfo *op = iface.find(QStringLiteral("GetSaleDemands"));
    HttpResult http;
    http.transportOk = true;
    http.status = 200;
    http.body = wire::writeSoapResponse(wire::makeResponse(iface, *op, SoapValue::boolean({}, result),
                                                           {SoapValue::string(QStringLiteral("Response"), response),
                                                            SoapValue::integer(QStringLiteral("AllCount"), allCount),
                                                            SoapValue::integer(QStringLiteral("FindCount"), 1),
                                                            SoapValue::string(QStringLiteral("ErrMsg"), errMsg),
                                                            SoapValue::integer(QStringLiteral("ErrCode"), errCode)}));
    return http;
}

// Wraps a hand-written body as a successful 200 answer. This feeds the readers shapes that the
// writer never produces.
HttpResult raw(const QByteArray &body)
{
    HttpResult http;
    http.transportOk = true;
    http.status = 200;
    http.body = body;
    return http;
}

} // namespace

class TestSimWire : public QObject
{
    Q_OBJECT

private slots:
    void quickReadingIsTheFullOne_data()
    {
        QTest::addColumn<HttpResult>("http");
        // In the list built below, fields within a record are separated by the 0x7F character, and
        // each record ends with '#'.
        const QString del(QChar(0x7F));
        // The list row carries Cyrillic text, XML special characters, quotes, an apostrophe and
        // CRLF, so the quick reader's unescaping is compared with the full reader's. AllCount 99
        // also differs from FindCount 1.
        QTest::newRow("a list") << answerOf(true,
                                            QStringLiteral("ID_DEMAND=12") + del + QStringLiteral("NAME_GOOD=Тарный кряж")
                                                + del + QStringLiteral("PRICE=6 900.00#ID_DEMAND=13") + del
                                                + QStringLiteral("NAME_GOOD=Доска <50x200> & \"брус\" 'A'\r\nB#"),
                                            QString(), 0, 99);
        QTest::newRow("a refusal") << answerOf(false, QString(), QStringLiteral("Заявки не найдены"), 6, 0);
        // An empty response with AllCount -1 covers an empty text and a negative count.
        QTest::newRow("nothing at all") << answerOf(true, QString(), QString(), 0, -1);
    }
    void quickReadingIsTheFullOne()
    {
        QFETCH(HttpResult, http);
        // The quick reader has to accept every row here, then match the full reading field by
        // field.
        const std::optional<Answer> quick = quickTradeAnswer(http);
        QVERIFY(quick);
        const Answer full = fullTradeAnswer(http);
        // The full reading must itself succeed, so that the comparison is never between two
        // failures.
        QVERIFY(full.transport);
        QCOMPARE(quick->transport, full.transport);
        QCOMPARE(quick->ok, full.ok);
        QCOMPARE(quick->response, full.response);
        QCOMPARE(quick->errMsg, full.errMsg);
        QCOMPARE(quick->errCode, full.errCode);
        QCOMPARE(quick->allCount, full.allCount);
    }

    void leavesTheRestToTheFullReading_data()
    {
        // The quick reader must decline each of these rows: a SOAP fault, CDATA, an entity the
        // writer never emits, a non-boolean return, an element left unclosed, and a status other
        // than 200.
        QTest::addColumn<HttpResult>("http");
        wire::SoapFault fault;
        fault.code = QStringLiteral("SOAP-ENV:Server");
        fault.string = QStringLiteral("Вы не зарегистрированы в торговой системе");
        QTest::newRow("a fault") << raw(wire::writeSoapFault(fault));
        QTest::newRow("CDATA") << raw("<Envelope><Body><X><return>true</return><Response><![CDATA[a<b]]></Response>"
                                      "</X></Body></Envelope>");
        QTest::newRow("an entity never written")
            << raw("<Envelope><Body><X><return>true</return><Response>&nbsp;</Response></X></Body></Envelope>");
        QTest::newRow("no boolean result")
            << raw("<Envelope><Body><X><return>2026-12-14T05:00:00</return></X></Body></Envelope>");
        QTest::newRow("an unclosed part")
            << raw("<Envelope><Body><X><return>true</return><Response>abc</Body></Envelope>");
        HttpResult notOk = answerOf(true, QString(), QString(), 0, 0);
        notOk.status = 500;
        QTest::newRow("not HTTP 200") << notOk;
    }
    void leavesTheRestToTheFullReading()
    {
        QFETCH(HttpResult, http);
        // An empty optional hands the answer over to the full SOAP reading.
        QVERIFY(!quickTradeAnswer(http));
    }
};

QTEST_GUILESS_MAIN(TestSimWire)
#include "tst_simwire.moc"
