/*
 * Builds the request fields for the lot page's exchange operations and sends them through the
 * gateway. Each of the three shared operations (demand information, basis prices, the observed
 * list) has one private static builder. The static *Request functions turn that builder into
 * request text without calling the exchange. The member calls pass the same builder to
 * m_gateway.call with a context guard and a refusal policy. Section and session come from m_ctx, a
 * reference, so each call uses the context as it stands at that moment; GetBidHistory builds its
 * own fields inline.
 */
#include "LotMarketService.h"

#include "LotListRequest.h"
#include "app/SessionContext.h"

namespace terminal {

wire::RequestWriter LotMarketService::demandInfoWriter(const SessionContext &ctx, int demandId)
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SECTION"), ctx.iSectionID)
        .add(QStringLiteral("ID_SESSION"), ctx.iSessionID)
        .add(QStringLiteral("ID_DEMAND"), demandId);
    return w;
}

// The basis request closes each of its pairs with '#', as historical servers read it.
wire::RequestWriter LotMarketService::goodsBasisInfoWriter(int demandId, const QString &basis)
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_DEMAND"), demandId)
        .add(QStringLiteral("ID_GOOD_BASIS"), 0)
        .add(QStringLiteral("IN_DELIVERY_CONDITIONS"), wire::sanitizeUserValue(basis))
        .closeEachItem();
    return w;
}

wire::RequestWriter LotMarketService::observedWriter(const SessionContext &ctx, int demandId, bool remove)
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SESSION"), ctx.iSessionID)
        .add(QStringLiteral("ID_DEMAND"), demandId)
        .add(QStringLiteral("ADD_DEL_SIGN"), remove ? 2 : 1);
    return w;
}

QString LotMarketService::demandInfoRequest(const SessionContext &ctx, int demandId)
{
    return wire::requestText(QStringLiteral("GetDemandInfo"), demandInfoWriter(ctx, demandId));
}

QString LotMarketService::goodsBasisInfoRequest(int demandId, const QString &basis)
{
    return wire::requestText(QStringLiteral("GetGoodsBasisInfo"), goodsBasisInfoWriter(demandId, basis));
}

QString LotMarketService::observedRequest(const SessionContext &ctx, int demandId, bool remove)
{
    return wire::requestText(QStringLiteral("SetObservedDemand"), observedWriter(ctx, demandId, remove));
}

TradeCall LotMarketService::GetSaleDemands(const LotListRequest &request)
{
    return m_gateway.call(request.operation(), request.writer(), ContextGuard::Session,
                          OnRefusal::Silent);
}

TradeCall LotMarketService::GetDemandInfo(int demandId)
{
    return m_gateway.call(QStringLiteral("GetDemandInfo"), demandInfoWriter(m_ctx, demandId), ContextGuard::Session, OnRefusal::Silent);
}

TradeCall LotMarketService::GetGoodsBasisInfo(int demandId, const QString &basis)
{
    // The only call in this service with no session guard and with refusals reported to the status
    // line rather than returned silently.
    return m_gateway.call(QStringLiteral("GetGoodsBasisInfo"), goodsBasisInfoWriter(demandId, basis),
                          ContextGuard::None, OnRefusal::ShowStatus);
}

TradeCall LotMarketService::SetObservedDemand(int demandId, bool remove)
{
    return m_gateway.call(QStringLiteral("SetObservedDemand"), observedWriter(m_ctx, demandId, remove),
                          ContextGuard::Session, OnRefusal::Silent);
}

TradeCall LotMarketService::GetBidHistory(int demandId, const QString &currencyCode)
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_SECTION"), m_ctx.iSectionID)
        .add(QStringLiteral("ID_SESSION"), m_ctx.iSessionID)
        .add(QStringLiteral("ID_DEMAND"), demandId)
        .add(QStringLiteral("COUNT_RECORDS"), 500);
    // An empty code leaves CODE_VAL_OUT out of the request entirely rather than sending an empty
    // value.
    if (!currencyCode.isEmpty())
        w.add(QStringLiteral("CODE_VAL_OUT"), currencyCode);
    // Transport and SOAP failures are silent here too, so the caller can inspect the failure cause
    // itself and hide the history without an error report.
    return m_gateway.call(QStringLiteral("GetBidHistory"), w, ContextGuard::Session, OnRefusal::Silent,
                          OnFailure::Silent);
}

} // namespace terminal
