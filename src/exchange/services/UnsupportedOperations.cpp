#include "TradingEngine.h"
#include "TradingService.h"

namespace exchange {

void declareUnsupportedOperations(TradingService &service)
{
    // Operations of the contract this exchange does not offer yet; each leaves this list
    // when its adapter is added.
    service.declareUnsupported({
        QStringLiteral("AddEngAlterRootDemand"),
        QStringLiteral("AddEngRootDemand"),
        QStringLiteral("DelEngDemandById"),
        QStringLiteral("EditNewEngRootDemand"),
        QStringLiteral("GetActiveTraders"),
        QStringLiteral("GetAllDeliveryMethod"),
        QStringLiteral("GetAllTraders"),
        QStringLiteral("GetBuyDemands"),
        QStringLiteral("GetCountNewMsg"),
        QStringLiteral("GetCrossDemandInfo"),
        QStringLiteral("GetCrossRootDemandInfo"),
        QStringLiteral("GetDealsPP"),
        QStringLiteral("GetDealsProtocol"),
        QStringLiteral("GetDemandInfoAddr"),
        QStringLiteral("GetDemandInfoPP"),
        QStringLiteral("GetElectricitySupplyScheduleByDeal"),
        QStringLiteral("GetFirmDepositInfo"),
        QStringLiteral("GetGoodDeliverySchedule"),
        QStringLiteral("GetGoodHourlyDeliverySchedule"),
        QStringLiteral("GetInfoTraders"),
        QStringLiteral("GetLotsNoDeals"),
        QStringLiteral("GetMessageTempl"),
        QStringLiteral("GetOriginalDemandInfo"),
        QStringLiteral("GetOriginalRootDemandInfo"),
        QStringLiteral("GetQuarterList"),
        QStringLiteral("GetReductTimeAll"),
        QStringLiteral("GetRootDemandInfo"),
        QStringLiteral("GetRootGoodByDeal"),
        QStringLiteral("GetSaleDemandsAddr"),
        QStringLiteral("GetSaleDemandsPP"),
        QStringLiteral("GetSections"),
        QStringLiteral("GetSessionTime"),
        QStringLiteral("GetSessionsPP"),
        QStringLiteral("ReceiveMessage"),
        QStringLiteral("SendMessage"),
        QStringLiteral("SetAccessCorrection"),
        QStringLiteral("SetAddressDeals"),
        QStringLiteral("SetEditSign"),
        QStringLiteral("SetExcludedFDC"),
        QStringLiteral("SetNeedControlActive"),
        QStringLiteral("SetNeedControlDeposit"),
        QStringLiteral("SetNeedControlLotVal"),
        QStringLiteral("SetPriceStepReduct"),
        QStringLiteral("SetTradeTimeReduct"),
    });
}

} // namespace exchange
