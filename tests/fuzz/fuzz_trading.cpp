// The trading service as a hostile terminal meets it: any operation, any request text,
// from a buyer, a seller, the auctioneer or an observer, on the demo data with trading
// running. Refusals are fine; crashes, sanitizer findings and hangs are not.
//
// Input: byte 0 picks the operation, byte 1 the login, the rest is the request text.
#include "FuzzInput.h"
#include "demo/DemoData.h"
#include "engine/Clock.h"
#include "engine/SessionKeys.h"
#include "services/Services.h"
#include "services/TradingService.h"
#include "store/Database.h"
#include "store/DatabasePool.h"

#include "Operations.h"
#include "WireText.h"

#include <QCoreApplication>

#include <memory>

using namespace exchange;

namespace {

struct World
{
    std::unique_ptr<DatabasePool> pool;
    Clock clock;
    std::vector<std::unique_ptr<SoapService>> services;
    SoapService *trading = nullptr;
    QStringList keys;
    QVector<const wire::OperationInfo *> operations;

    World()
    {
        QString error;
        pool = DatabasePool::open(QStringLiteral(":memory:"), &error);
        fuzz::require(pool && fillDemoData(*pool, &error));
        clock.freeze();
        ServiceConfig config;
        config.sessionIdleMinutes = 600;
        services = createServices(config, clock);
        for (auto &s : services)
            if (s->contract().name == QLatin1String("IENGL_SERV"))
                trading = s.get();
        fuzz::require(trading);
        for (const wire::OperationInfo &op : trading->contract().operations)
            operations << &op;
        Database &db = *pool->forThisThread();
        for (const char *login : {"buyer1", "seller1", "makler", "observer"}) {
            const SqlResult t = db.exec(QStringLiteral("SELECT id, firm_id, role FROM traders WHERE login = ?"),
                                        {QLatin1String(login)});
            keys << SessionKeys::issue(db, t.value(0, 0).toLongLong(), t.value(0, 1).toLongLong(), t.value(0, 2).toInt(),
                                       clock.nowMs(), 36000000, "fuzz");
        }
        // Trading runs: period 2 started by the auctioneer.
        call(2, QStringLiteral("SetPeriodState"),
             QStringList{QStringLiteral("ID_SECTION=2"), QStringLiteral("ID_SESSION=1"), QStringLiteral("ID_PERIOD=2"),
                         QStringLiteral("STATE=3")}
                     .join(QChar(wire::kDel))
                 + u'#');
    }

    void call(int who, const QString &op, const QString &request)
    {
        const wire::OperationInfo *info = trading->contract().find(op);
        fuzz::require(info);
        call(who, *info, request);
    }

    void call(int who, const wire::OperationInfo &info, const QString &request)
    {
        const QString &key = keys.at(who);
        const QByteArray xml = wire::writeSoapRequest(wire::makeRequest(
            trading->contract(), info, {wire::SoapValue::string(QStringLiteral("Request"), request)},
            {wire::authHeader(key)}));
        const wire::SoapReadResult req = wire::readSoapEnvelope(xml);
        if (!req.ok)
            return; // characters XML cannot carry (NUL and the like) never reach a service

        CallContext ctx;
        ctx.clock = &clock;
        ctx.db = pool->forThisThread();
        ctx.sessionKey = key;
        ctx.peer = QStringLiteral("198.51.100.1:1");
        (void)trading->handle(info, req.message, ctx);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 4096)
        return 0;
    static int argc = 1;
    static char name[] = "fuzz_trading";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static World world;
    const wire::OperationInfo &op = *world.operations.at(data[0] % world.operations.size());
    // Logins and key resets would change who the next inputs are; leave them out.
    if (op.name == QLatin1String("ResetInterface"))
        return 0;
    world.call(data[1] % world.keys.size(), op, fuzz::text(data + 2, size - 2));
    return 0;
}
