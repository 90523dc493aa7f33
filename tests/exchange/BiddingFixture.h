#pragma once
// A copy of the demo database per test, the services on it, a clock the tests move, and
// helpers that place bids the way the terminal's bid panel builds them.
#include "demo/DemoData.h"
#include "engine/Clock.h"
#include "engine/SessionKeys.h"
#include "services/Services.h"
#include "services/TradingService.h"
#include "store/Database.h"
#include "store/DatabasePool.h"

#include "WireText.h"

#include <QtTest>

#include <cmath>
#include <mutex>

namespace bidtest {

using namespace exchange;

struct Answer
{
    CallResult raw;
    const wire::SoapValue *part(const char *name) const { return raw.message.part(QLatin1String(name)); }
    bool result() const { return !raw.isFault && part("return") && part("return")->toBool(); }
    QString response() const { return part("Response") ? part("Response")->text : QString(); }
    QString errMsg() const { return part("ErrMsg") ? part("ErrMsg")->text : QString(); }
    int errCode() const { return part("ErrCode") ? int(part("ErrCode")->toInt()) : -1; }
};

using Items = QVector<QPair<QString, QString>>;

inline double roundTo(double x, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(x * scale + (x >= 0 ? 1e-7 : -1e-7)) / scale;
}

struct Slot
{
    int slot = 0;
    qint64 goodId = 0;
    double quantity = 0, start = 0, cur = 0;
};

class Fixture
{
public:
    QTemporaryDir dir;
    int copies = 0;
    std::unique_ptr<DatabasePool> pool;
    Clock clock;
    std::vector<std::unique_ptr<SoapService>> services;
    QHash<QString, QString> keys;
    std::mutex keyLock;

    bool prepare(QString *error)
    {
        auto filled = DatabasePool::open(QStringLiteral("sqlite:") + dir.filePath("demo.sqlite"), error);
        return filled && fillDemoData(*filled, error)
               && filled->forThisThread()->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")).ok;
    }

