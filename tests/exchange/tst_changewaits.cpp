// WaitForChange against real exchange processes: a wait is answered by the change that
// concerns its caller (a bid, a period change, a message to him) and by nothing else,
// runs out with "nothing new", holds no worker thread (hundreds on two threads, all
// answered by one bid), stays within its limits, and a SIGTERM answers it at once. On
// PostgreSQL a bid on one instance wakes a wait held by another.
#include "BiddingFixture.h"
#include "ExchangeClient.h"
#include "ExchangeProcess.h"

#include "ChangeEvents.h"
#include "Operations.h"
#include "SoapCodec.h"

#include <QProcess>
#include <QTcpSocket>
#include <QUrl>

#include <memory>

using namespace bidtest;

namespace {

// One WaitForChange on a connection of its own, sent at once and read when it comes:
// the test holds many at a time on one thread.
class PendingWait
{
public:
    PendingWait(const QString &baseUrl, const QString &key, const QString &request)
    {
        const wire::InterfaceInfo &engl = wire::englServ();
        const QByteArray body = wire::writeSoapRequest(
            wire::makeRequest(engl, *engl.find(QStringLiteral("WaitForChange")),
                              {wire::SoapValue::string(QStringLiteral("Request"), request)}, {wire::authHeader(key)}));
        const QUrl url(baseUrl);
        m_socket.connectToHost(url.host(), quint16(url.port()));
        m_socket.write("POST " + engl.path.toLatin1() + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                       "Content-Type: text/xml; charset=utf-8\r\nSOAPAction: \""
                       + engl.soapActionOf(QStringLiteral("WaitForChange")).toLatin1()
                       + "\"\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }

    // Reads what arrived; true once the whole answer is in.
    bool poll()
    {
        if (m_done)
            return true;
        m_data += m_socket.readAll();
        const int end = m_data.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const QByteArray head = m_data.left(end).toLower();
        const int at = head.indexOf("content-length:");
        if (at < 0)
            return false;
        const int length = head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toInt();
        if (m_data.size() < end + 4 + length)
            return false;
        const wire::SoapReadResult r = wire::readSoapEnvelope(m_data.mid(end + 4, length));
        m_done = true;
        if (!r.ok || r.isFault) {
            m_fault = r.ok ? r.fault.string : QStringLiteral("unreadable answer");
            return true;
        }
        const wire::SoapValue *ret = r.message.part(QStringLiteral("return"));
        const wire::SoapValue *response = r.message.part(QStringLiteral("Response"));
        const wire::SoapValue *code = r.message.part(QStringLiteral("ErrCode"));
        m_ok = ret && ret->toBool();
        m_errCode = code ? int(code->toInt()) : -1;
        m_answer = wire::readOneList(response ? response->text : QString());
        return true;
    }
    bool answered() { return poll(); }
    bool ok() const { return m_ok && m_fault.isEmpty(); }
    int errCode() const { return m_errCode; }
    QString fault() const { return m_fault; }
    qint64 version() const { return m_answer.value(QStringLiteral("VERSION")).toLongLong(); }
    QStringList changed() const
    {
        const QString text = m_answer.value(QStringLiteral("CHANGED"));
        return text.isEmpty() ? QStringList() : text.split(u',');
    }
    int busy() const { return m_answer.intValue(QStringLiteral("BUSY"), -1); }
    // LOTS: the lots named; empty when absent.
    QStringList lots() const
    {
        const QString text = m_answer.value(QStringLiteral("LOTS"));
        return text.isEmpty() ? QStringList() : text.split(u',');
    }
    bool has(const QString &field) const { return m_answer.has(field); }

private:
    QTcpSocket m_socket;
    QByteArray m_data;
    bool m_done = false;
    bool m_ok = false;
    int m_errCode = -1;
    QString m_fault;
    wire::ResponseRecord m_answer;
};

using Waits = std::vector<std::unique_ptr<PendingWait>>;

// A change stream on a connection of its own, its events read as they come.
class PendingStream
{
public:
    PendingStream(const QString &baseUrl, const QString &key, const QString &body, const QByteArray &method = "POST")
    {
        const QUrl url(baseUrl);
        const QByteArray b = body.toUtf8();
        m_socket.connectToHost(url.host(), quint16(url.port()));
        m_socket.write(method + " /soap/IENGL_SERV/changes HTTP/1.1\r\nHost: x\r\n"
                       + (key.isEmpty() ? QByteArray() : "Authorization: Bearer " + key.toLatin1() + "\r\n")
                       + "Content-Type: text/plain; charset=utf-8\r\nContent-Length: " + QByteArray::number(b.size())
                       + "\r\n\r\n" + b);
    }

    // The answer's status once its head is in; 0 before.
    int status()
    {
        poll();
        return m_status;
    }
    // Every event read so far.
    const QVector<wire::ChangeEvent> &events()
    {
        poll();
        return m_events;
    }
    // The stream's answer ended (its last chunk came, or the connection closed).
    bool ended()
    {
        poll();
        return m_ended || m_socket.state() == QAbstractSocket::UnconnectedState;
    }
    bool failed() const { return m_reader.failed(); }

private:
    void poll()
    {
        m_data += m_socket.readAll();
        if (m_status == 0) {
            const int end = m_data.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = m_data.left(end);
            m_status = head.mid(9, 3).toInt();
            m_chunked = head.toLower().contains("transfer-encoding: chunked");
            m_data.remove(0, end + 4);
        }
        while (m_chunked && !m_ended) {
            const int eol = m_data.indexOf("\r\n");
            if (eol < 0)
                break;
            bool ok = false;
            const int size = m_data.left(eol).toInt(&ok, 16);
            if (!ok || m_data.size() < eol + 2 + size + 2)
                break;
            m_reader.feed(m_data.mid(eol + 2, size));
            m_data.remove(0, eol + 2 + size + 2);
            m_ended = size == 0;
        }
        while (const auto e = m_reader.next())
            m_events << *e;
    }

    QTcpSocket m_socket;
    QByteArray m_data;
    int m_status = 0;
    bool m_chunked = false;
    bool m_ended = false;
    wire::ChangeEventReader m_reader;
    QVector<wire::ChangeEvent> m_events;
};

// The body of a GET on a connection of its own (the answer ends with the connection).
QByteArray httpGet(const QString &baseUrl, const QByteArray &path)
{
    const QUrl url(baseUrl);
    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port()));
    if (!socket.waitForConnected(5000))
        return {};
    socket.write("GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QByteArray data;
    while (socket.waitForReadyRead(5000) || socket.bytesAvailable() > 0)
        data += socket.readAll();
    data += socket.readAll();
    const int end = data.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : data.mid(end + 4);
}

int answered(Waits &waits)
{
    int n = 0;
    for (auto &w : waits)
        n += w->answered();
    return n;
}

QString waitRequest(qint64 version, int maxWait = 0, int session = 1, const QString &shows = QString(),
                    bool withShows = false)
{
    Items items{{"VERSION", QString::number(version)}};
    if (maxWait > 0)
        items << qMakePair(QStringLiteral("MAX_WAIT"), QString::number(maxWait));
    if (withShows || !shows.isEmpty())
        items << qMakePair(QStringLiteral("SHOWS"), shows);
    return Fixture::request(items, session);
}

// Keys of `n` buyers of their own: a terminal holds one wait, a newer one of its key
// ends the older. The exchange must let logins through at that rate.
QStringList buyerKeys(const ExchangeProcess &x, int n, const QString &prefix)
{
    QProcess p;
    p.start(ExchangeProcess::binaryPath(),
            {QStringLiteral("--db"), x.dbUrl(), QStringLiteral("user"), QStringLiteral("demo"), QString::number(n),
             QStringLiteral("--prefix"), prefix, QStringLiteral("--password"), QStringLiteral("pw"),
             QStringLiteral("--light-verifier")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    ExchangeClient client(x.baseUrl());
    QStringList keys;
    for (int i = 1; i <= n; ++i) {
        keys << client.login(QStringLiteral("%1%2").arg(prefix).arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("pw"));
        if (keys.last().isEmpty())
            return {};
    }
    return keys;
}

const QStringList AllKinds{"lots", "period", "messages", "deals", "counters", "deposits"};

} // namespace

class TestChangeWaits : public QObject
{
    Q_OBJECT

    Fixture f; // the demo data as the exchange has them (same seed, same lots)
    ExchangeProcess exchange;
    QHash<QString, QString> keys;

    bool loginAll(const QString &url)
    {
        ExchangeClient client(url);
        for (const char *user : {"makler", "buyer1", "buyer2", "buyer3"})
            keys.insert(QLatin1String(user), client.login(QLatin1String(user)));
        return !keys.values().contains(QString());
    }
    // The version a terminal starts from: a wait with VERSION=0 answers it at once.
    qint64 currentVersion(const QString &url, const QString &login)
    {
        PendingWait w(url, keys.value(login), waitRequest(0));
        if (!QTest::qWaitFor([&] { return w.answered(); }, 20000) || !w.ok())
            return -1;
        return w.version();
    }
    ExchangeClient::Result trade(const QString &login, const char *op, const QString &request,
                                 const QString &url = {})
    {
        ExchangeClient client(url.isEmpty() ? exchange.baseUrl() : url);
        return client.trade(keys.value(login), QLatin1String(op), request);
    }
    bool bid(int num, const QString &login, int steps, const QString &url = {})
    {
        return trade(login, "AddEngDemand", f.bidRequest(num, login, f.prices(num, steps), 0, true), url).ok;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(f.prepare(&error) && f.open(&error), qPrintable(error));
        // Two workers: hundreds of held waits must not need more.
        ExchangeProcess::Options o;
        o.extraArgs = QStringList{QStringLiteral("--threads"), QStringLiteral("2"),
                                  QStringLiteral("--max-waits-per-address"), QStringLiteral("1000"),
                                  QStringLiteral("--login-rate"), QStringLiteral("1000")};
        QVERIFY2(exchange.start(o), qPrintable(exchange.errorText()));
        QVERIFY(loginAll(exchange.baseUrl()));
        QVERIFY(trade("makler", "SetPeriodState", Fixture::request({{"ID_PERIOD", "2"}, {"STATE", "3"}})).ok);
    }

    void versionZeroTellsTheCurrentOneAtOnce()
    {
        PendingWait w(exchange.baseUrl(), keys["buyer1"], waitRequest(0));
        QVERIFY(QTest::qWaitFor([&] { return w.answered(); }, 20000));
        QVERIFY2(w.ok(), qPrintable(w.fault()));
        QVERIFY(w.version() > 0);
        QCOMPARE(w.changed(), AllKinds);
        QCOMPARE(w.busy(), 0);
    }

    void publishedInTheWsdl()
    {
        const QByteArray wsdl = httpGet(exchange.baseUrl(), "/wsdl/IENGL_SERV");
        QVERIFY(wsdl.contains("<operation name=\"WaitForChange\""));
        QVERIFY(wsdl.contains("#WaitForChange\""));
    }

    void refusesBadRequests_data()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("no version") << Fixture::request({});
        QTest::newRow("negative version") << Fixture::request({{"VERSION", "-1"}});
        QTest::newRow("version not a number") << Fixture::request({{"VERSION", "12a"}});
        QTest::newRow("wait of 0 s") << Fixture::request({{"VERSION", "5"}, {"MAX_WAIT", "0"}});
        QTest::newRow("wait too long") << Fixture::request({{"VERSION", "5"}, {"MAX_WAIT", "26"}});
        QTest::newRow("wait not a number") << Fixture::request({{"VERSION", "5"}, {"MAX_WAIT", "1e3"}});
        QTest::newRow("no session") << Fixture::request({{"VERSION", "5"}}, 0);
        QString tooMany;
        for (int i = 1; i <= 501; ++i)
            tooMany += QString::number(i) + u',';
        QTest::newRow("shown lot not a number") << Fixture::request({{"VERSION", "5"}, {"SHOWS", "12,x"}});
        QTest::newRow("shown lot below 1") << Fixture::request({{"VERSION", "5"}, {"SHOWS", "12,0"}});
        QTest::newRow("too many shown lots") << Fixture::request({{"VERSION", "5"}, {"SHOWS", tooMany}});
    }
    void refusesBadRequests()
    {
        QFETCH(QString, request);
        const auto r = trade("buyer1", "WaitForChange", request);
        QVERIFY(r.transport);
        QVERIFY(!r.ok);
        QCOMPARE(r.errCode, 7);
        QVERIFY(!r.errMsg.isEmpty());
    }

    void needsALiveSessionKey()
    {
        ExchangeClient client(exchange.baseUrl());
        const auto r = client.trade(QStringLiteral("0123456789abcdef0123456789abcdef"), "WaitForChange", waitRequest(0));
        QCOMPARE(r.fault, QStringLiteral("Вы не зарегистрированы в торговой системе"));
    }

    // A stream's request is checked before it starts: a plain refusal, no stream.
    void streamRefusesBadRequests_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("no key") << QString() << Fixture::request({{"VERSION", "5"}}) << 401;
        QTest::newRow("not a live key") << "0123456789abcdef" << Fixture::request({{"VERSION", "5"}}) << 401;
        QTest::newRow("no session") << "buyer1" << Fixture::request({{"VERSION", "5"}}, 0) << 400;
        QTest::newRow("no version") << "buyer1" << Fixture::request({}) << 400;
        QTest::newRow("shown lot below 1") << "buyer1" << Fixture::request({{"VERSION", "5"}, {"SHOWS", "0"}}) << 400;
        QTest::newRow("quiet too long") << "buyer1" << Fixture::request({{"VERSION", "5"}, {"MAX_WAIT", "26"}}) << 400;
        QTest::newRow("unknown list") << "buyer1" << Fixture::request({{"VERSION", "5"}, {"LIST", "GetDeals"}})
                                      << 400;
        QTest::newRow("list it cannot read") << "buyer1"
                                             << Fixture::request({{"VERSION", "5"},
                                                                  {"LIST", "GetSaleDemands"},
                                                                  {"NUM_LOT", "x"}})
                                             << 400;
    }
    void streamRefusesBadRequests()
    {
        QFETCH(QString, login);
        QFETCH(QString, body);
        QFETCH(int, status);
        PendingStream s(exchange.baseUrl(), keys.value(login, login), body);
        QVERIFY(QTest::qWaitFor([&] { return s.status() != 0; }, 20000));
        QCOMPARE(s.status(), status);
        QVERIFY(s.events().isEmpty());
        PendingStream get(exchange.baseUrl(), keys["buyer1"], QString(), "GET");
        QVERIFY(QTest::qWaitFor([&] { return get.status() != 0; }, 20000));
        QCOMPARE(get.status(), 405);
    }

