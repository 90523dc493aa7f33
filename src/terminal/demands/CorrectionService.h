#pragma once
// The exchange calls of the correction panel and the withdrawal of the last bid, so
// the panel itself only shows and asks.

#include <QObject>

namespace wire {
class ResponseRecord;
}

namespace terminal {

class ServiceGateway;
struct CorrectionInput;
struct SessionContext;
struct TradeCall;

class CorrectionService : public QObject
{
    Q_OBJECT
public:
    CorrectionService(ServiceGateway &gateway, const SessionContext &ctx, QObject *parent = nullptr);

    // The gateway the panel's busy guard and dialogs share.
    ServiceGateway &gateway() const { return m_gateway; }

    // The demand's prices at a delivery basis; false when they were not received.
    bool basisPrices(int demandId, const QString &basis, wire::ResponseRecord *prices);
    // The correction of `sortCount` sorts (CorrectionRequest::check counted them).
    TradeCall submit(const CorrectionInput &in, int sortCount);
    // DelEngLastBuyDemandById.
    TradeCall delLastBuyDemand(int demandId);

private:
    ServiceGateway &m_gateway;
    const SessionContext &m_ctx;
};

} // namespace terminal
