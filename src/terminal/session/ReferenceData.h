#pragma once
// The reference data of the trading session, loaded once: currencies, cross courses,
// session currencies, market types, periods, trading side and refresh intervals,
// clients and branches, captions, delivery conditions and periods, volumes, payment
// moments and conditions. The loaders fill the window state (its reference lists,
// captions and clients) and the session context, and leave the contents of the
// combos they fill in combos() for the widget layer.

#include "common/ComboContent.h"
#include "common/WindowPatch.h"

#include <QString>

namespace terminal {

class ServiceGateway;
struct SessionContext;
struct TradingState;

// Combos and list boxes filled here (keys of combos()):
//   GetCurrencyList:        cbDemandsCurrency, cbDemands3Currency, cbDemandsCurrencyAdr, cbDealsCodeValCurrency
//   GetSessionCurrencyList: cbDealsCurrency
//   GetMarketTypes:         cbDemandsMarketType, cbDealsMarketType
//   GetPeriods:             cbPeriods (item 0 selected; the window then runs cbPeriodsChange)
//   GetBuyerClients:        cbBuyClientCode, cbEditClientCode, cbPer3ClientCode, lbClientsList;
//                           controls(): btnClientsList enabled (buyer with clients)
//   FGetAllFinance:         cbBuyFinance
class ReferenceDataLoader
{
public:
    ReferenceDataLoader(ServiceGateway &gateway, SessionContext &ctx, TradingState &state);

    bool GetCurrencyList();
    bool GetCurrencyCrossCourses();
    bool GetSessionCurrencyList();
    bool GetMarketTypes();
    void GetPeriods();
    void GetSalerBuyer();
    void GetBuyerClients();
    void GetClientBranches();
    void GetCaptions();
    bool GetDeliveryConditions();
    bool GetDeliveryPeriods();
    bool GetVolumeList();
    bool GetPaymentMomentList();
    bool GetPaymentConditionList();
    // `saleDemandId`: the selected lot; `rememberedIndex`: cbBuyFinance's selected index
    // before the reload, selected again in every case.
    ComboContent FGetAllFinance(int saleDemandId, int rememberedIndex);

    // InitializeComponents step 5: delivery periods, volumes, payment moments, payment
    // conditions, stopping at the first failure. Empty on success, else its fatal text.
    QString loadWindowLists();

    // Every combo filled so far (latest contents).
    const WindowCombos &combos() const { return m_combos; }
    // The combos filled since the last take, for the widget layer to apply once.
    WindowCombos takeCombos();
    ComboContent combo(WindowControl name) const { return m_combos.value(name); }
    const WindowPatch &controls() const { return m_controls; }

    // Filter combos (cbDemandFilter, cbDemandFilterAdr, cbDealFilter); the item ids are
    // the filter codes the lists send.
    static ComboContent FillDemandFilter(int role, int period, int salerBuyerState);
    static ComboContent FillDemandFilterAdr();
    static ComboContent FillDealFilter(int role);

private:
    ServiceGateway &m_gateway;
    SessionContext &m_ctx;
    TradingState &m_state;
    void put(WindowControl name, const ComboContent &combo);

    WindowCombos m_combos;
    WindowCombos m_pending;
    WindowPatch m_controls;
};

} // namespace terminal