    // A stream following a page: a bid on its lot comes as an event with that lot's row
    // as its reader sees it (his own lead flagged), a bid on another lot does not come,
    // and a newer stream of the key ends it.
    void streamCarriesTheRowsOfItsPage()
    {
        const qint64 v = currentVersion(exchange.baseUrl(), "buyer3");
        const int shownNum = f.lotIn(840, 7), otherNum = f.lotIn(840, 8);
        const QString shown = QString::number(f.lotId(shownNum));
        const QString page = Fixture::request({{"VERSION", QString::number(v)},
                                               {"SHOWS", shown},
                                               {"LIST", "GetSaleDemands"},
                                               {"NUM_LOT", QString::number(shownNum)},
                                               {"CUR_DEMAND", "1"},
                                               {"COUNT_DEMANDS", "30"}});
        PendingStream s(exchange.baseUrl(), keys["buyer3"], page);
        QVERIFY(QTest::qWaitFor([&] { return s.events().size() == 1; }, 20000));
        QCOMPARE(s.status(), 200);
        QCOMPARE(s.events().at(0).head.value("CHANGED"), QString());
        QCOMPARE(s.events().at(0).head.value("VERSION").toLongLong(), v);

        QVERIFY(bid(otherNum, "buyer1", 0));
        QVERIFY(bid(shownNum, "buyer1", 0));
        QVERIFY(QTest::qWaitFor([&] { return s.events().size() >= 2; }, 20000));
        QTest::qWait(300);
        QCOMPARE(s.events().size(), 2);
        const wire::ChangeEvent e = s.events().at(1);
        QCOMPARE(e.head.value("CHANGED"), QStringLiteral("lots"));
        QCOMPARE(e.head.value("ROWS"), QStringLiteral("1"));
        QVERIFY(e.head.value("VERSION").toLongLong() > v);
        const QVector<wire::ResponseRecord> rows = wire::readRecords(e.rows);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value("ID_DEMAND"), shown);
        QCOMPARE(rows[0].value("BUYING"), QStringLiteral("1"));
        QCOMPARE(rows[0].value("BUY_SELF"), QStringLiteral("0"));

