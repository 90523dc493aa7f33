#pragma once
// The exchange calls of the panels beside the lot grid, so the panels themselves only
// show and ask: the finance sources of a lot, a bid or a counter demand.

#include "BuyDemandRequest.h"

#include <QObject>
#include <QVector>

namespace terminal {

class ServiceGateway;

struct FinanceSource
{
    int id = 0;
    QString name;
};

class LotPanelService : public QObject
{
    Q_OBJECT
public:
    explicit LotPanelService(ServiceGateway &gateway, QObject *parent = nullptr);

    // The gateway the panels' busy guard and dialogs share.
    ServiceGateway &gateway() const { return m_gateway; }

    // GetAllFinance for the lot `demandId`; false when the call failed (reported).
    bool GetAllFinance(int demandId, QVector<FinanceSource> *sources);
    // AddEngBuyDemand / AddEngAlterDemand, a leading buyer asked through `ask`.
    BuySubmitOutcome submitBuyDemand(const BuyDemandInput &in, const BuyDemandRequest::Ask &ask);

private:
    ServiceGateway &m_gateway;
};

} // namespace terminal
