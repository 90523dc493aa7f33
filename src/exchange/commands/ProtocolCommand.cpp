// "protocol": the results protocol of a session as an XLSX workbook, read through the
// trading service's own GetDealsProtocol as the regulator would read it.

#include "OperatorCommands.h"

#include "engine/ActivityMarks.h"
#include "engine/Clock.h"
#include "services/TradingEngine.h"
#include "services/TradingService.h"
#include "store/DatabasePool.h"

#include "ResultsProtocol.h"
#include "WireText.h"

namespace exchange {

namespace {

constexpr int kRegulatorRole = 10;

} // namespace

// Reads --session and --out in any order; any other argument, or either flag given last with no
// value after it, prints the usage and returns 2. It then asks the trading service for the
// protocol page by page and writes the joined pages to one workbook.
int OperatorCommands::protocol(const QStringList &args, const QString &dbUrl)
{
    int sessionId = 0;
    QString out;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--session") && hasValue) {
            bool ok = false;
            sessionId = args.at(++i).toInt(&ok);
            if (!ok || sessionId < 1) {
                printError(QStringLiteral("--session: a session number from 1"));
                return 2;
            }
        } else if (a == QLatin1String("--out") && hasValue) {
            out = args.at(++i);
        } else {
            printError(usage());
            return 2;
        }
    }
    // Both start unset (0 and empty), so this catches a flag that was never given, for example
    // only --out, and refuses with status 2.
    if (sessionId < 1 || out.isEmpty()) {
        printError(QStringLiteral("protocol: --session N and --out FILE.xlsx are both needed"));
        return 2;
    }

    const std::unique_ptr<DatabasePool> pool = openMigrated(dbUrl);
    if (!pool)
        return 1;
    Database &db = *pool->forThisThread();
    Clock clock;
    // No session key is used here: the marks stay empty.
    ActivityMarks marks;
    TradingEngine engine(clock, marks, 0);
    TradingService service(clock, {});
    addDealOperations(service, engine);
    // The request is answered as for a principal of kRegulatorRole, so the workbook holds what
    // that role is given, not what the operator could see.
    Principal regulator;
    regulator.role = kRegulatorRole;
    regulator.login = QStringLiteral("operator");
    regulator.address = QStringLiteral("local");
    CallContext ctx;
    ctx.clock = &clock;
    ctx.db = &db;

    report::ResultsProtocol whole;
    // CUR_RECORD is the 1-based number of the first lot wanted. Example: lotCount 45 in pages of
    // 20 asks for 1, 21 and 41, and stops once whole holds 45 lots.
    for (int first = 1;;) {
        wire::RequestWriter w;
        w.add(QStringLiteral("ID_SECTION"), 2)
            .add(QStringLiteral("ID_SESSION"), sessionId)
            .add(QStringLiteral("CUR_RECORD"), first);
        // The request goes in twice, as the raw text and as the record parsed from it, because
        // TradeRequest takes both.
        const QString raw = w.text();
        const wire::ResponseRecord request = wire::readOneList(raw);
        const TradeAnswer a = service.answerAs(QStringLiteral("GetDealsProtocol"),
                                               TradeRequest{regulator, request, raw, db, ctx});
        if (!a.result) {
            printError(QStringLiteral("protocol of session %1: %2").arg(sessionId).arg(a.errMsg));
            return 1;
        }
        QString error;
        const report::ResultsProtocol page = report::readResultsProtocol(a.response, &error);
        // The first page is only checked here and becomes whole below; each later page is
        // appended, and a page that does not fit reports its reason in error.
        if (!error.isEmpty() || (first > 1 && !report::appendResultsPage(whole, page, &error))) {
            printError(error);
            return 1;
        }
        if (first == 1)
            whole = page;
        // A page without lots ends it too: lots withdrawn from the session meanwhile.
        if (page.lots.isEmpty() || whole.lots.size() >= whole.lotCount)
            break;
        first += page.lots.size();
    }
    QString error;
    if (!report::writeResultsProtocol(whole, out, &error)) {
        printError(error);
        return 1;
    }
    print(QStringLiteral("protocol of session %1: %2 lots written to %3").arg(sessionId).arg(whole.lots.size()).arg(out));
    return 0;
}

} // namespace exchange