        QVERIFY(bid(shownNum, "buyer3", 1));
        QVERIFY(QTest::qWaitFor([&] { return s.events().size() >= 3; }, 20000));
        const QVector<wire::ResponseRecord> mine = wire::readRecords(s.events().at(2).rows);
        QCOMPARE(mine.size(), 1);
        QCOMPARE(mine[0].value("BUY_SELF"), QStringLiteral("1"));
        QCOMPARE(mine[0].value("BUY_COUNT").toInt(), rows[0].value("BUY_COUNT").toInt() + 1);

        // The same rows as the list itself gives.
        const auto list = trade("buyer3", "GetSaleDemands",
                                Fixture::request({{"NUM_LOT", QString::number(shownNum)}}));
        QVERIFY(list.ok);
        // (But the countdown, which may have moved a second since.)
        const auto withoutCountdown = [](const wire::ResponseRecord &r) {
            QStringList fields;
            for (const QString &f : r.fields())
                if (!f.startsWith(QLatin1String("TIME_LIFE=")))
                    fields << f;
            return fields;
        };
        QCOMPARE(withoutCountdown(wire::readRecords(list.response).value(0)), withoutCountdown(mine[0]));

        PendingStream newer(exchange.baseUrl(), keys["buyer3"], page);
        QVERIFY(QTest::qWaitFor([&] { return s.ended(); }, 20000));
        QVERIFY(!newer.ended());
        QVERIFY(!s.failed());
    }

