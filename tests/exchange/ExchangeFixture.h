/*
 * Runs the exchange's services in process against a disposable database: prepare() builds and
 * fills one demo database, and open() copies it into a fresh numbered database per test, migrates
 * it, restarts the clock and creates new services. trade() writes a request into a SOAP envelope
 * with the login's session key, reads it back and hands it to the IENGL_SERV service with a
 * context on the calling thread's connection, wrapping the result in Answer. sql() aborts the run
 * on any failed statement, so the query helpers only ever return values. prepare() must precede
 * open(), and open() must precede any query or call.
 */
#pragma once
// The exchange's services called directly, as the server calls them: a copy of the demo
// database per test (made once, copied per test: password verifiers are slow on
// purpose), a clock the tests move, session keys per login, answers read back.
#include "demo/DemoData.h"
#include "engine/Clock.h"
#include "engine/SessionKeys.h"
#include "services/Services.h"
#include "services/TradingService.h"
#include "store/Database.h"
#include "store/DatabasePool.h"
#include "store/MoneyUnits.h"

#include "Money.h"
#include "TestDatabases.h"
#include "WireText.h"

#include <QtTest>

#include <cmath>
#include <mutex>

namespace exchangetest {

using namespace exchange;

// Each accessor looks up its part by name; a missing part gives an empty string or -1, and
// result() is false on a fault or without a true return part.
struct Answer
{
    CallResult raw;
    const wire::SoapValue *part(const char *name) const { return raw.message.part(QLatin1String(name)); }
    bool result() const { return !raw.isFault && part("return") && part("return")->toBool(); }
    QString response() const { return part("Response") ? part("Response")->text : QString(); }
    QString errMsg() const { return part("ErrMsg") ? part("ErrMsg")->text : QString(); }
    int errCode() const { return part("ErrCode") ? int(part("ErrCode")->toInt()) : -1; }
    int allCount() const { return part("AllCount") ? int(part("AllCount")->toInt()) : -1; }
    int findCount() const { return part("FindCount") ? int(part("FindCount")->toInt()) : -1; }
    QVector<wire::ResponseRecord> records() const { return wire::readRecords(response()); }
    wire::ResponseRecord one() const { return wire::readOneList(response()); }
};

using Items = QVector<QPair<QString, QString>>;

// Money columns hold whole units of their currency.
inline double amountOf(const QVariant &units, int decimals)
{
    return exchange::moneyOf(units, decimals).toDouble();
}
// qFatal ends the run rather than returning a count for an amount that does not fit whole units.
inline qint64 unitsOf(double amount, int decimals)
{
    qint64 units = 0;
    if (!exchange::moneyUnits(amount, decimals, &units))
        qFatal("%f does not fit whole units", amount);
    return units;
}

class ExchangeFixture
{
public:
    TestDatabases dbs;
    // Number of the current copy; copies are named test1, test2 and so on, and url() rebuilds the
    // name from it.
    int copies = 0;
    std::unique_ptr<DatabasePool> pool;
    Clock clock;
    std::vector<std::unique_ptr<SoapService>> services;
    // Session keys cached per login for the current copy; keyLock guards them across threads.
    QHash<QString, QString> keys;
    std::mutex keyLock;

