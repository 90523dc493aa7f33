/*
 * Runs the lot panels' exchange calls through the ServiceGateway under the session guard: reading
 * a lot's finance sources and submitting a buy or counter demand. The panels get only parsed
 * results or an outcome and never touch the gateway's calls directly.
 */
#include "LotPanelService.h"

#include "service/ServiceGateway.h"

#include "WireText.h"

namespace terminal {

LotPanelService::LotPanelService(ServiceGateway &gateway, QObject *parent) : QObject(parent), m_gateway(gateway)
{
}

bool LotPanelService::GetAllFinance(int demandId, QVector<FinanceSource> *sources)
{
    // Cleared first, so a failed call leaves the list empty.
    sources->clear();
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_DEMAND"), demandId);
    // A refusal is shown in the status bar and ends with false.
    const TradeCall c = m_gateway.call(QStringLiteral("GetAllFinance"), w, ContextGuard::Session, OnRefusal::ShowStatus);
    if (!c.ok())
        return false;
    const auto records = wire::readRecords(c.Response);
    for (const wire::ResponseRecord &r : records) {
        // Records without ID_FINANCE are skipped; a non-numeric id reads as 0.
        if (r.has(QStringLiteral("ID_FINANCE")))
            sources->append({r.intValue(QStringLiteral("ID_FINANCE"), 0), r.value(QStringLiteral("NAME_FINANCE"))});
    }
    return true;
}

BuySubmitOutcome LotPanelService::submitBuyDemand(const BuyDemandInput &in, const BuyDemandRequest::Ask &ask)
{
    return BuyDemandRequest::submit(
        in,
        [this](const QString &op, const wire::RequestWriter &request, const QString &afterTerminator) {
            // BuyDemandRequest decides which operations to send and passes any text after the
            // terminator; here refusals stay silent and failures show an exception.
            return m_gateway.call(op, request, ContextGuard::Session, OnRefusal::Silent,
                                  OnFailure::ShowException, afterTerminator);
        },
        ask);
}

} // namespace terminal