    // Without a change a wait runs its time and says nothing is new, its version unchanged.
    void runsOutWithNothingNew()
    {
        const qint64 v = currentVersion(exchange.baseUrl(), "buyer2");
        QVERIFY(v > 0);
        PendingWait w(exchange.baseUrl(), keys["buyer2"], waitRequest(v, 1));
        QVERIFY(QTest::qWaitFor([&] { return w.answered(); }, 20000));
        QVERIFY2(w.ok(), qPrintable(w.fault()));
        QCOMPARE(w.version(), v);
        QCOMPARE(w.changed(), QStringList());
        QCOMPARE(w.busy(), 0);
    }

    // A bid wakes the waits of its session with "lots", not those of another session.
    void bidWakesItsSessionWithLots()
    {
        const qint64 v = currentVersion(exchange.baseUrl(), "buyer3");
        PendingWait mine(exchange.baseUrl(), keys["buyer3"], waitRequest(v));
        PendingWait other(exchange.baseUrl(), keys["buyer2"], waitRequest(v, 2, 2));
        QTest::qWait(300);
        QVERIFY(!mine.answered());
        QVERIFY(bid(f.lotIn(840), "buyer1", 0));
        QVERIFY(QTest::qWaitFor([&] { return mine.answered(); }, 20000));
        QVERIFY2(mine.ok(), qPrintable(mine.fault()));
        QVERIFY(mine.version() > v);
        QVERIFY2(mine.changed().contains("lots"), qPrintable(mine.changed().join(',')));
        QVERIFY(!mine.changed().contains("messages"));
        // A bid names its lot: it moves no lot into or out of a list but those that follow
        // bids, whose readers reload on any lots change.
        QCOMPARE(mine.lots(), QStringList{QString::number(f.lotId(f.lotIn(840)))});
        QVERIFY(QTest::qWaitFor([&] { return other.answered(); }, 20000));
        QVERIFY(other.ok());
        QCOMPARE(other.changed(), QStringList()); // ran out: session 2 did not change
        QCOMPARE(other.version(), mine.version()); // moved past what it need not see

        // Coming back with the version it was given, it waits again.
        PendingWait again(exchange.baseUrl(), keys["buyer3"], waitRequest(mine.version(), 1));
        QVERIFY(QTest::qWaitFor([&] { return again.answered(); }, 20000));
        QCOMPARE(again.changed(), QStringList());

        // So does a bid over another.
        PendingWait next(exchange.baseUrl(), keys["buyer3"], waitRequest(again.version()));
        QTest::qWait(300);
        QVERIFY(bid(f.lotIn(840), "buyer2", 1));
        QVERIFY(QTest::qWaitFor([&] { return next.answered(); }, 20000));
        QVERIFY2(next.changed().contains("lots"), qPrintable(next.changed().join(',')));
        QCOMPARE(next.lots(), QStringList{QString::number(f.lotId(f.lotIn(840)))});
    }

