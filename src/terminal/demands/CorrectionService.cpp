/*
 * Wraps the correction panel's exchange calls on one shared gateway and session context. Basis
 * prices go through a LotMarketService built for each call, while the correction and the
 * withdrawal of the last buy demand go straight to the gateway with the session guard, silent
 * refusals and shown exceptions.
 */
#include "CorrectionService.h"

#include "CorrectionRequest.h"
#include "app/SessionContext.h"
#include "market/LotMarketService.h"
#include "service/ServiceGateway.h"

#include "WireText.h"

namespace terminal {

namespace {

// The withdrawal request carries only the session's section and session ids plus the demand id.
wire::RequestWriter lastBuyDemandWriter(const SessionContext &ctx, int demandId)
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SECTION"), ctx.iSectionID)
        .add(QStringLiteral("ID_SESSION"), ctx.iSessionID)
        .add(QStringLiteral("ID_DEMAND"), demandId);
    return w;
}

} // namespace

CorrectionService::CorrectionService(ServiceGateway &gateway, const SessionContext &ctx, QObject *parent)
    : QObject(parent), m_gateway(gateway), m_ctx(ctx)
{
}

bool CorrectionService::basisPrices(int demandId, const QString &basis, wire::ResponseRecord *prices)
{
    // A LotMarketService is constructed afresh for every call over the same gateway and context.
    LotMarketService service(m_gateway, m_ctx);
    const TradeCall c = service.GetGoodsBasisInfo(demandId, basis);
    if (!c.ok())
        return false;
    *prices = wire::readOneList(c.Response);
    return true;
}

TradeCall CorrectionService::submit(const CorrectionInput &in, int sortCount)
{
    // The operation name is chosen from the sort count, so the count must come from the same input
    // that the writer serialises.
    return m_gateway.call(CorrectionRequest::operation(sortCount), CorrectionRequest::writer(in),
                          ContextGuard::Session, OnRefusal::Silent, OnFailure::ShowException);
}

TradeCall CorrectionService::delLastBuyDemand(int demandId)
{
    return m_gateway.call(QStringLiteral("DelEngLastBuyDemandById"), lastBuyDemandWriter(m_ctx, demandId),
                          ContextGuard::Session, OnRefusal::Silent, OnFailure::ShowException);
}

} // namespace terminal