    bool open(QString *error)
    {
        const QString copy = dir.filePath(QStringLiteral("test%1.sqlite").arg(++copies));
        if (!QFile::copy(dir.filePath("demo.sqlite"), copy))
            return false;
        pool = DatabasePool::open(QStringLiteral("sqlite:") + copy, error);
        if (!pool || !pool->migrate(error))
            return false;
        clock.setOffset(0);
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
    // The firm's own client (the first one).
    qint64 clientOf(const QString &login)
    {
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
        std::lock_guard<std::mutex> guard(keyLock);
        if (!keys.contains(login)) {
            const SqlResult t = sql("SELECT id, firm_id, role FROM traders WHERE login = ?", {login});
            keys.insert(login, SessionKeys::issue(db(), t.value(0, 0).toLongLong(), t.value(0, 1).toLongLong(),
                                                  t.value(0, 2).toInt(), clock.nowMs(), 36000000, "test"));
        }
        return keys.value(login);
    }

    // One call as the server makes it, on the calling thread's connection.
    Answer trade(const QString &login, const QString &op, const QString &request)
    {
        SoapService *s = nullptr;
        for (auto &candidate : services)
            if (candidate->contract().name == QLatin1String("IENGL_SERV"))
                s = candidate.get();
        const wire::OperationInfo *info = s->contract().find(op);
        if (!info)
            qFatal("no operation %s", qPrintable(op));
        const QString k = key(login);
        const QByteArray xml = wire::writeSoapRequest(wire::makeRequest(
            s->contract(), *info, {wire::SoapValue::string(QStringLiteral("Request"), request)}, {wire::authHeader(k)}));
        const wire::SoapReadResult req = wire::readSoapEnvelope(xml);
        CallContext ctx;
        ctx.clock = &clock;
        ctx.db = pool->forThisThread();
        ctx.sessionKey = k;
        return Answer{s->handle(*info, req.message, ctx)};
    }

    static QString request(const Items &items, int session = 1)
    {
        wire::RequestWriter w;
        w.add(QStringLiteral("ID_SECTION"), 2).add(QStringLiteral("ID_SESSION"), session);
        for (const auto &i : items)
            w.add(i.first, i.second);
        return w.text();
    }

    bool setPeriod(int type, int state)
    {
        return trade("makler", "SetPeriodState",
                     request({{"ID_PERIOD", QString::number(type)}, {"STATE", QString::number(state)}}))
            .result();
    }

    QVector<Slot> sorts(int num)
    {
        QVector<Slot> all;
        const SqlResult q = sql("SELECT slot, id, quantity, start_price, cur_price FROM lot_sorts WHERE lot_id = ? "
                                "ORDER BY slot",
                                {lotId(num)});
        for (const QVariantList &r : q.rows)
            all << Slot{r.at(0).toInt(), r.at(1).toLongLong(), r.at(2).toDouble(), r.at(3).toDouble(),
                        r.at(4).toDouble()};
        return all;
    }
    int decimals(int num)
    {
        return sql("SELECT c.decimals FROM lots l JOIN currencies c ON c.code = l.currency_code WHERE l.id = ?",
                   {lotId(num)})
            .scalar()
            .toInt();
    }
    double stepPercent() { return sql("SELECT price_step_pct FROM sessions WHERE id = 1").scalar().toDouble(); }

    // Per-slot prices of a bid: the current ones moved by `steps` price steps.
    QVector<double> prices(int num, int steps)
    {
        const int dec = decimals(num);
        QVector<double> p;
        for (const Slot &s : sorts(num)) {
            const double step = qMax(roundTo(s.start * stepPercent() / 100, dec), std::pow(10.0, -dec));
            p << roundTo(s.cur + steps * step, dec);
        }
        return p;
    }

    // The bid panel's request: base basis, the lot's quantities, `price` per slot.
    QString bidRequest(int num, const QString &login, const QVector<double> &price, qint64 client = 0,
                       bool leading = false)
    {
        const QVector<Slot> all = sorts(num);
        const int dec = decimals(num);
        double cost = 0, value = 0;
        for (int i = 0; i < all.size(); ++i) {
            cost += roundTo(price.at(i) * all.at(i).quantity, dec);
            value += all.at(i).quantity;
        }
        Items items{{"ID_DEMAND", QString::number(lotId(num))},
                    {"LOT_VALUE", wire::formatDecimal(value)},
                    {"PRICE", wire::formatDecimal(cost)},
                    {"ID_NAPRAV", "1"},
                    {"DELIVERY_CONDITION",
                     sql("SELECT name FROM lot_bases WHERE lot_id = ? AND is_basic = 1", {lotId(num)})
                         .scalar()
                         .toString()},
                    {"DELIVERIES_CUR", "1"},
                    {"USL_OPL", ""},
                    {"ID_FINANCE", "-1"},
                    {"ID_GOOD_BASIS", sql("SELECT id FROM lot_bases WHERE lot_id = ? AND is_basic = 1", {lotId(num)})
                                          .scalar()
                                          .toString()}};
        for (int i = 0; i < all.size(); ++i) {
            const QString n = QString::number(all.at(i).slot);
            items << qMakePair("ID_GOOD" + n, QString::number(all.at(i).goodId))
                  << qMakePair("CUR_PRICE" + n, wire::formatDecimal(price.at(i)))
                  << qMakePair("LOT_VALUE" + n, wire::formatDecimal(all.at(i).quantity));
        }
        items << qMakePair(QStringLiteral("ID_CLIENT"), QString::number(client ? client : clientOf(login)));
        QString text = request(items);
        if (leading)
            text += QStringLiteral("LEADING_BUYER=1");
        return text;
    }

    Answer bid(int num, const QString &login, int steps, bool leading = false)
    {
        return trade(login, "AddEngDemand", bidRequest(num, login, prices(num, steps), 0, leading));
    }

    // The stored current cost as the lot list relies on it: Σ round(price × qty).
    double costOfSorts(int num)
    {
        double c = 0;
        for (const Slot &s : sorts(num))
            c += roundTo(s.cur * s.quantity, decimals(num));
        return roundTo(c, decimals(num));
    }
};

} // namespace bidtest
