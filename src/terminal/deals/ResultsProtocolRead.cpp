/*
 * Reads a session's results protocol from the exchange in pages of kPage lots through
 * DealService::GetDealsProtocol. The first page becomes the protocol and later pages are appended,
 * until the protocol reports it is complete. It separates an exchange without the operation, a
 * refusal and any other failure, and on failure drops the partial protocol. It also holds the role
 * check and the workbook path.
 */
#include "ResultsProtocolRead.h"

#include "DealService.h"

#include "app/Roles.h"

#include <QDir>

namespace terminal {

namespace {
constexpr int kPage = 500;
} // namespace

bool mayReadResultsProtocol(int role)
{
    return isAuctioneerRole(role) || role == 10;
}

ProtocolReading readResultsProtocol(DealService &service)
{
    ProtocolReading out;
    // Every lot once: no more pages than the longest protocol needs.
    for (int page = 0; page <= report::kMaxProtocolLots / kPage + 1; ++page) {
        // Lot numbers start at 1: after 500 lots have been read, the next request starts at 501.
        const int first = out.protocol.lots.size() + 1;
        const TradeCall c = service.GetDealsProtocol(first, kPage);
        // A call that wasn't made, wasn't blocked and failed with a Fault is treated as the
        // exchange not knowing the operation.
        if (!c.called && !c.blocked && c.cause.kind == ServiceFailure::Kind::Fault) {
            out.outcome = ProtocolReading::Unsupported;
            return out;
        }
        // Other calls that weren't made keep the default Failed outcome.
        if (!c.called) {
            out.error = c.blocked ? QStringLiteral("Дождитесь ответа на предыдущий запрос") : c.failure;
            return out;
        }
        if (!c.result) {
            out.outcome = ProtocolReading::Refused;
            out.error = c.ErrMsg;
            return out;
        }
        QString error;
        const report::ResultsProtocol read = report::readResultsProtocol(c.Response, &error);
        // An append that returns false without giving a reason gets a generic mismatch reason.
        if (error.isEmpty() && first == 1)
            out.protocol = read;
        else if (error.isEmpty() && !report::appendResultsPage(out.protocol, read, &error) && error.isEmpty())
            error = QStringLiteral("страницы не сходятся");
        if (!error.isEmpty()) {
            out.error = QStringLiteral("Протокол торгов не прочитан: %1").arg(error);
            out.protocol = {};
            return out;
        }
        if (out.protocol.isComplete()) {
            out.outcome = ProtocolReading::Read;
            return out;
        }
        // A page with no lots before the protocol is complete ends the loop as a failure.
        if (read.lots.isEmpty())
            break;
    }
    out.error = QStringLiteral("Протокол торгов не прочитан: биржа прислала не все лоты");
    out.protocol = {};
    return out;
}

QString resultsProtocolPath(const QString &folder, int sessionId)
{
    return QDir(folder).filePath(QStringLiteral("Протокол торгов %1.xlsx").arg(sessionId));
}

} // namespace terminal
