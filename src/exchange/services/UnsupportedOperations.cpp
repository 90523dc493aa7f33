/*
 * Lists the contract operations this exchange answers as not supported, registering them with the
 * trading service in one call.
 */
#include "TradingEngine.h"
#include "TradingService.h"

namespace exchange {

// declareUnsupported throws std::logic_error for a name the contract lacks or one already
// registered or declared, whichever call comes first. A name must therefore leave this list in the
// same change that adds its adapter.
void declareUnsupportedOperations(TradingService &service)
{
    // Operations of the contract this exchange does not offer yet; each leaves this list
    // when its adapter is added.
    service.declareUnsupported({
        QStringLiteral("AddEngAlterRootDemand"),
        QStringLiteral("AddEngRootDemand"),
        QStringLiteral("DelEngDemandById"),
        QStringLiteral("EditNewEngRootDemand"),
        QStringLiteral("GetAllDeliveryMethod"),
        QStringLiteral("GetCountNewMsg"),
        QStringLiteral("GetCrossRootDemandInfo"),
        QStringLiteral("GetDealsPP"),
        QStringLiteral("GetDemandInfoPP"),
        QStringLiteral("GetElectricitySupplyScheduleByDeal"),
        QStringLiteral("GetGoodDeliverySchedule"),
        QStringLiteral("GetGoodHourlyDeliverySchedule"),
        QStringLiteral("GetLotsNoDeals"),
        QStringLiteral("GetOriginalRootDemandInfo"),
        QStringLiteral("GetQuarterList"),
        QStringLiteral("GetReductTimeAll"),
        QStringLiteral("GetRootDemandInfo"),
        QStringLiteral("GetRootGoodByDeal"),
        QStringLiteral("GetSaleDemandsPP"),
        QStringLiteral("GetSections"),
        QStringLiteral("GetSessionTime"),
        QStringLiteral("GetSessionsPP"),
        QStringLiteral("SetAccessCorrection"),
        QStringLiteral("SetEditSign"),
        QStringLiteral("SetNeedControlActive"),
        QStringLiteral("SetNeedControlLotVal"),
        QStringLiteral("SetPriceStepReduct"),
        QStringLiteral("SetTradeTimeReduct"),
    });
}

} // namespace exchange
