#pragma once
// The lot page's exchange operations: the lot list, a lot's full information, its
// prices at a delivery basis and the observed-list change. Refusals come back to
// the caller (the lot page decides by ErrCode what to show); transport and SOAP
// failures are reported by the gateway.

#include "service/ServiceGateway.h"

namespace terminal {

struct LotListRequest;
struct SessionContext;

class LotMarketService
{
public:
    LotMarketService(ServiceGateway &gateway, const SessionContext &ctx) : m_gateway(gateway), m_ctx(ctx) {}

    TradeCall GetSaleDemands(const LotListRequest &request);
    TradeCall GetDemandInfo(int demandId);
    TradeCall GetGoodsBasisInfo(int demandId, const QString &basis);
    // ADD_DEL_SIGN 1 adds the lot to the observed list, 2 removes it.
    TradeCall SetObservedDemand(int demandId, bool remove);
    // The lot's accepted bids in order (this exchange's own operation; a historical one
    // answers it with a fault, failure silent). `currencyCode` empty: the lot's own.
    TradeCall GetBidHistory(int demandId, const QString &currencyCode);

    static QString demandInfoRequest(const SessionContext &ctx, int demandId);
    static QString goodsBasisInfoRequest(int demandId, const QString &basis);
    static QString observedRequest(const SessionContext &ctx, int demandId, bool remove);

private:
    static wire::RequestWriter demandInfoWriter(const SessionContext &ctx, int demandId);
    static wire::RequestWriter goodsBasisInfoWriter(int demandId, const QString &basis);
    static wire::RequestWriter observedWriter(const SessionContext &ctx, int demandId, bool remove);

    ServiceGateway &m_gateway;
    const SessionContext &m_ctx;
};

} // namespace terminal