    // A wait naming the lots its page shows sleeps through bids on other lots; a newer
    // wait of the same key (the page changed) ends it with nothing new and is told at once
    // of the bid on a lot it names.
    void showsNarrowsTheWake()
    {
        const qint64 v = currentVersion(exchange.baseUrl(), "buyer3");
        const int shown = f.lotId(f.lotIn(840, 4)), bidOn = f.lotId(f.lotIn(840, 5));
        PendingWait narrow(exchange.baseUrl(), keys["buyer3"], waitRequest(v, 20, 1, QString::number(shown)));
        PendingWait none(exchange.baseUrl(), keys["buyer2"], waitRequest(v, 2, 1, QString(), true));
        QTest::qWait(300);
        QVERIFY(bid(f.lotIn(840, 5), "buyer1", 0));
        QVERIFY(QTest::qWaitFor([&] { return none.answered(); }, 20000));
        QCOMPARE(none.changed(), QStringList()); // ran out: it shows no lot
        QVERIFY(none.version() > v);
        QVERIFY(!narrow.answered());

        PendingWait renewed(exchange.baseUrl(), keys["buyer3"],
                            waitRequest(v, 20, 1, QStringLiteral("%1,%2").arg(shown).arg(bidOn)));
        QVERIFY(QTest::qWaitFor([&] { return narrow.answered() && renewed.answered(); }, 20000));
        QCOMPARE(narrow.changed(), QStringList());
        QCOMPARE(renewed.changed(), QStringList{"lots"});
        QCOMPARE(renewed.lots(), QStringList{QString::number(bidOn)});

        // A counter demand names its lot too.
        const int counterLot = f.lotIn(840, 6);
        PendingWait elsewhere(exchange.baseUrl(), keys["buyer3"],
                              waitRequest(renewed.version(), 2, 1, QString::number(shown)));
        PendingWait onIt(exchange.baseUrl(), keys["buyer2"],
                         waitRequest(renewed.version(), 20, 1, QString::number(f.lotId(counterLot))));
        QTest::qWait(300);
        const auto counter = trade("buyer1", "AddEngAlterDemand", f.counterRequest(counterLot, "buyer1"));
        QVERIFY2(counter.ok, qPrintable(counter.errMsg));
        QVERIFY(QTest::qWaitFor([&] { return onIt.answered() && elsewhere.answered(); }, 20000));
        QVERIFY2(onIt.changed().contains("counters"), qPrintable(onIt.changed().join(',')));
        QCOMPARE(elsewhere.changed(), QStringList());
    }