    // For SQLite a truncating checkpoint moves the write-ahead log into the main database file, so
    // that file alone holds the demo data before copies are taken.
    bool prepare(QString *error)
    {
        if (!dbs.create(QStringLiteral("demo"), error))
            return false;
        auto filled = DatabasePool::open(dbs.url(QStringLiteral("demo")), error);
        return filled && fillDemoData(*filled, error)
               && (filled->driver() != SqlDriver::Sqlite
                   || filled->forThisThread()->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")).ok);
    }

    // A fresh copy of the demo database for one test; the previous copy goes.
    bool open(QString *error)
    {
        // The services and pool release the previous copy before it is dropped; e.g. the third
        // open() drops test2 and creates test3.
        close();
        if (copies > 0)
            dbs.drop(QStringLiteral("test%1").arg(copies));
        const QString copy = QStringLiteral("test%1").arg(++copies);
        if (!dbs.copy(QStringLiteral("demo"), copy, error))
            return false;
        pool = DatabasePool::open(dbs.url(copy), error);
        if (!pool || !pool->migrate(error))
            return false;
        clock.restart();
        // Cached keys were issued in the previous copy's database, so they are cleared along with
        // the clock.
        keys.clear();
        ServiceConfig config;
        config.sessionIdleMinutes = 600;
        services = createServices(config, clock);
        return true;
    }

    void close()
    {
        services.clear();
        pool.reset();
    }

    Database &db() { return *pool->forThisThread(); }
    QString url() const { return dbs.url(QStringLiteral("test%1").arg(copies)); }

    // A failing statement aborts with its text and error, so callers never receive a result that
    // is not ok.
    SqlResult sql(const QString &text, const QVariantList &params = {})
    {
        const SqlResult r = db().exec(text, params);
        if (!r.ok)
            qFatal("%s: %s", qPrintable(text), qPrintable(r.error));
        return r;
    }

    qint64 firmOf(const QString &login)
    {
        return sql("SELECT firm_id FROM traders WHERE login = ?", {login}).scalar().toLongLong();
    }
    qint64 traderId(const QString &login)
    {
        return sql("SELECT id FROM traders WHERE login = ?", {login}).scalar().toLongLong();
    }
    // The firm's own client (the first one).
    qint64 clientOf(const QString &login)
    {
        // Clients flagged as own sort first and ties go to the lowest id; a firm with no own
        // client still yields its lowest-id client.
        return sql("SELECT c.id FROM clients c JOIN traders t ON t.firm_id = c.firm_id WHERE t.login = ? "
                   "ORDER BY c.is_own DESC, c.id LIMIT 1",
                   {login})
            .scalar()
            .toLongLong();
    }
    qint64 lotId(int num, int session = 1)
    {
        return sql("SELECT id FROM lots WHERE session_id = ? AND num_lot = ?", {session, num}).scalar().toLongLong();
    }

    QString key(const QString &login)
    {
        // The lock makes concurrent trade() calls issue at most one key per login and reuse it
        // afterwards.
        std::lock_guard<std::mutex> guard(keyLock);
        if (!keys.contains(login)) {
            const SqlResult t = sql("SELECT id, firm_id, role FROM traders WHERE login = ?", {login});
            // The trader's id, firm and role come from the first row for that login, and the key
            // is issued at the fixture clock's current time.
            keys.insert(login, SessionKeys::issue(db(), t.value(0, 0).toLongLong(), t.value(0, 1).toLongLong(),
                                                  t.value(0, 2).toInt(), clock.nowMs(), 36000000, "test"));
        }
        return keys.value(login);
    }

    // One call as the server makes it, on the calling thread's connection.
    Answer trade(const QString &login, const QString &op, const QString &request)
    {
        SoapService *s = nullptr;
        // When several services share the contract name, the last one in the list is used.
        for (auto &candidate : services)
            if (candidate->contract().name == QLatin1String("IENGL_SERV"))
                s = candidate.get();
        const wire::OperationInfo *info = s->contract().find(op);
        if (!info)
            qFatal("no operation %s", qPrintable(op));
        const QString k = key(login);
        // The request is written and read back so the handler receives the message as parsed from
        // an envelope, as it would from the network.
        const QByteArray xml = wire::writeSoapRequest(wire::makeRequest(
            s->contract(), *info, {wire::SoapValue::string(QStringLiteral("Request"), request)}, {wire::authHeader(k)}));
        const wire::SoapReadResult req = wire::readSoapEnvelope(xml);
        CallContext ctx;
        ctx.peer = QStringLiteral("192.0.2.10:40000");
        ctx.clock = &clock;
        ctx.db = pool->forThisThread();
        ctx.sessionKey = k;
        return Answer{s->handle(*info, req.message, ctx)};
    }

    static QString request(const Items &items, int session = 1)
    {
        wire::RequestWriter w;
        // Section 2 and the session come first, then the items in their given order; the session
        // defaults to 1, the session the bidding helpers use.
        w.add(QStringLiteral("ID_SECTION"), 2).add(QStringLiteral("ID_SESSION"), session);
        for (const auto &i : items)
            w.add(i.first, i.second);
        return w.text();
    }
};

} // namespace exchangetest
