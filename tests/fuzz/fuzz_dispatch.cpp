// The exchange's HTTP requests from the router on: method, path, content type, SOAP
// action and body as a hostile client sends them, through dispatch to every service
// (the demo data in memory).
//
// Input: four lines (method, path, content type, SOAP action), then the body.
#include "FuzzInput.h"
#include "demo/DemoData.h"
#include "engine/Clock.h"
#include "server/Logger.h"
#include "server/RequestRouter.h"
#include "server/SoapDispatcher.h"
#include "services/Services.h"
#include "store/DatabasePool.h"

#include <QCoreApplication>

#include <memory>

using namespace exchange;

namespace {

struct Server
{
    std::unique_ptr<DatabasePool> pool;
    Clock clock;
    std::vector<std::unique_ptr<SoapService>> services;
    std::unique_ptr<SoapDispatcher> dispatcher;
    std::unique_ptr<RequestRouter> router;

    Server()
    {
        // A line per refused call would drown the fuzzer's own output; errors still show.
        Logger::setLevel(Logger::Level::Error);
        QString error;
        pool = DatabasePool::open(QStringLiteral(":memory:"), &error);
        fuzz::require(pool && fillDemoData(*pool, &error));
        clock.freeze();
        ServiceConfig config;
        config.publicUrl = QStringLiteral("http://127.0.0.1:8450");
        services = createServices(config, clock);
        dispatcher = std::make_unique<SoapDispatcher>(&clock, [this] { return pool->forThisThread(); });
        for (auto &s : services)
            dispatcher->addService(s.get());
        router = std::make_unique<RequestRouter>(*dispatcher, nullptr);
        router->setPublicUrl(config.publicUrl);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    static int argc = 1;
    static char name[] = "fuzz_dispatch";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Server server;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QList<QByteArray> head;
    int at = 0;
    for (int i = 0; i < 4; ++i) {
        const int end = bytes.indexOf('\n', at);
        if (end < 0)
            return 0;
        head << bytes.mid(at, end - at);
        at = end + 1;
    }
    ServerRequest r;
    r.method = head.at(0);
    r.path = QString::fromUtf8(head.at(1));
    r.contentType = head.at(2);
    r.soapAction = head.at(3);
    r.body = bytes.mid(at);
    r.peer = QStringLiteral("198.51.100.2:2");
    const ServerReply reply = server.router->route(r);
    fuzz::require(reply.status >= 200 && reply.status < 600);
    return 0;
}