    // A change made while the terminal was not waiting is told when it comes back.
    void changeBetweenWaitsIsToldAtOnce()
    {
        const qint64 v = currentVersion(exchange.baseUrl(), "buyer3");
        QVERIFY(bid(f.lotIn(840, 1), "buyer2", 0));
        PendingWait w(exchange.baseUrl(), keys["buyer3"], waitRequest(v));
        QVERIFY(QTest::qWaitFor([&] { return w.answered(); }, 20000));
        QVERIFY(w.version() > v);
        QVERIFY2(w.changed().contains("lots"), qPrintable(w.changed().join(',')));
    }

    // Observing a lot is the trader's own: nobody is woken, and whoever comes back with an
    // older version is not told of it either.
    void observingALotWakesNobody()
    {
        const qint64 v = currentVersion(exchange.baseUrl(), "buyer2");
        PendingWait held(exchange.baseUrl(), keys["buyer2"], waitRequest(v, 2));
        QTest::qWait(300);
        wire::RequestWriter w;
        w.add(QStringLiteral("ID_SESSION"), 1)
            .add(QStringLiteral("ID_DEMAND"), f.lotId(f.lotIn(840)))
            .add(QStringLiteral("ADD_DEL_SIGN"), 1);
        QVERIFY(trade("buyer1", "SetObservedDemand", wire::requestText(QStringLiteral("SetObservedDemand"), w)).ok);
        QVERIFY(QTest::qWaitFor([&] { return held.answered(); }, 20000));
        QCOMPARE(held.changed(), QStringList());
        PendingWait later(exchange.baseUrl(), keys["buyer2"], waitRequest(v, 1));
        QVERIFY(QTest::qWaitFor([&] { return later.answered(); }, 20000));
        QCOMPARE(later.changed(), QStringList());
    }

    void periodChangeWakesWithPeriod()
    {
        const qint64 v = currentVersion(exchange.baseUrl(), "buyer1");
        PendingWait w(exchange.baseUrl(), keys["buyer1"], waitRequest(v));
        QTest::qWait(300);
        QVERIFY(!w.answered());
        QVERIFY(trade("makler", "SetPeriodState", Fixture::request({{"ID_PERIOD", "2"}, {"STATE", "2"}})).ok);
        QVERIFY(QTest::qWaitFor([&] { return w.answered(); }, 20000));
        QVERIFY(w.version() > v);
        QVERIFY2(w.changed().contains("period"), qPrintable(w.changed().join(',')));
        QVERIFY(trade("makler", "SetPeriodState", Fixture::request({{"ID_PERIOD", "2"}, {"STATE", "3"}})).ok);
    }

    // A message wakes its recipient (and the staff, who read every message); another
    // trader's wait runs out with nothing new.
    void messageWakesOnlyItsReaders()
    {
        const qint64 v = currentVersion(exchange.baseUrl(), "buyer1");
        PendingWait recipient(exchange.baseUrl(), keys["buyer1"], waitRequest(v, 3));
        PendingWait staff(exchange.baseUrl(), keys["makler"], waitRequest(v, 3));
        PendingWait other(exchange.baseUrl(), keys["buyer2"], waitRequest(v, 3));
        QTest::qWait(300);
        const auto sent = trade("makler", "SendMessage",
                                Fixture::request({{"ID_TO", QString::number(f.traderId("buyer1"))},
                                                  {"MSG_TEXT", "Проверка"}}));
        QVERIFY2(sent.ok, qPrintable(sent.errMsg));
        QVERIFY(QTest::qWaitFor([&] { return recipient.answered() && staff.answered() && other.answered(); }, 20000));
        QCOMPARE(recipient.changed(), QStringList{"messages"});
        QVERIFY(recipient.version() > v);
        QCOMPARE(staff.changed(), QStringList{"messages"});
        QCOMPARE(other.changed(), QStringList());
        QCOMPARE(other.version(), recipient.version()); // moved past a message not for it

        // Coming back with the old version, the other trader is not told of it either.
        PendingWait later(exchange.baseUrl(), keys["buyer2"], waitRequest(v, 1));
        QVERIFY(QTest::qWaitFor([&] { return later.answered(); }, 20000));
        QCOMPARE(later.changed(), QStringList());
    }

