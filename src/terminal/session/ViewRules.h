#pragma once
// SetViewByRolePeriod and ApplySessionStage as pure decisions: what the trading
// window shows, enables and switches to for a role, period, period state and
// session stage. The widget layer applies the decision to its controls by objectName.

#include "TimerAction.h"
#include "common/ControlPatch.h"

#include <QStringList>
#include <optional>

namespace terminal {

struct SessionContext;

struct ViewInput
{
    int role = 0;
    int period = -1;          // iCurPeriod, or the period the auctioneer just applied
    int periodState = 0;      // iPeriodState
    int sessionStage = 14;    // iCurSessionStage
    int salerBuyerState = 2;  // 1 buyer, 2 seller
    bool fivePeriods = false; // bFivePeriods
    bool changeTab = false;   // AChangeTab
    bool demandFilterEmpty = true; // cbDemandFilter has no items yet
    bool dealFilterEmpty = true;   // cbDealFilter has no items yet

    static ViewInput from(const SessionContext &ctx, int role, int period, bool changeTab,
                          bool demandFilterEmpty, bool dealFilterEmpty);
};

// Inherited: `visible`, `enabled` (controls by objectName) and `captions`.
// Controls decided here:
//   visible: btnDelLastBuyDemand, btnCrossDemand, btnEditDemand, btnAdressDeals, btnAddDemand,
//            btnAddAlterDemand, btnClientsList, btnDealAccountList, lblFieldDealBuyer,
//            lblFieldDealSaler, meDealNameBuyer, meDealNameSaler, panForMacler,
//            pnDepositActions (the deposit frame's action panel),
//            header: gbRemainTime, lbLengthPeriod (the caption label of the length picker),
//            dtpLengthPerodTime, btnSetPeriod, gbPriceStep, panTraderTime;
//            not auctioneer only: lbCaptionSaler, lbCaptionBuyer, lbCaptionViewer
//   enabled: btnDelLastBuyDemand (always false here), btnFixDeals, pnSuspend;
//            auctioneer only: cbPeriods, dtTradeTime, dtpLengthPerodTime, btnSetPeriod,
//            btnSetTradeTime, btnStartPeriod, btnStopPeriod, btnPausePeriod
//   captions: btnInfoDeal "О сделке", btnInfoDemand "О заявке", btnCompareDemands "Сравнить"
struct ViewDecision : ControlPatch
{
    // Side panels to close (width 0); the third pane of splDemandPer3 is hidden as well.
    QStringList closePanels;
    bool hideDemandPer3Pane = true;
    // Tab visibility by page objectName: tsDemands, tsDemands3, tsDeals, tsTraders,
    // tsDemandsAdress (tsDeposit and tsMessages are not touched).
    QHash<QString, bool> tabVisible;
    int changeToPage = -1; // page index to activate, -1 none
    // The address-lots header layout applies (the tab of tsDemandsAdress is visible).
    bool addressMode = false;
    bool fillDemandFilterAdr = false; // FillDemandFilterAdr
    bool fillDemandFilter = false;    // FillDemandFilter(role, period)
    bool fillDealFilter = false;      // FillDealFilter(role)
    std::optional<bool> createDealsTimer; // tmCreateDeals enabled; unset: leave it
};

ViewDecision SetViewByRolePeriod(const ViewInput &in);

// The auctioneer panel and timers for a session stage (15, 25, 29; any other: nothing).
// Inherited `enabled`: btnStartPeriod, btnPausePeriod, btnStopPeriod, btnSetPeriod,
// btnSetTradeTime, cbPeriods, dtTradeTime, dtpLengthPerodTime, pnActSession,
// RzChSpecAdmissionDeposit, pnCloseSession; `captions`: lbRemaindTime, lbPeriodState
// when the period is stopped first.
struct StageDecision : ControlPatch
{
    bool handled = false;         // the stage is one of 15, 25, 29
    bool stopPeriodFirst = false; // SetPeriodState(1) before the rest (25, 29 while the state is not 4)
    QString status;               // ShowStatus text ("Период остановлен"), empty: none
    TimerAction timers = TimerAction::None;
};

StageDecision ApplySessionStage(int stage, int periodState);

} // namespace terminal