    // Hundreds of waits held by an exchange of two worker threads, which meanwhile
    // answers other calls; one bid answers them all.
    void manyWaitsOnTwoThreadsAnsweredByOneBid()
    {
        const QStringList many = buyerKeys(exchange, 300, QStringLiteral("many"));
        QCOMPARE(many.size(), 300);
        const qint64 v = currentVersion(exchange.baseUrl(), "buyer3");
        Waits waits;
        for (const QString &key : many)
            waits.push_back(std::make_unique<PendingWait>(exchange.baseUrl(), key, waitRequest(v)));
        QTest::qWait(1000);
        QCOMPARE(answered(waits), 0);
        const auto state = trade("buyer2", "GetPeriodState", Fixture::request({}));
        QVERIFY(state.ok);
        QVERIFY(httpGet(exchange.baseUrl(), "/metrics").contains("\nbrontal_change_waits 300\n"));
        QVERIFY(bid(f.lotIn(840, 2), "buyer1", 0));
        QTRY_COMPARE_WITH_TIMEOUT(answered(waits), 300, 20000);
        for (auto &w : waits) {
            QVERIFY(w->ok());
            QVERIFY(w->changed().contains("lots"));
            QVERIFY(w->version() > v);
        }
    }

    // Beyond a limit a wait is answered at once, busy, with nothing new: the terminal polls.
    void limitsAnswerAtOnce_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("per instance") << "--max-waits";
        QTest::newRow("per address") << "--max-waits-per-address";
    }
    void limitsAnswerAtOnce()
    {
        QFETCH(QString, option);
        ExchangeProcess limited;
        ExchangeProcess::Options o;
        o.extraArgs = QStringList{option, QStringLiteral("2"), QStringLiteral("--deal-interval"), QStringLiteral("0")};
        QVERIFY2(limited.start(o), qPrintable(limited.errorText()));
        ExchangeClient client(limited.baseUrl());
        QStringList keys;
        for (const char *user : {"buyer1", "buyer2", "buyer3"})
            keys << client.login(QLatin1String(user));
        QVERIFY(!keys.contains(QString()));
        PendingWait first(limited.baseUrl(), keys[0], waitRequest(0));
        QVERIFY(QTest::qWaitFor([&] { return first.answered(); }, 20000));
        const qint64 v = first.version();
        Waits held;
        for (int i = 0; i < 2; ++i)
            held.push_back(std::make_unique<PendingWait>(limited.baseUrl(), keys[i], waitRequest(v, 20)));
        QTest::qWait(500);
        QCOMPARE(answered(held), 0);
        PendingWait third(limited.baseUrl(), keys[2], waitRequest(v, 20));
        QVERIFY(QTest::qWaitFor([&] { return third.answered(); }, 10000));
        QVERIFY(answered(held) == 0);
        QVERIFY(third.ok());
        QCOMPARE(third.busy(), 1);
        QCOMPARE(third.changed(), QStringList());
        QVERIFY(third.version() >= v);
        limited.stop();
    }

    // SIGTERM answers every wait at once with nothing new, so the drain is not held up.
    void sigtermAnswersWaitsAtOnce()
    {
        ExchangeProcess stopping;
        ExchangeProcess::Options o;
        // A drain this long would outlast the test's patience if the waits held it.
        o.extraArgs = QStringList{QStringLiteral("--drain-timeout"), QStringLiteral("60"),
                                  QStringLiteral("--deal-interval"), QStringLiteral("0"),
                                  QStringLiteral("--login-rate"), QStringLiteral("1000")};
        QVERIFY2(stopping.start(o), qPrintable(stopping.errorText()));
        const QStringList keys = buyerKeys(stopping, 20, QStringLiteral("stop"));
        QCOMPARE(keys.size(), 20);
        PendingWait first(stopping.baseUrl(), keys[0], waitRequest(0));
        QVERIFY(QTest::qWaitFor([&] { return first.answered(); }, 20000));
        Waits waits;
        for (const QString &key : keys)
            waits.push_back(std::make_unique<PendingWait>(stopping.baseUrl(), key, waitRequest(first.version())));
        QTest::qWait(500);
        QCOMPARE(answered(waits), 0);
        stopping.terminate();
        QTRY_COMPARE_WITH_TIMEOUT(answered(waits), 20, 20000);
        for (auto &w : waits) {
            QVERIFY2(w->ok(), qPrintable(w->fault()));
            QCOMPARE(w->changed(), QStringList());
            QCOMPARE(w->version(), first.version());
        }
        QCOMPARE(stopping.waitForExit(20000), 0);
    }

    // Two instances on one PostgreSQL database: a bid and a message on one wake the waits
    // held by the other.
    void otherInstanceWakes()
    {
        if (!TestDatabases::usesPostgres())
            QSKIP("instances share a database server only (BRONTAL_TEST_PG_STATE)");
        ExchangeProcess b;
        ExchangeProcess::Options o;
        o.dbUrl = exchange.dbUrl();
        o.demo = false;
        o.extraArgs = QStringList{QStringLiteral("--deal-interval"), QStringLiteral("0")};
        QVERIFY2(b.start(o), qPrintable(b.errorText()));
        const qint64 v = currentVersion(b.baseUrl(), "buyer3");
        PendingWait lots(b.baseUrl(), keys["buyer3"], waitRequest(v));
        PendingWait messages(b.baseUrl(), keys["buyer2"], waitRequest(v));
        QTest::qWait(300);
        QVERIFY(!lots.answered() && !messages.answered());
        QVERIFY(bid(f.lotIn(840, 3), "buyer1", 0));
        QVERIFY(QTest::qWaitFor([&] { return lots.answered(); }, 20000));
        QVERIFY2(lots.changed().contains("lots"), qPrintable(lots.changed().join(',')));
        QVERIFY(lots.version() > v);
        QVERIFY(QTest::qWaitFor([&] { return messages.answered(); }, 20000));
        QVERIFY(messages.changed().contains("lots"));

        const qint64 w = currentVersion(b.baseUrl(), "buyer2");
        PendingWait message(b.baseUrl(), keys["buyer2"], waitRequest(w));
        QTest::qWait(300);
        QVERIFY(trade("makler", "SendMessage",
                      Fixture::request({{"ID_TO", QString::number(f.traderId("buyer2"))}, {"MSG_TEXT", "B"}}))
                    .ok);
        QVERIFY(QTest::qWaitFor([&] { return message.answered(); }, 20000));
        QCOMPARE(message.changed(), QStringList{"messages"});
        b.stop();
    }

    // PostgreSQL: when the listening connection is lost, held waits are told everything
    // may have changed and new ones are answered busy until it listens again; then a bid
    // wakes a wait as before.
    void listenerComesBackAfterItsConnectionIsLost()
    {
        if (!TestDatabases::usesPostgres())
            QSKIP("the listening connection is PostgreSQL's");
        QString error;
        const std::unique_ptr<DatabasePool> admin = DatabasePool::open(exchange.dbUrl(), &error);
        QVERIFY2(admin, qPrintable(error));
        const qint64 v = currentVersion(exchange.baseUrl(), "buyer1");
        PendingWait held(exchange.baseUrl(), keys["buyer1"], waitRequest(v));
        QTest::qWait(300);
        QVERIFY(!held.answered());
        const SqlResult cut = admin->forThisThread()->exec(QStringLiteral(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = "
            "'brontal-exchange-listen' AND datname = current_database()"));
        QVERIFY2(cut.ok && cut.size() == 1, qPrintable(cut.error));
        QVERIFY(QTest::qWaitFor([&] { return held.answered(); }, 20000));
        QVERIFY(held.ok());
        QCOMPARE(held.changed(), AllKinds);

        // Busy answers until it listens again; then a wait is held (and runs out).
        bool listening = false;
        for (int i = 0; i < 100 && !listening; ++i) {
            PendingWait probe(exchange.baseUrl(), keys["buyer1"], waitRequest(held.version(), 1));
            QVERIFY(QTest::qWaitFor([&] { return probe.answered(); }, 20000));
            listening = probe.busy() == 0;
            if (!listening)
                QTest::qWait(200);
        }
        QVERIFY(listening);
        const qint64 w = currentVersion(exchange.baseUrl(), "buyer1");
        PendingWait again(exchange.baseUrl(), keys["buyer1"], waitRequest(w));
        QTest::qWait(300);
        QVERIFY(!again.answered());
        QVERIFY(bid(f.lotIn(840, 4), "buyer2", 0));
        QVERIFY(QTest::qWaitFor([&] { return again.answered(); }, 20000));
        QVERIFY2(again.changed().contains("lots"), qPrintable(again.changed().join(',')));
    }
};

QTEST_GUILESS_MAIN(TestChangeWaits)
#include "tst_changewaits.moc"
